#pragma once
// Reference lines of one or two parameter axes: a main line per position, subdivision lines between
// them and an origin line at the default value. Display only: the widget lets the mouse through.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/ParamViewerConfig.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "widgets/ExtraPixels.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CGridGraphics : public Graphics::C2DGraphicsBase, public virtual IExtraPixels
{
public:
    // Either configuration may be null; an axis without configuration or descriptor draws nothing. Both
    // must outlive the graphics.
    CGridGraphics(const Controls::IParamViewerConfig* xConfig, const Controls::IParamViewerConfig* yConfig);
    ~CGridGraphics() override;

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

    void SetShowXLines(bool show);
    void SetShowYLines(bool show);
    void SetColor(const Graphics::CRGBColor& color);
    void SetOriginColor(const Graphics::CRGBColor& color);
    void SetSubdivColor(const Graphics::CRGBColor& color);
    void SetPenStyle(int32_t style);
    void SetOriginPenStyle(int32_t style);
    void SetSubdivPenStyle(int32_t style);
    void SetXSubdivCount(int32_t count);
    void SetYSubdivCount(int32_t count);
    int32_t GetXSubdivCount() const { return m_xSubdivCount; }
    int32_t GetYSubdivCount() const { return m_ySubdivCount; }
    // Vertical: the x axis runs down the widget from the top and the y axis across it from the left, as a
    // vertical curve graph draws them.
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }

    double GetXExtraPixels() const override;
    double GetYExtraPixels() const override;
    Core::IEventProvider& GetChangedEvent() const override { return m_extraPixels.GetEvent(); }

private:
    struct SAxis;
    void DrawAxisLines(Graphics::IDrawSurface& surface, const SAxis& axis, bool withOrigin);
    void DrawLine(Graphics::IDrawSurface& surface, const SAxis& axis, int32_t coordinate);
    void SelectPen(Graphics::IDrawSurface& surface, const Graphics::CRGBColor& color, int32_t penStyle);
    void OnConfigChanged() { Redraw(); }

    const Controls::IParamViewerConfig* m_xConfig;  // not owned
    const Controls::IParamViewerConfig* m_yConfig;  // not owned
    bool m_showXLines = true;
    bool m_showYLines = true;
    Graphics::CRGBColor m_color;
    int32_t m_penStyle = 0;
    Graphics::CRGBColor m_originColor;
    int32_t m_originPenStyle = 0;
    Graphics::CRGBColor m_subdivColor;
    int32_t m_subdivPenStyle = 0;
    CExtraPixelsNotifier m_extraPixels;
    int32_t m_xSubdivCount = 0;
    int32_t m_ySubdivCount = 0;
    Core::TCommand<CGridGraphics> m_redrawCommand;
    double m_opacity = 1.0;
    bool m_vertical = false;
};

// The GRID element: owns both axis configurations (each over a descriptor that may be absent until the
// element handler connects one) and the grid over them.
class CGUIGrid : public GUI::CLightWidget
{
public:
    CGUIGrid(const Objects::IConstParamInfo* xInfo, const Objects::IConstParamInfo* yInfo);
    ~CGUIGrid() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }

    Controls::CParamViewerConfig& GetXConfig() { return m_xConfig; }
    Controls::CParamViewerConfig& GetYConfig() { return m_yConfig; }
    CGridGraphics& GetGridGraphics() { return m_graphics; }

private:
    Controls::CParamViewerConfig m_xConfig;
    Controls::CParamViewerConfig m_yConfig;
    CGridGraphics m_graphics;
};

}  // namespace Tarsk::DataModel::GUIWidgets
