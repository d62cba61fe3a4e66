#pragma once

#include "hosting/views/PatchBay.h"
#include "model/ChannelMixerArray.h"

namespace VxLib
{
/** The routing matrix an in/out patch bay stands for: no rows and default gain 0, then gain 1
    for every connection {1, i, 2, j} (the matrix grows as needed).

    Kept in this header so that the hosting library itself does not link the model library,
    which builds on hosting; whoever calls it links both. Message thread, like the bay. */
inline ChannelMixerArray<float> makeChannelMixerArray (const InOutPatchBay& bay)
{
    ChannelMixerArray<float> matrix (0);
    matrix.defaultGain = 0.0f;

    for (const auto& connection : bay.getConnections())
        if (connection.srcNode == InOutPatchBay::inputNode && connection.dstNode == InOutPatchBay::outputNode)
            matrix.setGain (connection.srcChannel, connection.dstChannel, 1.0f);

    return matrix;
}
} // namespace VxLib
