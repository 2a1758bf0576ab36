#pragma once
// A one-line text field that edits a text model object: it shows the object's text (and follows its
// changes), edits with the caret, the selection, the mouse and the keys (Control+X, C, V, A for cut, copy,
// paste and select all, through the system clipboard as UTF-8 text), and writes back in one edit gesture:
// the gesture begins when the field takes the focus and ends on Return or when the focus leaves; the text
// is written at every change (change-on-type) or once at the end. User-interface thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Holder.h"
#include "datamodel/CaptureText.h"
#include "gui/Widget.h"

namespace Tarsk::Graphics
{
class IFont;
}

namespace Tarsk::System
{
class IClipboard;
}

namespace Tarsk::GUI::Widgets
{

class CTextEditBoxBase : public CWidget
{
public:
    typedef Tarsk::DataModel::TICaptureValue<const char*> TTextObject;

    // The text object is not owned and must outlive the box. 75 × 23, I-beam cursor, focus-loop stop.
    explicit CTextEditBoxBase(TTextObject* pTextObject);
    // Stops listening to the text object; an edit gesture still open ends (without a write).
    ~CTextEditBoxBase() override;

    // The base redraw, then the field takes the text object's text when it differs.
    void InvalidateAll() override;
    bool Create(IWidget* pParent) override;

    void SelectAll();
    // Ends the edit gesture as Return does: what was typed is written.
    void CommitEditing() { EndEditing(); }
    // Asked on Return about the text the user typed: a text it refuses is not written and the edit goes on,
    // the text all selected and marked until the user changes it (Return then goes no further).
    void SetTextCheck(std::function<bool(const std::string&)> check) { m_TextCheck = std::move(check); }
    bool IsShowingRefusedText() const { return m_bRefused; }
    void SetShowEdges(bool bShow);
    void SetChangeOnType(bool bChangeOnType) { m_bChangeOnType = bChangeOnType; }
    // Nothing when the colour equals the stored one; else stored and shown at once.
    void SetTextColor(uint8_t red, uint8_t green, uint8_t blue);
    void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue);
    // Stored only: the field looks the same while it is edited.
    void SetEditBackgroundColor(uint8_t red, uint8_t green, uint8_t blue);
    // Keeps a clone of the font.
    void SetFont(const Tarsk::Graphics::IFont* pFont);
    TTextObject* GetTextCapture() const { return m_pTextObject; }
    // The clipboard that cut, copy and paste use (not owned); none: the system clipboard.
    void SetClipboard(Tarsk::System::IClipboard* pClipboard) { m_pClipboard = pClipboard; }
    // Notified when Return is released in the field.
    Tarsk::Core::IEventProvider& GetReturnKeyEvent() { return m_ReturnKeyEvent; }

    // What the field shows and where its caret and selection are (byte offsets into the UTF-8 text).
    const std::string& GetFieldText() const { return m_Field; }
    int32_t GetSelectionStart() const;
    int32_t GetSelectionEnd() const;
    bool IsEditing() const { return m_bEditing; }
    bool IsCaretShown() const { return m_bCaretOn; }

    void OnDraw(INativeEvent& drawEvent) override;
    void OnNativeInput(INativeEvent& nativeEvent) override;
    void OnBecomeFirstResponder(INativeEvent& nativeEvent) override;
    void OnResignFirstResponder(INativeEvent& nativeEvent) override;

protected:
    // The edit gesture's steps; each also reaches the events target as a native notification
    // ("textDidBeginEditing:", "textDidChange:", "textDidEndEditing:").
    void NotifyEditing(const char* selector);
    void BeginEditing();
    void TextDidChange();
    void EndEditing();

    // Editing operations.
    void ReplaceSelection(const std::string& text);
    void MoveCaret(int32_t offset, bool bExtend);
    void Cut();
    void Copy();
    void Paste();
    bool HandleKeyDown(void* pXEvent);
    int32_t OffsetAtX(double x);
    double XOfOffset(int32_t offset);
    void KeepCaretVisible();
    void Repaint();
    void OnBlink();
    void OnTextObjectChanged();

    TTextObject* m_pTextObject;
    Tarsk::Core::TCommand<CTextEditBoxBase> m_TextCommand;
    Tarsk::Core::TCommand<CTextEditBoxBase> m_BlinkCommand;
    Tarsk::Core::CEventProvider m_ReturnKeyEvent;
    bool m_bInRedraw = false;
    bool m_bChangeOnType = true;
    bool m_bShowEdges = true;
    bool m_bEdited = false;
    bool m_bEditing = false;
    bool m_bCaretOn = false;
    bool m_bSelecting = false;
    bool m_bRefused = false;
    std::function<bool(const std::string&)> m_TextCheck;
    uint8_t m_TextColor[3];
    uint8_t m_BackgroundColor[3];
    uint8_t m_EditBackgroundColor[3];
    Tarsk::Graphics::IFont* m_pFont = nullptr;  // owned clone
    Tarsk::System::IClipboard* m_pClipboard = nullptr;
    std::string m_Field;
    int32_t m_Caret = 0;
    int32_t m_Anchor = 0;
    double m_Scroll = 0;  // pixels of the text scrolled out on the left
};

// A text edit box that owns its text object.
class CTextEditBox : public Tarsk::Core::THolder<Tarsk::DataModel::CCaptureText>, public CTextEditBoxBase
{
public:
    CTextEditBox() : CTextEditBoxBase(&m_held) {}
};

}  // namespace Tarsk::GUI::Widgets
