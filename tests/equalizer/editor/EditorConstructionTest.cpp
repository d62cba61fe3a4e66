/*
 * Builds the real equalizer editor through EditorFixture and compares its component tree with
 * expected values written out here: child order, parameter bindings, colours, keyboard focus, the
 * stored split and the stepwise dismantling. Each test makes its own fixture; whatever the editor
 * reads while it is built, such as its size, link modes or filter types, is put into the fixture
 * before open(). Later changes travel as messages, so the tests run the message loop or call
 * deliverChanges() before they look again. The helpers at the top walk the tree, read a control's
 * binding or layout properties, and fake the mouse events.
 */
#include "EqualizerEditorFixture.h"

#include "analyser/setup/SpectrumSetupComponent.h"
#include "chrome/AboutBox.h"
#include "chrome/PresetTreeContainer.h"
#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"
#include "foundation/QLayout.h"
#include "gui/ComponentSwitcher.h"
#include "gui/DiagramWithAxes.h"
#include "gui/FlatLookAndFeel.h"
#include "foundation/ValueTreeStream.h"
#include "processor/oversampling/OversamplingSetupButton.h"

#include <cmath>
#include <functional>
#include <map>

using namespace plakoris::test;
using VxLib::BandSlot::parameterIndex;
namespace Slot = VxLib::BandSlot;
using Panel = VxLib::EqualizerPluginGUI::FilterBandParameterPanel;
using Slider = Panel::ParameterSlider;

namespace
{
// Visits depth first, a parent before its children, and leaves out root itself, so callers who
// care about the editor check it separately. The visitor must not add or remove children, because
// the loop runs over the component's live child list.
void forEachDescendant (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}

// A component without a parent gives -1. Indices can be compared only between children of the same
// parent.
int indexOf (juce::Component& c)
{
    return c.getParentComponent() != nullptr ? c.getParentComponent()->getIndexOfChildComponent (&c) : -1;
}

// The parameter association is a second base class beside Component, so the cast goes across and
// yields null for a control that has none. The -1 then stands for unbound.
int boundIndex (const juce::Component& c)
{
    auto* associated = dynamic_cast<const VxLib::PluginParameterAssociated*> (&c);
    return associated != nullptr ? associated->parameterIndex : -1;
}

// Names the component by type, name and bounds, followed by its chain of parents up to the root,
// so a failure inside a loop over hundreds of components can be traced to one of them.
juce::String describe (juce::Component& c)
{
    auto text = juce::String (typeid (c).name()) + " \"" + c.getName() + "\" " + c.getBounds().toString();
    for (auto* parent = c.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        text << " in " << typeid (*parent).name();
    return text;
}

/** Perceived brightness over 0.5 gives black text, else white. */
juce::Colour contrastOracle (juce::Colour background)
{
    // The weights add up to 1, so white gives 1 and black 0. Light red (255, 128, 128) gives the
    // root of 0.241 + 0.759 * 0.252, about 0.66, hence black text; pure blue gives the root of
    // 0.068, about 0.26, hence white.
    const double r = background.getRed() / 255.0, g = background.getGreen() / 255.0, b = background.getBlue() / 255.0;
    return std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b) > 0.5 ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}

int flowProperty (juce::Component& c, const juce::Identifier& key)
{
    // The default of -1 keeps a property that was not set apart from one set to 0, which matters
    // for the shrinkable flag expected to be 0.
    return (int) c.getProperties().getWithDefault (key, -1);
}

/** The minimum and maximum sizes of the four items as the editor builds them (the preferred
    sizes change with every layout, which moves the bar to where the curve ends). */
bool hasTheBuiltItemLimits (juce::StretchableLayoutManager& layout)
{
    // Minimum and maximum of each item in pixels. Where both are equal the size is fixed, so a
    // drag can only trade space between the first and the last item.
    const double limits[][2] = { { 50, 50000 }, { 4, 4 }, { 7, 7 }, { 30, 50000 } };
    for (int item = 0; item < 4; ++item)
    {
        double lo = 0.0, hi = 0.0, preferred = 0.0;
        // The limits are small whole numbers, which a double holds exactly, so comparing without a
        // tolerance is sound. The preferred size is fetched because the call demands it, and then
        // ignored.
        if (! layout.getItemLayout (item, lo, hi, preferred) || lo != limits[item][0] || hi != limits[item][1])
            return false;
    }
    double lo = 0.0, hi = 0.0, preferred = 0.0;
    // Asking for a fifth item has to fail, otherwise the layout holds more than the four expected.
    return ! layout.getItemLayout (4, lo, hi, preferred);
}

// Positions are relative to c, which serves as both the event's component and its originator. The
// drag distance is position minus downPosition, so all events of one drag must pass the same
// downPosition.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition, int clicks)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f,
             0.0f, &c, &c, juce::Time::getCurrentTime(), downPosition, juce::Time::getCurrentTime(), clicks, false };
}

juce::ValueTree storedSplit (EditorFixture& f)
{
    // The block belongs to the configuration's state, so the lock is held until the tree has been
    // read out of it.
    const juce::ScopedLock sl (f.configuration().settingsLock);
    if (const auto* block = f.configuration().state.getProperty (VxLib::Keys::StrechLayout).getBinaryData())
        return VxLib::ValueTreeStream::read (block->getData(), block->getSize());
    // Reached when no binary split is stored; the tree returned is then invalid.
    return {};
}
} // namespace

// The editor's own children: the chrome's first, then the frame, the bottom row, the corner,
// the 50 M/S pages, the bar and the spacer, the analyser page last; the pages stay hidden
// until the switcher shows one.
TEST (EqualizerEditorConstruction, ChildrenInTheirOrderWithEveryPageHidden)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& chrome = editor.getChrome();

    // The expected order from back to front. The loop below asks for rising indices, not adjacent
    // ones, so other children may stand in between.
    std::vector<juce::Component*> built { &editor.getCurveFrame(), &editor.getBandViewport(), &editor.getAddBandButton(),
                                          &editor.getOutputGainButton(), &editor.getOversamplingButton(), &editor.getResizeCorner() };
    for (int band = 0; band < VxLib::EqualizerPlugin::numBands; ++band)
        built.push_back (editor.getMsChannelPage (band));
    built.push_back (&editor.getResizerBar());
    built.push_back (&editor.getLayoutSpacer());
    built.push_back (&editor.getAnalyzerSettingsPage());

    // The chrome's parts may stand in any order among themselves; the highest of their indices is
    // the one the editor's own children have to exceed.
    const auto chromeLast = std::max ({ indexOf (*chrome.topBar), indexOf (*chrome.aboutBox), indexOf (*chrome.presetPage),
                                        indexOf (*chrome.messageBox) });
    int previous = chromeLast;
    for (auto* c : built)
    {
        // Has to hold before the indices are compared, since an index under another parent would
        // mean nothing here.
        ASSERT_EQ (c->getParentComponent(), &editor) << describe (*c);
        EXPECT_GT (indexOf (*c), previous) << describe (*c);
        previous = indexOf (*c);
    }

    // Compares the text before the first space and leaves open what follows it.
    EXPECT_EQ (editor.getOutputGainButton().getButtonText().upToFirstOccurrenceOf (" ", false, false), "Output");
    EXPECT_EQ (editor.getAddBandButton().getButtonText(), "add EQ Band");
    EXPECT_EQ (editor.getOversamplingButton().getTooltip(), "Use oversampling to increase the quality of the signal processing.");
    EXPECT_EQ (editor.getBandViewport().getViewedComponent(), &editor.getBandsPanel());

    // The editor's own flat look-and-feel: light grey buttons, preset files listed without
    // their extension.
    auto* lookAndFeel = dynamic_cast<VxLib::FlatLookAndFeel*> (&editor.getLookAndFeel());
    ASSERT_NE (lookAndFeel, nullptr);
    EXPECT_EQ (lookAndFeel->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (lookAndFeel->hiddenFileExtensions.indexOf (VxLib::EqualizerPlugin::presetExtension), 0);
    // Together with index 0 above, this makes the preset extension the sole entry.
    EXPECT_EQ (lookAndFeel->hiddenFileExtensions.size(), 1);

    // Pages: registered with the editor as their origin, hidden, none shown; also after the
    // switcher's layout pass.
    std::vector<juce::Component*> pages { &editor.getAnalyzerSettingsPage() };
    for (int band = 0; band < VxLib::EqualizerPlugin::numBands; ++band)
        pages.push_back (editor.getMsChannelPage (band));

    // The switcher does its layout pass on a timer. Waiting until that has stopped means the
    // checks below see the pages after the pass, not just as constructed.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! chrome.switcher.isTimerRunning(); }));
    for (auto* page : pages)
    {
        EXPECT_FALSE (page->isVisible()) << describe (*page);
        // Counts matches instead of stopping at the first one, so a page registered twice fails as
        // well as one that was forgotten.
        int registered = 0;
        for (auto* item : chrome.switcher.getItems())
            if (item->component.get() == page)
            {
                ++registered;
                EXPECT_EQ (item->origin.get(), &editor);
            }
        EXPECT_EQ (registered, 1) << describe (*page);
    }
    EXPECT_EQ (chrome.switcher.getCurrentComponent(), nullptr);

    const std::vector<juce::Component*> shownParts { &editor.getCurveFrame(), &editor.getBandViewport(), &editor.getResizerBar(),
                                                     &editor.getLayoutSpacer(), &editor.getResizeCorner() };
    for (auto* shown : shownParts)
        EXPECT_TRUE (shown->isVisible()) << describe (*shown);

    // The analyser page: its buttons in light grey, the setup panel last.
    auto& box = editor.getAnalyzerSettingsPage();
    const juce::Component* boxChildren[] = { &box.closeButton, &box.resetButton, &box.saveDefaultButton, &box.getSetupComponent() };
    // Stops the test on a different count, so the loop does not read children that are not there.
    ASSERT_EQ (box.getNumChildComponents(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box.getChildComponent (i), boxChildren[i]) << i;
        EXPECT_TRUE (boxChildren[i]->isVisible()) << i;
    }
    for (auto* button : { &box.closeButton, &box.resetButton, &box.saveDefaultButton })
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffd3d3d3)) << button->getButtonText();
    EXPECT_EQ (box.closeButton.getButtonText(), "Close");
    EXPECT_EQ (box.resetButton.getButtonText(), "Reset All Settings");
    EXPECT_EQ (box.saveDefaultButton.getButtonText(), "Save Current State as Default");
}

// Each band panel binds its controls, in child order, to the band's parameters; across the
// whole editor every bound index appears exactly as often as the panels and the output-gain
// button account for.
TEST (EqualizerEditorConstruction, BandPanelsBindTheirParametersInChildOrder)
{
    EditorFixture f;
    // Set before the editor opens, so the panels must pick the modes up while being built. Bands 5
    // and 49 get different modes and the rest keep noLink, which would expose a mode read from the
    // wrong band.
    VxLib::EqualizerPlugin::setGainQLinkMode (f.configuration(), 5, VxLib::EqualizerPlugin::inverse);
    VxLib::EqualizerPlugin::setGainQLinkMode (f.configuration(), 49, VxLib::EqualizerPlugin::proportional);
    auto& editor = f.open();

    // The order in which the sliders stand as children of the panel, following the five fixed
    // controls.
    const int sliderSlots[] = { Slot::frequency, Slot::gain, Slot::q, Slot::bandwidth, Slot::slope, Slot::order,
                                Slot::rippleDb, Slot::stopDb, Slot::transitionWidth };
    // The same nine slots in another order. They are used for counting alone, where order makes no
    // difference.
    const int sliderCreation[] = { Slot::gain, Slot::q, Slot::bandwidth, Slot::frequency, Slot::slope, Slot::order,
                                   Slot::rippleDb, Slot::stopDb, Slot::transitionWidth };
    // Starts with the one binding outside the panels, the output gain button. Every band then adds
    // 13: four from the buttons, with the filter type counted twice, and nine from the sliders.
    // For 50 bands that makes 651 bindings.
    std::map<int, int> expectedCounts { { VxLib::EqualizerPlugin::outputGainParameterIndex, 1 } };

    for (int band = 0; band < VxLib::EqualizerPlugin::numBands; ++band)
    {
        SCOPED_TRACE (band);
        auto& panel = editor.getBandPanel (band);
        ASSERT_EQ (panel.getParentComponent(), &editor.getBandsPanel());
        EXPECT_EQ (editor.getBandsPanel().getIndexOfChildComponent (&panel), band);
        // Five fixed controls and nine sliders.
        ASSERT_EQ (panel.getNumChildComponents(), 14);

        // The first five children with the parameter each is bound to; -1 marks the label, which
        // has no binding.
        const struct
        {
            juce::Component* component;
            int index;
        } fixed[] = { { &panel.onOffButton, parameterIndex (band, Slot::bypass) },
                      { &panel.msModeButton, parameterIndex (band, Slot::msMode) },
                      { &panel.typeIconButton, parameterIndex (band, Slot::filterType) },
                      { &panel.typeNameButton, parameterIndex (band, Slot::filterType) },
                      { &panel.outOfRangeLabel, -1 } };
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (panel.getChildComponent (i), fixed[i].component) << i;
            EXPECT_EQ (boundIndex (*fixed[i].component), fixed[i].index) << i;
        }

        for (int i = 0; i < 9; ++i)
        {
            auto* slider = panel.getSlider (sliderSlots[i]);
            // The sliders follow the five fixed controls, so slider i is child 5 + i.
            EXPECT_EQ (panel.getChildComponent (5 + i), slider) << i;
            EXPECT_EQ (slider->parameterIndex, parameterIndex (band, sliderSlots[i]));
        }

        // Flow-layout properties and the joined filter-type buttons.
        EXPECT_EQ (flowProperty (panel.onOffButton, VxLib::Keys::QLayout_Width), 30);
        EXPECT_EQ (flowProperty (panel.onOffButton, VxLib::Keys::QLayout_Height), 15);
        EXPECT_EQ (flowProperty (panel.msModeButton, VxLib::Keys::QLayout_Width), 40);
        EXPECT_EQ (flowProperty (panel.msModeButton, VxLib::Keys::QLayout_Height), 15);
        for (auto* fixedSize : std::initializer_list<juce::Component*> { &panel.onOffButton, &panel.msModeButton, &panel.typeIconButton,
                                                                         &panel.typeNameButton, &panel.outOfRangeLabel })
            EXPECT_EQ (flowProperty (*fixedSize, VxLib::Keys::QLayout_Shrinkable), 0) << describe (*fixedSize);

        // Built without any settings of its own, so the borders it reports should come from the
        // properties on the components. The numbers run top, left, bottom, right.
        VxLib::QLayout noDefaults;
        EXPECT_EQ (noDefaults.getChildBorders (panel.onOffButton), juce::BorderSize<int> (3, 2, 0, 1));
        EXPECT_EQ (noDefaults.getChildBorders (panel.msModeButton), juce::BorderSize<int> (3, 1, 0, 1));
        // The icon button has no border at its bottom and the name button none at its top, so the
        // two meet without a gap. This matches the connected edges checked below, which make them
        // look like one button.
        EXPECT_EQ (noDefaults.getChildBorders (panel.typeIconButton), juce::BorderSize<int> (3, 2, 0, 2));
        EXPECT_EQ (noDefaults.getChildBorders (panel.typeNameButton), juce::BorderSize<int> (0, 2, 3, 2));
        EXPECT_EQ (noDefaults.getChildBorders (panel.outOfRangeLabel), juce::BorderSize<int> (2, 3, 2, 3));
        EXPECT_EQ (panel.typeIconButton.getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnBottom);
        EXPECT_EQ (panel.typeNameButton.getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnTop);
        EXPECT_EQ (panel.typeIconButton.getName(), "BasicFilterTypButton");

        const auto linkMode = band == 5 ? VxLib::EqualizerPlugin::inverse
                            : band == 49 ? VxLib::EqualizerPlugin::proportional : VxLib::EqualizerPlugin::noLink;
        EXPECT_EQ (panel.getGainQLink().getCachedMode(), linkMode);

        EXPECT_EQ (panel.outOfRangeLabel.getText(), "out of range");
        // The label has its text and colours from the start but stays hidden in a freshly opened
        // editor.
        EXPECT_FALSE (panel.outOfRangeLabel.isVisible());
        EXPECT_EQ (panel.outOfRangeLabel.getFont().getHeight(), 14.0f);
        EXPECT_EQ (panel.outOfRangeLabel.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
        EXPECT_EQ (panel.outOfRangeLabel.findColour (juce::Label::backgroundColourId), juce::Colour (0xffff0000));

        // The filter type is listed twice because the icon button and the name button are both
        // bound to it.
        for (int slot : { Slot::bypass, Slot::msMode, Slot::filterType, Slot::filterType })
            ++expectedCounts[parameterIndex (band, slot)];
        for (int slot : sliderCreation)
            ++expectedCounts[parameterIndex (band, slot)];
    }

    std::map<int, int> counts;
    forEachDescendant (editor, [&] (juce::Component& c)
    {
        // Counts by the association and not by the index: an associated control whose index is -1
        // would add a key that the expected map lacks, and so fail the comparison.
        if (dynamic_cast<VxLib::PluginParameterAssociated*> (&c) != nullptr)
            ++counts[boundIndex (c)];
    });
    // Comparing whole maps finds missing bindings as well as surplus ones anywhere in the editor,
    // including on the M/S pages and in the chrome.
    EXPECT_EQ (counts, expectedCounts);
}

// Band b is red turned by 0.18 b around the hue circle; the type buttons show it lighter,
// with black or white text by perceived brightness.
TEST (EqualizerEditorConstruction, BandColoursAndTheirTextContrast)
{
    EditorFixture f;
    auto& editor = f.open();
    int blackTexts = 0;

    for (int band = 0; band < VxLib::EqualizerPlugin::numBands; ++band)
    {
        SCOPED_TRACE (band);
        auto& panel = editor.getBandPanel (band);
        const auto colour = panel.getBandColour();
        // Band 6, for example, gives 1.08 and so hue 0.08. The wrap at 1 needs no special care:
        // after band 0 the first exact multiple would be band 50 (0.18 * 50 = 9), which is past
        // the last band.
        const auto hue = std::fmod (0.18 * band, 1.0);
        // The tolerance covers the rounding of the colour channels to 8 bits.
        EXPECT_NEAR (colour.getHue(), hue, 0.003);
        EXPECT_NEAR (colour.getSaturation(), 1.0f, 0.003f);
        EXPECT_NEAR (colour.getBrightness(), 1.0f, 0.003f);
        EXPECT_EQ (colour.getAlpha(), 0xff);

        // The icon button is paler than the name button below it. That can decide the text colour:
        // band 37 has hue 0.66, where saturation 0.5 gives a brightness of about 0.56 and black
        // text, but 0.6 gives about 0.48 and white text.
        const struct
        {
            juce::Button* button;
            float saturation;
        } buttons[] = { { &panel.typeIconButton, 0.5f }, { &panel.typeNameButton, 0.6f } };
        for (const auto& b : buttons)
        {
            const auto background = b.button->findColour (juce::TextButton::buttonColourId);
            EXPECT_EQ (background, colour.withSaturation (b.saturation).withBrightness (1.0f));
            EXPECT_EQ (b.button->findColour (juce::TextButton::textColourOnId), contrastOracle (background));
            blackTexts += contrastOracle (background) == juce::Colour (0xff000000) ? 1 : 0;
        }
    }

    // Band 0: light red with black text.
    const auto red = editor.getBandPanel (0).typeIconButton.findColour (juce::TextButton::buttonColourId);
    EXPECT_EQ (red.getRed(), 0xff);
    // Half saturation at full brightness gives 255 * 0.5 = 127.5, which may round to either
    // neighbour.
    EXPECT_NEAR (red.getGreen(), 0x80, 1);
    EXPECT_NEAR (red.getBlue(), 0x80, 1);
    EXPECT_EQ (editor.getBandPanel (0).typeIconButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));
    // The hues reach dark blues too, so both text colours occur.
    EXPECT_GT (blackTexts, 0);
    // Two buttons on each of 50 bands make 100, so staying below that proves at least one white
    // text.
    EXPECT_LT (blackTexts, 100);
}

// The panels' buttons, the sliders' captions and link buttons and the bottom row take their
// skin colours when built and follow every later change of the skin.
TEST (EqualizerEditorConstruction, ControlsTakeTheirSkinColoursAndFollowTheSkin)
{
    EditorFixture f;
    auto& editor = f.open();
    // A handle on the skin store that the editor's controls use as well, so a change made through
    // it reaches them.
    VxLib::SkinDb::SharedSkinStore store;

    // One row per group of buttons; the row number is the group number that buttonsOf takes.
    const struct
    {
        const char *background, *backgroundOn, *text;
    } groups[] = { { "FlatDesign__Surface_Button_1", "FlatDesign__Surface_Button_1_Active", "FlatDesign__Surface_Button_1_Text" },
                   { "FlatDesign__Surface_Button_3", "FlatDesign__Surface_Button_3_Active", "FlatDesign__Surface_Button_3_Text" },
                   { "FlatDesign__Bottom_Button", "FlatDesign__Bottom_Button_Active", "FlatDesign__Bottom_Button_Text" } };

    // Group 0 is the on/off and M/S buttons of each band, group 1 the link buttons of four sliders
    // per band, group 2 the three buttons of the bottom row.
    const auto buttonsOf = [&] (int group)
    {
        std::vector<juce::Button*> buttons;
        for (int band = 0; band < VxLib::EqualizerPlugin::numBands; ++band)
        {
            auto& panel = editor.getBandPanel (band);
            if (group == 0)
                buttons.insert (buttons.end(), { &panel.onOffButton, &panel.msModeButton });
            if (group == 1)
                for (int slot : { Slot::frequency, Slot::q, Slot::gain, Slot::order })
                    buttons.push_back (&panel.getSlider (slot)->linkButton);
        }
        if (group == 2)
            buttons.insert (buttons.end(), { &editor.getOversamplingButton(), &editor.getOutputGainButton(), &editor.getAddBandButton() });
        return buttons;
    };

    const auto expectSkin = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        for (int group = 0; group < 3; ++group)
        {
            const auto& ids = groups[group];
            // The expected colours are read from the store at each call, so the same check serves
            // before and after the skin change.
            const auto background = store->getColour (ids.background, {}, false);
            const auto backgroundOn = store->getColour (ids.backgroundOn, {}, false);
            const auto text = store->getColour (ids.text, {}, false);
            for (auto* button : buttonsOf (group))
            {
                EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), background) << ids.background;
                EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), backgroundOn) << ids.backgroundOn;
                EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), text) << ids.text;
                // The text colour is the same whether the button is on or off; only the background
                // differs between the two states.
                EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), text) << ids.text;
            }
        }

        // Captions use the surface text colour at about half opacity. Steps of 7 sample eight
        // bands, from 0 to 49, so the first and the last are both included.
        const auto caption = store->getColour ("FlatDesign__Surface_Text", {}, false).withAlpha ((juce::uint8) 0x80);
        for (int band = 0; band < VxLib::EqualizerPlugin::numBands; band += 7)
            for (int slot : { Slot::frequency, Slot::order })
                EXPECT_EQ (editor.getBandPanel (band).getSlider (slot)->nameLabel.findColour (juce::Label::textColourId), caption);
    };

    expectSkin ("as built");

    // A skin of distinct colours, one per id.
    std::vector<juce::Identifier> ids { "FlatDesign__Surface_Text" };
    // Adds nine ids after the caption's, ten in all. The caption stays first and the text of the
    // bottom buttons comes last; the wait below relies on both positions.
    for (const auto& group : groups)
        ids.insert (ids.end(), { group.background, group.backgroundOn, group.text });
    juce::uint32 next = 0xff102030;
    for (const auto& id : ids)
    {
        auto& entry = store->findOrCreateColourEntry (id);
        // Each id gets a colour one step further on, from 0xff152a3f for the first to 0xff4284c6
        // for the tenth. No channel overflows into the next, so all ten are distinct and opaque.
        // After the loop, next still holds the last id's colour.
        entry.colour = juce::Colour (next += 0x00050a0f);
        entry.colourInitialized = true;
    }
    store->applyAndNotify();
    const auto lastCaption = juce::Colour (0xff102030 + 0x00050a0f).withAlpha ((juce::uint8) 0x80);
    // The controls take the new skin through the message loop. Waiting for the last band's caption
    // and for a bottom button covers the first and the last id that were changed; expectSkin then
    // checks the rest.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        return editor.getBandPanel (49).getSlider (Slot::order)->nameLabel.findColour (juce::Label::textColourId) == lastCaption
            && editor.getAddBandButton().findColour (juce::TextButton::textColourOffId) == juce::Colour (next);
    }));
    expectSkin ("after a skin change");

    // The store is shared, so the marks set above are taken back and the change is announced again
    // before the test ends.
    for (const auto& id : ids)
        store->findOrCreateColourEntry (id).colourInitialized = false;
    store->applyAndNotify();
}

// A slider's own children: rotary knob, slope row, caption, link button.
TEST (EqualizerEditorConstruction, ParameterSlidersAsBuilt)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& panel = editor.getBandPanel (3);

    // The four slots whose link buttons the skin test also reads.
    for (int slot : { Slot::frequency, Slot::q, Slot::gain, Slot::order })
    {
        SCOPED_TRACE (slot);
        auto& slider = *panel.getSlider (slot);
        ASSERT_EQ (slider.getNumChildComponents(), 4);
        EXPECT_EQ (slider.getChildComponent (0), &slider.rotarySlider);
        EXPECT_EQ (slider.getChildComponent (1), slider.steepnessSelecter.get());
        EXPECT_EQ (slider.getChildComponent (2), &slider.nameLabel);
        EXPECT_EQ (slider.getChildComponent (3), &slider.linkButton);

        auto& rotary = slider.rotarySlider;
        EXPECT_EQ (rotary.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (rotary.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The knob works on the host's normalised value from 0 to 1, and interval 0 means it does
        // not snap to steps. This is why its value can be compared directly with the parameter's.
        EXPECT_EQ (rotary.getMinimum(), 0.0);
        EXPECT_EQ (rotary.getMaximum(), 1.0);
        EXPECT_EQ (rotary.getInterval(), 0.0);
        // The number of pixels a drag needs to cover the whole range.
        EXPECT_EQ (rotary.getMouseDragSensitivity(), 800);
        EXPECT_TRUE (rotary.isDoubleClickReturnEnabled());
        // The slider keeps a double and the parameter a float, so the comparison is made in float.
        EXPECT_FLOAT_EQ ((float) rotary.getDoubleClickReturnValue(), f.eq.getParameters()[slider.parameterIndex]->getDefaultValue());

        EXPECT_EQ (slider.nameLabel.getFont().getHeight(), 14.0f);
        EXPECT_FALSE (slider.nameLabel.getFont().isBold());
        // Every slider owns the row of slope buttons, but it shows just on the one for the order.
        EXPECT_EQ (slider.steepnessSelecter->isVisible(), slot == Slot::order);

        auto& selecter = *slider.steepnessSelecter;
        const char* texts[] = { "Off", "6", "12", "18", "24", "30", "36", "42", "more" };
        ASSERT_EQ (selecter.getNumChildComponents(), 9);
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ (selecter.getChildComponent (i), &selecter.getButton (i));
            EXPECT_EQ (selecter.getButton (i).getButtonText(), texts[i]);
        }
    }

    // Standalone sliders outside the band range: no caption, nothing to reset to.
    for (int index : { 0, 801, 900 })
    {
        SCOPED_TRACE (index);
        Slider slider (f.eq, editor, panel, index, 3);
        EXPECT_EQ (slider.nameLabel.getText(), juce::String());
        EXPECT_FALSE (slider.steepnessSelecter->isVisible());
    }

    // Alt-click, like a double-click, returns the knob (and its parameter) to the default.
    auto& gain = *panel.getSlider (Slot::gain);
    const auto defaultValue = f.eq.getParameters()[gain.parameterIndex]->getDefaultValue();
    // Gives the knob a known size, so that the click at (30, 30) lands in its middle.
    gain.rotarySlider.setBounds (0, 0, 60, 60);
    // Notifies synchronously, so the parameter has the value by the next line. Starting away from
    // the default matters, as the reset could not be seen otherwise.
    gain.rotarySlider.setValue (0.9, juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (f.hostValue (gain.parameterIndex), 0.9f);
    juce::MouseEvent altClick (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 30.0f },
                               juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 1.0f, 0.0f,
                               0.0f, 0.0f, 0.0f, &gain.rotarySlider, &gain.rotarySlider, juce::Time::getCurrentTime(), { 30.0f, 30.0f },
                               juce::Time::getCurrentTime(), 1, false);
    // Sent straight to the knob. The reset depends on the event carrying the alt modifier along
    // with the left button.
    gain.rotarySlider.mouseDown (altClick);
    gain.rotarySlider.mouseUp (altClick);
    EXPECT_FLOAT_EQ ((float) gain.rotarySlider.getValue(), defaultValue);
    EXPECT_FLOAT_EQ (f.hostValue (gain.parameterIndex), defaultValue);
}

// Keys must reach the host: no component of the editor wants keyboard focus or takes it on a
// click, also the ones built later (knobs of bands added, pages shown).
TEST (EqualizerEditorConstruction, NoComponentWantsKeyboardFocus)
{
    EditorFixture f;
    // Type 0 leaves bands 6 to 49 without a filter, so giving some of them type 10 further down
    // adds bands while the editor is already open.
    for (int band = 6; band < VxLib::EqualizerPlugin::numBands; ++band)
        f.setType (band, 0);
    auto& editor = f.open();

    const auto check = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        int walked = 0;
        forEachDescendant (editor, [&] (juce::Component& c)
        {
            ++walked;
            EXPECT_FALSE (c.getWantsKeyboardFocus()) << describe (c);
            // The toolkit's scroll bars make their buttons anew on every look-and-feel change.
            // Those never want focus: a click on one passes the request on up, as a click on
            // the editor's own background does.
            if (dynamic_cast<juce::ScrollBar*> (c.getParentComponent()) == nullptr)
                EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << describe (c);
        });
        // Guards against a walk that found next to nothing and so passed without checking: the 14
        // children of each of the 50 panels alone make 700.
        EXPECT_GT (walked, 50 * 14);
        // The walk leaves out its root, so the editor is asked here.
        EXPECT_FALSE (editor.getWantsKeyboardFocus());
    };

    check ("as built");

    for (int band : { 6, 20, 49 })
        f.setType (band, 10);
    // Lets the editor take in the new types, so the components they bring exist when the second
    // check walks the tree.
    f.deliverChanges();
    editor.getChrome().switcher.showComponent (&editor.getAnalyzerSettingsPage());
    editor.getChrome().switcher.showComponent (editor.getMsChannelPage (20));
    check ("after bands were added and pages shown");
}

// A double-click on the bar puts the four layout items back as built, lays out again and
// stores that split, whatever was dragged or restored before.
TEST (EqualizerEditorConstruction, ResizerBarDoubleClickRestoresAndStoresTheSplit)
{
    // Positive drags move the bar down and negative ones up. The sizes include a narrow editor and
    // a large one, since the split has to be restored at whatever size the editor has.
    const struct
    {
        int w, h, dragBy;
    } cases[] = { { 800, 600, 90 }, { 800, 600, -120 }, { 1200, 900, 300 }, { 300, 550, -60 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " by " + juce::String (c.dragBy));

        // What a fresh editor opening at that size lays out and stores.
        int freshFrameHeight = 0;
        juce::ValueTree freshSplit;
        {
            // A fixture of its own gives the reference values, and it is gone before the fixture
            // under test is made. The size goes into the configuration first because the editor
            // takes it from there when it opens.
            EditorFixture fresh;
            fresh.configuration().setInt (VxLib::Keys::GuiWidth2, c.w);
            fresh.configuration().setInt (VxLib::Keys::GuiHeight2, c.h);
            auto& editor = fresh.open();
            ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (c.w, c.h));
            freshFrameHeight = editor.getCurveFrame().getHeight();
            freshSplit = storedSplit (fresh);
        }

        EditorFixture f;
        f.configuration().setInt (VxLib::Keys::GuiWidth2, c.w);
        f.configuration().setInt (VxLib::Keys::GuiHeight2, c.h);
        auto& editor = f.open();
        ASSERT_TRUE (hasTheBuiltItemLimits (editor.getStretchableLayout()));
        // Confirms that opening at the same size repeats the reference layout; without that the
        // comparisons after the double-click would prove nothing.
        ASSERT_EQ (editor.getCurveFrame().getHeight(), freshFrameHeight);

        // The user drags the bar; the new split is stored and an editor opened now takes it.
        auto& bar = editor.getResizerBar();
        // A point on the bar. Dragging by 90, for example, moves the event from y 3 to y 93 while
        // the down position stays at 3, so the bar sees a distance of 90.
        const juce::Point<float> grip { 100.0f, 3.0f };
        bar.mouseDown (mouseEvent (bar, grip, grip, 1));
        bar.mouseDrag (mouseEvent (bar, grip.translated (0.0f, (float) c.dragBy), grip, 1));
        bar.mouseUp (mouseEvent (bar, grip.translated (0.0f, (float) c.dragBy), grip, 1));
        const auto draggedHeight = editor.getCurveFrame().getHeight();
        // Asks for a change and not for an exact height, because the items' minimum sizes can stop
        // the bar before the full distance.
        EXPECT_NE (draggedHeight, freshFrameHeight);
        EXPECT_FALSE (storedSplit (f).isEquivalentTo (freshSplit));
        // Closes the editor but keeps the fixture and its configuration, so the next open() starts
        // from the stored split.
        f.editor.reset();

        auto& reopened = f.open();
        EXPECT_EQ (reopened.getCurveFrame().getHeight(), draggedHeight);

        auto& reopenedBar = reopened.getResizerBar();
        reopenedBar.mouseDoubleClick (mouseEvent (reopenedBar, grip, grip, 2));
        EXPECT_TRUE (hasTheBuiltItemLimits (reopened.getStretchableLayout()));
        EXPECT_EQ (reopened.getCurveFrame().getHeight(), freshFrameHeight);
        // Spacer, bar and band area must touch, which shows that the components were laid out
        // again and not just the manager's numbers reset.
        EXPECT_EQ (reopened.getResizerBar().getY(), reopened.getLayoutSpacer().getBottom());
        EXPECT_EQ (reopened.getResizerBar().getBottom(), reopened.getBandViewport().getY());
        EXPECT_TRUE (storedSplit (f).isEquivalentTo (freshSplit)) << storedSplit (f).toXmlString() << freshSplit.toXmlString();
        f.editor.reset();

        // Opens a third time to show that the restored split was stored and is also the one a new
        // editor uses.
        EXPECT_EQ (f.open().getCurveFrame().getHeight(), freshFrameHeight);
    }
}

// A closed window's editor is taken apart in steps before its deletion: a page shown and the
// processor's and the analyser configuration's changes between the steps reach no part that
// has gone (the sanitizer sees any), and what is left for the deletion itself is a handful of
// plain controls, none of the pages, the curve or the chrome.
TEST (EqualizerEditorConstruction, TakenApartInStepsUntilOnlyAFewControlsAreLeft)
{
    EditorFixture f;
    auto& editor = f.open();
    editor.showMsChannelPage (3);

    // The number of components before the first step. It is also the bound for the loop below,
    // which should need fewer steps than there are components.
    int built = 0;
    forEachDescendant (editor, [&] (juce::Component&) { ++built; });
    ASSERT_GT (built, 1000);

    int steps = 0;
    // Each call removes one portion and returns true while there is more to do. The body then
    // provokes the editor in its half-dismantled state.
    while (editor.takeApartStep())
    {
        ASSERT_LT (++steps, built) << "the steps never end";
        // Moves on to another band at each step and alternates between types 2 and 1: the first
        // step sets band 1 to type 2, the second band 2 to type 1. The change is then delivered at
        // once, before more parts go.
        f.setType (steps % VxLib::EqualizerPlugin::numBands, 1 + steps % 2);
        f.deliverChanges();
        // Sent synchronously, so the listeners still registered run now and not after a later
        // step.
        f.eq.getAnalyzerConfiguration().sendSynchronousChangeMessage();
        // The layout code must also cope with parts that have already gone.
        editor.resized();
    }

    // Descriptions of the large parts that should be gone: M/S pages, diagrams, the analyser page,
    // the chrome's top component and the band panels. Collecting them lets one failure name all
    // that remain.
    std::vector<juce::String> left;
    forEachDescendant (editor, [&] (juce::Component& c) {
        if (dynamic_cast<VxLib::MSChannelSwitch*> (&c) != nullptr || dynamic_cast<VxLib::DiagramWithAxes*> (&c) != nullptr
            || dynamic_cast<VxLib::EqualizerSpectrumAnalyzerConfigurationBox*> (&c) != nullptr
            || dynamic_cast<VxLib::StandardTopComponent*> (&c) != nullptr || dynamic_cast<Panel*> (&c) != nullptr)
            left.push_back (describe (c));
    });
    EXPECT_TRUE (left.empty()) << juce::StringArray (left.data(), (int) left.size()).joinIntoString (", ");

    int remaining = 0;
    forEachDescendant (editor, [&] (juce::Component&) { ++remaining; });
    // Bounds what the final deletion has to do: at most 30 components out of more than 1000.
    EXPECT_LE (remaining, 30) << "of " << built;
}
