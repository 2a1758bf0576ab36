#pragma once
// Channel-mode messages (controllers 120 to 127: all sound off, reset all controllers, local control, all
// notes off, omni off and on, mono and poly) that reach a hosted plug-in while its host bypasses it: the
// plug-in is not called then, and without them a synth keeps sounding, or stays in the wrong mode, once the
// bypass ends. The last message of each controller and channel is kept, in the order they came, for the
// first block the plug-in processes again. Fixed storage, no allocation: filled and emptied on the audio
// thread.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>

namespace Tarsk::Audio::PluginHost
{

class CKeptChannelModes
{
public:
    static constexpr uint8_t kFirstController = 120;
    static constexpr uint8_t kAllSoundOff = 120;
    static constexpr uint8_t kResetAllControllers = 121;
    static constexpr uint8_t kAllNotesOff = 123;

    // A control change of controller 120 to 127 (three bytes given).
    static bool IsChannelMode(const uint8_t* data)
    {
        return (data[0] & 0xF0) == 0xB0 && (data[1] & 0x7F) >= kFirstController;
    }

    // Keeps a channel-mode message; a later one of the same controller and channel replaces it and takes its
    // place in the order.
    void Keep(const uint8_t* data)
    {
        if (!IsChannelMode(data))
            return;
        const size_t slot = Slot(data[0] & 0x0F, data[1] & 0x7F);
        m_values[slot] = uint8_t(data[2] & 0x7F);
        m_order[slot] = m_next++;
        m_kept.set(slot);
    }

    bool IsEmpty() const { return m_kept.none(); }

    // send(status, controller, value) for every kept message in the order they came; then none is kept.
    template <typename TSend>
    void Release(TSend&& send)
    {
        if (m_kept.none())
            return;
        std::array<uint8_t, kSlots> slots{};
        size_t count = 0;
        for (size_t slot = 0; slot < kSlots; ++slot)
            if (m_kept.test(slot))
                slots[count++] = uint8_t(slot);
        std::sort(slots.begin(), slots.begin() + ptrdiff_t(count),
                  [this](uint8_t a, uint8_t b) { return m_order[a] < m_order[b]; });
        for (size_t i = 0; i < count; ++i)
            send(uint8_t(0xB0 | (slots[i] / kControllers)), uint8_t(kFirstController + slots[i] % kControllers),
                 m_values[slots[i]]);
        Clear();
    }

    void Clear()
    {
        m_kept.reset();
        m_next = 0;
    }

private:
    static constexpr size_t kControllers = 8;
    static constexpr size_t kSlots = 16 * kControllers;
    static size_t Slot(uint8_t channel, uint8_t controller)
    {
        return size_t(channel) * kControllers + size_t(controller - kFirstController);
    }

    std::array<uint8_t, kSlots> m_values{};
    std::array<uint32_t, kSlots> m_order{};
    std::bitset<kSlots> m_kept;
    uint32_t m_next = 0;
};

}  // namespace Tarsk::Audio::PluginHost
