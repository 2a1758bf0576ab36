#pragma once
// The MIDI control setting of one host parameter: which channel and controller move an input parameter
// (or which controller an output parameter sends), whether that is on, and how the controller's 0 to 127
// map onto the parameter's range (min, max and a response curve).
//
// The lists of settings are written on the user-interface and host threads and read on the audio thread
// without a lock; every field is therefore an atomic word (relaxed order: each field stands alone).

#include <atomic>
#include <cstdint>

#include "core/DataStream.h"
#include "core/DynamicCollection.h"
#include "core/MTEventProvider.h"
#include "core/Vector.h"

namespace Tarsk::Audio::Plugin
{

// Response curve kinds 0 to 12 by their stored names; "Linear" (6) is the default.
inline constexpr int32_t kMIDICurveCount = 13;
inline constexpr int32_t kMIDICurveLinear = 6;
// The stored name of a curve kind, or null outside 0 to 12.
const char* GetMIDICurveName(int32_t curve);
// The kind of an exactly matching (case-sensitive) name, or -1.
int32_t FindMIDICurve(const char* name);

enum EMIDICCType : int32_t
{
    kMIDICCTypeControlChange = 0,
    kMIDICCTypeNoteOnOff = 1,
    kMIDICCTypeNote = 2,
};
inline constexpr int32_t kMIDICCTypeCount = 3;
// "CC", "NoteOnOff", "Note"; null outside 0 to 2.
const char* GetMIDICCTypeName(int32_t type);
int32_t FindMIDICCType(const char* name);

class IMIDICCSetting
{
public:
    // Every setter stores and notifies the changed event only when the value differs; a NaN min or max
    // compares as equal and is never stored.
    virtual void SetMIDIEnabled(bool enabled) = 0;
    virtual bool IsMIDIEnabled() const = 0;
    virtual int32_t GetType() const = 0;
    virtual void SetType(int32_t type) = 0;
    // 1 to 16; 0 means any channel.
    virtual int32_t GetChannel() const = 0;
    virtual void SetChannel(int32_t channel) = 0;
    virtual int32_t GetNumber() const = 0;
    virtual void SetNumber(int32_t number) = 0;
    virtual void SetAutomationEnabled(bool enabled) = 0;
    virtual bool IsAutomationEnabled() const = 0;
    virtual int32_t GetCurve() const = 0;
    virtual void SetCurve(int32_t curve) = 0;
    // Parameter value at controller value 0.
    virtual double GetMin() const = 0;
    virtual void SetMin(double min) = 0;
    // Parameter value at controller value 127.
    virtual double GetMax() const = 0;
    virtual void SetMax(double max) = 0;
    virtual Core::IEventProvider* GetChangedEventProvider() const = 0;
    virtual ~IMIDICCSetting() = default;
};

class CMIDICCSetting : public virtual IMIDICCSetting, public virtual Serialization::ISerializable
{
public:
    static constexpr int32_t kVersion = 3;

    // The flag is the automation setting and the value old data without it falls back to.
    explicit CMIDICCSetting(bool automationEnabled = false);
    // Every field of the other setting (its default automation when it is a CMIDICCSetting, else its
    // automation flag); an event of its own.
    CMIDICCSetting(const IMIDICCSetting& other);  // NOLINT: settings convert like values
    CMIDICCSetting(const CMIDICCSetting& other);
    // Copies every field but the event; notifies nobody.
    CMIDICCSetting& operator=(const CMIDICCSetting& other);
    CMIDICCSetting& operator=(const IMIDICCSetting& other);
    ~CMIDICCSetting() override;

    void SetMIDIEnabled(bool enabled) override;
    bool IsMIDIEnabled() const override { return m_midiEnabled.load(std::memory_order_relaxed); }
    int32_t GetType() const override { return m_type.load(std::memory_order_relaxed); }
    void SetType(int32_t type) override;
    int32_t GetChannel() const override { return m_channel.load(std::memory_order_relaxed); }
    void SetChannel(int32_t channel) override;
    int32_t GetNumber() const override { return m_number.load(std::memory_order_relaxed); }
    void SetNumber(int32_t number) override;
    void SetAutomationEnabled(bool enabled) override;
    bool IsAutomationEnabled() const override { return m_automationEnabled.load(std::memory_order_relaxed); }
    int32_t GetCurve() const override { return m_curve.load(std::memory_order_relaxed); }
    void SetCurve(int32_t curve) override;
    double GetMin() const override { return m_min.load(std::memory_order_relaxed); }
    void SetMin(double min) override;
    double GetMax() const override { return m_max.load(std::memory_order_relaxed); }
    void SetMax(double max) override;
    Core::IEventProvider* GetChangedEventProvider() const override { return &m_changedEvent; }

    bool GetDefaultAutomation() const { return m_defaultAutomation.load(std::memory_order_relaxed); }
    // Takes the fields CopyMIDICCSettings copies, in its order, through this class's own setters (one
    // notification for each field that changes).
    void SetFields(const CMIDICCSetting& other);

    // Writes "channel", "version", "number", "midiEnabled", "automationEnabled", "curve", "min", "max",
    // "type" in that order; false when a value could not be written or the curve or type has no name.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads what the stored version holds (see the .cpp); notifies once when anything changed. True only
    // when every value was read and the curve and type names matched.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    void CopyFields(const IMIDICCSetting& other);

    std::atomic<int32_t> m_channel{0};
    std::atomic<int32_t> m_number{0};
    std::atomic<bool> m_midiEnabled{false};
    std::atomic<bool> m_automationEnabled;
    std::atomic<bool> m_defaultAutomation;
    std::atomic<double> m_min{0.0};
    std::atomic<double> m_max{0.0};
    std::atomic<int32_t> m_curve{kMIDICurveLinear};
    std::atomic<int32_t> m_type{kMIDICCTypeControlChange};
    mutable System::CMTEventProvider m_changedEvent;
};

// The setting of an input parameter: automation on by default.
class CInputMIDICCSetting : public CMIDICCSetting
{
public:
    CInputMIDICCSetting() : CMIDICCSetting(true) {}
    CInputMIDICCSetting(const IMIDICCSetting& other) : CMIDICCSetting(other) {}  // NOLINT
    CInputMIDICCSetting(const CInputMIDICCSetting& other) : IMIDICCSetting(), ISerializable(), CMIDICCSetting(other) {}
    CInputMIDICCSetting& operator=(const CInputMIDICCSetting& other)
    {
        CMIDICCSetting::operator=(other);
        return *this;
    }
    CInputMIDICCSetting& operator=(const IMIDICCSetting& other)
    {
        CMIDICCSetting::operator=(other);
        return *this;
    }
    ~CInputMIDICCSetting() override = default;
};

using IConstMIDICCSettings = Containers::IConstVector<IMIDICCSetting>;
using IMIDICCSettings = Containers::IVector<IMIDICCSetting>;
// Settings held by value and seen as a vector of IMIDICCSetting.
using CInputMIDICCSettings = CoreUtilities::TDynamicCollection<CInputMIDICCSetting, IMIDICCSetting, IMIDICCSettings>;
using CMIDICCSettings = CoreUtilities::TDynamicCollection<CMIDICCSetting, IMIDICCSetting, IMIDICCSettings>;

// For every index both lists have, sets in the destination, through its setters and in this order, the
// source's type, channel, MIDI flag, automation flag, number, curve, max and min.
void CopyMIDICCSettings(const IConstMIDICCSettings& source, IMIDICCSettings& destination);

}  // namespace Tarsk::Audio::Plugin
