/*
 * Carries a filter's inputs from the values in force to those that arrive for a block. Init or
 * Reset sizes two property sets and the step records; the owner then writes into the next set and
 * raises flags, ComputeVariations turns the flagged differences into per-sample steps, and after
 * the block ApplyPendingChanges brings both sets level and swaps their roles. Both methods go by
 * the flags, so a value written without its flag gets no step and leaves the sets unequal.
 */
#include "dsp/FilterPropertiesVariations.h"

#include <utility>

#include "core/ModuleUse.h"
#include "dsp/Filter.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

int32_t CountOf(const IFilter& filter, int32_t kind)
{
    switch (kind)
    {
    case kInputParams:
        return filter.GetInputParamsInfo().GetCount();
    case kInputStrings:
        return filter.GetInputStringsInfo().GetCount();
    case kInputCurves:
        return filter.GetInputCurvesInfo().GetCount();
    case kInputSurfaces:
        return filter.GetInputSurfacesInfo().GetCount();
    default:
        return filter.GetInputCustomPropertiesInfo().GetCount();
    }
}

int32_t EntriesOf(const CFilterProperties& set, int32_t kind)
{
    switch (kind)
    {
    case kInputParams:
        return set.GetParamsValues().GetCount();
    case kInputStrings:
        return set.GetStrings().GetCount();
    case kInputCurves:
        return set.GetCurves().GetCount();
    case kInputSurfaces:
        return set.GetSurfaces().GetCount();
    default:
        return set.GetCustomProperties().GetCount();
    }
}

}  // namespace

// Both pointers aim into this object's own m_sets, so a memberwise copy would point at the
// source's sets.
CFilterPropertiesVariations::CFilterPropertiesVariations() : m_current(&m_sets[0]), m_next(&m_sets[1]) {}

CFilterPropertiesVariations::~CFilterPropertiesVariations() = default;

const IConstVariations& CFilterPropertiesVariations::GetVariations(int32_t kind) const
{
    static const System::TModuleStatic<CVariations> none;
    return kind >= 0 && kind < kInputKindsCount ? m_variations[kind] : none.Get();
}

void CFilterPropertiesVariations::Init(const IFilter& filter, int32_t variationFrames)
{
    m_current->Resize(filter);
    m_next->Resize(filter);
    Preallocate(filter, variationFrames);
}

void CFilterPropertiesVariations::Reset(const IFilter& filter, int32_t variationFrames)
{
    m_current->SetDefaults(filter);
    m_next->SetDefaults(filter);
    m_next->ClearChangeFlags();
    Preallocate(filter, variationFrames);
}

void CFilterPropertiesVariations::Preallocate(const IFilter& filter, int32_t variationFrames)
{
    // A length of 0 or less still gives one record, which ComputeVariations needs.
    const int32_t records = variationFrames > 1 ? variationFrames : 1;
    for (int32_t kind = 0; kind < kInputKindsCount; ++kind)
    {
        CVariations& variations = m_variations[kind];
        variations.SetCount(records, false);
        for (int32_t r = 0; r < records; ++r)
            variations.GetItem(r).SetCount(CountOf(filter, kind));
        // An empty list means that nothing changes, so the count returns to 0 once the records are
        // sized.
        variations.SetCount(0, false);
    }
}

void CFilterPropertiesVariations::ComputeVariations(int32_t framesCount)
{
    // Over 4 frames f is 0.25: a parameter going from 1 to 3 gets the step 0.5, a changed object
    // the morph fraction 0.25. With no frames the steps are 0.
    const double f = framesCount > 0 ? 1.0 / framesCount : 0.0;
    for (int32_t kind = 0; kind < kInputKindsCount; ++kind)
    {
        CVariations& variations = m_variations[kind];
        const Core::CDirtyFlags& flags = m_next->GetFlags(kind);
        variations.SetCount(1, false);
        CDynamicParamsValues& record = variations.GetItem(0);
        int32_t count = EntriesOf(*m_next, kind);
        if (flags.GetCount() < count)
            count = flags.GetCount();
        record.SetCount(count);  // no allocation when Init sized it for the filter
        bool any = false;
        double* steps = record.GetData();
        for (int32_t i = 0; i < count; ++i)
        {
            if (!flags.GetItem(i).IsDirty())
            {
                // Written out because the reused record may still hold steps of an earlier block.
                steps[i] = 0;
                continue;
            }
            any = true;
            steps[i] = kind == kInputParams
                           ? (m_next->GetParamsValues().GetValue(i) - m_current->GetParamsValues().GetValue(i)) * f
                           : f;
        }
        // One flagged entry keeps the record even if its step is 0, as when the new value equals
        // the old.
        if (!any)
            variations.SetCount(0, false);
    }
}

void CFilterPropertiesVariations::ApplyPendingChanges()
{
    const Core::CDirtyFlags& paramFlags = m_next->GetFlags(kInputParams);
    const int32_t params = m_current->GetParamsValues().GetCount();
    // With 1 in force and a flagged 3 in the next set, both sets hold 3 before the swap, so the
    // following block starts level.
    for (int32_t i = 0; i < paramFlags.GetCount() && i < params; ++i)
        if (paramFlags.GetItem(i).IsDirty())
            m_current->GetParamsValues().SetValue(i, m_next->GetParamsValues().GetValue(i));
    for (int32_t kind = kInputStrings; kind < kInputKindsCount; ++kind)
    {
        const Core::CDirtyFlags& flags = m_next->GetFlags(kind);
        const int32_t entries = EntriesOf(*m_current, kind);
        for (int32_t i = 0; i < flags.GetCount() && i < entries; ++i)
            if (flags.GetItem(i).IsDirty())
                m_current->ShareItem(kind, i, *m_next);
    }
    // From here GetNext and GetCurrent return the other set, so a reference taken before this call
    // has changed its role.
    std::swap(m_current, m_next);
    m_current->ClearChangeFlags();
    m_next->ClearChangeFlags();
    for (CVariations& variations : m_variations)
        variations.SetCount(0, false);
}

void CFilterPropertiesVariations::ReleaseObjects()
{
    m_sets[0].ReleaseObjects();
    m_sets[1].ReleaseObjects();
}

// Single-entry records of 0.1, 0, 0 shrink to one, while 0, 0.1 keeps both, since a leading zero
// record holds its place in the sequence. A record without entries counts as zero.
void CFilterPropertiesVariations::TrimVariations(CVariations& variations)
{
    int32_t count = variations.GetCount();
    while (count > 0)
    {
        const CDynamicParamsValues& record = variations.GetItem(count - 1);
        bool zero = true;
        for (int32_t i = 0; i < record.GetCount() && zero; ++i)
            zero = record.GetValue(i) == 0;
        if (!zero)
            break;
        --count;
    }
    variations.SetCount(count, false);
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
