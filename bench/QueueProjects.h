#pragma once

// Project files with one large queue, as the queue benchmarks open them, and the heap they
// keep. The entries come in the kinds a show holds: "Play sample" entries that all play one
// file, "Play sample" entries spread over many distinct short files, and beside them
// "Audio In Trough" entries, which start no file voice.

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define PLAKORIS_BENCH_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define PLAKORIS_BENCH_ASAN 1
#endif

#if defined(PLAKORIS_BENCH_ASAN)
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

namespace PlakorisBench
{
/** Bytes the program holds on the heap now, in MB. */
inline double heapMegabytes()
{
#if defined(PLAKORIS_BENCH_ASAN)
    const auto bytes = (double) __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    const auto bytes = (double) info.uordblks + (double) info.hblkhd;
#endif
    return bytes / 1048576.0;
}

/** The program's resident memory now, in MB: what the system gave it and it has not given
    back, freed memory the allocator keeps included. */
inline double residentMegabytes()
{
    long long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1048576.0;
}

enum class QueueEntryKind
{
    audioIn,       ///< "Audio In Trough"
    oneFile,       ///< "Play sample", every entry the same file
    distinctFiles  ///< "Play sample", entry p plays file p % numDistinctFiles
};

inline const char* describe (QueueEntryKind kind)
{
    switch (kind)
    {
        case QueueEntryKind::audioIn:       return "\"Audio In\"";
        case QueueEntryKind::oneFile:       return "one file";
        case QueueEntryKind::distinctFiles: return "1,000 distinct files";
    }

    return "";
}

/** Writes the audio files into `folder` and project files of one queue into it. */
class QueueProjectWriter
{
public:
    static constexpr int numDistinctFiles = 1000;
    static constexpr double fileRate = 48000.0;

    explicit QueueProjectWriter (const juce::File& projectFolder) : folder (projectFolder) {}

    /** One stereo file of 2 s and numDistinctFiles mono files of 50 ms, each a sine of its
        own pitch. False when one could not be written. */
    bool writeAudioFiles()
    {
        bool written = writeSine (oneFile(), 2, (int) (2.0 * fileRate), 440.0);

        for (int i = 0; i < numDistinctFiles && written; ++i)
            written = writeSine (distinctFile (i), 1, (int) (0.05 * fileRate), 200.0 + i);

        return written;
    }

    /** A project whose one queue holds `n` entries of the kind at positions 0..n-1, each
        captioned by `captionOf`, saved to `file` through `container` (left holding it). */
    template <typename CaptionOf>
    bool writeProject (ProjectServices& services, std::unique_ptr<ProjectContainer>& container, const juce::File& file,
                       int n, QueueEntryKind kind, CaptionOf&& captionOf)
    {
        ProjectContainer::newProject (services, container, nullptr);
        auto& project = *container->getProject();
        auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
        const int id = project.createQueue ("Queue");
        juce::Array<int> itemIds;

        if (kind != QueueEntryKind::audioIn)
        {
            const int numFiles = kind == QueueEntryKind::oneFile ? 1 : numDistinctFiles;

            for (int i = 0; i < juce::jmin (n, numFiles); ++i)
            {
                int status = 0;
                itemIds.add (pool->registerFile ((kind == QueueEntryKind::oneFile ? oneFile() : distinctFile (i)).getFullPathName(), status));

                if (itemIds.getLast() < 0)
                    return false;
            }
        }

        for (int p = 0; p < n; ++p)
        {
            VxLib::PlayPlanAction action (kind == QueueEntryKind::audioIn ? VxLib::PlayPlanAction::AudioInAction
                                                                          : VxLib::PlayPlanAction::PlaySampleAction);
            action.textDesc = captionOf (p);

            if (! itemIds.isEmpty())
                action.codeNum = itemIds[p % itemIds.size()];

            project.getKeyMapping().setActionForTrigger (VxLib::Trigger::forQueueItem (id, p), action, juce::Colours::orange);
        }

        project.updateQueueSize (id);
        return container->saveDocument (file).wasOk();
    }

private:
    juce::File oneFile() const { return folder.getChildFile ("show.wav"); }
    juce::File distinctFile (int i) const { return folder.getChildFile ("cue-" + juce::String (i) + ".wav"); }

    static bool writeSine (const juce::File& file, int channels, int numSamples, double frequency)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, (unsigned int) channels, 16, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        juce::AudioBuffer<float> buffer (channels, numSamples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / fileRate));

        return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    const juce::File folder;
};
} // namespace PlakorisBench
