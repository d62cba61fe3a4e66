/*
 * Draws a strip with a small light, a progress bar while loading is incomplete, and a button that
 * invokes an application command. Memory figures stay hidden until a double click reveals their
 * label. The static helpers turn raw counts into the text and the progress fraction, which the
 * setters take in; a setter acts only when its value differs from the stored one.
 */
#include "views/editor/StatusLine.h"

#include "engine/pool/PoolMemoryStatus.h"

StatusLine::StatusLine (juce::ApplicationCommandManager& manager)
    : commandManager (manager)
{
    infoLabel.setText ("Plakoris", juce::dontSendNotification);
    environmentButton.setButtonText (environmentButtonText);
    addAndMakeVisible (infoLabel);
    // Double clicks pass through the hidden figures to the line.
    statusLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (statusLabel);
    addAndMakeVisible (environmentButton);
    environmentButton.addListener (this);
}

StatusLine::~StatusLine()
{
    environmentButton.removeListener (this);
}

// The integer division drops any part below 1 KiB before scaling: 1572864 bytes become 1536, then
// "1.50".
juce::String StatusLine::mebibytes (juce::int64 bytes)
{
    return juce::String ((float) (bytes / 1024) * (1.0f / 1024.0f), 2);
}

juce::String StatusLine::composeStatusText (const PoolMemoryStatus& status, int loaderRunSeconds, int playerCounter)
{
    // Both counters are read once, so the percentage matches the amounts printed beside it.
    const juce::int64 loaded = status.loadedBytes.load();
    const juce::int64 total = status.totalBytes.load();

    juce::String text = "Audio Cache " + mebibytes (loaded) + "MiB";

    // A zero total would divide by zero, so this part is left out. The percentage is cut, not
    // rounded: 2 of 3 gives 66.
    if (total != 0)
        text << " (" << (int) ((double) loaded / (double) total * 100.0) << "%) Total:" << mebibytes (total) << "MiB";

    text << " Permanent Memory " << mebibytes (status.permanentBytes.load()) << "MiB";
    text << " Thumbnail Memory " << mebibytes ((juce::int64) (juce::uint32) status.peakBytes.load()) << "MiB";
    text << " MC " << juce::String ((juce::uint32) status.cacheMissCount.load());
    text << " BL " << (loaderRunSeconds >= 0 ? "on " + juce::String (loaderRunSeconds) : juce::String ("off"));
    text << " pr: " << status.loadState.load() << " pb: " << status.permanentParts.load()
         << " pl: " << status.keepLevel.load() << " do: " << playerCounter;
    return text;
}

// Ten items with three loading give 0.7. No items count as finished, which hides the bar.
float StatusLine::loadProgressFor (int numItems, int numItemsLoading)
{
    if (numItems == 0)
        return 1.0f;

    return juce::jlimit (0.0f, 1.0f, 1.0f - (float) numItemsLoading / (float) numItems);
}

// Text arriving while the label is hidden is dropped, not stored.
void StatusLine::setStatusText (const juce::String& text)
{
    if (! statusLabel.isVisible() || text == statusText)
        return;

    statusText = text;
    statusLabel.setText (statusText, juce::dontSendNotification);
}

void StatusLine::setLedOn (bool on)
{
    if (on != ledOn)
    {
        ledOn = on;
        repaint();
    }
}

void StatusLine::setLoadProgress (float progress)
{
    if (progress != loadProgress)
    {
        loadProgress = progress;
        repaint();
    }
}

void StatusLine::mouseDoubleClick (const juce::MouseEvent&)
{
    // Shows the last stored text; newer figures appear with the next setStatusText call, which now
    // passes the visibility check.
    statusLabel.setText (statusText, juce::dontSendNotification);
    statusLabel.setVisible (true);
}

void StatusLine::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const juce::Rectangle<float> light (10.0f, (float) h / 2.0f - 3.5f, 7.0f, 7.0f);

    g.setColour (ledOn ? juce::Colour (0xffff0000) : juce::Colour (0xff555555));
    g.fillEllipse (light);
    g.setColour (juce::Colours::black);
    g.drawEllipse (light, 1.0f);

    if (loadProgress < 1.0f)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (100, 0, 100, h);
        g.setColour (juce::Colours::white);
        g.fillRect (101, 1, 98, h - 2);
        g.setColour (juce::Colour (0xffadd8e6));
        // The fill spans the 98 pixels inside the border, so 0.5 paints 49.
        g.fillRect (101, 1, (int) (juce::jmin (loadProgress, 1.0f) * 98.0f), h - 2);
        g.setColour (juce::Colours::black);
        g.setFont ((float) (h - 2));
        g.drawFittedText (scanningText, 101, 1, 98, h - 2, juce::Justification::centred, 1, 0.7f);
    }
}

void StatusLine::resized()
{
    const int w = getWidth(), h = getHeight();
    infoLabel.setBounds (20, 0, 80, h);
    // The label starts where the bar ends and runs beneath the button, which was added later and
    // so lies in front.
    statusLabel.setBounds (200, 0, w - 200, h);
    environmentButton.setBounds (w - 150, 0, 120, h);
}

void StatusLine::buttonClicked (juce::Button* button)
{
    if (button == &environmentButton)
        commandManager.invokeDirectly (environmentCommandId, true);
}
