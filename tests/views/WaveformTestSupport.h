/*
 * Provides what the waveform tests share: a sine with known peaks, skin colours with distinct
 * values, and an audio pool over temporary WAV files. A test adds files first and then loads them
 * on the pool thread, which is stopped again before the test reads the buffers. Colour changes go
 * through the skin store and need the message loop to reach the colour references.
 */
#pragma once

#include "engine/pool/AudioPool.h"
#include "foundation/SkinColourIds.h"
#include "skins/SkinColourReference.h"
#include "support/AudioTestFiles.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <functional>
#include <memory>

namespace plakoris::test
{
/** A sine of 100 samples per period: every run of 200 samples reaches +-amplitude. */
inline float sineOf (float amplitude, int index)
{
    // Index 25 gives +amplitude and index 75 gives -amplitude, a quarter and three quarters into
    // the period.
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (double) index / 100.0);
}

/** The three waveform colours, registered with distinct test values. */
struct WaveformColours
{
    static constexpr juce::uint32 background = 0xff000000, ram = 0xffffffff, notInRam = 0xff3050f0;

    WaveformColours()
    {
        using namespace VxLib::SkinColourIds;
        const auto group = VxLib::SkinColourGroups::plakorisSkinGroup;
        store->registerColour (Waveform_Background_Colour, group, juce::Colour (background));
        store->registerColour (Waveform_Colour_RAM, group, juce::Colour (ram));
        store->registerColour (Waveform_Colour_Not_In_RAM, group, juce::Colour (notInRam));
        // Lets the references below, which were constructed before this body runs, hear of the new
        // colours.
        runMessageLoopFor (20);
    }

    /** Gives an id a user colour and lets the references hear of it. */
    void setUserColour (const juce::Identifier& id, juce::Colour colour)
    {
        auto& entry = store->findOrCreateColourEntry (id);
        entry.colour = colour;
        entry.colourInitialized = true;
        store->applyAndNotify();
        runMessageLoopFor (30);
    }

    VxLib::SkinDb::SharedSkinStore store;
    VxLib::SkinColourReference backgroundRef { VxLib::SkinColourIds::Waveform_Background_Colour };
    VxLib::SkinColourReference ramRef { VxLib::SkinColourIds::Waveform_Colour_RAM };
    VxLib::SkinColourReference notInRamRef { VxLib::SkinColourIds::Waveform_Colour_Not_In_RAM };
};

/** A real audio pool over WAV files written into a temporary folder. */
struct PoolWithFiles
{
    static constexpr int partSize = VxLib::CachedAudioBuffer::defaultPartSize;

    PoolWithFiles()
        : pool (std::make_unique<VxLib::AudioPool> (status, true, 200, false, VxLib::AudioPool::projectCacheBudget,
                                                    VxLib::AudioPool::projectKeepSize))
    {
    }

    ~PoolWithFiles()
    {
        // The thread is stopped while the pool it works on still exists.
        pool->stopPoolThread();
        pool.reset();
    }

    int addFile (const juce::String& name, int channels, int samples, double rate,
                 const std::function<float (int, int)>& sample)
    {
        const auto file = folder.getChildFile (name);
        writeFloatTestFile (file, channels, samples, rate, sample);
        int openStatus = 0;
        // The returned id is the one that buffer() and loadAllOnPoolThread() take.
        return pool->registerFile (file.getFullPathName(), openStatus);
    }

    VxLib::CachedAudioBuffer& buffer (int id) { return pool->getItem (id)->getBuffer(); }

    /** Loads every part of the file (audio and peaks) on the pool thread, then stops it. */
    bool loadAllOnPoolThread (int id)
    {
        auto& b = buffer (id);
        pool->setItemCuePositions (id, { 0.0 });
        // The keep level is raised to the file's number of parts, and the cue position is then set
        // once more under the new level.
        status.keepLevel.store (b.getNumParts());
        pool->setItemCuePositions (id, { 0.0 });
        pool->setThreadEnabled (true);
        pool->startPoolThread();
        // Peaks are the sign that a part is finished. If they don't all arrive in time, done is
        // false, but the thread is still stopped below.
        const bool done = runMessageLoopUntil ([&]
        {
            for (int p = 0; p < b.getNumParts(); ++p)
                if (! b.getPart (p)->hasPeakData())
                    return false;
            return true;
        });
        pool->stopPoolThread();
        pool->setThreadEnabled (false);
        runMessageLoopFor (20);
        return done;
    }

    // The order of these members matters: they are destroyed in reverse, so the pool goes before
    // the status it was given and the folder that holds its files.
    TemporaryFolder folder;
    PoolMemoryStatus status;
    std::unique_ptr<VxLib::AudioPool> pool;
};
} // namespace plakoris::test
