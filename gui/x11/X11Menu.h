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

    // What a window of some size shows of the menu, from which item on. A menu taller than its window
    // scrolls: the window keeps a strip at each end for the scroll marks and shows whole items between them,
    // from the first item shown down, or, once the last item shows, up from the last item, so that no item is
    // ever cut. A window that holds the whole menu shows it all.
    struct SView
    {
        Tarsk::Core::C2DSize size;
        int32_t first = 0;  // the first item shown (clamped to what the window can show)
    };

    // Layout, in pixels: the size of the whole menu (its window when it fits) and the item rectangles in it.
    // Measured once after a change of the items, whatever their number; the queries below cost a search.
    Tarsk::Core::C2DSize GetSize() const;
    Tarsk::Core::C2DRectangle GetItemRect(int32_t index) const;
    // The item under a point of the menu's window; -1 for none.
    int32_t ItemAt(const Tarsk::Core::C2DPoint& point) const;
    // Paints the menu with the item highlighted (-1: none) at (0, 0) of the context.
    void Draw(cairo_t* cr, int32_t highlighted) const;

    // The same for a window of the view's size that shows the view's part of the menu.
    static int32_t GetScrollMarkHeight();
    bool Scrolls(const Tarsk::Core::C2DSize& windowSize) const;
    // The first item shown once the window shows the end of the menu (0 when it holds the whole menu).
    int32_t GetLastFirst(int32_t windowHeight) const;
    // The item rectangle in the view's window (empty for an item that is not shown).
    Tarsk::Core::C2DRectangle GetItemRect(int32_t index, const SView& view) const;
    int32_t ItemAt(const Tarsk::Core::C2DPoint& point, const SView& view) const;
    // The first and last items shown whole (last < first when none is).
    void GetShownItems(const SView& view, int32_t& first, int32_t& last) const;
    // -1 over the upper scroll mark's strip, 1 over the lower one, 0 elsewhere or when the menu does not scroll.
    int32_t ScrollMarkAt(const Tarsk::Core::C2DPoint& point, const SView& view) const;
    // The view's first item moved as little as it takes to show the item whole.
    int32_t FirstShowing(int32_t index, const SView& view) const;
    // Draws only the items shown, and a scroll mark at each end that has more items beyond it.
    void Draw(cairo_t* cr, int32_t highlighted, const SView& view) const;

private:
    void Measure() const;
    // Window y minus menu y of the items the view shows, and the band of the window they are shown in.
    int32_t ViewOffset(const SView& view, int32_t& bandTop, int32_t& bandBottom) const;
    // The item whose rows hold the menu y, or the last one before it.
    int32_t ItemAtMenuY(int32_t y) const;

    std::string m_Title;
    std::vector<SItem> m_Items;
    Tarsk::Core::TIArgCommand<int32_t>* m_pSelectionHandler = nullptr;
    mutable bool m_bMeasured = false;
    mutable Tarsk::Core::C2DSize m_Size;
    // The top of each item in the whole menu, and the end of the last one: measured with the size.
    mutable std::vector<int32_t> m_Tops;
};

// A menu on screen: shown with item 0's top-left corner at the screen point, kept in the screen's work
// area, with the pointer and keyboard grabbed, and tracked by the loop's ordinary passes until a pick, Escape
// or a click outside closes it. A menu or submenu taller than the work area takes its height and scrolls: by
// the wheel, by the keys (arrows, Home, End, Page Up, Page Down; the highlighted item is kept in view, and the
// arrows stop at the ends), and while the pointer rests on a scroll mark; it opens scrolled to the items that
// would have been in the area, so that the item meant to open over the point stays near it. The pick reaches
// done from a later pass, with the menu the picked item is in (null and -1: nothing picked); the menus must
// stay while they are shown. With a test responder set nothing shows and done hears the queued pick at once.
// Closing the tracking, destroying it, or the window it belongs to going closes the menu unanswered.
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
