#pragma once
// The log of a loaded skin or sub-skin. A skin's timers and scripts can report at every tick for as long as
// the skin is shown: the log keeps a bounded number of messages, and one that says the rest were dropped.

#include <cstdint>

#include "core/MemMessageLog.h"

namespace Tarsk::AppEngine
{

class CBoundedMessageLog : public CoreUtilities::CMemMessageLog
{
public:
    static constexpr int32_t kMaxMessages = 1000;

    void AddMessage(int32_t kind, const char* text, int32_t level = 0) override
    {
        const int32_t count = GetCount();
        if (count < kMaxMessages)
            CoreUtilities::CMemMessageLog::AddMessage(kind, text, level);
        else if (count == kMaxMessages)
            CoreUtilities::CMemMessageLog::AddMessage(Core::IMessageLog::kWarning,
                                                      "Further messages of the skin are not kept.", 0);
    }
};

}  // namespace Tarsk::AppEngine
