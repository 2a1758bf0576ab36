#pragma once
// Rulers: the values of a parameter's scale written as text labels along a line, one label per
// position of a viewer configuration. One label drawer serves the value ruler and the two curve rulers.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Command.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/CurveViewer.h"
#include "datamodel/ParamTextViewer.h"
#include "datamodel/ParamViewerConfig.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Color.h"
#include "gui/graphics/TextDrawer.h"

namespace Tarsk::DataModel::GUIWidgets
{

// Labels are made by the data model's own text machinery: a private parameter takes the viewed
// parameter's descriptor and each position's value in turn, and a text viewer formats it, so labels
// carry the unit and the value format of the parameter.
class CGUIRulerGraphics : public Tarsk::Graphics::C2DGraphicsBase
{
public:
    enum EOrientation : int32_t
    {
        kHorizontal = 0,
        kVertical = 1
    };

    // Where one label goes: its position on the scale, its coordinate along the scale (x when
    // horizontal, y when vertical), the drawer's origin after centring and after moving the end labels
    // inward so that every label lies whole inside the ruler, and its text.
    struct SLabel
    {
        double position = 0;
        int32_t coordinate = 0;
        Tarsk::Core::C2DPoint origin;
        std::string text;
    };

    // The configuration is not owned and must outlive the graphics.
    explicit CGUIRulerGraphics(const Controls::IParamViewerConfig& config);
    ~CGUIRulerGraphics() override;

    void Draw(Tarsk::Graphics::IDrawSurface& surface) override;
    bool HitTest(const Tarsk::Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

    void SetColor(const Tarsk::Graphics::CRGBColor& color);
    // Keeps a clone.
    void SetFont(const Tarsk::Graphics::IFont* pFont);
    void SetOrientation(int32_t orientation);
    int32_t GetOrientation() const { return m_Orientation; }
    void SetMargin(int32_t margin);
    int32_t GetMargin() const { return m_Margin; }
    void SetTextCentered(bool centered);
    bool IsTextCentered() const { return m_bTextCentered; }
    // The graphics' height becomes the height of one label.
    void FitHeightToText();

    // The labels a draw would show, in drawing order. Markup sizes the work: at most
    // max(1024, 4 × the ruler's length) labels.
    std::vector<SLabel> ComputeLabels();

    // The element handlers set the value format and the alignment through these.
    Controls::CBaseParamTextViewer& GetTextViewer() { return m_TextViewer; }
    Tarsk::Graphics::CTextDrawer& GetTextDrawer() { return m_TextDrawer; }

private:
    // Walks the labels in drawing order; draws them on the surface when one is given, records them when
    // a list is given.
    void Layout(Tarsk::Graphics::IDrawSurface* pSurface, std::vector<SLabel>* pLabels);
    void OnConfigChanged() { Redraw(); }

    int32_t m_Orientation = kHorizontal;
    const Controls::IParamViewerConfig& m_Config;
    Objects::CCaptureParam m_LabelParam;
    int32_t m_Margin = 0;
    bool m_bTextCentered = true;
    Controls::CBaseParamTextViewer m_TextViewer;
    Tarsk::Graphics::CTextDrawer m_TextDrawer;
    Tarsk::Core::TCommand<CGUIRulerGraphics> m_ConfigListener;
};

// The value ruler: labels of one parameter's scale.
class CGUIRuler : public Tarsk::GUI::CLightWidget
{
public:
    explicit CGUIRuler(const IConstCaptureParam* pParam);
    ~CGUIRuler() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }

    Controls::CParamViewerConfig& GetConfig() { return m_Config; }
    CGUIRulerGraphics& GetRulerGraphics() { return m_Graphics; }

private:
    Controls::CParamViewerConfig m_Config;
    CGUIRulerGraphics m_Graphics;
};

// Horizontal labels of a curve's x axis.
class CGUIXCurveRuler : public Tarsk::GUI::CLightWidget
{
public:
    explicit CGUIXCurveRuler(const IConstCaptureCurve* pCurve);
    ~CGUIXCurveRuler() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }

    Controls::CCurveViewer& GetViewer() { return m_Viewer; }
    CGUIRulerGraphics& GetRulerGraphics() { return m_Graphics; }

private:
    Controls::CCurveViewer m_Viewer;
    CGUIRulerGraphics m_Graphics;
};

// Vertical labels of a curve's value axis.
class CGUIYCurveRuler : public Tarsk::GUI::CLightWidget
{
public:
    explicit CGUIYCurveRuler(const IConstCaptureCurve* pCurve);
    ~CGUIYCurveRuler() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }

    Controls::CCurveViewer& GetViewer() { return m_Viewer; }
    CGUIRulerGraphics& GetRulerGraphics() { return m_Graphics; }

private:
    Controls::CCurveViewer m_Viewer;
    CGUIRulerGraphics m_Graphics;
};

}  // namespace Tarsk::DataModel::GUIWidgets
