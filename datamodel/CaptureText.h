#pragma once
// A capturable text without a descriptor: the value behind free-text widgets (text boxes, tooltips).

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"

namespace Tarsk::DataModel
{

// Used on its model's thread; no lock, no value-set event. Every set notifies value-changed, also when
// the text stays the same.
class CCaptureText : public virtual TICaptureValue<const char*>
{
public:
    // Null reads as "".
    explicit CCaptureText(const char* text = "");
    ~CCaptureText() override;

    CCaptureText(const CCaptureText&) = delete;
    CCaptureText& operator=(const CCaptureText&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    // Never null.
    const char* GetValue() const override { return m_text.GetCString(); }
    // Copies the text (null becomes "") and notifies.
    void SetValue(const char* text) override;
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }
    void BeginCapture() override;
    void EndCapture() override;

private:
    Core::CCharString m_text;
    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    bool m_captured = false;
};

}  // namespace Tarsk::DataModel
