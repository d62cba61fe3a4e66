// The equalizer's editor as a user reaches it: a node of a project's plug-in graph, opened in
// a plug-in window on the X display, resized by its corner, with its settings menu and its
// analyser page opened. Pictures of each step are kept for people to look at.

#include "EqualizerEditorFixture.h"

#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "equalizer/EqualizerProcessorType.h"
#include "equalizer/editor/EqualizerPluginGUIScaleWrapper.h"
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"
#include "gui/ComponentSwitcher.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/PluginHostEnvironment.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "hosting/views/PluginWindow.h"
#include "hosting/views/PluginWindows.h"

using namespace plakoris::test;
using GUI = VxLib::EqualizerPluginGUI;
using Source = juce::MouseInputSource::InputSourceType;

namespace
{
/** The pop-up menu windows on the desktop now. */
std::vector<juce::Component*> openMenuWindows()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            menus.push_back (c);
    return menus;
}

/** One picture of several top-level windows where they are on the screen. */
juce::Image pictureOf (const std::vector<juce::Component*>& windows)
{
    juce::Rectangle<int> area;
    for (auto* w : windows)
        area = area.isEmpty() ? w->getScreenBounds() : area.getUnion (w->getScreenBounds());

    juce::Image picture (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (picture);
    for (auto* w : windows)
        g.drawImageAt (w->createComponentSnapshot (w->getLocalBounds()), w->getScreenX() - area.getX(), w->getScreenY() - area.getY());
    return picture;
}

/** Share of pixels that differ between two same-sized pictures within an area. */
double changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return (double) changed / (double) juce::jmax (1, area.getWidth() * area.getHeight());
}

/** The project side: a plug-in host with the maker's format, its graph holding an equalizer. */
struct ProjectWithEqualizer
{
    ProjectWithEqualizer()
    {
        auto format = std::make_unique<VxLib::VLMAudioPluginFormat>();
        format->addProcessorType (VxLib::makeEqualizerProcessorType());
        environment.addFormat (std::move (format));

        auto& graph = document.getPluginGraph();
        graph.graph.setPlayConfigDetails (2, 2, 48000.0, 512);
        graph.graph.prepareToPlay (48000.0, 512);
        nodeId = graph.addPlugin (VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer"), { 0.5, 0.5 });
    }

    ~ProjectWithEqualizer()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        auto& graph = document.getPluginGraph();
        windows.deleteWindowsOf (graph);
        graph.graph.releaseResources();
    }

    juce::AudioProcessorGraph::Node* node() { return document.getPluginGraph().graph.getNodeForId (nodeId); }

    VxLib::PluginHostEnvironment environment { nullptr, nullptr, nullptr };
    VxLib::PluginHostDocument document { environment, nullptr, true };
    PluginWindows windows;
    juce::AudioProcessorGraph::NodeID nodeId;
};

/** Presses the left button at one point of the window and lets it go at another, through the
    window's peer as the windowing system would. */
void dragInWindow (juce::Component& window, juce::Point<float> from, juce::Point<float> to)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto time = juce::Time::currentTimeMillis();
    const auto button = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
    peer->handleMouseEvent (Source::mouse, from, {}, 0.0f, 0.0f, time);
    peer->handleMouseEvent (Source::mouse, from, button, 1.0f, 0.0f, time + 1);
    peer->handleMouseEvent (Source::mouse, (from + to) / 2.0f, button, 1.0f, 0.0f, time + 2);
    peer->handleMouseEvent (Source::mouse, to, button, 1.0f, 0.0f, time + 3);
    peer->handleMouseEvent (Source::mouse, to, {}, 0.0f, 0.0f, time + 4);
}
} // namespace

TEST (EqualizerEditorInPluginWindow, OpenedFromTheGraphResizedByItsCornerWithMenuAndAnalyserPage)
{
    ProjectWithEqualizer project;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return project.node() != nullptr; })) << "the equalizer node arrives";

    auto* plugin = dynamic_cast<VxLib::VLMAudioPluginWrapper*> (project.node()->getProcessor());
    ASSERT_NE (plugin, nullptr);
    auto& eq = dynamic_cast<VxLib::EqualizerPlugin&> (plugin->getInnerProcessor());

    auto* window = dynamic_cast<PluginWindow*> (project.windows.getOrCreateWindowFor (project.document.getPluginGraph(), project.node(), PluginWindowType::Normal));
    ASSERT_NE (window, nullptr);
    window->setTopLeftPosition (30, 30);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getPeer() != nullptr && window->isShowing(); }));

    // The window holds the graph wrapper's editor, around the equalizer's scalable wrapper,
    // around the editor itself, all at the editor's size.
    auto* content = dynamic_cast<VxLib::VLMAudioProcessorEditorWrapper*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    auto* scaleWrapper = dynamic_cast<VxLib::EqualizerPluginGUIScaleWrapper*> (content->getInnerEditor());
    ASSERT_NE (scaleWrapper, nullptr);
    auto& editor = scaleWrapper->getEditor();
    EXPECT_EQ (&editor.getEqualizer(), &eq);
    EXPECT_EQ (window->getName(), "Tovenna Equalizer");
    EXPECT_EQ (content->getLocalBounds(), editor.getLocalBounds());
    EXPECT_EQ (window->getContentComponent()->getWidth(), GUI::defaultWidth);
    EXPECT_EQ (window->getContentComponent()->getHeight(), GUI::defaultHeight);
    keepImage (pictureOf ({ window }), "equalizer-plugin-window-opened");

    // The corner resizes the editor within its limits, and the window follows its content.
    auto& corner = editor.getResizeCorner();
    const struct
    {
        juce::Point<int> by, expected;
    } drags[] = { { { 120, 60 }, { 920, 660 } }, { { 1000, 1000 }, { GUI::maxWidth, GUI::maxHeight } },
                  { { -2000, -2000 }, { GUI::minWidth, GUI::minHeight } }, { { 500, 150 }, { 800, 700 } } };
    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.by.toString());
        const auto start = window->getLocalPoint (&corner, corner.getLocalBounds().getCentre()).toFloat();
        dragInWindow (*window, start, start + d.by.toFloat());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return window->getContentComponent()->getWidth() == d.expected.x
                                                       && window->getContentComponent()->getHeight() == d.expected.y; }))
            << window->getContentComponent()->getBounds().toString();
        EXPECT_EQ (editor.getWidth(), d.expected.x);
        EXPECT_EQ (editor.getHeight(), d.expected.y);
        EXPECT_EQ (scaleWrapper->getLocalBounds(), editor.getBounds());
        EXPECT_TRUE (window->getLocalBounds().contains (window->getLocalArea (&editor, editor.getLocalBounds())));
        EXPECT_EQ (window->getPosition(), juce::Point<int> (30, 30));
    }
    const auto beforePage = pictureOf ({ window });
    keepImage (beforePage, "equalizer-plugin-window-after-corner-drags");

    // The options button opens the settings menu beside it. A display without a window
    // manager leaves the application inactive, and the toolkit closes its menus at the next
    // menu tick: the picture is taken at once.
    auto& options = editor.getChrome().topBar->optionsButton;
    {
        const auto centre = window->getLocalPoint (&options, options.getLocalBounds().getCentre()).toFloat();
        auto* peer = window->getPeer();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (Source::mouse, centre, {}, 0.0f, 0.0f, time);
        peer->handleMouseEvent (Source::mouse, centre, juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier), 1.0f,
                                0.0f, time + 1);
        peer->handleMouseEvent (Source::mouse, centre, {}, 0.0f, 0.0f, time + 2);
    }
    const auto menus = openMenuWindows();
    ASSERT_EQ (menus.size(), 1u);
    auto* menu = menus.front();
    EXPECT_TRUE (menu->getScreenBounds().intersects (options.getScreenBounds().expanded (4)))
        << menu->getScreenBounds().toString() << " " << options.getScreenBounds().toString();
    EXPECT_GE (menu->getHeight(), 10 * 15) << "ten entries and the skin sub-menu";
    keepImage (pictureOf ({ window, menu }), "equalizer-plugin-window-settings-menu");
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoopFor (50);

    // "Analyzer Settings": the spectrum display comes on and the page fades in over the editor.
    auto& switcher = editor.getChrome().switcher;
    const auto layoutPasses = switcher.getLayoutPassCount();
    GUI::settingsMenuItemChosen (GUI::analyserSettingsId, &editor);
    auto& page = editor.getAnalyzerSettingsPage();
    EXPECT_TRUE (editor.getSpectrumDisplay()->isVisible());
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return switcher.getLayoutPassCount() > layoutPasses && ! switcher.getAnimator().isAnimating()
                                               && page.isShowing() && page.getAlpha() == 1.0f; }));
    EXPECT_TRUE (editor.getLocalBounds().contains (page.getBounds())) << page.getBounds().toString();
    EXPECT_GT (page.getWidth(), 600);
    const auto withPage = pictureOf ({ window });
    keepImage (withPage, "equalizer-plugin-window-analyser-page");
    const auto pageArea = window->getLocalArea (&page, page.getLocalBounds());
    EXPECT_GT (changedShare (beforePage, withPage, pageArea), 0.5) << "the page is painted over the band panels";
}
