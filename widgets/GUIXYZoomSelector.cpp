/*
 * Turns a left drag over a two-axis view into new zoom and offset values for both axes. The press
 * stores the anchor and opens captures on the four zoom and offset parameters, drag events resize
 * the outline, and the release computes the new values from the outline's rectangle, closes the
 * captures and collapses the outline. The anchor and the selecting flag carry the gesture from
 * press to release. The reset gestures share the capture helpers but do not touch that flag.
 */
#include "widgets/GUIXYZoomSelector.h"

#include <algorithm>
#include <cmath>

#include "gui/graphics/DrawSurface.h"
#include "widgets/ExtraPixels.h"

namespace Tarsk::DataModel::GUIWidgets
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;

namespace
{

C2DRectangle NormalizedRectangle(const C2DPoint& a, const C2DPoint& b)
{
    C2DRectangle rect(a, b);
    // The pointer may be left of or above the anchor: (50, 40) and (20, 60) become origin (20, 40)
    // with size 30 × 20.
    rect.Normalize();
    return rect;
}

}  // namespace

CGUIXYZoomSelectorGraphics::CGUIXYZoomSelectorGraphics()
    : m_OutlineForwarder(this, &CGUIXYZoomSelectorGraphics::OnOutlineRedraw)
{
    m_Outline.GetRedrawEvent().AddListener(m_OutlineForwarder);
}

CGUIXYZoomSelectorGraphics::~CGUIXYZoomSelectorGraphics()
{
    // The forwarder is declared after the outline and so destroyed before it; it must be detached
    // while both exist.
    m_Outline.GetRedrawEvent().RemoveAllListeners(&m_OutlineForwarder);
}

void CGUIXYZoomSelectorGraphics::Draw(Tarsk::Graphics::IDrawSurface& surface)
{
    surface.SaveState();
    // The selection's position lives in m_Origin, not in the outline, so the shift is applied here
    // and undone by RestoreState.
    surface.GetTransform()->Translate(m_Origin.x, m_Origin.y);
    m_Outline.Draw(surface);
    surface.RestoreState();
}

void CGUIXYZoomSelectorGraphics::SetSelection(const C2DRectangle& rect)
{
    // Taken before anything changes, so that the area the outline leaves is repainted too.
    const C2DRectangle old(m_Origin, m_Outline.GetSize());
    const bool bMoved = rect.origin != m_Origin;
    if (bMoved)
        m_Origin = rect.origin;
    if (rect.size != m_Outline.GetSize())
        m_Outline.SetSize(rect.size);
    else if (!bMoved)
        return;
    Redraw(old);
    Redraw(C2DRectangle(m_Origin, m_Outline.GetSize()));
}

CGUIXYZoomSelectorMouseControl::CGUIXYZoomSelectorMouseControl(CGUIXYZoomSelector& widget,
                                                               Tarsk::GUI::IMouseTarget* pParent)
    : CMouseCoordinatesMouseControl(pParent, widget.GetSelectorGraphics(), widget.GetXControl(),
                                    widget.GetYControl()),
      m_Widget(widget)
{
}

void CGUIXYZoomSelectorMouseControl::BeginCaptures()
{
    // Must be paired with EndCaptures on the same four controls.
    m_Widget.GetXZoomControl().BeginCapture();
    m_Widget.GetYZoomControl().BeginCapture();
    m_Widget.GetXOffsetControl().BeginCapture();
    m_Widget.GetYOffsetControl().BeginCapture();
}

void CGUIXYZoomSelectorMouseControl::ResetAll()
{
    m_Widget.GetXZoomControl().ResetToDefault();
    m_Widget.GetYZoomControl().ResetToDefault();
    m_Widget.GetXOffsetControl().ResetToDefault();
    m_Widget.GetYOffsetControl().ResetToDefault();
}

void CGUIXYZoomSelectorMouseControl::EndCaptures()
{
    m_Widget.GetXZoomControl().EndCapture();
    m_Widget.GetYZoomControl().EndCapture();
    m_Widget.GetXOffsetControl().EndCapture();
    m_Widget.GetYOffsetControl().EndCapture();
}

void CGUIXYZoomSelectorMouseControl::OnLeftButtonDown(const Tarsk::GUI::IMouseEvent& event)
{
    if (event.IsModifierKeyDown(m_ResetModifier))
    {
        // The whole reset happens within the press. Since m_bSelecting stays false, the release
        // will not end the captures a second time.
        BeginCaptures();
        ResetAll();
        EndCaptures();
    }
    else
    {
        m_bSelecting = true;
        m_Anchor = event.GetPosition();
        m_Widget.GetSelectorGraphics().SetSelection(C2DRectangle(m_Anchor, m_Anchor));
        BeginCaptures();
    }
    CMouseTarget::OnLeftButtonDown(event);
}

void CGUIXYZoomSelectorMouseControl::OnMouseDrag(const Tarsk::GUI::IMouseEvent& event)
{
    // False after a reset press, when a drag only moves the coordinates.
    if (m_bSelecting)
        m_Widget.GetSelectorGraphics().SetSelection(NormalizedRectangle(m_Anchor, event.GetPosition()));
    // The coordinates follow the pointer during the drag too.
    WritePosition(event);
    CMouseTarget::OnMouseMove(event);
}

void CGUIXYZoomSelectorMouseControl::ApplySelection(const C2DPoint& end)
{
    const C2DSize size = m_SizeSource.GetSize();
    const double w = size.width;
    const double h = size.height;
    Controls::CParamControl& xControl = m_Widget.GetXControl();
    Controls::CParamControl& yControl = m_Widget.GetYControl();

    // The end point stays on the pixels of the display's full range.
    double zx = xControl.GetZoom();
    double ox = xControl.GetOffset();
    double zy = yControl.GetZoom();
    double oy = yControl.GetOffset();
    // A view fraction c shows the full-range position ((z - 1) * o + c) / z, so the full range
    // spans c from -a to z - a. At zoom 2, offset 0.5 and width 101 that is about pixels -50 to
    // 150: the end may lie outside the widget.
    const double a = (zx - 1) * ox;
    const int32_t x = std::min(TruncateToPixel((zx - a) * (w - 1) + 0.5),
                               std::max(TruncateToPixel(0.5 - a * (w - 1)), end.x));
    // Pixel rows count downwards and y positions upwards, hence 1 - oy.
    const double b = (zy - 1) * (1 - oy);
    const int32_t y = std::min(TruncateToPixel((zy - b) * (h - 1) + 0.5),
                               std::max(TruncateToPixel(0.5 - b * (h - 1)), end.y));

    CGUIXYZoomSelectorGraphics& graphics = m_Widget.GetSelectorGraphics();
    graphics.SetSelection(NormalizedRectangle(m_Anchor, C2DPoint(x, y)));
    const C2DRectangle selection = graphics.GetSelection();
    const double left = selection.origin.x;
    const double top = selection.origin.y;
    const double right = left + selection.size.width;
    const double bottom = top + selection.size.height;
    const double dx = right - left;
    const double dy = bottom - top;

    // Read before the zoom parameters are written: the centre below must be converted with the
    // view the user dragged in.
    zx = xControl.GetZoom();
    ox = xControl.GetOffset();
    zy = yControl.GetZoom();
    oy = yControl.GetOffset();
    // A selection at most one pixel wide, such as a plain click, keeps the zoom and can only
    // recentre; 50 of 200 pixels multiply it by 4.
    const double kx = dx > 1 ? w / dx : 1;
    const double ky = dy > 1 ? h / dy : 1;

    // The zoom parameters may limit what they receive: the offsets follow what they now hold.
    ICaptureParam* pXZoom = m_Widget.GetXZoomControl().GetParam();
    ICaptureParam* pYZoom = m_Widget.GetYZoomControl().GetParam();
    ICaptureParam* pXOffset = m_Widget.GetXOffsetControl().GetParam();
    ICaptureParam* pYOffset = m_Widget.GetYOffsetControl().GetParam();
    if (pXZoom)
        pXZoom->SetValue(zx * kx);
    if (pYZoom)
        pYZoom->SetValue(zy * ky);
    if (pXZoom && pXOffset)
    {
        const double nx = pXZoom->GetValue();
        // At zoom 1 the divisor nx - 1 would be 0, so the offset keeps its value.
        if (nx != 1)
        {
            const double cx = (left + right) * 0.5 / (w - 1);
            // p is the selection's centre in the full range, and the offset puts it mid-view. With
            // p = 0.3 and nx = 5 it is (1.5 - 0.5) / 4 = 0.25, which shows 0.2 to 0.4.
            const double p = ((zx - 1) * ox + cx) / zx;
            pXOffset->SetValue((p * nx - 0.5) / (nx - 1));
        }
    }
    if (pYZoom && pYOffset)
    {
        const double ny = pYZoom->GetValue();
        if (ny != 1)
        {
            const double cy = (top + bottom) * 0.5 / (h - 1);
            // A centre a quarter of the way down enters as 0.75.
            const double p = ((zy - 1) * oy + (1 - cy)) / zy;
            pYOffset->SetValue((p * ny - 0.5) / (ny - 1));
        }
    }
}

void CGUIXYZoomSelectorMouseControl::OnLeftButtonUp(const Tarsk::GUI::IMouseEvent& event)
{
    if (m_bSelecting)
    {
        m_bSelecting = false;
        const C2DSize size = m_SizeSource.GetSize();
        // ApplySelection divides by width - 1 and height - 1. Smaller sizes skip it, but the
        // captures are still ended.
        if (size.width >= 2 && size.height >= 2)
            ApplySelection(event.GetPosition());
        EndCaptures();
        m_Widget.GetSelectorGraphics().SetSelection(C2DRectangle(event.GetPosition(), C2DSize(0, 0)));
    }
    CMouseTarget::OnLeftButtonUp(event);
}

void CGUIXYZoomSelectorMouseControl::OnRightButtonDown(const Tarsk::GUI::IMouseEvent&)
{
    // The capture stays open until the release, which does the reset.
    BeginCaptures();
}

void CGUIXYZoomSelectorMouseControl::OnRightButtonUp(const Tarsk::GUI::IMouseEvent&)
{
    ResetAll();
    EndCaptures();
}

// The mouse control must remain the last member: its constructor fetches the graphics and the x
// and y controls from *this.
CGUIXYZoomSelector::CGUIXYZoomSelector(ICaptureParam* pX, ICaptureParam* pY, ICaptureParam* pXZoom,
                                       ICaptureParam* pXOffset, ICaptureParam* pYZoom,
                                       ICaptureParam* pYOffset)
    : m_XControl(pX),
      m_YControl(pY),
      m_XZoomControl(pXZoom),
      m_YZoomControl(pYZoom),
      m_XOffsetControl(pXOffset),
      m_YOffsetControl(pYOffset),
      m_MouseControl(*this, CLightWidget::GetMouseHandler())
{
    ConnectGraphics();
}

CGUIXYZoomSelector::~CGUIXYZoomSelector()
{
    // Done here because m_Graphics and this class's GetGraphics override are gone once the base
    // destructor runs.
    DisconnectGraphics();
}

}  // namespace Tarsk::DataModel::GUIWidgets
