/*
 * Frames a control by putting a slightly larger widget, which ignores the mouse, beside it under
 * the same parent, with m_parent set just while the mark is attached.
 */
#include "plugin-ui/LearningMark.h"

#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"

namespace Tarsk::Audio::Plugin
{

void CLearningMark::CFrame::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    if (size.width <= kLineWidth || size.height <= kLineWidth)
        return;
    Graphics::DrawUtils::SetSourceColor(surface, kColor, 1.0);
    surface.GetSettings()->SetLineWidth(kLineWidth);
    // The line's middle half a width inside the edge: the whole line shows.
    const double inset = kLineWidth / 2.0;
    surface.GetPath()->Clear();
    surface.GetPath()->Rectangle(inset, inset, size.width - kLineWidth, size.height - kLineWidth);
    surface.StrokePath();
}

CLearningMark::CLearningMark()
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CLearningMark::~CLearningMark()
{
    Uncover();
    DisconnectGraphics();
}

bool CLearningMark::Cover(GUI::ILightWidget& control)
{
    Uncover();
    GUI::ILightWidget* parent = control.GetParent();
    if (!parent)
        return false;
    // Around the control, as far as the line is wide.
    const Core::C2DPoint at = control.GetPosition();
    const Core::C2DSize size = control.GetSize();
    // A 20 by 10 control at (50, 30) gets a 24 by 14 mark at (48, 28), so the line runs around the
    // control without covering it.
    SetPosition(Core::C2DPoint(at.x - kLineWidth, at.y - kLineWidth));
    SetSize(Core::C2DSize(size.width + 2 * kLineWidth, size.height + 2 * kLineWidth));
    parent->AddChild(this, false);
    m_parent = parent;
    InvalidateAll();
    return true;
}

void CLearningMark::Uncover()
{
    if (!m_parent)
        return;
    // The repaint is asked for while the mark still hangs in its parent, since its area has to be
    // drawn again without the frame.
    InvalidateAll();
    GUI::ILightWidget* parent = m_parent;
    m_parent = nullptr;
    parent->RemoveChild(this);
}

}  // namespace Tarsk::Audio::Plugin
