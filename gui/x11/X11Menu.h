#pragma once
// The toolkit's own native menus: a menu record (items with title, key-equivalent text, check mark,
// enabled state, separators and submenus), and the tracking that shows it as override-redirect windows
// drawn with cairo in the system UI font, with the pointer and keyboard grabbed, served by the loop's
// ordinary passes. With a test responder set, tracking records the menu and answers the queued pick
// instead. User-interface thread only. No Xlib types here.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/Geometry.h"

namespace Tarsk::GUI
{

class CX11Menu
{
public:
    struct SItem
    {
        std::string title;
        std::string keyEquivalent;
        bool enabled = true;
        bool checked = false;
        bool separator = false;
        CX11Menu* pSubmenu = nullptr;  // not owned
    };

    explicit CX11Menu(const char* title = nullptr);
    // Items that hold this menu as submenu keep a dangling pointer: holders detach it first.
    ~CX11Menu() = default;

    CX11Menu(const CX11Menu&) = delete;
    CX11Menu& operator=(const CX11Menu&) = delete;

    const std::string& GetTitle() const { return m_Title; }
    // The margin of a shown menu above its first item (and below its last).
    static int32_t GetPadding();
    // Each answers the new item's index. Null texts count as empty; control characters and invalid
    // UTF-8 are cleaned out.
    int32_t AddItem(const char* title, const char* keyEquivalent);
    int32_t AddSeparator();
    int32_t AddSubmenuItem(const char* title, CX11Menu* pSubmenu);
    void RemoveItem(int32_t index);
    // Every item at once: a menu of any length goes in time linear in its items.
    void RemoveAllItems();
    int32_t GetCount() const { return int32_t(m_Items.size()); }
    // None past the ends.
    SItem* GetItem(int32_t index);
    const SItem* GetItem(int32_t index) const;
    // Whether pMenu is this menu or sits somewhere in its submenus.
    bool Contains(const CX11Menu* pMenu) const;

    // Hears the index of the item picked in this menu (not owned; null: nobody).
    void SetSelectionHandler(Tarsk::Core::TIArgCommand<int32_t>* pHandler) { m_pSelectionHandler = pHandler; }
    void Pick(int32_t index);

    // Layout, in pixels: the size of the menu's window and the item rectangles inside it.
    Tarsk::Core::C2DSize GetSize() const;
    Tarsk::Core::C2DRectangle GetItemRect(int32_t index) const;
    // The item under a point of the menu's window; -1 for none.
    int32_t ItemAt(const Tarsk::Core::C2DPoint& point) const;
    // Paints the menu with the item highlighted (-1: none) at (0, 0) of the context.
    void Draw(cairo_t* cr, int32_t highlighted) const;

private:
    void Measure() const;

    std::string m_Title;
    std::vector<SItem> m_Items;
    Tarsk::Core::TIArgCommand<int32_t>* m_pSelectionHandler = nullptr;
    mutable bool m_bMeasured = false;
    mutable Tarsk::Core::C2DSize m_Size;
};

// A menu on screen: shown with item 0's top-left corner at the screen point (kept on the screen), with the
// pointer and keyboard grabbed, and tracked by the loop's ordinary passes until a pick, Escape or a click
// outside closes it. The pick reaches done from a later pass, with the menu the picked item is in (null and
// -1: nothing picked); the menus must stay while they are shown. With a test responder set nothing shows
// and done hears the queued pick at once. Closing the tracking, destroying it, or the window it belongs to
// going closes the menu unanswered.
class CMenuTracker;

class CX11MenuTracking
{
public:
    typedef std::function<void(CX11Menu* pPickedMenu, int32_t index)> TDone;

    CX11MenuTracking();
    ~CX11MenuTracking();
    CX11MenuTracking(const CX11MenuTracking&) = delete;
    CX11MenuTracking& operator=(const CX11MenuTracking&) = delete;

    // holder: the window the menu belongs to (0: none). A menu still open from an earlier start closes
    // first. False when nothing could be shown; done never runs then.
    bool Start(CX11Menu* pMenu, const Tarsk::Core::C2DPoint& screenPoint, unsigned long holder, TDone done);
    bool IsOpen() const;
    void Close();
    // A menu about to go closes, unanswered, whatever shows it.
    static void CloseShowing(const CX11Menu* pMenu);

private:
    std::shared_ptr<CMenuTracker> m_pTracker;
};

}  // namespace Tarsk::GUI
