#pragma once
// Windows of a skin: WINDOW (a native window whose content is an empty container built from the
// element), ORVEL_WINDOW (the same with a sub-skin as content) and WIDGET (the empty windowless container).
// A window's controller collects the open commands of everything built inside it, so that the native
// window and its children are created only when the window is first shown.

#include <cstdint>
#include <list>
#include <memory>

#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/Command.h"
#include "core/NamedAttributes.h"
#include "datamodel/Disconnect.h"
#include "widgets/SkinWidget.h"

namespace Tarsk::GUI
{
class CGenericWindow;
class IWindow;
}  // namespace Tarsk::GUI

// Centres a window on the axes the markup left open; the other axis keeps its position.
class CenterWindowCommand : public virtual Tarsk::Core::TIReturnCommand<bool>
{
public:
    explicit CenterWindowCommand(Tarsk::GUI::IWindow* window = nullptr) : m_window(window) {}
    bool Execute() override;

    bool centerHorizontally = false;
    bool centerVertically = false;

private:
    friend class CWindowController;
    Tarsk::GUI::IWindow* m_window;  // not owned
};

// Shows, hides and runs a skin window modally, and is the open list of everything built inside it.
class CWindowController : public virtual Tarsk::Core::IDisconnect,
                          public virtual Tarsk::AppEngine::ISkinWidgetOpenList,
                          public virtual Tarsk::AppEngine::IWidgetOpenCommandList
{
public:
    explicit CWindowController(Tarsk::GUI::IWindow* window);
    // Releases the commands still queued without executing them.
    ~CWindowController() override;
    CWindowController(const CWindowController&) = delete;
    CWindowController& operator=(const CWindowController&) = delete;

    // Forgets the window: every operation then does nothing and IsVisible answers false.
    void Disconnect() override;

    // Runs the command at once (and answers null) when the window already exists natively.
    Tarsk::Core::ICommand* AddOpenCommand(const void* key, Tarsk::Core::ICommand* command) override;
    void RemoveOpenCommand(const void* key) override;
    bool IsLoadingList() const override { return false; }
    // Widgets are queued by the element handler with their parents; the controller only lets them go.
    void AddWidget(Tarsk::GUI::IWidget*) override {}
    void RemoveWidget(Tarsk::GUI::IWidget* widget) override;
    // Executes and releases every queued command in queue order.
    void OpenWidgets();

    // Showing creates the native window (centred, the first time) and runs it modally when modal.
    void SetVisible(bool visible);
    bool IsVisible() const;
    void SetModal(bool modal);
    bool IsModal() const { return m_modal; }
    // The post-open command of a window visible at load; true also without a window.
    bool Show();

    CenterWindowCommand& GetCenterCommand() { return m_center; }
    Tarsk::GUI::IWindow* GetWindow() const { return m_window; }
    int32_t GetOpenCommandCount() const { return int32_t(m_openList.size()); }

private:
    struct SEntry
    {
        const void* key;
        std::unique_ptr<Tarsk::Core::ICommand> command;
    };

    CenterWindowCommand m_center;
    bool m_modal = false;
    Tarsk::GUI::IWindow* m_window;  // not owned; null after Disconnect
    std::list<SEntry> m_openList;
};

namespace Tarsk::AppEngine
{

// WIDGET, and the content of every window.
bool OpenWidgetElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenWindowElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenSubSkinWindowElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool CloseWindowElement(CSkinUIElementsHandler& handler);

// The style flags of the element (GUI::CWindow::kFlag…).
void ReadWindowStyleAttributes(GUI::CGenericWindow& window, const Containers::IConstNamedAttributes& attributes);
bool OpenWindow(CSkinUIElementsHandler& handler, GUI::CGenericWindow& window,
                const Containers::IConstNamedAttributes& attributes);
// The controller (owned by the skin's model), visibility, modality, enabled state, opacity, title,
// position and the sub-objects; false when a sub-object could not be registered.
bool ReadWindowAttributes(CSkinUIElementsHandler& handler, GUI::CGenericWindow& window,
                          const Containers::IConstNamedAttributes& attributes);
// Every attribute of the element, with "id" made "<id>.content", the window's own placement and
// visibility attributes removed and the content always mouse-sensitive.
void MakeWindowContentAttributes(Containers::CNamedAttributes& target,
                                 const Containers::IConstNamedAttributes& attributes);

void RegisterWindowElements(CSkinUIElementsHandler& handler);
// The pre-parse of ORVEL_WINDOW: its content's sub-skin.
void RegisterWindowPreParse(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
