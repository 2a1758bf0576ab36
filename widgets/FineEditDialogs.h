#pragma once
// Typing a value instead of dragging: native one-line text fields over a parameter's formatted text or a
// string, and the small utility windows ("fine-edit dialogs") that hold one such field. A dialog opens
// the edit gesture when its window opens and closes it with the window. While it is up its editor takes no
// input: a click there, the field losing the focus, or the window no longer being the key window (on the
// next loop turn) writes what was typed and closes it, and the click goes nowhere else. Return writes and
// closes, unless the value dialog could not read the text: it stays open with the text selected and
// marked. Escape closes without writing. The opener owns the dialog object; closing destroys only the
// native window. User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Command.h"
#include "core/Holder.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamControl.h"
#include "datamodel/ParamTextViewer.h"
#include "datamodel/StringViewer.h"
#include "gui/LightWidget.h"
#include "gui/TextEditBox.h"
#include "gui/Window.h"

namespace Tarsk::GUI
{
class CWidgetLayoutCell;
}

namespace Tarsk::DataModel::GUIWidgets
{

// A text field over a parameter's text: what is typed is converted to a value when editing ends.
class CGUISysParamTextEditBox : public Core::THolder<Controls::CParamTextControl>,
                                public GUI::Widgets::CTextEditBoxBase
{
public:
    // The parameter is not owned; null leaves the field empty until the text control is connected.
    explicit CGUISysParamTextEditBox(ICaptureParam* param);
    ~CGUISysParamTextEditBox() override;
    Controls::CParamTextControl& GetTextControl() { return m_held; }
};

// A text field over a string: what is typed is written when editing ends.
class CGUISysStringEditBox : public Core::THolder<Controls::CStringControl>, public GUI::Widgets::CTextEditBoxBase
{
public:
    explicit CGUISysStringEditBox(ICaptureString* string);
    ~CGUISysStringEditBox() override;
    Controls::CStringControl& GetStringControl() { return m_held; }
};

namespace Private
{

// What the two dialogs share: the window, the closing rules and the guard of the posted close.
class CFineEditDialogBase : public GUI::CWindow, public GUI::CWidgetEventsTarget
{
public:
    CFineEditDialogBase();
    ~CFineEditDialogBase() override;

    CFineEditDialogBase(const CFineEditDialogBase&) = delete;
    CFineEditDialogBase& operator=(const CFineEditDialogBase&) = delete;

    // A titled utility panel without close, minimise and zoom buttons.
    bool CreateInNativeWindow(void* pOwnerWindow) override;
    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }
    // Hidden, created over the widget's window, its top-left corner at the point of the widget (in the
    // widget's coordinates), made the key window and shown. False when the widget has no window.
    bool OpenAt(GUI::CLightWidget& widget, const Core::C2DPoint& point);

    // A key-status change that leaves the window inactive posts one commit to the window's thread.
    void CloseIfInactive();
    void Close();
    // Writes what was typed (a text that cannot be read writes nothing) and closes.
    void Commit();
    // A click in the editor while the dialog is up: the typed text is written, the click taken.
    bool OnHolderPressed() override;
    // Whether a posted close is waiting for its loop turn.
    bool IsClosePending() const { return m_bClosePending; }
    virtual GUI::Widgets::CTextEditBoxBase& GetEditBox() = 0;

protected:
    // The steps of opening after the gesture began: title, layout, focus and the closing listeners.
    bool OpenContent(const GUI::IWindowCreateEvent& event, const char* title);
    void RemoveCloseListeners();
    void OnEditFocusChanged();
    // Return, after the field has written its text, or refused it: closes, unless refused.
    void OnReturn();
    // The derived tear-downs run it first: the window goes, then the listeners.
    void TearDown();

    Core::TCommand<CFineEditDialogBase> m_CloseIfInactiveCommand;
    Core::TCommand<CFineEditDialogBase> m_EditFocusCommand;
    Core::TCommand<CFineEditDialogBase> m_ReturnCommand;

private:
    friend class CPostedClose;
    std::unique_ptr<GUI::CWidgetLayoutCell> m_pContentCell;
    // Cleared when the dialog goes away: a posted close that runs later finds it expired.
    std::shared_ptr<bool> m_pAliveToken;
    bool m_bClosePending = false;
    bool m_bListening = false;
};

}  // namespace Private

class CGUISysParamFineEditDialog : public Private::CFineEditDialogBase
{
public:
    // The control must outlive the dialog.
    explicit CGUISysParamFineEditDialog(Controls::IParamControl& control);
    ~CGUISysParamFineEditDialog() override;

    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    void OnClose(const GUI::IEvent& event) override;
    // The control was bound to another parameter: the field follows it.
    void OnParamChanged();
    CGUISysParamTextEditBox& GetParamEditBox() { return m_ParamEditBox; }
    GUI::Widgets::CTextEditBoxBase& GetEditBox() override { return m_ParamEditBox; }

private:
    CGUISysParamTextEditBox m_ParamEditBox;
    Core::TCommand<CGUISysParamFineEditDialog> m_ParamChangedCommand;
    Controls::IParamControl& m_Control;
    bool m_bGestureOpen = false;
};

class CGUISysStringFineEditDialog : public Private::CFineEditDialogBase
{
public:
    // The string must outlive the dialog.
    explicit CGUISysStringFineEditDialog(ICaptureString& string);
    ~CGUISysStringFineEditDialog() override;

    void SetEditWidth(int32_t width);
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    void OnClose(const GUI::IEvent& event) override;
    CGUISysStringEditBox& GetStringEditBox() { return m_StringEditBox; }
    GUI::Widgets::CTextEditBoxBase& GetEditBox() override { return m_StringEditBox; }

private:
    CGUISysStringEditBox m_StringEditBox;
    ICaptureString& m_String;
    bool m_bGestureOpen = false;
};

// What a widget does to open a parameter dialog: the previous one is deleted first, the new one kept in
// the slot. The slot stays empty when the widget has no window.
void OpenParamFineEditDialog(std::unique_ptr<CGUISysParamFineEditDialog>& slot, GUI::CLightWidget& widget,
                             Controls::IParamControl& control, const Core::C2DPoint& point);

}  // namespace Tarsk::DataModel::GUIWidgets
