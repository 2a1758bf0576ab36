#pragma once
// The input values of a processor across one block: the set in force (current), the set that arrived for
// the block (next, with change flags), and per kind the per-sample steps leading from one to the other.
// Blocks that smooth parameter changes follow the steps; the others switch to the next values.

#include <cstdint>

#include "core/DynamicCollection.h"
#include "dsp/FilterProperties.h"
#include "dsp/ParamsValues.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

using IConstVariations = Containers::IConstVector<IConstParamsValues>;

class IConstFilterPropertiesVariations
{
public:
    // The values in force at the start of the block.
    virtual const IConstFilterProperties& GetCurrentProperties() const = 0;
    // The values at the end of the block; flags raised on what changed.
    virtual const IConstFilterProperties& GetNextProperties() const = 0;
    // Empty when nothing of the kind changes in the block; otherwise records of per-sample steps (for
    // parameters: the linear step per sample; for objects: the morph fraction 1/n per sample). An empty
    // vector for an unknown kind.
    virtual const IConstVariations& GetVariations(int32_t kind) const = 0;
    virtual ~IConstFilterPropertiesVariations() = default;
};

class CFilterPropertiesVariations : public virtual IConstFilterPropertiesVariations
{
public:
    using CVariations = CoreUtilities::TDynamicCollection<CDynamicParamsValues, IConstParamsValues>;

    CFilterPropertiesVariations();
    CFilterPropertiesVariations(const CFilterPropertiesVariations&) = delete;
    CFilterPropertiesVariations& operator=(const CFilterPropertiesVariations&) = delete;
    ~CFilterPropertiesVariations() override;

    const IConstFilterProperties& GetCurrentProperties() const override { return *m_current; }
    const IConstFilterProperties& GetNextProperties() const override { return *m_next; }
    const IConstVariations& GetVariations(int32_t kind) const override;

    // The owner writes a block's incoming values here and raises their flags.
    CFilterProperties& GetNext() { return *m_next; }
    CFilterProperties& GetCurrent() { return *m_current; }
    CVariations& GetVariationsList(int32_t kind) { return m_variations[kind]; }

    // Sizes both sets for the filter and preallocates the variation records (at least one per kind), so
    // that blocks never allocate. Runs outside processing.
    void Init(const IFilter& filter, int32_t variationFrames);
    // Both sets to the defaults; only the current one keeps its flags raised, so that handing it to
    // SetInputs applies every default. Then preallocates as Init does.
    void Reset(const IFilter& filter, int32_t variationFrames);
    // After the block's changes were written into the next set, before the block: the steps over n frames.
    void ComputeVariations(int32_t framesCount);
    // After the block: the current set takes the next values (objects shared, not copied), the roles of
    // the sets are exchanged, no flag stays raised and the variations are emptied.
    void ApplyPendingChanges();
    void ReleaseObjects();

    // Drops the trailing all-zero records.
    static void TrimVariations(CVariations& variations);

private:
    void Preallocate(const IFilter& filter, int32_t variationFrames);

    CFilterProperties m_sets[2];
    CFilterProperties* m_current;
    CFilterProperties* m_next;
    CVariations m_variations[kInputKindsCount];
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
