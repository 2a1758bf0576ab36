#pragma once
// What a knob, slider, button or pad edits: turns a position in [0, 1] into a value through its viewer
// configuration and writes it to a writable model parameter, opens and closes the parameter's edit
// gesture, resets to the default, can be disabled, and has a fine mode that multiplies the positions.

#include <initializer_list>

#include "core/Capture.h"
#include "core/Connect.h"
#include "datamodel/DropConnection.h"
#include "core/Enable.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamViewer.h"

namespace Tarsk::DataModel::Controls
{

class IParamControl : public virtual IParamViewer, public virtual Core::ICapture, public virtual Core::IEnable
{
public:
    using IParamViewer::GetParam;

    // Writes the value of the position, limited to [0, 1]; a disabled control ignores it.
    virtual void SetPosition(double position) = 0;
    // Writes the descriptor's default; a disabled control ignores it.
    virtual void ResetToDefault() = 0;
    // Mark the viewed parameter as being in a gesture (GetParamCapture) ahead of its own begin event.
    virtual void BeginParamCapture() = 0;
    virtual void BeginParamCaptureAgain() = 0;
    virtual void SetFineMode(bool fine) = 0;
    virtual bool IsFineMode() const = 0;
    // Below 1 is taken as 1.
    virtual void SetFineRatio(int ratio) = 0;
    virtual int GetFineRatio() const = 0;
    virtual ICaptureParam* GetParam() = 0;
    virtual double GetStepValue() const = 0;
};

// Resets the controls to their defaults as the user's gesture, which the host and the undo history hear:
// inside the gestures already open (a key held on the control), else inside one of their own.
void ResetAsGesture(std::initializer_list<IParamControl*> controls);

// The control's gesture state is its own: a second BeginCapture before EndCapture does nothing, also when
// another editor has opened a gesture on the parameter meanwhile. A gesture it opened is closed on the
// parameter when the control is rebound or destroyed, so that the parameter never stays captured. The
// parameter is not owned.
class CParamControl : public CBaseParamViewer,
                      public virtual IParamControl,
                      public virtual Core::TIConnect<ICaptureParam>,
                      public virtual Core::IDropConnection
{
public:
    using CBaseParamViewer::GetParam;

    explicit CParamControl(ICaptureParam* param);
    ~CParamControl() override;

    void Enable(bool enabled) override { m_enable.Enable(enabled); }
    bool IsEnabled() const override { return m_enable.IsEnabled(); }
    Core::IEventProvider* GetEnableEventProvider() override { return m_enable.GetEnableEventProvider(); }
    // Null detaches.
    virtual void SetParam(ICaptureParam* param);
    void BeginCapture() override;
    void SetPosition(double position) override;
    void ResetToDefault() override;
    void EndCapture() override;
    ICaptureParam* GetParam() override { return m_writableParam; }
    // Reported for the widgets' keyboard steps; the control does not use it.
    double GetStepValue() const override { return m_stepValue; }
    // Entering multiplies the discrete positions by the fine ratio: n becomes ratio * (n - 1) + 1. A
    // parameter whose count cannot grow leaves fine mode off. Without discrete positions only the flag
    // changes.
    void SetFineMode(bool fine) override;
    bool IsFineMode() const override { return m_fineMode; }
    void SetFineRatio(int ratio) override;
    int GetFineRatio() const override { return m_fineRatio; }
    void BeginParamCapture() override;
    void BeginParamCaptureAgain() override;

    void Connect(ICaptureParam& param) override { SetParam(&param); }
    // Closes an open gesture on the parameter, then forgets it quietly.
    bool DropConnection() override;

private:
    Core::CEnable m_enable;
    ICaptureParam* m_writableParam = nullptr;  // not owned
    double m_stepValue = 5;
    int m_fineRatio = 10;
    bool m_fineMode = false;
};

}  // namespace Tarsk::DataModel::Controls
