/*
 * Saves, reloads and evaluates the gain curve of a filter cascade, and keeps that curve in step
 * with a live cascade. Small local adapters present the section vector to the streams as one
 * nested object. A tracking wrapper lets DeSerialize reset what the stream did not hold while
 * keeping what it held in part. Lasting changes of the section count go through ResizeSections, so
 * a gained section starts as a default one. The inverse sample rate kept in the first-order stage
 * is the reference for the sections.
 */
#include "dsp/FilterCascadeGainResponse.h"

#include <string>

#include "core/DataStream.h"
#include "core/MalformedDataReport.h"
#include "dsp/DspObjectTypes.h"

namespace Tarsk::Audio::DSP::Functions
{

namespace
{

constexpr const char* kBiquadsKey = "biquads";
constexpr const char* kUseOddStageKey = "useOddStage";
constexpr const char* kOddFilterKey = "oddFilter";
constexpr const char* kItemName = "filter";

// Index 0 gives "filter0". Writer and reader both take their keys from here, so changing the form
// makes stored sections unreadable.
std::string ItemName(int32_t index)
{
    return kItemName + std::to_string(index);
}

std::string CountName()
{
    return std::string(kItemName) + "Count";
}

class CSectionsWriter : public virtual Serialization::ISerialize
{
public:
    explicit CSectionsWriter(const CFilterCascadeGainResponse::CSections& sections) : m_sections(sections) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const int32_t count = m_sections.GetSize();
        bool ok = stream.WriteInt(CountName().c_str(), count);
        // The write stands on the left of &&, so after a failure the remaining sections are still
        // written and only the answer turns false.
        for (int32_t i = 0; i < count; ++i)
            ok = stream.WriteObject(ItemName(i).c_str(), m_sections[i]) && ok;
        return ok;
    }

private:
    const CFilterCascadeGainResponse::CSections& m_sections;
};

// Runs another reader and remembers whether the stream held the object at all, so that an absent object
// can be told from one that was present but incomplete.
class CTrackedReader : public virtual Serialization::IDeSerialize
{
public:
    explicit CTrackedReader(Serialization::IDeSerialize& reader) : m_reader(reader) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Set before the inner reader runs, so an object that is found but fails to read still
        // counts as present.
        m_present = true;
        return m_reader.DeSerialize(stream);
    }

    bool WasPresent() const { return m_present; }

private:
    Serialization::IDeSerialize& m_reader;
    bool m_present = false;
};

// Reads the nested "biquads" object into the cascade's sections.
class CSectionsReader : public virtual Serialization::IDeSerialize
{
public:
    CSectionsReader(CFilterCascadeGainResponse& owner, CFilterCascadeGainResponse::CSections& sections)
        : m_owner(owner), m_sections(sections)
    {
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        int32_t count = 0;
        if (!stream.ReadInt(CountName().c_str(), count))
        {
            // Without a count only an incremental stream may update the sections in place.
            if (incremental)
                for (int32_t i = 0; i < m_sections.GetSize(); ++i)
                    stream.ReadObject(ItemName(i).c_str(), m_sections[i]);
            return false;
        }
        // Checked ahead of the resize, so a corrupt count never reaches the allocation: 1024 is
        // accepted, while 1025 or -1 leaves the sections as they were.
        if (count < 0 || count > CFilterCascadeGainResponse::kMaxStoredSections)
        {
            Serialization::ReportMalformedData(Serialization::TooManyEntriesText(
                "A filter cascade's response", count, CFilterCascadeGainResponse::kMaxStoredSections));
            return false;
        }

        // Resizes the same vector that m_sections refers to. Sections that remain keep their
        // values, which an incremental stream needs when it leaves some of them out.
        m_owner.SetSectionsCount(count);
        bool all = true;
        for (int32_t i = 0; i < count; ++i)
        {
            if (stream.ReadObject(ItemName(i).c_str(), m_sections[i]))
                continue;
            all = false;
            if (incremental)
                continue;
            // A complete stream holds every section: the first one missing ends the read, and the sections
            // from there on pass the signal.
            Serialization::ReportMalformedData(
                Serialization::DeclaredCountText("A filter cascade's response", count, i));
            // Starts at i itself, since a failed read may have filled that section in part. With a
            // count of 4 and "filter2" failing, sections 0 and 1 keep what was read, 2 and 3
            // become defaults, and the size stays 4.
            for (int32_t rest = i; rest < count; ++rest)
                m_sections[rest] = CBiquadGain();
            break;
        }
        return all || incremental;
    }

private:
    CFilterCascadeGainResponse& m_owner;
    CFilterCascadeGainResponse::CSections& m_sections;
};

// Exists for the call made during static initialization; nothing reads the value, hence the
// attribute.
[[maybe_unused]] const bool cascadeResponseTypesRegistered = RegisterDspObjectTypes();

}  // namespace

bool CFilterCascadeGainResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    CSectionsWriter sections(m_biquads);
    bool ok = stream.WriteObject(kBiquadsKey, sections);
    ok = stream.WriteBool(kUseOddStageKey, m_useOddStage) && ok;
    ok = stream.WriteObject(kOddFilterKey, m_oddFilter) && ok;
    return ok;
}

bool CFilterCascadeGainResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();

    CSectionsReader sections(*this, m_biquads);
    CTrackedReader trackedSections(sections);
    const bool biquadsRead = stream.ReadObject(kBiquadsKey, trackedSections);
    // Tests presence rather than biquadsRead, because a list that was cut short also reads as
    // failed and its good sections must survive.
    if (!trackedSections.WasPresent() && !incremental)
        SetSectionsCount(0);

    const bool oddRead = stream.ReadBool(kUseOddStageKey, m_useOddStage);
    if (!oddRead && !incremental)
        m_useOddStage = false;

    CTrackedReader trackedOdd(m_oddFilter);
    const bool oddFilterRead = stream.ReadObject(kOddFilterKey, trackedOdd);
    if (!trackedOdd.WasPresent() && !incremental)
        m_oddFilter = CMonoQuadGain();

    return (biquadsRead && oddRead && oddFilterRead) || incremental;
}

double CFilterCascadeGainResponse::Evaluate(double x) const
{
    // Gains are linear, so stages in series multiply: 0.5 from the first-order stage with sections
    // of 0.8 and 0.5 gives 0.2.
    double gain = m_useOddStage ? m_oddFilter.Evaluate(x) : 1.0;
    const CBiquadGain* sections = m_biquads.GetData();
    const int32_t count = m_biquads.GetSize();
    for (int32_t i = 0; i < count; ++i)
        gain *= sections[i].Evaluate(x);
    return gain;
}

void CFilterCascadeGainResponse::SetSampleRate(double sampleRate)
{
    const double inv = sampleRate != 0.0 ? 1.0 / sampleRate : 0.0;
    // Set even while the stage is unused, because UpdateFromCascade takes the rate for every
    // section from it.
    m_oddFilter.SetInvSampleRate(inv);
    for (int32_t i = 0; i < m_biquads.GetSize(); ++i)
        m_biquads[i].SetInvSampleRate(inv);
}

bool CFilterCascadeGainResponse::UpdateFromCascade(const Algorithm::BiquadFiltersCascadeProc<double>& cascade)
{
    bool changed = false;
    const int32_t count = cascade.sections.GetSize();
    if (count != m_biquads.GetSize())
    {
        ResizeSections(count, false);
        changed = true;
    }
    // Sections just gained are defaults, so the loop below also has to bring them to the common
    // rate.
    const double inv = m_oddFilter.GetInvSampleRate();
    for (int32_t i = 0; i < count; ++i)
    {
        CBiquadGain& section = m_biquads[i];
        if (section.GetInvSampleRate() != inv)
        {
            section.SetInvSampleRate(inv);
            changed = true;
        }
        if (section.DiffersFrom(cascade.sections[i]))
        {
            section.SetCoefficients(cascade.sections[i]);
            changed = true;
        }
    }
    if (m_useOddStage != cascade.odd)
    {
        m_useOddStage = cascade.odd;
        changed = true;
    }
    // Without an odd stage the cascade's first-order coefficients are ignored and report no
    // change. The stored ones may then be stale, but Evaluate skips them, and they are compared
    // again once the stage is in use.
    if (cascade.odd && m_oddFilter.DiffersFrom(cascade.b0, cascade.b1, cascade.c1))
    {
        m_oddFilter.SetCoefficients(cascade.b0, cascade.b1, cascade.c1);
        changed = true;
    }
    return changed;
}

void CFilterCascadeGainResponse::SetSectionsCount(int32_t count)
{
    ResizeSections(count, true);
}

void CFilterCascadeGainResponse::ReserveSections(int32_t count)
{
    const int32_t size = m_biquads.GetSize();
    if (count <= m_biquads.GetCapacity())
        return;
    // Growing and then returning to the old size without permission to shrink leaves the larger
    // capacity behind.
    m_biquads.SetSize(count, false);
    m_biquads.SetSize(size, false);
}

// Going from 4 sections to 2 resets nothing; going back to 4 resets sections 2 and 3. A negative
// count is taken as 0.
void CFilterCascadeGainResponse::ResizeSections(int32_t count, bool allowShrink)
{
    if (count < 0)
        count = 0;
    const int32_t before = m_biquads.GetSize();
    m_biquads.SetSize(count, allowShrink);
    // Slots regained inside the storage still hold old sections.
    for (int32_t i = before; i < count; ++i)
        m_biquads[i] = CBiquadGain();
}

}  // namespace Tarsk::Audio::DSP::Functions
