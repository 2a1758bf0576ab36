#include "widgets/GUIRuler.h"

#include <algorithm>
#include <cmath>

#include "gui/graphics/DrawSurface.h"
#include "widgets/ExtraPixels.h"

namespace Tarsk::DataModel::GUIWidgets
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;

CGUIRulerGraphics::CGUIRulerGraphics(const Controls::IParamViewerConfig& config)
    : m_Config(config),
      m_TextViewer(&m_LabelParam),
      m_TextDrawer(m_TextViewer),
      m_ConfigListener(this, &CGUIRulerGraphics::OnConfigChanged)
{
    m_TextDrawer.SetTransparent(true);
    m_TextDrawer.SetAutoSize(true);
    m_Config.GetConfigChangedEvent()->AddListener(m_ConfigListener);
}

CGUIRulerGraphics::~CGUIRulerGraphics()
{
    m_Config.GetConfigChangedEvent()->RemoveAllListeners(&m_ConfigListener);
}

bool CGUIRulerGraphics::SetOpacity(double opacity)
{
    return m_TextDrawer.SetOpacity(opacity);
}

void CGUIRulerGraphics::SetColor(const Tarsk::Graphics::CRGBColor& color)
{
    const uint32_t packed = uint32_t(color.red) | uint32_t(color.green) << 8 | uint32_t(color.blue) << 16;
    if (packed == m_TextDrawer.GetTextColor())
        return;
    m_TextDrawer.SetTextColor(color);
    Redraw();
}

void CGUIRulerGraphics::SetFont(const Tarsk::Graphics::IFont* pFont)
{
    m_TextDrawer.SetFont(pFont);
    Redraw();
}

void CGUIRulerGraphics::SetOrientation(int32_t orientation)
{
    if (orientation == m_Orientation)
        return;
    m_Orientation = orientation;
    Redraw();
}

void CGUIRulerGraphics::SetMargin(int32_t margin)
{
    if (margin == m_Margin)
        return;
    m_Margin = margin;
    Redraw();
}

void CGUIRulerGraphics::SetTextCentered(bool centered)
{
    if (centered == m_bTextCentered)
        return;
    m_bTextCentered = centered;
    Redraw();
}

void CGUIRulerGraphics::FitHeightToText()
{
    m_TextDrawer.SetAutoSize(true, true);
    const C2DSize text = m_TextDrawer.MeasureText(0, nullptr);
    m_TextDrawer.SetSize(text);
    if (text.height > 0)
        SetSize(C2DSize(GetSize().width, text.height));
}

std::vector<CGUIRulerGraphics::SLabel> CGUIRulerGraphics::ComputeLabels()
{
    std::vector<SLabel> labels;
    Layout(nullptr, &labels);
    return labels;
}

void CGUIRulerGraphics::Draw(Tarsk::Graphics::IDrawSurface& surface)
{
    Layout(&surface, nullptr);
}

void CGUIRulerGraphics::Layout(Tarsk::Graphics::IDrawSurface* pSurface, std::vector<SLabel>* pLabels)
{
    const C2DSize size = GetSize();
    const bool bVertical = m_Orientation == kVertical;
    double n = m_Config.GetVisiblePositionsCount();
    if (n == -1)
        n = size.width;
    // Markup sets both the positions count and the size: the labels of one draw stay bounded.
    n = std::min<double>(n, GetAxisWorkLimit(bVertical ? size.height : size.width));
    if (!(n > 1))
        return;

    const Objects::IConstParamInfo* pInfo = m_Config.GetParamInfo();
    if (pInfo)
        m_LabelParam.GetInfo().CopyFrom(*pInfo);

    const double step = 1.0 / (n - 1);
    int32_t length;
    if (bVertical)
    {
        m_TextDrawer.SetAutoSize(false, true);
        m_TextDrawer.SetSize(C2DSize(size.width, m_TextDrawer.GetSize().height));
        length = size.height - 2 * m_Margin - 1;
    }
    else
    {
        m_TextDrawer.SetAutoSize(true, false);
        m_TextDrawer.SetSize(C2DSize(m_TextDrawer.GetSize().width, size.height));
        length = size.width - 2 * m_Margin - 1;
    }

    // A zoomed scale walks past its ends: a label there names a value the scale does not show, and kept
    // inside the ruler it would stand at the edge under the wrong value. Only positions within the view
    // (up to rounding) get a label.
    const double tolerance = step * 1e-3;
    bool bFirst = true;
    auto drawLabel = [&](double p)
    {
        if (!(p >= -tolerance && p <= 1 + tolerance))
            return;
        m_LabelParam.SetValue(m_Config.PositionToValue(p));
        if (bFirst)
            m_TextViewer.UpdateText();
        bFirst = false;
        SLabel label;
        label.position = p;
        C2DPoint origin;
        // The end labels would hang over the ruler's edges (half of a centred one, all of an uncentred
        // one at the far end): every label is kept whole inside the ruler, the ends moving inward.
        auto keepInside = [](int32_t at, int32_t extent, int32_t available)
        { return std::max(0, std::min(at, available - extent)); };
        if (bVertical)
        {
            label.coordinate = size.height - m_Margin - int32_t(p * length + 0.5);
            origin.y = label.coordinate;
            if (m_bTextCentered)
                origin.y -= m_TextDrawer.GetSize().height / 2;
            origin.y = keepInside(origin.y, m_TextDrawer.GetSize().height, size.height);
        }
        else
        {
            label.coordinate = m_Margin + int32_t(p * length + 0.5);
            origin.x = label.coordinate;
            if (m_bTextCentered)
                origin.x -= m_TextDrawer.GetSize().width / 2;
            origin.x = keepInside(origin.x, m_TextDrawer.GetSize().width, size.width);
        }
        label.origin = origin;
        if (pSurface)
        {
            pSurface->SaveState();
            pSurface->GetTransform()->Translate(origin.x, origin.y);
            m_TextDrawer.Draw(*pSurface);
            pSurface->RestoreState();
        }
        if (pLabels)
        {
            label.text = m_TextViewer.GetValue();
            pLabels->push_back(std::move(label));
        }
    };

    // A zoomed scale can put the default far outside the view; labels beyond half a step outside are
    // never seen, so the walks start at the first one that can be.
    double p0 = m_Config.GetDefaultPosition(false);
    if (!std::isfinite(p0))
        p0 = 0;
    drawLabel(p0);
    const double upLimit = 1 + step / 2;
    const double downLimit = -step / 2;
    // Steps to skip before the first label that can be seen; none when even that is out of reach.
    auto firstStep = [step](double distance) -> int64_t
    {
        const double skipped = std::floor(distance / step);
        if (skipped > 1e12)
            return -1;
        return std::max<int64_t>(1, int64_t(skipped));
    };
    int64_t k = p0 < downLimit ? firstStep(downLimit - p0) : 1;
    if (k > 0)
        for (double p = p0 + double(k) * step; p <= upLimit; p = p0 + double(++k) * step)
            if (p >= downLimit)
                drawLabel(p);
    k = p0 > upLimit ? firstStep(p0 - upLimit) : 1;
    if (k > 0)
        for (double p = p0 - double(k) * step; p >= downLimit; p = p0 - double(++k) * step)
            if (p <= upLimit)
                drawLabel(p);
}

CGUIRuler::CGUIRuler(const IConstCaptureParam* pParam)
    : m_Config(pParam ? &pParam->GetInfo() : nullptr), m_Graphics(m_Config)
{
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUIRuler::~CGUIRuler()
{
    DisconnectGraphics();
}

CGUIXCurveRuler::CGUIXCurveRuler(const IConstCaptureCurve* pCurve)
    : m_Viewer(pCurve), m_Graphics(m_Viewer.GetXConfig())
{
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUIXCurveRuler::~CGUIXCurveRuler()
{
    DisconnectGraphics();
}

CGUIYCurveRuler::CGUIYCurveRuler(const IConstCaptureCurve* pCurve)
    : m_Viewer(pCurve), m_Graphics(m_Viewer.GetYConfig())
{
    m_Graphics.SetOrientation(CGUIRulerGraphics::kVertical);
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUIYCurveRuler::~CGUIYCurveRuler()
{
    DisconnectGraphics();
}

}  // namespace Tarsk::DataModel::GUIWidgets
