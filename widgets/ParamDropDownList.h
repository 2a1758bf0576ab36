#pragma once
// The parameter drop-down list: an image action button whose action pops up a menu of the parameter's
// positions as text and writes the chosen one inside one gesture; the keys and the right button step and
// reset the parameter without the menu. User-interface thread only.

#include <cstdint>
#include <memory>

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "core/Holder.h"
#include "datamodel/Action.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ParamControl.h"
#include "datamodel/ParamTextViewer.h"
#include "gui/Completion.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/Menu.h"
#include "widgets/ImageButtons.h"
#include "widgets/ToggleSwitch.h"

namespace Tarsk::DataModel::GUIWidgets
{

// Runs the menu of the parameter's effective positions at the widget's centre. A continuous parameter
// shows nothing and opens no gesture; a single position stands for position 0.
class CDropDownListButtonAction : public Core::CEnable, public virtual Objects::IConstAction
{
public:
    // The widget (not owned) may be set later; the parameter is not owned.
    CDropDownListButtonAction(GUI::CLightWidget* pWidget, ICaptureParam* param);
    ~CDropDownListButtonAction() override;

    bool IsEnabled() const override { return CEnable::IsEnabled(); }
    Core::IEventProvider* GetEnableEventProvider() override { return CEnable::GetEnableEventProvider(); }
    const Objects::IConstActionInfo& GetInfo() const override { return m_Info; }
    void Execute() override;
    bool IsExecuting() const override { return m_Depth != 0; }
    Core::IEventProvider* GetExecutionEvent() override { return &m_ExecutionEvent; }

    void SetWidget(GUI::CLightWidget* pWidget) { m_pWidget = pWidget; }
    Controls::CParamControl& GetControl() { return m_Control; }
    Controls::CBaseParamTextViewer& GetTextViewer() { return m_TextViewer; }

    // Where the list opens, in its host's coordinates: under the widget, at its left edge.
    static Core::C2DPoint AnchorInHost(GUI::CLightWidget& widget);
    // The list while it is open; none otherwise.
    GUI::CPopupMenu* GetOpenMenu() const { return m_pMenu && m_pMenu->IsShown() ? m_pMenu.get() : nullptr; }

private:
    void OnPicked(int32_t index, int32_t count);

    Objects::CActionInfo m_Info;
    Objects::CCaptureParam m_LabelParam;
    int32_t m_Depth = 0;
    Core::CEventProvider m_ExecutionEvent;
    GUI::CLightWidget* m_pWidget;
    Controls::CParamControl m_Control;
    Controls::CBaseParamTextViewer m_TextViewer;
    std::unique_ptr<GUI::CPopupMenu> m_pMenu;
    GUI::CCompletionGuard m_Menus;
};

// In front of an action button's handlers: right click resets in one gesture; Up/Left and Down/Right move
// through the items, "+" and "-" move the value, "d" resets without a gesture; the rest (Return, clicks)
// reaches the action button, which opens the menu.
class CSkinParamDropDownUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget
{
public:
    CSkinParamDropDownUserControl(GUI::IMouseTarget* pParentMouse, GUI::IKeyboardTarget* pParentKeyboard,
                                  Controls::CParamControl& control);

    void OnRightClick(const GUI::IMouseEvent& event) override;
    bool WantsKey(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;

private:
    bool IsOwnKey(const GUI::IKeyEvent& event) const;
    void Step(int32_t steps);

    Controls::CParamControl& m_Control;
};

// The action is held by the first base, so that it is built before the button that runs it and destroyed
// after it.
using CDropDownListActionHolder = Core::THolder<CDropDownListButtonAction>;

// IMAGE_PARAM_MENU_BUTTON.
class CGUIImageParamDropDownList : private CDropDownListActionHolder, public CGUIImageActionButton
{
public:
    explicit CGUIImageParamDropDownList(ICaptureParam* param);
    ~CGUIImageParamDropDownList() override;

    GUI::IMouseTarget* GetMouseHandler() override { return &m_DropDownControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_DropDownControl; }

    CDropDownListButtonAction& GetAction() { return GetHeld(); }

private:
    CSkinParamDropDownUserControl m_DropDownControl;
};

// INVISIBLE_PARAM_MENU_BUTTON: the same menu and keys over a rectangle that draws nothing.
class CGUIInvisibleParamDropDownList : private CDropDownListActionHolder, public CGUIInvisibleActionButton
{
public:
    explicit CGUIInvisibleParamDropDownList(ICaptureParam* param);
    ~CGUIInvisibleParamDropDownList() override;

    GUI::IMouseTarget* GetMouseHandler() override { return &m_DropDownControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_DropDownControl; }

    CDropDownListButtonAction& GetAction() { return GetHeld(); }

private:
    CSkinParamDropDownUserControl m_DropDownControl;
};

}  // namespace Tarsk::DataModel::GUIWidgets
