/*
 * Lets the user choose a parameter's value from a popup list of its positions, or step and reset
 * it by key and right click. Execute fills the menu with texts made on a private label parameter,
 * shows it and returns with m_Depth still raised; OnPicked later writes the choice as one capture
 * and lowers m_Depth. The key control works on the same CParamControl, held by the action, and
 * passes its input on to the button's handlers. The two widgets at the end join these parts.
 */
#include "widgets/ParamDropDownList.h"

#include <cmath>

#include "gui/Menu.h"
#include "gui/Widget.h"
#include "widgets/SysParamControls.h"

namespace Tarsk::DataModel::GUIWidgets
{

using GUI::IKeyEvent;
using GUI::IMouseEvent;

// The viewer reads m_LabelParam, not the real parameter, so m_LabelParam must stay declared before
// m_TextViewer.
CDropDownListButtonAction::CDropDownListButtonAction(GUI::CLightWidget* pWidget, ICaptureParam* param)
    : m_pWidget(pWidget), m_Control(param), m_TextViewer(&m_LabelParam)
{
}

// Members go in reverse order of declaration: m_Menus, which guards the callback that captures
// this, goes before the menu and the control.
CDropDownListButtonAction::~CDropDownListButtonAction() = default;

Core::C2DPoint CDropDownListButtonAction::AnchorInHost(GUI::CLightWidget& widget)
{
    // The list opens under its box, its left edges in line: its frame starts where the box ends.
    const Core::C2DPoint origin = widget.GetPositionInHost();
    const Core::C2DSize size = widget.GetSize();
    // With an origin y of 10, a height of 20 and a frame of 3, the anchor's y is 33.
    return Core::C2DPoint(origin.x, origin.y + size.height + GUI::CPopupMenu::GetFrameAboveFirstItem());
}

void CDropDownListButtonAction::Execute()
{
    // Null when no widget is set yet or its host is not an IWidget; the menu is then skipped, but
    // both execution events are still sent.
    GUI::IWidget* pHost = m_pWidget ? dynamic_cast<GUI::IWidget*>(m_pWidget->GetHostWidget()) : nullptr;
    const int32_t count = m_Control.GetEffectivePositionsCount();
    if (m_pMenu && m_pMenu->IsShown())
        return;  // already open
    // The depth changes before the event goes out, so a listener that asks IsExecuting already
    // gets true.
    if (m_Depth++ == 0)
        m_ExecutionEvent.Notify();
    if (pHost != nullptr && count > 0)
    {
        m_pMenu = std::make_unique<GUI::CPopupMenu>();
        // The label parameter takes over the real one's info so that its texts match; each item's
        // value is then set on the copy, and the real parameter stays untouched while the list is
        // built.
        if (const Objects::IConstParamInfo* info = m_Control.GetParamInfo())
            m_LabelParam.GetInfo().CopyFrom(*info);
        for (int32_t i = 0; i < count; ++i)
        {
            m_LabelParam.SetValue(m_Control.PositionToValue(CGUISysParamDropDownList::ItemPosition(i, count)));
            m_TextViewer.UpdateText();
            auto* item = new Objects::CAction();
            item->GetInfo().SetName(m_TextViewer.GetValue());
            m_pMenu->AddActionItem(item, true, "");
        }
        m_pMenu->SetItemChecked(CGUISysParamDropDownList::NearestItem(m_Control.GetPosition(), count), true);

        Core::C2DPoint anchor = AnchorInHost(*m_pWidget);
        GUI::CWidget::ClientToScreen(pHost, anchor);
        // The pick comes later; the list stays executing (shown pushed) until then.
        if (m_pMenu->TrackPopup(pHost, anchor,
                                GUI::TCompletion<int32_t>(m_Menus, [this, count](int32_t index) { OnPicked(index, count); })))
            return;
    }
    // Reached when no menu came up: no host, no positions, or TrackPopup returned false. Otherwise
    // OnPicked lowers the depth.
    if (--m_Depth == 0)
        m_ExecutionEvent.Notify();
}

void CDropDownListButtonAction::OnPicked(int32_t index, int32_t count)
{
    // An index outside the list changes nothing. Nor does a pick from a list of 4 when the
    // parameter now has 6 positions, as the index would mean another value.
    if (index >= 0 && index < count && count == m_Control.GetEffectivePositionsCount())
    {
        // The pick is one edit of the parameter.
        m_Control.BeginCapture();
        m_Control.SetPosition(CGUISysParamDropDownList::ItemPosition(index, count));
        m_Control.EndCapture();
    }
    // The depth drops even when nothing was picked, otherwise the list would stay executing.
    if (m_Depth > 0 && --m_Depth == 0)
        m_ExecutionEvent.Notify();
}

// ---------------------------------------------------------------------------------------------------

CSkinParamDropDownUserControl::CSkinParamDropDownUserControl(GUI::IMouseTarget* pParentMouse,
                                                             GUI::IKeyboardTarget* pParentKeyboard,
                                                             Controls::CParamControl& control)
    : CMouseTarget(pParentMouse), CKeyboardTarget(pParentKeyboard), m_Control(control)
{
}

void CSkinParamDropDownUserControl::OnRightClick(const IMouseEvent& event)
{
    CMouseTarget::OnRightClick(event);
    Controls::ResetAsGesture({&m_Control});
}

bool CSkinParamDropDownUserControl::IsOwnKey(const IKeyEvent& event) const
{
    switch (event.GetKeyCode())
    {
    case GUI::KeyUp:
    case GUI::KeyDown:
    case GUI::KeyLeft:
    case GUI::KeyRight:
        return true;
    case GUI::KeyCharacter:
    {
        const int32_t c = event.GetCharacter();
        return c == '+' || c == '-' || c == 'D' || c == 'd';
    }
    default:
        return false;
    }
}

bool CSkinParamDropDownUserControl::WantsKey(const IKeyEvent& event)
{
    // Keys that are not its own are still offered to the parent, so the button keeps its keys.
    return IsOwnKey(event) || CKeyboardTarget::WantsKey(event);
}

void CSkinParamDropDownUserControl::Step(int32_t steps)
{
    const int32_t positions = m_Control.GetPositionsCount();
    // With 5 positions a step is 1/4, so Step(2) from 0.25 asks for 0.75. The test also keeps the
    // divisor from being 0.
    if (positions >= 2)
        m_Control.SetPosition(m_Control.GetPosition() + double(steps) / double(positions - 1));
}

void CSkinParamDropDownUserControl::OnKeyDown(const IKeyEvent& event)
{
    // A repeat count of 0 or less still moves one step.
    const int32_t count = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
    const int32_t reverse = m_Control.IsReverse() ? -1 : 1;
    switch (event.GetKeyCode())
    {
    case GUI::KeyUp:
    case GUI::KeyLeft:
        m_Control.BeginCapture();
        Step(-count);
        break;
    case GUI::KeyDown:
    case GUI::KeyRight:
        m_Control.BeginCapture();
        Step(count);
        break;
    case GUI::KeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
            m_Control.BeginCapture();
            // On a reversed control with a count of 2, "+" calls Step(-2) and "-" calls Step(2);
            // the arrow keys ignore the reversal.
            Step(count * reverse);
            break;
        case '-':
            m_Control.BeginCapture();
            Step(-count * reverse);
            break;
        case 'D':
        case 'd':
            // A reset by key is the user's gesture like a reset click: the host and the undo history hear it.
            Controls::ResetAsGesture({&m_Control});
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CSkinParamDropDownUserControl::OnKeyUp(const IKeyEvent& event)
{
    // OnKeyDown leaves its capture open; it ends here, before the parent sees the release.
    if (WantsKey(event))
        m_Control.EndCapture();
    CKeyboardTarget::OnKeyUp(event);
}

// ---------------------------------------------------------------------------------------------------

CGUIImageParamDropDownList::CGUIImageParamDropDownList(ICaptureParam* param)
    : CDropDownListActionHolder(nullptr, param),
      CGUIImageActionButton(GetHeld(), 0),
      m_DropDownControl(&GetUserControl(), &GetUserControl(), GetHeld().GetControl())
{
    // The action is built before the button base, so it starts with a null widget and gets it
    // here.
    GetHeld().SetWidget(this);
}

CGUIImageParamDropDownList::~CGUIImageParamDropDownList() = default;

CGUIInvisibleParamDropDownList::CGUIInvisibleParamDropDownList(ICaptureParam* param)
    : CDropDownListActionHolder(nullptr, param),
      CGUIInvisibleActionButton(GetHeld()),
      m_DropDownControl(&GetUserControl(), &GetUserControl(), GetHeld().GetControl())
{
    GetHeld().SetWidget(this);
}

CGUIInvisibleParamDropDownList::~CGUIInvisibleParamDropDownList() = default;

}  // namespace Tarsk::DataModel::GUIWidgets
