/*
 * Loads an equalizer's own saved state back into it, opens the oversampling panel on its
 * configuration and checks the label and the menu texts.
 */
#include "EqualizerEditorFixture.h"

#include "processor/oversampling/OversamplingConfigurationWindow.h"

using namespace plakoris::test;

// The equalizer's oversampling panel offers only the first generation's two filters, under
// the title that says so; the choice survives a state load.
TEST (EqualizerOversamplingChoice, OnlyTheFirstGenerationIsOffered)
{
    EditorFixture f;
    juce::MemoryBlock state;
    f.eq.getStateInformation (state);
    f.eq.setStateInformation (state.getData(), (int) state.getSize());

    VxLib::OversamplingConfigurationComponent panel (f.eq.getOversamplingConfiguration(), f.eq, juce::BorderSize<int> (10));
    panel.setBounds (50, 50, 400, 570);
    panel.addToDesktop (0);
    panel.setVisible (true);
    // Waits for the chooser to show a text before its menu is read, since the panel may fill it in
    // by message.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.algorithmChooser.getButtonText().isNotEmpty(); }));

    EXPECT_EQ (panel.algorithmLabel.getText(), "Filter type used for oversampling");

    juce::StringArray offered;
    // Separators are menu items with an empty text, so they are left out of the list.
    for (juce::PopupMenu::MenuItemIterator it (panel.algorithmChooser.getMenu()); it.next();)
        if (it.getItem().text.isNotEmpty())
            offered.add (it.getItem().text);
    // The comparison is exact in order, spelling and case.
    EXPECT_EQ (offered, juce::StringArray ("use linear-phase filter", "use minimal - phase filter"));

    keepImage (panel.createComponentSnapshot (panel.getLocalBounds()), "equalizer-oversampling-panel");
    panel.removeFromDesktop();
}
