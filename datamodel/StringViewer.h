#pragma once
// The viewer and the control that text fields and menus of strings put between themselves and a model
// string. The viewer is itself a read-only model string; the control also writes.

#include "core/Command.h"
#include "core/Connect.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/StringInfo.h"

namespace Tarsk::DataModel::Controls
{

// Its value-changed event is notified when the viewed string's text changes. Its gesture (IsCaptured and
// its begin and end events) is the one the control opens, not the string's. The string is not owned.
class CBaseStringViewer : public virtual IConstCaptureString
{
public:
    explicit CBaseStringViewer(const IConstCaptureString* string);
    ~CBaseStringViewer() override;

    CBaseStringViewer(const CBaseStringViewer&) = delete;
    CBaseStringViewer& operator=(const CBaseStringViewer&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_textChangedEvent; }
    // "" while nothing is bound.
    const char* GetValue() const override;
    // The string's descriptor; an empty one while nothing is bound.
    const IConstObjectInfo& GetObjectInfo() const override;
    const Objects::IConstStringInfo& GetInfo() const override;
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }

    // Moves the listener to another string (null detaches); notifies the value-changed event when the
    // text differs from the previous one (a null text compares as "").
    void SetString(const IConstCaptureString* string);
    const IConstCaptureString* GetString() const { return m_string; }

protected:
    bool m_captured = false;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;

private:
    void OnTextChanged() { m_textChangedEvent.Notify(); }

    mutable Core::CEventProvider m_textChangedEvent;
    const IConstCaptureString* m_string = nullptr;  // not owned
    Core::TCommand<CBaseStringViewer> m_textListener;
    Objects::CStringInfo m_noInfo;  // answered while nothing is bound
};

// A gesture it opened is closed on the string when the control is rebound or destroyed.
class CStringControl : public CBaseStringViewer,
                       public virtual ICaptureString,
                       public virtual Core::TIConnect<ICaptureString>
{
public:
    explicit CStringControl(ICaptureString* string);
    ~CStringControl() override;

    void SetValue(const char* text) override;
    void BeginCapture() override;
    void EndCapture() override;
    // Null detaches.
    virtual void SetString(ICaptureString* string);

    void Connect(ICaptureString& string) override { SetString(&string); }
    ICaptureString* GetString() const { return m_writableString; }

private:
    ICaptureString* m_writableString = nullptr;  // not owned
};

}  // namespace Tarsk::DataModel::Controls
