#pragma once
// The mark a control wears while MIDI learn waits for a controller for its parameter: a frame around the
// control in the learn colour, drawn above it and letting the mouse through to it, so that the user sees
// which control the next controller will move.

#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"

namespace Tarsk::Audio::Plugin
{

class CLearningMark : public GUI::CLightWidget
{
public:
    static constexpr Graphics::CRGBColor kColor = Graphics::CRGBColor(0xF0, 0x60, 0x30);
    static constexpr int32_t kLineWidth = 2;

    CLearningMark();
    // Leaves the control first.
    ~CLearningMark() override;

    CLearningMark(const CLearningMark&) = delete;
    CLearningMark& operator=(const CLearningMark&) = delete;

    // Shows the mark over the control (borrowed; it must outlive the mark or be left first), as the topmost
    // sibling of the control; false, with nothing shown, when the control has no parent.
    bool Cover(GUI::ILightWidget& control);
    void Uncover();
    bool IsCovering() const { return m_parent != nullptr; }

    Graphics::I2DGraphics* GetGraphics() override { return &m_frame; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_frame; }

private:
    class CFrame : public Graphics::C2DGraphicsBase
    {
    public:
        void Draw(Graphics::IDrawSurface& surface) override;
        bool HitTest(const Core::C2DPoint&) override { return false; }
        bool SetOpacity(double) override { return false; }
        bool IsTransparent() const override { return true; }
    };

    CFrame m_frame;
    GUI::ILightWidget* m_parent = nullptr;
};

}  // namespace Tarsk::Audio::Plugin
