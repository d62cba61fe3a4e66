#pragma once

namespace VxLib
{
/** The pixel mapping of a spectrum display: its size and the natural logarithms of the
    lowest and highest frequency it shows. The display hands a copy to the analyser, which
    works in its columns and pixels. A plain value; copy it between threads under the
    owner's lock. */
class DisplayTransformer
{
public:
    DisplayTransformer() = default;
    DisplayTransformer (int w, int h, float lnMin, float lnMax) noexcept
        : width (w), height (h), lnMinHz (lnMin), lnMaxHz (lnMax)
    {
    }

    virtual ~DisplayTransformer() = default;
    DisplayTransformer (const DisplayTransformer&) = default;
    DisplayTransformer& operator= (const DisplayTransformer&) = default;

    bool operator== (const DisplayTransformer& other) const noexcept
    {
        return width == other.width && height == other.height && lnMinHz == other.lnMinHz && lnMaxHz == other.lnMaxHz;
    }

    bool operator!= (const DisplayTransformer& other) const noexcept { return ! operator== (other); }

    int width = 0;
    int height = 0;
    float lnMinHz = 0.0f;
    float lnMaxHz = 0.0f;
};
} // namespace VxLib
