// The preset description beside the preset list: hidden without preset data or text,
// following the active preset, edited in place with a reminder to save.

#include "ChromeTestSupport.h"
#include "chrome/PluginPresetBox.h"
#include "chrome/PresetDescription.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using plakoris::test::ChromeTestProcessor;
using plakoris::test::runMessageLoopUntil;
using plakoris::test::TemporaryFolder;

namespace
{
// The order of the members matters: the processor needs the folder, the box needs the processor,
// and the description uses both. Destruction runs the other way, so the description goes first.
struct DescriptionFixture
{
    TemporaryFolder temp;
    ChromeTestProcessor processor { temp.get() };
    VxLib::PluginPresetBox box { processor };
    std::unique_ptr<VxLib::PresetDescription> description;

    explicit DescriptionFixture (bool withPresetData)
    {
        // Set before the description is built, which is why that is created here and not in the
        // member list.
        processor.withPresetData = withPresetData;
        description = std::make_unique<VxLib::PresetDescription> (processor, box);
        description->setSize (300, 400);
    }
};
} // namespace

TEST (PresetDescription, WithoutPresetDataItNeverShows)
{
    DescriptionFixture f (false);
    f.processor.setActivePresetName ("Mine #tag." + juce::String (ChromeTestProcessor::extension));
    f.box.editDescription();
    // Gives updates that arrive through the message loop time to run; checking at once could pass
    // merely because nothing had happened yet.
    plakoris::test::runMessageLoopFor (50);
    EXPECT_FALSE (f.description->isVisible());

    // Closing an editor would post nothing either.
    f.description->descriptionLabel.onEditorHide();
    EXPECT_TRUE (f.processor.takeOldestNotice().isEmpty());
}

TEST (PresetDescription, FollowsTheActivePresetAndItsText)
{
    DescriptionFixture f (true);
    EXPECT_FALSE (f.description->isVisible());

    f.processor.presetData.setString (VxLib::Keys::PresetDescription, "Warm and wide.");
    // The text is in place before the preset changes. The labels then show the name without group,
    // extension and tags.
    f.processor.setActivePresetName ("Factory Presets/Vocal #Warm #pad." + juce::String (ChromeTestProcessor::extension));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.description->isVisible(); }));
    EXPECT_EQ (f.description->nameLabel.getText(), "Vocal");
    EXPECT_EQ (f.description->tagsLabel.getText(), "Warm pad");
    EXPECT_EQ (f.description->descriptionLabel.getText(), "Warm and wide.");

    // Layout: bands of 50, 30 and 20, each label 10 inside its band.
    EXPECT_EQ (f.description->nameLabel.getBounds(), juce::Rectangle<int> (10, 10, 280, 30));
    // The tags' band runs from 50 to 80, and 10 off either side leaves a height of 10.
    EXPECT_EQ (f.description->tagsLabel.getBounds(), juce::Rectangle<int> (10, 60, 280, 10));
    // The bands above use 100 of the 400 pixels; the remaining 300 less 10 at top and bottom give
    // 280.
    EXPECT_EQ (f.description->descriptionLabel.getBounds(), juce::Rectangle<int> (10, 110, 280, 280));

    // An empty description hides it again.
    f.processor.presetData.setString (VxLib::Keys::PresetDescription, {});
    // No preset change prompts an update here, so it is called directly.
    f.description->updateDescription();
    EXPECT_FALSE (f.description->isVisible());
}

TEST (PresetDescription, EditingFillsInATextOpensTheEditorAndRemindsToSave)
{
    DescriptionFixture f (true);
    juce::Component parent;
    parent.setSize (400, 500);
    // The parent does not own the description, which stays with the fixture, and adding it this
    // way does not make it visible.
    parent.addChildComponent (*f.description);
    f.processor.setActivePresetName ("Mine." + juce::String (ChromeTestProcessor::extension));

    f.box.editDescription();
    // With no text the panel would stay hidden, so a placeholder is stored first; then there is
    // something to show and edit.
    EXPECT_EQ (f.processor.description(), "New Preset Description");
    EXPECT_TRUE (f.description->isVisible());
    ASSERT_TRUE (f.description->descriptionLabel.isBeingEdited());

    auto* editor = f.description->descriptionLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_TRUE (editor->getReturnKeyStartsNewLine());

    editor->setText ("Line one\nLine two", true);
    // False keeps what was typed, so closing the editor writes both lines to the preset data.
    f.description->descriptionLabel.hideEditor (false);
    EXPECT_EQ (f.processor.description(), "Line one\nLine two");
    // Taking the notice also removes it, so the check at the end needs a second reminder to be
    // posted.
    EXPECT_EQ (f.processor.takeOldestNotice(), VxLib::PresetDescription::saveReminder);

    // Closing without a change still reminds.
    f.description->descriptionLabel.showEditor();
    // True discards the editor's contents, so the text is unchanged and the reminder comes from
    // the closing alone.
    f.description->descriptionLabel.hideEditor (true);
    EXPECT_EQ (f.processor.takeOldestNotice(), VxLib::PresetDescription::saveReminder);
}
