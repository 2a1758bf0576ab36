#pragma once
// The colour legend of a parameter axis: a strip from the axis's minimum to its maximum, coloured between
// a low and a high colour in HSV space. Display only.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/ParamViewerConfig.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/HSVColorRange.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CColorScaleGraphics : public Graphics::C2DGraphicsBase
{
public:
    enum EOrientation
    {
        kHorizontal = 0,
        kVertical = 1
    };

    // The configuration is not owned and must outlive the graphics.
    explicit CColorScaleGraphics(const Controls::IParamViewerConfig& config);
    ~CColorScaleGraphics() override;

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return false; }

    // Both always redraw, also for the colour already set.
    void SetLowColor(const Graphics::CRGBColor& color);
    void SetHighColor(const Graphics::CRGBColor& color);
    void SetOrientation(int32_t orientation);
    int32_t GetOrientation() const { return m_orientation; }

private:
    void RebuildStrip(int32_t count);
    void OnConfigChanged() { Redraw(); }

    Core::TCommand<CColorScaleGraphics> m_redrawCommand;
    int32_t m_orientation = kHorizontal;
    const Controls::IParamViewerConfig& m_config;  // not owned
    Graphics::CHSVColorRange m_range;
    // One pixel per band, kept between draws and grown when too small.
    Graphics::CDIBBitmap m_strip;
    double m_opacity = 1.0;
};

// COLOR_SCALE: owns the axis configuration over the descriptor given (possibly the placeholder until
// the element handler connects the real one) and the scale over it.
class CGUIColorScaleViewer : public GUI::CLightWidget
{
public:
    explicit CGUIColorScaleViewer(const Objects::IConstParamInfo* info);
    ~CGUIColorScaleViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }

    Controls::CParamViewerConfig& GetConfig() { return m_config; }
    CColorScaleGraphics& GetColorScaleGraphics() { return m_graphics; }

private:
    Controls::CParamViewerConfig m_config;
    CColorScaleGraphics m_graphics;
};

}  // namespace Tarsk::DataModel::GUIWidgets
