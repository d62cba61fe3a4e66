/*
 * Sets up a filter curve on a processor without a host or a full editor, and reads points back
 * from drawn paths. The fixture clears the bands and prepares the processor before it creates the
 * curve; tests then set bands in plain units and may add a spectrum display.
 */
#include "CurveTestSupport.h"

#include "support/ProgramHome.h"

namespace plakoris::test
{
namespace
{
// Runs programTestHome() during static initialisation, before the tests start.
[[maybe_unused]] const bool homeMade = (programTestHome(), true);
}

CurveFixture::CurveFixture (double sampleRate, int width, int height)
{
    processor.clearBands();
    processor.prepareToPlay (sampleRate, 512);
    curve = std::make_unique<VxLib::FilterCurve> (processor, owner);
    curve->setSize (width, height);
}

CurveFixture::~CurveFixture()
{
    // The curve goes first, while the display its owner points to still exists.
    curve.reset();
    display.reset();
}

void CurveFixture::set (int band, int slot, double plain)
{
    processor.setParameterNotifyingHost (VxLib::BandSlot::parameterIndex (band, slot),
                                         (float) VxLib::BandSlot::hostValueFromPlain (slot, plain));
}

void CurveFixture::setBand (int band, int type, double frequency, double gain)
{
    set (band, VxLib::BandSlot::filterType, type);
    set (band, VxLib::BandSlot::frequency, frequency);
    set (band, VxLib::BandSlot::gain, gain);
}

float CurveFixture::hostValue (int band, int slot)
{
    return processor.getParameters()[VxLib::BandSlot::parameterIndex (band, slot)]->getValue();
}

VxLib::SpectrumDisplayComponent& CurveFixture::addDisplay()
{
    display = std::make_unique<VxLib::SpectrumDisplayComponent> (processor.getAnalyzerThread(), 1, 1, 2);
    display->setFrequencyRange (20.0, 22050.0);
    // Copies the curve's present bounds; a later resize of the curve is not followed.
    display->setBounds (curve->getBounds());
    owner.display = display.get();
    return *display;
}

std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

float pathYAt (const juce::Path& path, float x)
{
    // A negative distance means no point yet, so an empty path gives 0. The nearest point wins
    // without interpolation, the earlier one on a tie.
    float best = 0.0f, bestDistance = -1.0f;

    for (auto p : pathPoints (path))
    {
        if (bestDistance < 0.0f || std::abs (p.x - x) < bestDistance)
        {
            best = p.y;
            bestDistance = std::abs (p.x - x);
        }
    }

    return best;
}
} // namespace plakoris::test
