#pragma once

#include "core/EventProvider.h"

namespace Tarsk::Core
{

// Read side of an edit gesture bracket: one provider per edge and the captured state.
class IConstCapture
{
public:
    virtual IEventProvider* GetBeginCaptureEventProvider() const = 0;
    virtual IEventProvider* GetEndCaptureEventProvider() const = 0;
    virtual bool IsCaptured() const = 0;
    virtual ~IConstCapture() {}
};

class ICapture : public virtual IConstCapture
{
public:
    // Each edge fires once: repeating a call in the same state does nothing.
    virtual void BeginCapture() = 0;
    virtual void EndCapture() = 0;
};

class CCapture : public virtual ICapture
{
public:
    CCapture() = default;
    ~CCapture() override = default;

    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    IEventProvider* GetBeginCaptureEventProvider() const override;
    IEventProvider* GetEndCaptureEventProvider() const override;
    bool IsCaptured() const override;

    void BeginCapture() override;
    void EndCapture() override;

protected:
    // Not used by the capture itself; derived objects signal their own changes through it.
    mutable CEventProvider m_EventProvider;
    mutable CEventProvider m_BeginCaptureEventProvider;
    mutable CEventProvider m_EndCaptureEventProvider;
    bool m_bCaptured = false;
};

}  // namespace Tarsk::Core
