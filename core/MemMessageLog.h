#pragma once

#include <cstdint>

#include "core/CharString.h"
#include "core/DynamicVector.h"
#include "core/MessageLog.h"

namespace Tarsk::CoreUtilities
{

// A message log held in memory, in order of arrival. Levels are compared as unsigned numbers with the
// threshold: a message above it is dropped, and the default threshold -1 keeps everything.
class CMemMessageLog : public virtual Core::IMessageLog
{
public:
    struct SRecord
    {
        int32_t kind = 0;
        Core::CCharString text;
        int32_t level = 0;
    };
    using CRecords =
        Core::TDynamicVector<SRecord, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier<SRecord>>;

    CMemMessageLog() = default;
    ~CMemMessageLog() override = default;

    void AddMessage(int32_t kind, const char* text, int32_t level = 0) override;
    void Clear() override;
    void RemoveKind(int32_t kind) override;
    // Only records whose level is within the threshold count.
    int32_t GetCount() const override;
    int32_t GetCountOfKind(int32_t kind) const override;

    int32_t GetThreshold() const { return m_nThreshold; }
    void SetThreshold(int32_t threshold) { m_nThreshold = threshold; }

    // Read directly, in order, by the owner that prints the report; GetSize() records are valid.
    const CRecords& GetRecords() const { return m_Records; }

private:
    bool IsWithinThreshold(int32_t level) const
    {
        return static_cast<uint32_t>(level) <= static_cast<uint32_t>(m_nThreshold);
    }

    int32_t m_nThreshold = -1;
    CRecords m_Records;
};

}  // namespace Tarsk::CoreUtilities
