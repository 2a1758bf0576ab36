/*
 * Scales the point of a buttonless mouse move to a 0 to 1 position on each axis, using the size of
 * the widget's empty graphics, then passes the event to the parent.
 */
#include "widgets/GUIParamMouseCoordinates.h"

namespace Tarsk::DataModel::GUIWidgets
{

CMouseCoordinatesMouseControl::CMouseCoordinatesMouseControl(Tarsk::GUI::IMouseTarget* pParent,
                                                             const Tarsk::Graphics::IConst2DSize& sizeSource,
                                                             Controls::IParamControl& xControl,
                                                             Controls::IParamControl& yControl)
    : CMouseTarget(pParent), m_SizeSource(sizeSource), m_XControl(xControl), m_YControl(yControl)
{
}

void CMouseCoordinatesMouseControl::OnMouseMove(const Tarsk::GUI::IMouseEvent& event)
{
    if (!event.IsAnyButtonDown())
        WritePosition(event);
    CMouseTarget::OnMouseMove(event);
}

void CMouseCoordinatesMouseControl::WritePosition(const Tarsk::GUI::IMouseEvent& event)
{
    const Tarsk::Core::C2DSize size = m_SizeSource.GetSize();
    const Tarsk::Core::C2DPoint point = event.GetPosition();
    // The upper bounds are exclusive, so the last pixel, size minus one, maps to exactly 1.
    if (point.x >= 0 && point.x < size.width && point.y >= 0 && point.y < size.height)
    {
        // With width 101, x = 25 gives 0.25. A width of 1 would divide by zero, so that axis is
        // left alone.
        if (size.width > 1)
            m_XControl.SetPosition(double(point.x) / (size.width - 1));
        // Flipped, since y grows downwards: with height 51, y = 0 gives 1 and y = 50 gives 0.
        if (size.height > 1)
            m_YControl.SetPosition(double(size.height - 1 - point.y) / (size.height - 1));
    }
}

CGUIParamMouseCoordinates::CGUIParamMouseCoordinates(ICaptureParam* pXParam, ICaptureParam* pYParam)
    : m_XControl(pXParam),
      m_YControl(pYParam),
      m_Graphics(true, true),
      m_MouseControl(CLightWidget::GetMouseHandler(), m_Graphics, m_XControl, m_YControl)
{
    ConnectGraphics();
}

CGUIParamMouseCoordinates::~CGUIParamMouseCoordinates()
{
    DisconnectGraphics();
}

}  // namespace Tarsk::DataModel::GUIWidgets
