#include "app/PlakorisApplication.h"

#include "foundation/Version.h"

namespace
{
/** The top-level window until the main window and its editor take its place. */
class PlakorisWindow : public juce::DocumentWindow
{
public:
    PlakorisWindow()
        : juce::DocumentWindow (VxLib::getApplicationName(),
                                juce::Colours::darkgrey,
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (800, 600);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

PlakorisApplication::PlakorisApplication() = default;
PlakorisApplication::~PlakorisApplication() = default;

const juce::String PlakorisApplication::getApplicationName() { return VxLib::getApplicationName(); }
const juce::String PlakorisApplication::getApplicationVersion() { return VxLib::getApplicationVersion(); }

void PlakorisApplication::initialise (const juce::String&)
{
    window = std::make_unique<PlakorisWindow>();
}

void PlakorisApplication::shutdown()
{
    window.reset();
}
