#pragma once

// Marks the functions the audio thread enters. Built with RealtimeSanitizer
// (scripts/build.sh rtsan), each call of a marked function runs in a real-time context:
// any allocation, blocking lock, sleep or blocking system call inside it, however deep,
// is reported with its stack. Other builds see nothing.
//
//     void Player::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) PLAKORIS_NONBLOCKING
//     {
//
// The mark goes on the definition; declarations stay as they are.

#if defined(__clang__) && defined(__has_cpp_attribute)
 #if __has_cpp_attribute(clang::nonblocking)
  #define PLAKORIS_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif

#ifndef PLAKORIS_NONBLOCKING
 #define PLAKORIS_NONBLOCKING
#endif

// PLAKORIS_REALTIME_SANITIZER: set by the build for the RealtimeSanitizer flavour.
#if defined(PLAKORIS_REALTIME_SANITIZER)
// The runtime's entry points that a marked function's prologue and epilogue call.
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
#endif

namespace VxLib
{
/** Leaves the real-time context for the life of the object, in a marked function that
    calls into the toolkit's audio player: the player and its graph take their own
    callback locks by design (uncontended while no one reconfigures them), and the graph
    nodes it calls are marked again. Nothing in other builds. */
class RealtimeContextPause
{
public:
#if defined(PLAKORIS_REALTIME_SANITIZER)
    RealtimeContextPause() noexcept { __rtsan_realtime_exit(); }
    ~RealtimeContextPause() { __rtsan_realtime_enter(); }
#else
    RealtimeContextPause() noexcept = default;
#endif
    RealtimeContextPause (const RealtimeContextPause&) = delete;
    RealtimeContextPause& operator= (const RealtimeContextPause&) = delete;
};
} // namespace VxLib
