#pragma once
// A parameter shown as text (value and unit by default) that follows the parameter's value, descriptor and
// gestures, and the control that parses typed text back into the parameter.

#include "core/CharString.h"
#include "core/Command.h"
#include "core/Connect.h"
#include "datamodel/DropConnection.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamValueToText.h"

namespace Tarsk::DataModel::Controls
{

class IParamTextViewer : public virtual TIConstCaptureValue<const char*>
{
public:
    // Null while nothing is bound.
    virtual const IConstCaptureParam* GetParam() const = 0;
};

class IParamTextControl : public virtual IParamTextViewer, public virtual TICaptureValue<const char*>
{
};

// The text is the converter's text of the parameter's value; the converter starts with the template
// "{text_value} {unit}", SI prefixes off, and the format "%.0f" for boolean and integer parameters, "%.1f"
// otherwise. The gesture is the parameter's own. The parameter is not owned.
class CBaseParamTextViewer : public virtual IParamTextViewer, public virtual Core::IUpdate
{
public:
    explicit CBaseParamTextViewer(const IConstCaptureParam* param);
    ~CBaseParamTextViewer() override;

    CBaseParamTextViewer(const CBaseParamTextViewer&) = delete;
    CBaseParamTextViewer& operator=(const CBaseParamTextViewer&) = delete;

    // Notified when the text changes.
    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_textChangedEvent; }
    // Never null.
    const char* GetValue() const override { return m_text.GetCString(); }
    const IConstCaptureParam* GetParam() const override { return m_param; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_param && m_param->IsCaptured(); }
    // Formats the parameter's value; notifies when the text differs byte for byte.
    virtual void UpdateText();
    void Update() override { UpdateText(); }

    // Moves the listeners to another parameter and its descriptor (null detaches) and updates the text.
    void SetParam(const IConstCaptureParam* param);

    // The widgets set its format and template; each change updates the text.
    Objects::CParamDataToText& GetConverter() { return m_converter; }
    const Objects::CParamDataToText& GetConverter() const { return m_converter; }

protected:
    // Shows a text of its own until the next update.
    void ShowText(const char* text);
    // While set, value changes of the parameter do not reformat the text.
    bool m_holdText = false;

private:
    void DetachParam();
    void OnValueChanged();
    void OnParamBegin() { m_beginCaptureEvent.Notify(); }
    void OnParamEnd() { m_endCaptureEvent.Notify(); }
    void OnInfoChanged();

    Objects::CParamDataToText m_converter;
    Core::CCharString m_text;
    const IConstCaptureParam* m_param = nullptr;  // not owned
    mutable Core::CEventProvider m_textChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    Core::TCommand<CBaseParamTextViewer> m_valueListener;
    Core::TCommand<CBaseParamTextViewer> m_beginListener;
    Core::TCommand<CBaseParamTextViewer> m_endListener;
    Core::TCommand<CBaseParamTextViewer> m_infoListener;
    Core::TCommand<CBaseParamTextViewer> m_converterListener;
};

// Typed text is outside input: text that does not parse (or parses to NaN) leaves the parameter
// unchanged; a value outside the range is limited to it. A value written while no gesture is open on the
// parameter is written inside a gesture of its own, so that hosts record it as one edit.
class CParamTextControl : public CBaseParamTextViewer,
                          public virtual IParamTextControl,
                          public virtual Core::TIConnect<ICaptureParam>,
                          public virtual Core::IDropConnection
{
public:
    using CBaseParamTextViewer::GetParam;

    explicit CParamTextControl(ICaptureParam* param);
    ~CParamTextControl() override;

    // Null detaches.
    virtual void SetParam(ICaptureParam* param);
    void BeginCapture() override;
    // The field shows the typed text for one notification, then the parameter's formatted value.
    void SetValue(const char* text) override;
    void EndCapture() override;
    virtual ICaptureParam* GetParam() { return m_writableParam; }

    // SetValue that answers whether the text was understood and written.
    bool SetText(const char* text);
    // Whether SetText would read the text as a value (with a parameter to write it to).
    bool CanRead(const char* text) const;

    void Connect(ICaptureParam& param) override { SetParam(&param); }
    // Forgets the parameter without showing anything new.
    bool DropConnection() override
    {
        SetParam(nullptr);
        return true;
    }

private:
    ICaptureParam* m_writableParam = nullptr;  // not owned
};

}  // namespace Tarsk::DataModel::Controls
