/*
 * Writes and reads the list-shaped parts of the plug-in state, one keyed entry per list index. The
 * loops run over the plug-in's own lists, so a stored count never decides how many entries are
 * read. Except for the MIDI settings, each entry first asks the persistency policy through its
 * metadata call, and a refusal skips that entry without counting as a failure. Writers carry on
 * after a failed write and report it at the end. Readers pass new strings and objects to the
 * factories, which take ownership, while host parameters are changed in place inside edit
 * gestures.
 */
#include "plugin/AudioPluginStateSerializers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/StdContainerSerializer.h"
#include "core/TypeSerializer.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueHelpers.h"
#include "plugin/CustomPropertySetup.h"
#include "plugin/PluginDrivenChange.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

const DataModel::IDataModelPersistencyPolicy* Policy() { return &DataModel::CDataModelPersistencyPolicy::GetInstance(); }

std::string Key(const char* prefix, int32_t index) { return Serialization::MakeItemKey(prefix, static_cast<uint64_t>(index)); }

// The key MakeItemKey makes for a short prefix, on the stack: asked for every value of a state.
class CItemKey
{
public:
    CItemKey(const char* prefix, int32_t index)
    {
        const size_t length = std::strlen(prefix);
        // A 64-bit index has at most 20 digits and the terminating zero makes 21, so the 32-byte
        // buffer serves prefixes of up to 11 characters: "p" with index 12 becomes "p12" here,
        // while a 12-character prefix takes the string path.
        if (length + 21 > sizeof m_text)
        {
            m_long = Key(prefix, index);
            m_key = m_long.c_str();
            return;
        }
        std::memcpy(m_text, prefix, length);
        // The end bound holds back the last byte because to_chars writes no terminating zero; the
        // next statement adds it.
        const std::to_chars_result end = std::to_chars(m_text + length, m_text + sizeof m_text - 1,
                                                       static_cast<uint64_t>(index));
        *end.ptr = '\0';
        m_key = m_text;
    }
    // The key may point into this object's own buffer, so a copy would keep pointing into the
    // original.
    CItemKey(const CItemKey&) = delete;
    CItemKey& operator=(const CItemKey&) = delete;

    const char* Get() const { return m_key; }

private:
    char m_text[32];
    std::string m_long;
    const char* m_key;
};

// Tells whether the stream held the nested object at all: ReadObject answers false both for a missing
// object and for a reader that failed.
class CPresenceReader : public virtual Serialization::IDeSerialize
{
public:
    explicit CPresenceReader(Serialization::IDeSerialize& reader) : m_reader(reader) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Set before the inner reader runs, so an entry that is there but fails to read still
        // counts as present.
        m_present = true;
        return m_reader.DeSerialize(stream);
    }
    bool IsPresent() const { return m_present; }

private:
    Serialization::IDeSerialize& m_reader;
    bool m_present = false;
};

}  // namespace

double ConformToDescriptor(const DataModel::Objects::IConstParamInfo& info, double value)
{
    return DataModel::Objects::ConformParamValue(info.GetType(), value, info.GetMin(), info.GetMax());
}

// --- MIDI settings ---

bool CMIDICCSettingsSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int32_t count = m_settings.GetCount();
    bool result = stream.WriteInt(Serialization::MakeCountKey("setting").c_str(), count);
    for (int32_t i = 0; i < count; ++i)
    {
        // A setting that cannot be serialized makes the result false, yet the settings after it
        // are still written.
        const auto* setting = dynamic_cast<const Serialization::ISerialize*>(&m_settings.Get(i));
        const bool written = setting && stream.WriteObject(Key("setting", i).c_str(), *setting);
        // The write has already happened when the results are combined; an earlier failure
        // therefore cannot short-circuit it.
        result = written && result;
    }
    return result;
}

template <class TSettings>
bool TMIDICCSettingsDeSerializer<TSettings>::DeSerialize(const Serialization::IReadDataStream& stream)
{
    bool all = true;
    // A failed read does not end the loop. With three settings and "setting1" missing, settings 0
    // and 2 are still read, and the result is false for a complete stream and true for a partial
    // one.
    for (int32_t i = 0; i < m_settings.GetCount(); ++i)
        if (!stream.ReadObject(Key("setting", i).c_str(), m_settings.GetItem(i)))
            all = false;
    return all || stream.IsIncremental();
}

// The template's body lives in this source file, so a further settings type needs its own
// instantiation here to link.
template class TMIDICCSettingsDeSerializer<CInputMIDICCSettings>;
template class TMIDICCSettingsDeSerializer<CMIDICCSettings>;

// --- Input parameters ---

bool CInputParamsSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int32_t count = m_params.GetCount();
    // This is the length of the list, not the number of values that follow: entries refused by the
    // policy leave gaps in the numbering.
    bool result = stream.WriteInt("count", count);
    for (int32_t i = 0; i < count; ++i)
    {
        const DataModel::ICaptureParam& param = m_params.Get(i);
        const CItemKey name("p", i);
        if (Serialization::WriteValueMetaData(stream, name.Get(), &param.GetInfo(), Policy()))
            result = stream.WriteDouble(name.Get(), param.GetValue()) && result;
    }
    return result;
}

bool CInputParamsSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsIncremental();
    int32_t storedCount = 0;
    // Only the presence of the count matters, its value is not used. A complete state with three
    // values read into five parameters gives "p3" and "p4" their defaults, and surplus entries are
    // never asked for.
    const bool result = stream.ReadInt("count", storedCount) || partial;

    // Loaded values are the plug-in's doing, not a user's gesture nor automation.
    const CPluginDrivenChange byThePlugin(CPluginDrivenChange::EKind::kRestore);
    // All gestures are opened before the first value changes and closed after the last one. The
    // count is taken once for the three loops, and the middle loop only skips entries, so every
    // BeginCapture gets its EndCapture.
    const int32_t count = m_params.GetCount();
    for (int32_t i = 0; i < count; ++i)
        m_params.Get(i).BeginCapture();
    for (int32_t i = 0; i < count; ++i)
    {
        DataModel::ICaptureParam& param = m_params.Get(i);
        const CItemKey name("p", i);
        // Leaving here comes before the default branch too, so a refused parameter is neither
        // loaded nor reset.
        if (!Serialization::ReadValueMetaData(stream, name.Get(), &param.GetInfo(), Policy()))
            continue;
        double value = 0;
        if (stream.ReadDouble(name.Get(), value))
        {
            // A stored value is outside input: it goes through the descriptor, and one that is no number
            // leaves the parameter as it was.
            if (std::isfinite(value))
                param.SetValue(ConformToDescriptor(param.GetInfo(), value));
        }
        else if (!partial)
            param.SetValue(param.GetInfo().GetDefault());
    }
    for (int32_t i = 0; i < count; ++i)
        m_params.Get(i).EndCapture();
    return result;
}

// --- Input strings ---

bool CInputStringsSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int32_t count = m_factories.GetCount();
    bool result = stream.WriteInt("count", count);
    for (int32_t i = 0; i < count; ++i)
    {
        const CMTInputStringFactory& factory = m_factories.GetItem(i);
        const std::string name = Key("s", i);
        if (!Serialization::WriteValueMetaData(stream, name.c_str(), &factory.GetInfo(), Policy()))
            continue;
        // The text is an array owned by this loop and must be freed with delete[]. It may be null,
        // in which case an empty string is written.
        char* text = factory.CreateValue();
        result = stream.WriteString(name.c_str(), text ? text : "") && result;
        delete[] text;
    }
    return result;
}

bool CInputStringsDeSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsIncremental();
    int32_t storedCount = 0;
    const bool result = stream.ReadInt("count", storedCount) || partial;
    for (int32_t i = 0; i < m_factories.GetCount(); ++i)
    {
        CMTInputStringFactory& factory = m_factories.GetItem(i);
        const std::string name = Key("s", i);
        if (!Serialization::ReadValueMetaData(stream, name.c_str(), &factory.GetInfo(), Policy()))
            continue;
        char* text = nullptr;
        // The buffer that was read passes to the factory and must not be freed here. The default
        // below was not allocated for this read, so it goes through SetValue instead of being
        // adopted.
        if (stream.ReadString(name.c_str(), text))
            factory.AdoptValue(text);
        else if (!partial)
            factory.SetValue(factory.GetInfo().GetDefaultValue());
    }
    return result;
}

// --- Input curves, surfaces and custom properties ---

template <class TFactories>
bool TInputObjectsSerializer<TFactories>::Serialize(Serialization::IWriteDataStream& stream) const
{
    const int32_t count = m_factories.GetCount();
    bool result = stream.WriteInt("count", count);
    for (int32_t i = 0; i < count; ++i)
    {
        const auto& factory = m_factories.GetItem(i);
        const std::string name = Key("obj", i);
        if (!Serialization::WriteValueMetaData(stream, name.c_str(), &factory.GetInfo(), Policy()))
            continue;
        // The writer only holds a pointer to this copy, which is why the copy is deleted after
        // WriteObject and not before.
        auto* copy = factory.CreateValue();
        const Serialization::CTypeSerializer writer(copy);
        result = stream.WriteObject(name.c_str(), writer) && result;
        delete copy;
    }
    return result;
}

void CCustomPropertyValuePostCreateCallback::Execute(DataModel::Objects::IDynamicPropertyValue* value)
{
    // The descriptor comes from the latest Connect call, so Connect has to run before a value is
    // created. A null value is ignored.
    if (value)
        SetupCustomPropertyValue(value, m_info, m_model, &m_settings);
}

template <class TFactories>
bool TInputObjectsDeSerializer<TFactories>::DeSerialize(const Serialization::IReadDataStream& stream)
{
    using TFactory = typename TFactories::TFactory;
    using TObject = std::remove_pointer_t<typename TFactory::TCopy>;
    // Selects at compile time whether the callback is used; its Connect takes a custom-property
    // descriptor, which curves and surfaces do not have.
    constexpr bool kCustomProperties = std::is_same_v<TObject, DataModel::Objects::IDynamicPropertyValue>;

    const bool partial = stream.IsIncremental();
    int32_t storedCount = 0;
    const bool result = stream.ReadInt("count", storedCount) || partial;
    for (int32_t i = 0; i < m_factories.GetCount(); ++i)
    {
        TFactory& factory = m_factories.GetItem(i);
        const auto& info = factory.GetInfo();
        const std::string name = Key("obj", i);
        if (!Serialization::ReadValueMetaData(stream, name.c_str(), &info, Policy()))
            continue;

        Core::TIArgCommand<TObject*>* observer = nullptr;
        if constexpr (kCustomProperties)
        {
            if (m_callback)
            {
                // One callback serves the whole list, so it is pointed at this entry's descriptor
                // before the read can create a value.
                m_callback->Connect(&info);
                observer = m_callback;
            }
        }

        // A partial entry may carry only some of the values of the object in place: read it into a copy.
        TObject* const original = partial ? factory.CreateValue() : nullptr;
        // The reader receives the address of this pointer and may put a different object there;
        // the original is kept to tell the two cases apart. In a complete stream both start as
        // null.
        TObject* target = original;
        Serialization::TRuntimeDeSerializer<TObject> reader(&target, observer);
        CPresenceReader presence(reader);
        const bool read = stream.ReadObject(name.c_str(), presence);

        // If a partial entry brought a new object, the copy is no longer needed. If the copy was
        // updated in place, both pointers are equal and it lives on as the target.
        if (target != original)
            delete original;
        // From here the target has one owner on each path: the factory adopts it after a
        // successful read, otherwise it is deleted below, be it the untouched copy or a half-read
        // object.
        if (read && target)
        {
            factory.AdoptValue(target);
            continue;
        }
        delete target;
        // An entry that is present but unreadable keeps the current value, even in a complete
        // state. Only an absent entry of a complete state goes on to the default.
        if (presence.IsPresent() || partial)
            continue;
        // Missing from a complete state: back to the descriptor's default.
        TObject* value = DataModel::TCaptureKind<std::remove_cvref_t<decltype(info)>>::GetDefault(info).Clone();
        // The reader did not create this clone, so the callback has to be run by hand before the
        // factory takes the value over.
        if (observer)
            observer->Execute(value);
        factory.AdoptValue(value);
    }
    // Depends on the count entry and the partial flag alone; an object that could not be read does
    // not turn it false.
    return result;
}

// These cover the three factory kinds in both directions, since the member definitions are visible
// only in this source file.
template class TInputObjectsSerializer<CMTInputCurveFactories>;
template class TInputObjectsSerializer<CMTInputSurfaceFactories>;
template class TInputObjectsSerializer<CMTInputCustomPropertyFactories>;
template class TInputObjectsDeSerializer<CMTInputCurveFactories>;
template class TInputObjectsDeSerializer<CMTInputSurfaceFactories>;
template class TInputObjectsDeSerializer<CMTInputCustomPropertyFactories>;

}  // namespace Tarsk::Audio::Plugin
