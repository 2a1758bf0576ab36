#pragma once

#include <cstdint>

namespace Tarsk::Core
{

// Where loaders put their errors, warnings and information; whoever started the load reads it afterwards.
class IMessageLog
{
public:
    // Message kinds.
    static constexpr int32_t kError = 0;
    static constexpr int32_t kWarning = 1;
    static constexpr int32_t kInformation = 2;

    virtual void AddMessage(int32_t kind, const char* text, int32_t level = 0) = 0;
    virtual ~IMessageLog() {}
    virtual void Clear() = 0;
    virtual void RemoveKind(int32_t kind) = 0;
    virtual int32_t GetCount() const = 0;
    virtual int32_t GetCountOfKind(int32_t kind) const = 0;
};

}  // namespace Tarsk::Core
