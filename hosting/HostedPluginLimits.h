#pragma once
// What a hosted plug-in may declare and still be hosted. Its declarations size our buffers (channel pointers
// and scratch channels, the bypass path's delay line, one history a channel as long as the latency), so they
// are held to what a host can use: a VST 2.4 plug-in that declares more at its creation is refused with a
// message that says why, and a latency reported later is compensated up to the bound.

#include <cstdint>

namespace Tarsk::Audio::PluginHost
{

// Inputs, and outputs, of one plug-in: more than any speaker arrangement or a host's track holds.
constexpr int32_t kMaxHostedChannels = 64;
// Samples of latency: one second at 192 kHz.
constexpr int32_t kMaxHostedLatency = 192000;
// The bypass path is sized for the latency at set-up with this much room at least, so that a latency
// reported later while audio runs is followed without allocating on the audio thread.
constexpr int32_t kLatencyRoom = 32768;

// The history a bypass path keeps for a plug-in reporting this latency at set-up.
constexpr int32_t LatencyRoomFor(int32_t latency)
{
    return latency < kLatencyRoom ? kLatencyRoom : (latency > kMaxHostedLatency ? kMaxHostedLatency : latency);
}

}  // namespace Tarsk::Audio::PluginHost
