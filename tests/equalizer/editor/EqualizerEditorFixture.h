#pragma once

// What the editor tests of this program share: a HOME of their own (set before main), and an
// editor on a real equalizer.

#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "equalizer/editor/EqualizerPluginGUI.h"
#include "equalizer/editor/FilterBandParameterPanel.h"
#include "equalizer/editor/MSChannelSwitch.h"
#include "equalizer/editor/ParameterSlider.h"
#include "foundation/IdentifierKeys.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace plakoris::test
{
/** Where tests keep pictures for people to look at: EQUALIZER_EDITOR_ARTEFACTS, else
    "test-artefacts" in the working folder. Created on demand. */
juce::File editorArtefactFolder();

/** Writes an image as a PNG into the artefact folder and returns the file. */
juce::File keepImage (const juce::Image& image, const juce::String& name);

/** A prepared equalizer and, on demand, its editor. */
struct EditorFixture
{
    EditorFixture()
    {
        eq.prepareToPlay (48000.0, 512);
    }

    ~EditorFixture()
    {
        editor.reset();
        eq.releaseResources();
    }

    VxLib::EqualizerPluginGUI& open()
    {
        editor = std::make_unique<VxLib::EqualizerPluginGUI> (eq);
        return *editor;
    }

    /** Sets a band's plain slot value through its host parameter. */
    void setPlain (int band, int slot, float plain)
    {
        const auto index = VxLib::BandSlot::parameterIndex (band, slot);
        eq.setParameterNotifyingHost (index, VxLib::EqualizerPlugin::normaliseParameterValue (index, plain));
    }

    /** The type's host value is the type number / 200. */
    void setType (int band, int type)
    {
        eq.setParameterNotifyingHost (VxLib::BandSlot::parameterIndex (band, VxLib::BandSlot::filterType), (float) type / 200.0f);
    }

    float hostValue (int index) const { return eq.getParameters()[index]->getValue(); }

    /** Delivers the processor's pending change message to every listener. */
    void deliverChanges() { eq.changeBroadcaster.dispatchPendingMessages(); eq.changeBroadcaster.sendSynchronousChangeMessage(); }

    VxLib::EqualizerPlugin::Configuration& configuration() { return eq.getConfiguration(); }
    VxLib::EqualizerPluginGUI::FilterBandParameterPanel& panel (int band) { return editor->getBandPanel (band); }

    VxLib::EqualizerPlugin eq;
    std::unique_ptr<VxLib::EqualizerPluginGUI> editor;
};
} // namespace plakoris::test
