/*
 * Shows a parameter as text, either as an editable control whose text colour follows its look or
 * as a plain display. In the editable one, the text viewer feeds the drawer, and a change of state
 * makes the graphics copy that state's colour into the drawer. Size runs both ways: SetSize pushes
 * it into the drawer, and the drawer's own size changes are copied back to the base class.
 */
#include "widgets/GUIParamTextControl.h"

#include "gui/GUIUtils.h"

namespace Tarsk::DataModel::GUIWidgets
{

using Graphics::CRGBColor;

namespace
{
constexpr int32_t kSystemControlBackground = 3;
constexpr int32_t kSystemText = 0;

void SetSystemColors(Graphics::CTextDrawer& drawer)
{
    drawer.SetBackgroundColor(CRGBColor::FromPacked(GUI::GUIUtils::GetSystemColor(kSystemControlBackground)));
    drawer.SetTextColor(CRGBColor::FromPacked(GUI::GUIUtils::GetSystemColor(kSystemText)));
}
}  // namespace

// The order matters, since focus falls back on the resolved hover colour and pushed on the
// resolved focus colour. With only normal and hover given, focus and pushed take hover, while
// disabled takes normal.
void CTextControlColors::Resolve(CRGBColor (&colors)[5]) const
{
    colors[PushableWidget::kNormal] = normal;
    colors[PushableWidget::kDisabled] = disabled.value_or(normal);
    colors[PushableWidget::kHover] = hover.value_or(normal);
    colors[PushableWidget::kFocus] = focus.value_or(colors[PushableWidget::kHover]);
    colors[PushableWidget::kPushed] = pushed.value_or(colors[PushableWidget::kFocus]);
}

CTextControlGraphics::CTextControlGraphics(const Graphics::ITextSource& text, const Core::TIConstValue<int32_t>& state)
    : m_Drawer(text),
      m_State(state),
      m_RedrawForwarder(this, &CTextControlGraphics::ForwardRedraw),
      m_SizeFollower(this, &CTextControlGraphics::FollowSize),
      m_StateFollower(this, &CTextControlGraphics::FollowState)
{
    m_Drawer.GetRedrawEvent().AddListener(m_RedrawForwarder);
    m_Drawer.GetSizeChangedEvent().AddListener(m_SizeFollower);
    m_State.GetValueChangedEventProvider()->AddListener(m_StateFollower);
    // Neither event has fired yet, so the drawer's current size and the state's colour are taken
    // over here.
    FollowSize();
    FollowState();
}

CTextControlGraphics::~CTextControlGraphics()
{
    m_State.GetValueChangedEventProvider()->RemoveAllListeners(&m_StateFollower);
    m_Drawer.GetSizeChangedEvent().RemoveAllListeners(&m_SizeFollower);
    m_Drawer.GetRedrawEvent().RemoveAllListeners(&m_RedrawForwarder);
}

void CTextControlGraphics::SetStateTextColor(int32_t state, const CRGBColor& color)
{
    if (state < 0 || state >= kStatesCount)
        return;
    if (!(m_Colors[state] == color))
        m_Colors[state] = color;
    // The changed colour may belong to the state on show, so it is applied at once.
    FollowState();
}

void CTextControlGraphics::SetStateTextColors(const CTextControlColors& colors)
{
    CRGBColor resolved[kStatesCount];
    colors.Resolve(resolved);
    for (int32_t i = 0; i < kStatesCount; ++i)
        m_Colors[i] = resolved[i];
    FollowState();
}

const CRGBColor& CTextControlGraphics::GetStateTextColor(int32_t state) const
{
    // An unknown state falls back to the normal colour, so FollowState can pass the state's value
    // unchecked.
    return m_Colors[state < 0 || state >= kStatesCount ? PushableWidget::kNormal : state];
}

void CTextControlGraphics::SetSize(const Core::C2DSize& size)
{
    m_Drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

// Goes to the base class directly; the overridden SetSize would write the size back to the drawer
// that reported it.
void CTextControlGraphics::FollowSize() { C2DGraphicsBase::SetSize(m_Drawer.GetSize()); }

void CTextControlGraphics::FollowState() { m_Drawer.SetTextColor(GetStateTextColor(m_State.GetValue())); }

void SetTextDrawerSize(Graphics::CTextDrawer& drawer, int32_t width, int32_t height)
{
    // A negative length means automatic. With width -1 and height 20, the width keeps the drawer's
    // current value, read after the mode is set, and the height becomes 20.
    drawer.SetAutoSize(width < 0, height < 0);
    const Core::C2DSize current = drawer.GetSize();
    drawer.SetSize(Core::C2DSize(width < 0 ? current.width : width, height < 0 ? current.height : height));
}

// ---------------------------------------------------------------------------------------------------

CGUIParamTextControl::CGUIParamTextControl(ICaptureParam* param, bool bTransparent)
    : m_Control(param),
      m_TextViewer(param),
      m_State(*this),
      m_Graphics(m_TextViewer, m_State),
      m_MouseControl(CLightWidget::GetMouseHandler(), *this, m_State, m_Control),
      m_KeyboardControl(CLightWidget::GetKeyboardHandler(), *this, m_Control)
{
    SetFocusOnMouseOver(true);
    SetAcceptsMouse(true);
    ConnectGraphics();
    m_Graphics.GetDrawer().SetTransparent(bTransparent);
    SetSystemColors(m_Graphics.GetDrawer());
    CTextControlColors colors;
    colors.normal = CRGBColor::FromPacked(GUI::GUIUtils::GetSystemColor(kSystemText));
    // The graphics overwrites the drawer's text colour from its state table, so the system colour
    // must be stored there too. Only normal is given, so all five states resolve to it.
    m_Graphics.SetStateTextColors(colors);
}

CGUIParamTextControl::~CGUIParamTextControl() { DisconnectGraphics(); }

void CGUIParamTextControl::SetPixelRange(int32_t pixels)
{
    m_MouseControl.SetPixelRange(pixels);
    m_KeyboardControl.SetPixelRange(pixels);
}

// ---------------------------------------------------------------------------------------------------

CGUIParamTextWidget::CGUIParamTextWidget(const IConstCaptureParam* param) : m_TextViewer(param), m_Drawer(m_TextViewer)
{
    // There is no state table here, so these colours stay until the drawer is given others.
    SetSystemColors(m_Drawer);
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIParamTextWidget::~CGUIParamTextWidget() { DisconnectGraphics(); }

}  // namespace Tarsk::DataModel::GUIWidgets
