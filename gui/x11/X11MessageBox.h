#pragma once
// The toolkit's own message box: a headline, wrapped text, an icon for the box's type and up to four
// buttons laid out from the right (the first button, the default one, rightmost). Layout and drawing are
// kept apart from the window so that both can be checked on an image surface. A box never holds its caller:
// it is a window served by the loop's passes, and its answer reaches a completion.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "gui/Completion.h"
#include "gui/GUIUtils.h"

namespace Tarsk::GUI::Private
{

class CX11MessageBox
{
public:
    static constexpr int32_t kMaxButtons = 4;

    explicit CX11MessageBox(const CMessageBoxSettings& settings);

    // Lays the box out for a screen of the given height (the text is cut to fit on it).
    void Layout(int32_t screenHeight);

    Core::C2DSize GetSize() const { return m_Size; }
    int32_t GetButtonCount() const { return int32_t(m_Buttons.size()); }
    // False when the box shows the default button because the settings gave none.
    bool HasOwnButtons() const { return m_OwnButtons; }
    const std::string& GetButtonTitle(int32_t index) const { return m_Buttons[size_t(index)].title; }
    Core::C2DRectangle GetButtonRect(int32_t index) const { return m_Buttons[size_t(index)].rect; }
    // The button under a point of the box; -1 for none.
    int32_t HitButton(const Core::C2DPoint& point) const;
    const std::string& GetTitle() const { return m_Title; }
    const std::vector<std::string>& GetTextLines() const { return m_TextLines; }
    const std::vector<std::string>& GetHeadlineLines() const { return m_HeadlineLines; }
    int32_t GetType() const { return m_Type; }
    int32_t GetAutoCloseSeconds() const { return m_AutoCloseSeconds; }

    // Interaction state shown by Draw.
    void SetFocusedButton(int32_t index) { m_Focused = index; }
    int32_t GetFocusedButton() const { return m_Focused; }
    void SetPressedButton(int32_t index) { m_Pressed = index; }
    int32_t GetPressedButton() const { return m_Pressed; }
    // The focus ring shows once the keyboard moved the focus.
    void SetShowFocus(bool show) { m_ShowFocus = show; }

    // Paints the whole box at (0, 0) of the context.
    void Draw(cairo_t* cr) const;

    // Shows the box as a window of its own for the window the parent belongs to (see X11Modality.h) and
    // returns at once; the event loop's display must be open. The chosen button, or -1 when the box closed
    // by itself or without a choice, reaches done from a later pass of the loop. Boxes of one window show
    // one at a time, in the order asked.
    static void Show(std::unique_ptr<CX11MessageBox> box, void* parent, TCompletion<int32_t> done);
    // Boxes shown or waiting.
    static int32_t GetOpenCount();

    // The answer of a button: its index (the default button of a box without buttons answers 0).
    int32_t GetButtonAnswer(int32_t index) const { return index; }
    // The answer when the box is closed without a button (Escape, the window's close box): the only
    // button of a box with one, otherwise -1.
    int32_t GetCancelAnswer() const { return m_Buttons.size() == 1 ? 0 : -1; }

    // Makes text safe for drawing: invalid UTF-8 sequences become U+FFFD, control characters other than
    // line feeds become spaces, carriage returns are dropped.
    static std::string SanitizeText(const char* text);
    // Breaks text into lines no wider than maxWidth with the context's current font: at line feeds, then
    // between words, and inside words too long for a line. At most maxLines lines; when the text needs
    // more the last line ends with an ellipsis.
    static std::vector<std::string> WrapText(cairo_t* cr, const std::string& text, double maxWidth, int32_t maxLines);
    // Cuts text to maxWidth with an ellipsis when it is wider.
    static std::string FitText(cairo_t* cr, const std::string& text, double maxWidth);

private:
    struct SButton
    {
        std::string title;
        Core::C2DRectangle rect;
    };

    void DrawIcon(cairo_t* cr) const;
    void DrawButton(cairo_t* cr, int32_t index) const;

    std::string m_Title;
    std::string m_Text;
    std::vector<SButton> m_Buttons;
    bool m_OwnButtons = false;
    int32_t m_Type = 0;
    int32_t m_AutoCloseSeconds = 0;

    Core::C2DSize m_Size;
    std::vector<std::string> m_HeadlineLines;
    std::vector<std::string> m_TextLines;
    double m_HeadlineTop = 0.0;
    double m_TextTop = 0.0;
    double m_TextLeft = 0.0;

    int32_t m_Focused = 0;
    int32_t m_Pressed = -1;
    bool m_ShowFocus = false;
};

}  // namespace Tarsk::GUI::Private
