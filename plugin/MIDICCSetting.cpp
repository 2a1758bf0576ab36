/*
 * Keeps a MIDI mapping in independent atomic fields, translates curve and type between numbers and
 * stored names, and writes and reads the mapping as keyed values. The setters go through a
 * store-if-different helper and notify after a real change, while copying and DeSerialize store
 * directly. Reading goes field by field, so a missing value makes the result false but the other
 * values are still taken. CopyMIDICCSettings carries whole lists over through the setters, with a
 * shorter path for settings whose exact class is recognised.
 */
#include "plugin/MIDICCSetting.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace Tarsk::Audio::Plugin
{

namespace
{

// Indexed by curve kind, with "Linear" at kMIDICurveLinear (6). Serialize writes these names and
// DeSerialize looks them up, so a renamed entry no longer matches stored data.
const char* const kCurveNames[kMIDICurveCount] = {"Log3", "Log2", "Log1",  "Log0", "Square Root", "Log", "Linear",
                                                  "Exp",  "Square", "Exp0", "Exp1", "Exp2",        "Exp3"};
// Same order as EMIDICCType, whose values index this table.
const char* const kTypeNames[kMIDICCTypeCount] = {"CC", "NoteOnOff", "Note"};

// Returns the index of the first exact match. The null test comes first because strcmp needs a
// valid string.
int32_t FindName(const char* const* names, int32_t count, const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return -1;
}

// Unordered comparisons count as equal, so a NaN never replaces a value.
bool DoublesEqual(double a, double b) { return !(a < b) && !(a > b); }

// Tells the setter whether the field was written, which decides whether it notifies.
template <class T>
bool StoreIfDifferent(std::atomic<T>& field, T value)
{
    if (field.load(std::memory_order_relaxed) == value)
        return false;
    field.store(value, std::memory_order_relaxed);
    return true;
}

// Doubles need their own version: with ==, a NaN differs from everything, itself included, so it
// would be stored and reported as a change on each call.
bool StoreDoubleIfDifferent(std::atomic<double>& field, double value)
{
    if (DoublesEqual(field.load(std::memory_order_relaxed), value))
        return false;
    field.store(value, std::memory_order_relaxed);
    return true;
}

// Reads a text value and matches it against a table of names; -1 when missing or unknown.
int32_t ReadName(const Serialization::IReadDataStream& stream, const char* key, const char* const* names,
                 int32_t count)
{
    char* text = nullptr;
    if (!stream.ReadString(key, text))
        return -1;
    const int32_t index = FindName(names, count, text);
    // The text is this function's to free; the index found does not refer to it.
    delete[] text;
    return index;
}

}  // namespace

const char* GetMIDICurveName(int32_t curve)
{
    return curve >= 0 && curve < kMIDICurveCount ? kCurveNames[curve] : nullptr;
}

int32_t FindMIDICurve(const char* name) { return FindName(kCurveNames, kMIDICurveCount, name); }

const char* GetMIDICCTypeName(int32_t type)
{
    return type >= 0 && type < kMIDICCTypeCount ? kTypeNames[type] : nullptr;
}

int32_t FindMIDICCType(const char* name) { return FindName(kTypeNames, kMIDICCTypeCount, name); }

// The flag is kept twice. SetAutomationEnabled changes only the first copy, so the second still
// holds the constructor's choice when DeSerialize falls back to it; only copying from another
// setting replaces it.
CMIDICCSetting::CMIDICCSetting(bool automationEnabled)
    : m_automationEnabled(automationEnabled), m_defaultAutomation(automationEnabled)
{
}

// The two flags have no default initializer in the class, so they get a placeholder value until
// CopyFields overwrites them.
CMIDICCSetting::CMIDICCSetting(const IMIDICCSetting& other)
    : IMIDICCSetting(), ISerializable(), m_automationEnabled(false), m_defaultAutomation(false)
{
    CopyFields(other);
}

// Has to be written out: atomic members cannot be copied, and the constructor taking the interface
// does not count as a copy constructor.
CMIDICCSetting::CMIDICCSetting(const CMIDICCSetting& other)
    : IMIDICCSetting(), ISerializable(), m_automationEnabled(false), m_defaultAutomation(false)
{
    CopyFields(other);
}

CMIDICCSetting& CMIDICCSetting::operator=(const CMIDICCSetting& other)
{
    if (this != &other)
        CopyFields(other);
    return *this;
}

CMIDICCSetting& CMIDICCSetting::operator=(const IMIDICCSetting& other)
{
    if (this != &other)
        CopyFields(other);
    return *this;
}

CMIDICCSetting::~CMIDICCSetting() = default;

void CMIDICCSetting::CopyFields(const IMIDICCSetting& other)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    m_channel.store(other.GetChannel(), relaxed);
    m_number.store(other.GetNumber(), relaxed);
    m_midiEnabled.store(other.IsMIDIEnabled(), relaxed);
    m_automationEnabled.store(other.IsAutomationEnabled(), relaxed);
    // The default automation is not part of the interface, so it can be taken only from a
    // CMIDICCSetting; for another implementation the current automation flag stands in.
    const auto* setting = dynamic_cast<const CMIDICCSetting*>(&other);
    m_defaultAutomation.store(setting ? setting->GetDefaultAutomation() : other.IsAutomationEnabled(), relaxed);
    m_min.store(other.GetMin(), relaxed);
    m_max.store(other.GetMax(), relaxed);
    m_curve.store(other.GetCurve(), relaxed);
    m_type.store(other.GetType(), relaxed);
}

void CMIDICCSetting::SetMIDIEnabled(bool enabled)
{
    if (StoreIfDifferent(m_midiEnabled, enabled))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetType(int32_t type)
{
    if (StoreIfDifferent(m_type, type))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetChannel(int32_t channel)
{
    if (StoreIfDifferent(m_channel, channel))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetNumber(int32_t number)
{
    if (StoreIfDifferent(m_number, number))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetAutomationEnabled(bool enabled)
{
    if (StoreIfDifferent(m_automationEnabled, enabled))
        m_changedEvent.Notify();
}

// Like the other integer setters this takes any number. A curve outside 0 to 12 is stored, but it
// has no name, so Serialize then returns false.
void CMIDICCSetting::SetCurve(int32_t curve)
{
    if (StoreIfDifferent(m_curve, curve))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetMin(double min)
{
    if (StoreDoubleIfDifferent(m_min, min))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetMax(double max)
{
    if (StoreDoubleIfDifferent(m_max, max))
        m_changedEvent.Notify();
}

bool CMIDICCSetting::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool result = stream.WriteInt("channel", GetChannel());
    // The write stands left of && so that it still runs after an earlier failure; with result
    // first, one failed value would suppress the values after it.
    result = stream.WriteInt("version", kVersion) && result;
    result = stream.WriteInt("number", GetNumber()) && result;
    result = stream.WriteBool("midiEnabled", IsMIDIEnabled()) && result;
    result = stream.WriteBool("automationEnabled", IsAutomationEnabled()) && result;
    const char* curve = GetMIDICurveName(GetCurve());
    // A curve without a name writes no "curve" key and makes the result false, while the values
    // after it are still written.
    result = (curve && stream.WriteString("curve", curve)) && result;
    result = stream.WriteDouble("min", GetMin()) && result;
    result = stream.WriteDouble("max", GetMax()) && result;
    const char* type = GetMIDICCTypeName(GetType());
    result = (type && stream.WriteString("type", type)) && result;
    return result;
}

// Version 1 has no type; version 2 adds "type"; version 3 replaces "enabled" by "midiEnabled" and
// "automationEnabled". A partial stream (an undo step) may hold the newer values whatever its version.
bool CMIDICCSetting::DeSerialize(const Serialization::IReadDataStream& stream)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    // A snapshot to compare with at the end. The stores below bypass the setters, so nothing else
    // records whether a field changed.
    const CMIDICCSetting before(*this);
    const bool partial = stream.IsIncremental();
    bool result = true;

    int32_t version = 0;
    result = stream.ReadInt("version", version) && result;
    // A channel (0: any, 1 to 16) or controller or note number (0 to 127) out of its range is no setting
    // of this system's: the current one stays.
    int32_t number = 0;
    // A failed read and a value out of range are treated alike: channel 17 leaves the current
    // channel in place and makes the result false, and reading goes on.
    if (stream.ReadInt("channel", number) && number >= 0 && number <= 16)
        m_channel.store(number, relaxed);
    else
        result = false;
    if (stream.ReadInt("number", number) && number >= 0 && number <= 127)
        m_number.store(number, relaxed);
    else
        result = false;

    bool flag = false;
    if (version > 2 || partial)
    {
        if (stream.ReadBool("midiEnabled", flag))
            m_midiEnabled.store(flag, relaxed);
        else
            result = false;
        if (stream.ReadBool("automationEnabled", flag))
            m_automationEnabled.store(flag, relaxed);
        else
            result = false;
    }
    else
    {
        // The single old flag governs MIDI only. Automation goes back to the default, which is
        // true for a setting built as CInputMIDICCSetting() and false for one built as
        // CMIDICCSetting().
        if (stream.ReadBool("enabled", flag))
            m_midiEnabled.store(flag, relaxed);
        else
            result = false;
        m_automationEnabled.store(GetDefaultAutomation(), relaxed);
    }

    // Unlike the other fields, the curve does not keep its current value when the name is missing
    // or unknown: it becomes Linear.
    m_curve.store(kMIDICurveLinear, relaxed);
    const int32_t curve = ReadName(stream, "curve", kCurveNames, kMIDICurveCount);
    if (curve >= 0)
        m_curve.store(curve, relaxed);
    else
        result = false;

    double value = 0.0;
    // A stored range that is no number keeps the current one.
    if (stream.ReadDouble("min", value))
    {
        // Infinities are skipped like NaN. Either way the value counts as read, so the result is
        // not made false here.
        if (std::isfinite(value))
            m_min.store(value, relaxed);
    }
    else
        result = false;
    if (stream.ReadDouble("max", value))
    {
        if (std::isfinite(value))
            m_max.store(value, relaxed);
    }
    else
        result = false;

    // Full data of version 1 leaves the current type alone, and the absent key does not count as a
    // failure.
    if (version > 1 || partial)
    {
        const int32_t type = ReadName(stream, "type", kTypeNames, kMIDICCTypeCount);
        if (type >= 0)
            m_type.store(type, relaxed);
        else
            result = false;
    }

    // Compares the final values, so a load that changes all eight fields notifies once, and one
    // that ends with the same values does not notify.
    const bool changed = before.GetChannel() != GetChannel() || before.GetNumber() != GetNumber() ||
                         before.IsMIDIEnabled() != IsMIDIEnabled() ||
                         before.IsAutomationEnabled() != IsAutomationEnabled() ||
                         !DoublesEqual(before.GetMin(), GetMin()) || !DoublesEqual(before.GetMax(), GetMax()) ||
                         before.GetType() != GetType() || before.GetCurve() != GetCurve();
    if (changed)
        m_changedEvent.Notify();
    return result;
}

// The qualified names bind each call to this class and bypass any override. That is right only for
// objects whose class does not override these methods, which AsPlainSetting establishes for both
// sides before CopyMIDICCSettings calls this.
void CMIDICCSetting::SetFields(const CMIDICCSetting& other)
{
    CMIDICCSetting::SetType(other.CMIDICCSetting::GetType());
    CMIDICCSetting::SetChannel(other.CMIDICCSetting::GetChannel());
    CMIDICCSetting::SetMIDIEnabled(other.CMIDICCSetting::IsMIDIEnabled());
    CMIDICCSetting::SetAutomationEnabled(other.CMIDICCSetting::IsAutomationEnabled());
    CMIDICCSetting::SetNumber(other.CMIDICCSetting::GetNumber());
    CMIDICCSetting::SetCurve(other.CMIDICCSetting::GetCurve());
    CMIDICCSetting::SetMax(other.CMIDICCSetting::GetMax());
    CMIDICCSetting::SetMin(other.CMIDICCSetting::GetMin());
}

namespace
{

// The setting as a CMIDICCSetting when it is exactly one of the classes whose getters and setters are
// that class's own, else null. The type descriptions are compared by address only: one that is not
// recognised that way (a class of another module) takes the general path, which gives the same result.
const CMIDICCSetting* AsPlainSetting(const IMIDICCSetting& setting)
{
    // typeid on a reference to a polymorphic class gives the object's actual class, so a further
    // derived class does not match here.
    const std::type_info* type = &typeid(setting);
    // static_cast cannot go down from a virtual base. The dynamic_cast to void gives the address
    // of the complete object, and the type match has just shown what that object is.
    if (type == &typeid(CMIDICCSetting))
        return static_cast<const CMIDICCSetting*>(dynamic_cast<const void*>(&setting));
    // The address must first be cast to the object's own class; the return then converts it to the
    // CMIDICCSetting base, which need not lie at the same address.
    if (type == &typeid(CInputMIDICCSetting))
        return static_cast<const CInputMIDICCSetting*>(dynamic_cast<const void*>(&setting));
    return nullptr;
}

}  // namespace

void CopyMIDICCSettings(const IConstMIDICCSettings& source, IMIDICCSettings& destination)
{
    // With 5 source and 3 destination settings, indexes 0 to 2 are copied; surplus destination
    // settings keep their values.
    const int32_t count = source.GetCount() < destination.GetCount() ? source.GetCount() : destination.GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const IMIDICCSetting& from = source.Get(i);
        IMIDICCSetting& to = destination.Get(i);
        const CMIDICCSetting* plainFrom = AsPlainSetting(from);
        // Both sides must be recognised for the short path; otherwise the pair goes through the
        // interface below.
        const CMIDICCSetting* plainTo = plainFrom ? AsPlainSetting(to) : nullptr;
        // The const_cast only takes back the const that AsPlainSetting added, since the object was
        // reached through the non-const reference.
        if (plainTo)
        {
            // The same calls in the same order, without a virtual call per field.
            const_cast<CMIDICCSetting*>(plainTo)->SetFields(*plainFrom);
            continue;
        }
        // Keep these calls in step with SetFields, so that both paths copy the same fields in the
        // same order. Neither copies the default automation.
        to.SetType(from.GetType());
        to.SetChannel(from.GetChannel());
        to.SetMIDIEnabled(from.IsMIDIEnabled());
        to.SetAutomationEnabled(from.IsAutomationEnabled());
        to.SetNumber(from.GetNumber());
        to.SetCurve(from.GetCurve());
        to.SetMax(from.GetMax());
        to.SetMin(from.GetMin());
    }
}

}  // namespace Tarsk::Audio::Plugin
