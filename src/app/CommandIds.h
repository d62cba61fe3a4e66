#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's command ids, as the command manager, the menus and the key mappings
    know them. The values are stored in users' key mappings: never change one. */
namespace CommandIds
{
// Document, queue, device and about commands (the main commands).
constexpr juce::CommandID newProject = 0x200010;
constexpr juce::CommandID openProject = 0x200020;
constexpr juce::CommandID saveProject = 0x200040;
constexpr juce::CommandID saveProjectAs = 0x200050;
constexpr juce::CommandID newQueue = 0x300010;
constexpr juce::CommandID resetAudioDevice = 0x400080;
constexpr juce::CommandID about = 0x900001;
constexpr juce::CommandID undo = juce::StandardApplicationCommandIDs::undo;
constexpr juce::CommandID redo = juce::StandardApplicationCommandIDs::redo;

// The main editor's edit commands.
constexpr juce::CommandID del = juce::StandardApplicationCommandIDs::del;
constexpr juce::CommandID cut = juce::StandardApplicationCommandIDs::cut;
constexpr juce::CommandID copy = juce::StandardApplicationCommandIDs::copy;
constexpr juce::CommandID paste = juce::StandardApplicationCommandIDs::paste;

// The main window's window commands.
constexpr juce::CommandID mainWindowToFront = 0x800010;
constexpr juce::CommandID fullScreen = 0x800020;
constexpr juce::CommandID closeFullScreen = 0x800021;
constexpr juce::CommandID showHostWindow = 0x800040;
constexpr juce::CommandID hideHostWindow = 0x800041;
constexpr juce::CommandID showAudioFileList = 0x800060;
} // namespace CommandIds
