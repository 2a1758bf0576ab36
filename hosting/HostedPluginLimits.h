#pragma once
// What a hosted plug-in may declare and still be hosted. Its declarations size our buffers (channel pointers
// and scratch channels, the configurations of its buses, the bypass path's delay line, one history a channel
// as long as the latency), so they are held to what a host can use: a VST 2.4 or VST3 plug-in that declares
// more at its creation is refused with a message that says why, and a latency reported later is compensated
// up to the bound.

#include <cstdint>

namespace Tarsk::Audio::PluginHost
{

// Inputs, and outputs, of one plug-in: more than any speaker arrangement or a host's track holds. For a VST3
// plug-in, the channels of all its audio buses each way together, and so of any one bus.
constexpr int32_t kMaxHostedChannels = 64;
// Audio buses each way of a VST3 plug-in: one a channel.
constexpr int32_t kMaxHostedBuses = kMaxHostedChannels;
// Parameters of one plug-in, and programs of one list; a VST3 plug-in that declares more parameters is
// refused, and its program lists are read up to the bound.
constexpr int32_t kMaxHostedParameters = 65536;
// Classes of a VST3 module that are looked at.
constexpr int32_t kMaxModuleClasses = 10000;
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
