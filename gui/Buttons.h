#pragma once
// The toolkit's push button, check box and drop-down list, and the plain frame window. The controls
// are native widgets drawn by the toolkit itself; each can be configured before its native view exists
// (title, push-like mode, default flag, font) and applies that state when created. The push button can
// be its window's default button (the one Return presses). User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "gui/DefaultButtonManager.h"
#include "gui/Widget.h"
#include "gui/Window.h"

namespace Tarsk::Graphics
{
class IFont;
}

namespace Tarsk::GUI
{

class CX11Menu;
class CX11MenuTracking;

// What a check box calls before it notifies its click event.
class IButtonEventsHandler
{
public:
    virtual void OnClick() = 0;
    virtual ~IButtonEventsHandler() {}
};

// What a drop-down list calls when the user picks an item, always in this order.
class IDropDownListEventsHandler
{
public:
    virtual void OnBeginChange() = 0;
    virtual void OnSelectionChanged(int32_t index) = 0;
    virtual void OnEndChange() = 0;
    virtual ~IDropDownListEventsHandler() {}
};

// A titled, closable standard window.
class CFrameWindow : public CWindow
{
public:
    bool CreateInNativeWindow(void* pOwnerWindow) override;
};

namespace Widgets
{

// The state of a control's face that the mouse and keys change; shared by the button-like controls.
struct SControlTracking
{
    bool bPressed = false;   // the press is inside the control
    bool bTracking = false;  // a press started in the control and its button is still down
};

class CButton : public CWidget, public virtual IButton
{
public:
    // 80 × 25, a stop of the focus loop.
    CButton();
    // Releases the action target.
    ~CButton() override;

    bool Create(IWidget* pParent) override;
    // True makes the button its window's default button; false gives the role up only when the button
    // has it. The flag is kept either way and applied when the control is created.
    void SetDefault(bool bDefault) override;
    // Runs the click sequence as a user's click does.
    void Click() override;
    // Run at the start of every click sequence.
    virtual void OnClick() {}

    Tarsk::Core::IEventProvider& GetClickEvent() { return m_ClickEvent; }
    // UTF-8; shown at once when the control exists.
    void SetText(const char* text);
    const char* GetText() const { return m_Text.GetCString(); }
    bool IsDefault() const { return m_bDefault; }
    // Whether the control shows the pressed look now.
    bool IsPressed() const { return m_Tracking.bPressed; }

    void OnDraw(INativeEvent& drawEvent) override;
    void OnNativeInput(INativeEvent& nativeEvent) override;
    void OnBecomeFirstResponder(INativeEvent& nativeEvent) override;
    void OnResignFirstResponder(INativeEvent& nativeEvent) override;
    // The window forgets the button when its view goes.
    void OnNativeDetach(INativeEvent& nativeEvent) override;

protected:
    void RunClickSequence();
    // The window's default-button manager; none without a native window of ours.
    CDefaultButtonManager* GetWindowManager();

    Tarsk::Core::CEventProvider m_ClickEvent;
    Tarsk::Core::TCommand<CButton> m_ClickCommand;
    CX11Object* m_pActionTarget = nullptr;  // owned
    Tarsk::Core::CCharString m_Text;
    bool m_bDefault = false;
    bool m_bInSetDefault = false;
    SControlTracking m_Tracking;
};

class CCheckBoxBase : public CWidget
{
public:
    // 18 × 18, a stop of the focus loop.
    CCheckBoxBase();
    ~CCheckBoxBase() override;

    bool Create(IWidget* pParent) override;
    virtual IButtonEventsHandler* GetEventsHandler() = 0;

    Tarsk::Core::IEventProvider& GetClickEvent() { return m_ClickEvent; }
    // A push-on/push-off button instead of a box; applied at once when the control exists.
    void SetPushLike(bool bPushLike);
    bool IsPushLike() const { return m_bPushLike; }
    // UTF-8; shown at once when the control exists, and by the control made later.
    void SetText(const char* text);
    const char* GetText() const { return m_Text.GetCString(); }
    // The control's state; false while it does not exist.
    bool IsChecked() const;
    // Sets the control's state without the click sequence; nothing while it does not exist.
    void SetChecked(bool bChecked);
    // Toggles the state and runs the click sequence, as a user's click does.
    void Click();

    void OnDraw(INativeEvent& drawEvent) override;
    void OnNativeInput(INativeEvent& nativeEvent) override;
    void OnBecomeFirstResponder(INativeEvent& nativeEvent) override;
    void OnResignFirstResponder(INativeEvent& nativeEvent) override;

protected:
    void OnAction();

    Tarsk::Core::CEventProvider m_ClickEvent;
    Tarsk::Core::TCommand<CCheckBoxBase> m_ClickCommand;
    CX11Object* m_pActionTarget = nullptr;  // owned
    bool m_bPushLike = false;
    Tarsk::Core::CCharString m_Text;
    bool m_bChecked = false;  // the control's own state
    SControlTracking m_Tracking;
};

class CDropDownListWidgetBase : public CWidget
{
public:
    // 80 × 25, a stop of the focus loop.
    CDropDownListWidgetBase();
    // Deletes the font clone and the control's menu.
    ~CDropDownListWidgetBase() override;

    bool Create(IWidget* pParent) override;
    void DestroyNative() override;
    virtual IDropDownListEventsHandler* GetEventsHandler() = 0;

    // The same number on this platform.
    int32_t ToNativeIndex(int32_t index) const { return index; }
    // Appends an item (UTF-8 title) to the control's menu; answers its index, -1 when nothing was added
    // (no control yet).
    int32_t AddItem(const char* title);
    // 0 while the control does not exist.
    int32_t GetItemsCount() const;
    void RemoveAllItems();
    // Selects without events; an index outside the items clears the selection.
    void SelectItem(int32_t index);
    // -1 when no item is selected, 0 while the control does not exist.
    int32_t GetSelectedIndex() const;
    // Keeps a clone of the font for the title and the menu.
    void SetFont(const Tarsk::Graphics::IFont* pFont);
    // The control's menu (for tests and the pop-up machinery); none before creation.
    CX11Menu* GetNativeMenu() const { return m_pMenu; }
    // Opens the control's menu as a click does.
    void OpenMenu();

    void OnDraw(INativeEvent& drawEvent) override;
    void OnNativeInput(INativeEvent& nativeEvent) override;
    void OnBecomeFirstResponder(INativeEvent& nativeEvent) override;
    void OnResignFirstResponder(INativeEvent& nativeEvent) override;

protected:
    // The pick of item i: the control shows it, then begin, change (i), end.
    void OnSelection(int32_t index);

    Tarsk::Core::TArgCommand<CDropDownListWidgetBase, int32_t> m_SelectionCommand;
    CX11Menu* m_pMenu = nullptr;  // owned; exists with the control
    int32_t m_Selected = -1;
    Tarsk::Graphics::IFont* m_pFont = nullptr;  // owned clone
    bool m_bMenuOpen = false;
    std::unique_ptr<CX11MenuTracking> m_pTracking;
    // False once the control goes: a pick delivered later finds out.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

class CDropDownList : public CDropDownListWidgetBase
{
public:
    class CDropDownListEventsHandler : public virtual IDropDownListEventsHandler
    {
    public:
        void OnBeginChange() override {}
        // Listeners read the new index from the list.
        void OnSelectionChanged(int32_t) override { m_SelectionEvent.Notify(); }
        void OnEndChange() override {}
        Tarsk::Core::IEventProvider& GetSelectionEvent() { return m_SelectionEvent; }

    private:
        Tarsk::Core::CEventProvider m_SelectionEvent;
    };

    IDropDownListEventsHandler* GetEventsHandler() override { return &m_Handler; }
    Tarsk::Core::IEventProvider& GetSelectionEvent() { return m_Handler.GetSelectionEvent(); }

private:
    CDropDownListEventsHandler m_Handler;
};

}  // namespace Widgets

}  // namespace Tarsk::GUI
