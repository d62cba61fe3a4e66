#pragma once

#include "EditorTestSupport.h"

#include "engine/pool/AudioPoolItem.h"
#include "foundation/XMLMessage.h"
#include "model/PlayPlanAction.h"
#include "support/AudioTestFiles.h"

#include <cmath>
#include <vector>

namespace plakoris::test
{
/** A place the tests name before the keyboard and the queue exist: the n-th key that has a
    key code and no item (negative: counted from the last), or a queue position. */
struct Place
{
    enum Kind
    {
        key,
        queue
    };

    Kind kind;
    int index;
};

struct Shown
{
    int channels;
    int matrixInputs;
    int matrixOutputs;
};

/** What the fixture files are: the routing a new item of each gets. */
inline Shown shownFor (const juce::String& name)
{
    if (name.startsWith ("stereo"))
        return { 2, 2, 2 };
    if (name.startsWith ("ten"))
        return { 10, 8, 8 };
    return { 1, 1, 2 };
}

/** The pool's item id of a path, -1 when the pool does not hold it. */
inline int poolIdOf (VxLib::AudioPool& pool, const juce::String& path)
{
    for (int i = 0; i < pool.getNumItems(); ++i)
        if (auto* item = pool.getItemAt (i); item != nullptr && item->fileNameAbsolute == path)
            return item->uniqueID;

    return -1;
}

/** A project with WAV fixtures (mono, stereo, 10 channels), files the pool cannot open, a
    queue and a recorder in place of the "Audio File Issues" dialog. */
struct ActionTest : public EditorTest
{
    struct ShownIssues
    {
        std::vector<VxLib::AudioFileIssue> issues;
        int width, height;
    };

    ActionTest()
    {
        projectServices->showAudioFileIssues = [this] (const std::vector<VxLib::AudioFileIssue>& issues,
                                                       VxLib::ProjectAudioPool&, const juce::File&, int w, int h)
        { dialogs.push_back ({ issues, w, h }); };

        for (const auto* name : { "mono.wav", "A.wav", "b.wav", "c.wav", "a.wav" })
            writeTone (name, 1);

        writeTone ("stereo.wav", 2);
        writeTone ("ten.wav", 10);

        // Audio the pool cannot read: containers it has no decoder for, and a WAV name on text.
        for (const auto* name : { "clip.m4a", "clip.mov", "clip.mp4" })
            folder.getChildFile ("mono.wav").copyFileTo (folder.getChildFile (name));

        folder.getChildFile ("junk.wav").replaceWithText ("no audio in here");
        folder.getChildFile ("sub").createDirectory();

        queueId = project().createQueue ("Cues");
        makeEditor();

        for (auto* key : editor->topComponent->keyboard->keys)
            if (key->getKeyCode() != -1 && mapping().findActionForTrigger (key->getTrigger()) == nullptr)
                freeKeys.push_back (key->getTrigger());
    }

    void writeTone (const juce::String& name, int channels)
    {
        writeFloatTestFile (folder.getChildFile (name), channels, 4410, 44100.0,
                            [] (int ch, int i) { return 0.25f * (float) std::sin (0.05 * (ch + 1) * i); });
    }

    VxLib::TriggerActionMapping& mapping() { return project().getKeyMapping(); }

    VxLib::Trigger triggerOf (Place p) const
    {
        if (p.kind == Place::queue)
            return VxLib::Trigger::forQueueItem (queueId, p.index);

        return freeKeys[(size_t) (p.index >= 0 ? p.index : (int) freeKeys.size() + p.index)];
    }

    juce::String path (const juce::String& name) const
    {
        return name.isEmpty() ? juce::String() : folder.getChildFile (name).getFullPathName();
    }

    void send (const juce::var& verb, const juce::var& p2, const juce::var& p3 = 0, const juce::var& p4 = 0)
    {
        editor->actionListenerCallback (VxLib::XMLMessage ("Pk_keyb", verb, p2, p3, p4).toString());
    }

    static juce::String text (const VxLib::Trigger& t) { return Pk_keyb::triggerText (t); }

    int queueSize()
    {
        const juce::ScopedLock sl (project().getLock());
        return project().findQueue (queueId)->getSize();
    }

    int queueId = -1;
    std::vector<VxLib::Trigger> freeKeys;
    std::vector<ShownIssues> dialogs;
};
} // namespace plakoris::test
