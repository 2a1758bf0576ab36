#pragma once

#include "core/EventProvider.h"

namespace Tarsk::Core
{

// Something that can be switched on and off, with a provider notified at each change.
class IConstEnable
{
public:
    virtual bool IsEnabled() const = 0;
    virtual IEventProvider* GetEnableEventProvider() = 0;
    virtual ~IConstEnable() {}
};

class IEnable : public virtual IConstEnable
{
public:
    virtual void Enable(bool bEnabled) = 0;
};

}  // namespace Tarsk::Core

namespace Tarsk::Core
{

// An enable flag, on at construction, that notifies its provider when it changes.
class CEnable : public virtual IEnable
{
public:
    CEnable() = default;
    ~CEnable() override = default;

    CEnable(const CEnable&) = delete;
    CEnable& operator=(const CEnable&) = delete;

    bool IsEnabled() const override { return m_enabled; }
    IEventProvider* GetEnableEventProvider() override { return &m_enableEvent; }
    void Enable(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        m_enableEvent.Notify();
    }

private:
    bool m_enabled = true;
    CEventProvider m_enableEvent;
};

}  // namespace Tarsk::Core
