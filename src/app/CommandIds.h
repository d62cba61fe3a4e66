#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The command ids of the main window and of its content, as the command manager, the
    menus and the key mappings know them (the main commands' ids are Pk_MainCommands').
    Users' key mappings store the values: never change one. */
namespace CommandIds
{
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
