/*
 * Edits a parameter through the position grid inherited from the viewer. Calls go to
 * m_writableParam, which SetParam keeps equal to the viewed parameter, while m_captured records
 * whether this control has a gesture open. Rebinding, dropping and destroying close that gesture
 * before the pointer is lost. Fine mode works by changing the viewer's positions count.
 */
#include "datamodel/ParamControl.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Tarsk::DataModel::Controls
{

CParamControl::CParamControl(ICaptureParam* param) : CBaseParamViewer(param)
{
    SetParam(param);
}

CParamControl::~CParamControl()
{
    // A host must never be left with a begin-edit without its end-edit.
    if (m_captured && m_writableParam)
    {
        // Only the parameter hears the end here; m_endCaptureEvent is not notified during
        // destruction.
        m_captured = false;
        m_writableParam->EndCapture();
    }
}

void CParamControl::SetParam(ICaptureParam* param)
{
    // Runs before the pointer changes, so the old parameter gets its end. Setting the same
    // parameter again leaves the gesture open.
    if (m_captured && param != m_writableParam)
        EndCapture();
    m_writableParam = param;
    CBaseParamViewer::SetParam(param);
}

bool CParamControl::DropConnection()
{
    if (m_captured)
        EndCapture();
    m_writableParam = nullptr;
    ForgetParam();
    return true;
}

void ResetAsGesture(std::initializer_list<IParamControl*> controls)
{
    // Remembers which gestures were opened here. With A held and B free, both are reset but only B
    // is ended; A stays open until its holder ends it.
    std::vector<IParamControl*> opened;
    for (IParamControl* control : controls)
        if (control && !control->IsCaptured())
        {
            control->BeginCapture();
            opened.push_back(control);
        }
    for (IParamControl* control : controls)
        if (control)
            control->ResetToDefault();
    for (IParamControl* control : opened)
        control->EndCapture();
}

void CParamControl::BeginCapture()
{
    if (m_captured)
        return;
    // Changed before notifying, so a listener that calls BeginCapture again returns at once.
    m_captured = true;
    m_beginCaptureEvent.Notify();
    if (m_writableParam)
        m_writableParam->BeginCapture();
}

void CParamControl::EndCapture()
{
    if (!m_captured)
        return;
    m_captured = false;
    m_endCaptureEvent.Notify();
    if (m_writableParam)
        m_writableParam->EndCapture();
}

void CParamControl::SetPosition(double position)
{
    // NaN would pass both limits below, as its comparisons are false.
    if (!m_enable.IsEnabled() || !m_writableParam || std::isnan(position))
        return;
    if (position > 1)
        position = 1;
    if (position < 0)
        position = 0;
    m_writableParam->SetValue(PositionToValue(position));
}

void CParamControl::ResetToDefault()
{
    if (!m_enable.IsEnabled() || !m_writableParam)
        return;
    m_writableParam->SetValue(m_writableParam->GetInfo().GetDefault());
}

void CParamControl::SetFineMode(bool fine)
{
    if (fine == m_fineMode)
        return;
    m_fineMode = fine;
    const int count = GetPositionsCount();
    if (m_fineRatio == 0 || count == -1)
        return;
    if (fine)
    {
        // With ratio 10, 11 positions become 10 * 10 + 1 = 101, and leaving gives 100 / 10 + 1 =
        // 11. The product is 64-bit so that it cannot overflow before the INT_MAX test.
        const int64_t fineCount = static_cast<int64_t>(m_fineRatio) * (count - 1) + 1;
        if (fineCount <= INT_MAX)
            SetPositionsCount(static_cast<int>(fineCount));
        if (GetPositionsCount() != fineCount)
        {
            // A discrete parameter caps its count: fine mode cannot apply.
            SetPositionsCount(count);
            m_fineMode = false;
        }
    }
    else
    {
        // Without notifying the configuration change; the position still follows the coarser grid.
        ApplyPositionsCount((count - 1) / m_fineRatio + 1);
        UpdatePosition();
    }
}

void CParamControl::SetFineRatio(int ratio)
{
    if (ratio < 1)
        ratio = 1;
    if (ratio == m_fineRatio)
        return;
    if (m_fineMode)
    {
        // Leaving first divides by the old ratio and restores the coarse count: 101 goes back to
        // 11, then ratio 5 gives 51.
        SetFineMode(false);
        m_fineRatio = ratio;
        SetFineMode(true);
    }
    else
        m_fineRatio = ratio;
}

void CParamControl::BeginParamCapture()
{
    m_paramCapture.BeginCapture();
}

void CParamControl::BeginParamCaptureAgain()
{
    m_paramCapture.BeginCapture();
}

}  // namespace Tarsk::DataModel::Controls
