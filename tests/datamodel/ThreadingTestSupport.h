#pragma once
// Helpers of the cross-thread tests: a timer provider ticked by hand, an invoker whose queue the test
// drains, a recorder of event order, and a copy-on-read source built on a thread-safe model object.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/Lock.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObjectFactory.h"
#include "tests/support/DrainableInvoker.h"
#include "tests/support/ManualTimerProvider.h"

namespace Tarsk::DataModelTests
{

using CManualTimerProvider = TarskTest::CManualTimerProvider;
using CDrainableInvoker = TarskTest::CDrainableInvoker;

// Records the order in which a model object's three events fire, as "begin", "value" and "end".
class CEventLog
{
public:
    template <class TObject>
    explicit CEventLog(const TObject& object)
        : m_value(object.GetValueChangedEventProvider(), this, "value"),
          m_begin(object.GetBeginCaptureEventProvider(), this, "begin"),
          m_end(object.GetEndCaptureEventProvider(), this, "end")
    {
    }

    std::vector<std::string> entries;

    int Count(const char* name) const { return static_cast<int>(std::count(entries.begin(), entries.end(), name)); }
    void Clear() { entries.clear(); }

private:
    class CEntry
    {
    public:
        CEntry(Core::IEventProvider* provider, CEventLog* log, const char* name)
            : m_provider(provider), m_log(log), m_name(name), m_command(this, &CEntry::Hit)
        {
            m_provider->AddListener(m_command);
        }
        ~CEntry() { m_provider->RemoveAllListeners(&m_command); }

    private:
        void Hit() { m_log->entries.push_back(m_name); }

        Core::IEventProvider* m_provider;
        CEventLog* m_log;
        const char* m_name;
        Core::TCommand<CEntry> m_command;
    };

    CEntry m_value;
    CEntry m_begin;
    CEntry m_end;
};

// A copy-on-read source over a thread-safe model object: reads copy the value under the object's external
// lock, writes go through the object. Counts the copies it hands out.
template <class V, class IConstInfo, class TObject>
class TTestCaptureObjectFactory : public virtual DataModel::TICaptureObjectFactory<V, IConstInfo>
{
public:
    using TCopy = typename Core::TValueCopy<V>::TCopy;

    TTestCaptureObjectFactory() : object(&lock) {}

    Core::IEventProvider* GetValueChangedEventProvider() const override { return object.GetValueChangedEventProvider(); }
    TCopy CreateValue() const override
    {
        Core::CAutoLock guard(lock);
        ++copies;
        if (holdsNothing)
            return nullptr;
        if constexpr (std::is_pointer_v<V>)
        {
            const char* text = object.GetValue();
            if (!text)
                return nullptr;
            char* copy = new char[std::strlen(text) + 1];
            std::strcpy(copy, text);
            return copy;
        }
        else
            return object.GetValue().Clone();
    }
    void SetValue(V value) override { object.SetValue(value); }
    const IConstInfo& GetInfo() const override { return object.GetInfo(); }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return object.GetBeginCaptureEventProvider(); }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return object.GetEndCaptureEventProvider(); }
    bool IsCaptured() const override { return object.IsCaptured(); }
    void BeginCapture() override { object.BeginCapture(); }
    void EndCapture() override { object.EndCapture(); }

    mutable System::CCriticalSection lock;
    TObject object;
    mutable int copies = 0;
    bool holdsNothing = false;  // answers no value, as a source that holds none
};

}  // namespace Tarsk::DataModelTests
