#pragma once
// The host's side of a plug-in editor: a top-level window of the host's own on the X display named by
// DISPLAY, which a plug-in's editor opens inside (effEditOpen with the window as parent) and is idled in.

#include <X11/Xlib.h>

#include <string>

namespace Tarsk::Tools
{

class CVSTHostEffect;

class CEditorHostWindow
{
public:
    CEditorHostWindow() = default;
    ~CEditorHostWindow();
    CEditorHostWindow(const CEditorHostWindow&) = delete;
    CEditorHostWindow& operator=(const CEditorHostWindow&) = delete;

    // Connects to the display and makes the window (unmapped until an editor opens); false with a reason.
    bool Create(std::string* error);
    // Sizes the window to the editor's rectangle, maps it and opens the editor inside; false when the
    // effect has no editor or refuses to open it.
    bool OpenEditor(CVSTHostEffect& effect, std::string* error);
    // Idle calls as a host's GUI thread makes them, each followed by a round trip to the X server.
    void Idle(CVSTHostEffect& effect, int times);
    void CloseEditor(CVSTHostEffect& effect);

    Display* GetDisplay() const { return m_display; }
    Window GetWindow() const { return m_window; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_editorOpen = false;
};

}  // namespace Tarsk::Tools
