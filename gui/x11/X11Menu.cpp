#include "gui/x11/X11Menu.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gui/GUITestResponder.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/NativeFont.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11MessageBox.h"
#include "gui/x11/X11Modality.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "gui/x11/X11WindowAnchor.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;

namespace
{

constexpr int32_t kPadding = 4;         // above the first and below the last item
constexpr int32_t kItemHeight = 22;
constexpr int32_t kSeparatorHeight = 9;
constexpr int32_t kLeftMargin = 24;     // the check mark's column
constexpr int32_t kRightMargin = 24;    // the submenu arrow's column
constexpr int32_t kKeyGap = 28;         // between a title and its key equivalent
constexpr int32_t kMinWidth = 120;
constexpr double kFontSize = 13.0;
constexpr int32_t kMaxDepth = 32;       // nested submenus shown at most
constexpr int32_t kScrollMarkHeight = 18;  // the strip at each end of a menu that scrolls

// Menus live on one line: line breaks become spaces, like other control characters.
std::string CleanTitle(const char* text)
{
    std::string out = Private::CX11MessageBox::SanitizeText(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

void SetMenuFont(cairo_t* cr)
{
    static cairo_font_face_t* const s_pFace = [] {
        Graphics::TNativeFont font = Graphics::GetSystemUIFont();
        if (!font)
            return static_cast<cairo_font_face_t*>(nullptr);
        cairo_font_face_t* face = Graphics::CreateCairoFontFace(font);
        Graphics::ReleaseNativeFont(font);
        return face;
    }();
    if (s_pFace)
        cairo_set_font_face(cr, s_pFace);
    else
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

double TextWidth(cairo_t* cr, const std::string& text)
{
    if (text.empty())
        return 0;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

}  // namespace

// The menu record ----------------------------------------------------------------------------------------

CX11Menu::CX11Menu(const char* title) : m_Title(CleanTitle(title)) {}

int32_t CX11Menu::GetPadding()
{
    return kPadding;
}

int32_t CX11Menu::AddItem(const char* title, const char* keyEquivalent)
{
    SItem item;
    item.title = CleanTitle(title);
    item.keyEquivalent = CleanTitle(keyEquivalent);
    m_Items.push_back(std::move(item));
    m_bMeasured = false;
    return int32_t(m_Items.size()) - 1;
}

int32_t CX11Menu::AddSeparator()
{
    SItem item;
    item.separator = true;
    m_Items.push_back(std::move(item));
    m_bMeasured = false;
    return int32_t(m_Items.size()) - 1;
}

int32_t CX11Menu::AddSubmenuItem(const char* title, CX11Menu* pSubmenu)
{
    const int32_t index = AddItem(title, nullptr);
    m_Items.back().pSubmenu = pSubmenu;
    return index;
}

void CX11Menu::RemoveItem(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_Items.erase(m_Items.begin() + index);
    m_bMeasured = false;
}

void CX11Menu::RemoveAllItems()
{
    m_Items.clear();
    m_bMeasured = false;
}

CX11Menu::SItem* CX11Menu::GetItem(int32_t index)
{
    return index >= 0 && index < GetCount() ? &m_Items[size_t(index)] : nullptr;
}

const CX11Menu::SItem* CX11Menu::GetItem(int32_t index) const
{
    return index >= 0 && index < GetCount() ? &m_Items[size_t(index)] : nullptr;
}

bool CX11Menu::Contains(const CX11Menu* pMenu) const
{
    // Walks the submenus without repeating one, so a malformed tree cannot loop.
    std::vector<const CX11Menu*> pending{this}, seen;
    while (!pending.empty())
    {
        const CX11Menu* pCurrent = pending.back();
        pending.pop_back();
        if (pCurrent == pMenu)
            return true;
        if (std::find(seen.begin(), seen.end(), pCurrent) != seen.end())
            continue;
        seen.push_back(pCurrent);
        for (const SItem& item : pCurrent->m_Items)
            if (item.pSubmenu)
                pending.push_back(item.pSubmenu);
    }
    return false;
}

void CX11Menu::Pick(int32_t index)
{
    if (m_pSelectionHandler)
        m_pSelectionHandler->Execute(index);
}

void CX11Menu::Measure() const
{
    if (m_bMeasured)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    SetMenuFont(cr);
    double titleWidth = 0, keyWidth = 0;
    m_Tops.clear();
    m_Tops.reserve(m_Items.size() + 1);
    // Held in range whatever the number of items.
    int64_t y = kPadding;
    for (const SItem& item : m_Items)
    {
        m_Tops.push_back(int32_t(std::min<int64_t>(y, INT32_MAX / 2)));
        y += item.separator ? kSeparatorHeight : kItemHeight;
        if (item.separator)
            continue;
        titleWidth = std::max(titleWidth, TextWidth(cr, item.title));
        keyWidth = std::max(keyWidth, TextWidth(cr, item.keyEquivalent));
    }
    m_Tops.push_back(int32_t(std::min<int64_t>(y, INT32_MAX / 2)));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    const double width = kLeftMargin + titleWidth + (keyWidth > 0 ? kKeyGap + keyWidth : 0) + kRightMargin;
    // Windows show a part of a longer menu (see SView); a screen is the widest a menu can use.
    m_Size = C2DSize(std::clamp(int32_t(std::ceil(width)), kMinWidth, 4096), m_Tops.back() + kPadding);
    m_bMeasured = true;
}

C2DSize CX11Menu::GetSize() const
{
    Measure();
    return m_Size;
}

C2DRectangle CX11Menu::GetItemRect(int32_t index) const
{
    return GetItemRect(index, SView{GetSize(), 0});
}

int32_t CX11Menu::ItemAt(const C2DPoint& point) const
{
    return ItemAt(point, SView{GetSize(), 0});
}

void CX11Menu::Draw(cairo_t* cr, int32_t highlighted) const
{
    Draw(cr, highlighted, SView{GetSize(), 0});
}

int32_t CX11Menu::GetScrollMarkHeight()
{
    return kScrollMarkHeight;
}

bool CX11Menu::Scrolls(const C2DSize& windowSize) const
{
    return GetSize().height > windowSize.height;
}

int32_t CX11Menu::GetLastFirst(int32_t windowHeight) const
{
    Measure();
    const int32_t count = GetCount();
    if (count == 0 || m_Size.height <= windowHeight)
        return 0;
    // The first item from which the rest fits between the marks; at least the last item is shown.
    const int32_t band = windowHeight - 2 * kScrollMarkHeight;
    const int32_t end = m_Tops.back();
    const auto first = std::lower_bound(m_Tops.begin(), m_Tops.end() - 1, end - band);
    return std::min(int32_t(first - m_Tops.begin()), count - 1);
}

int32_t CX11Menu::ViewOffset(const SView& view, int32_t& bandTop, int32_t& bandBottom) const
{
    Measure();
    if (!Scrolls(view.size) || GetCount() == 0)
    {
        bandTop = 0;
        bandBottom = view.size.height;
        return 0;
    }
    bandTop = kScrollMarkHeight;
    bandBottom = view.size.height - kScrollMarkHeight;
    const int32_t lastFirst = GetLastFirst(view.size.height);
    // Top-aligned from the first item; once the end shows, bottom-aligned on the last: whole items either way.
    if (view.first >= lastFirst)
        return bandBottom - m_Tops.back();
    return bandTop - m_Tops[size_t(std::max(view.first, 0))];
}

int32_t CX11Menu::ItemAtMenuY(int32_t y) const
{
    const auto after = std::upper_bound(m_Tops.begin(), m_Tops.end() - 1, y);
    return int32_t(after - m_Tops.begin()) - 1;
}

void CX11Menu::GetShownItems(const SView& view, int32_t& first, int32_t& last) const
{
    int32_t bandTop = 0, bandBottom = 0;
    const int32_t offset = ViewOffset(view, bandTop, bandBottom);
    first = 0;
    last = -1;
    if (GetCount() == 0)
        return;
    // The first item whose top is in the band, the last one whose bottom is.
    first = int32_t(std::lower_bound(m_Tops.begin(), m_Tops.end() - 1, bandTop - offset) - m_Tops.begin());
    last = int32_t(std::upper_bound(m_Tops.begin() + 1, m_Tops.end(), bandBottom - offset) - m_Tops.begin()) - 2;
}

C2DRectangle CX11Menu::GetItemRect(int32_t index, const SView& view) const
{
    int32_t first = 0, last = -1;
    GetShownItems(view, first, last);
    if (index < first || index > last)
        return C2DRectangle();
    int32_t bandTop = 0, bandBottom = 0;
    const int32_t offset = ViewOffset(view, bandTop, bandBottom);
    const size_t i = size_t(index);
    return C2DRectangle(0, m_Tops[i] + offset, view.size.width, m_Tops[i + 1] - m_Tops[i]);
}

int32_t CX11Menu::ItemAt(const C2DPoint& point, const SView& view) const
{
    if (point.x < 0 || point.x >= view.size.width || GetCount() == 0)
        return -1;
    int32_t first = 0, last = -1;
    GetShownItems(view, first, last);
    int32_t bandTop = 0, bandBottom = 0;
    const int32_t offset = ViewOffset(view, bandTop, bandBottom);
    if (point.y < bandTop || point.y >= bandBottom || point.y - offset < m_Tops.front() ||
        point.y - offset >= m_Tops.back())
        return -1;
    const int32_t index = ItemAtMenuY(point.y - offset);
    return index >= first && index <= last ? index : -1;
}

int32_t CX11Menu::ScrollMarkAt(const C2DPoint& point, const SView& view) const
{
    if (!Scrolls(view.size) || point.x < 0 || point.x >= view.size.width)
        return 0;
    if (point.y >= 0 && point.y < kScrollMarkHeight)
        return -1;
    if (point.y >= view.size.height - kScrollMarkHeight && point.y < view.size.height)
        return 1;
    return 0;
}

int32_t CX11Menu::FirstShowing(int32_t index, const SView& view) const
{
    const int32_t lastFirst = GetLastFirst(view.size.height);
    const int32_t current = std::clamp(view.first, 0, lastFirst);
    if (index < 0 || index >= GetCount())
        return current;
    int32_t first = 0, last = -1;
    GetShownItems(SView{view.size, current}, first, last);
    if (index >= first && index <= last)
        return current;
    if (index < first)
        return std::min(index, lastFirst);
    // Below: the first item from which the band reaches down to the item's end.
    const int32_t band = view.size.height - 2 * kScrollMarkHeight;
    const int32_t wanted = m_Tops[size_t(index) + 1] - band;
    const int32_t from = int32_t(std::lower_bound(m_Tops.begin(), m_Tops.end() - 1, wanted) - m_Tops.begin());
    return std::clamp(std::min(from, index), 0, lastFirst);
}

void CX11Menu::Draw(cairo_t* cr, int32_t highlighted, const SView& view) const
{
    const C2DSize size = view.size;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.975, 0.975, 0.975);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.60, 0.60, 0.62);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, size.width - 1.0, size.height - 1.0);
    cairo_stroke(cr);

    SetMenuFont(cr);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    int32_t first = 0, last = -1;
    GetShownItems(view, first, last);
    // Only the items shown are drawn: a long menu costs what its window shows.
    for (int32_t i = first; i <= last; ++i)
    {
        const SItem& item = m_Items[size_t(i)];
        const C2DRectangle rect = GetItemRect(i, view);
        if (item.separator)
        {
            const double y = rect.origin.y + rect.size.height / 2 + 0.5;
            cairo_set_source_rgb(cr, 0.82, 0.82, 0.84);
            cairo_move_to(cr, 8, y);
            cairo_line_to(cr, size.width - 8, y);
            cairo_stroke(cr);
            continue;
        }
        const bool bHighlighted = i == highlighted && item.enabled;
        if (bHighlighted)
        {
            cairo_set_source_rgb(cr, 0.20, 0.45, 0.85);
            cairo_rectangle(cr, 3, rect.origin.y, size.width - 6, rect.size.height);
            cairo_fill(cr);
        }
        if (bHighlighted)
            cairo_set_source_rgb(cr, 1, 1, 1);
        else if (item.enabled)
            cairo_set_source_rgb(cr, 0.10, 0.10, 0.10);
        else
            cairo_set_source_rgb(cr, 0.62, 0.62, 0.62);
        const double baseline = rect.origin.y + (rect.size.height + font.ascent - font.descent) / 2.0;
        cairo_move_to(cr, kLeftMargin, std::round(baseline));
        cairo_show_text(cr, item.title.c_str());
        if (!item.keyEquivalent.empty())
        {
            const double keyWidth = TextWidth(cr, item.keyEquivalent);
            cairo_move_to(cr, size.width - kRightMargin - keyWidth, std::round(baseline));
            cairo_show_text(cr, item.keyEquivalent.c_str());
        }
        const double middle = rect.origin.y + rect.size.height / 2.0;
        if (item.checked)
        {
            cairo_save(cr);
            cairo_set_line_width(cr, 1.8);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_move_to(cr, 8, middle);
            cairo_line_to(cr, 11.5, middle + 3.5);
            cairo_line_to(cr, 17, middle - 4.5);
            cairo_stroke(cr);
            cairo_restore(cr);
        }
        if (item.pSubmenu)
        {
            const double x = size.width - 14;
            cairo_move_to(cr, x, middle - 4);
            cairo_line_to(cr, x + 5, middle);
            cairo_line_to(cr, x, middle + 4);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }

    // A mark at each end that has more items beyond it: a small arrow pointing that way.
    if (Scrolls(size) && GetCount() > 0)
    {
        const int32_t lastFirst = GetLastFirst(size.height);
        const double centre = std::round(size.width / 2.0);
        cairo_set_source_rgb(cr, 0.32, 0.32, 0.34);
        if (view.first > 0)
        {
            const double middle = kScrollMarkHeight / 2.0;
            cairo_move_to(cr, centre - 5, middle + 2.5);
            cairo_line_to(cr, centre + 5, middle + 2.5);
            cairo_line_to(cr, centre, middle - 2.5);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        if (view.first < lastFirst)
        {
            const double middle = size.height - kScrollMarkHeight / 2.0;
            cairo_move_to(cr, centre - 5, middle - 2.5);
            cairo_line_to(cr, centre + 5, middle - 2.5);
            cairo_line_to(cr, centre, middle + 2.5);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// The test responder's view of a menu ---------------------------------------------------------------------

namespace
{

void RecordItems(const CX11Menu& menu, std::vector<CGUITestItem>& items, int32_t depth)
{
    for (int32_t i = 0; i < menu.GetCount(); ++i)
    {
        const CX11Menu::SItem* pItem = menu.GetItem(i);
        CGUITestItem item(pItem->title.c_str(), pItem->enabled, pItem->checked);
        item.separator = pItem->separator;
        if (pItem->pSubmenu && depth < kMaxDepth)
            RecordItems(*pItem->pSubmenu, item.children, depth + 1);
        items.push_back(std::move(item));
    }
}

// A pick the user could have made: an enabled item that is neither a separator nor a submenu holder.
bool IsPickable(const CX11Menu::SItem* pItem)
{
    return pItem && pItem->enabled && !pItem->separator && !pItem->pSubmenu;
}

bool Inside(const C2DRectangle& rect, const C2DPoint& point)
{
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width &&
           point.y < rect.origin.y + rect.size.height;
}

}  // namespace

// The tracking ----------------------------------------------------------------------------------------------

class CMenuTracker;

namespace
{
// The menus up now.
std::vector<CMenuTracker*>& OpenTrackers()
{
    static std::vector<CMenuTracker*> trackers;
    return trackers;
}
}  // namespace

class CMenuTracker : public IX11EventHandler,
                     public IX11EventFilter,
                     public Tarsk::Core::ICommand,
                     public IModalPiece,
                     public std::enable_shared_from_this<CMenuTracker>
{
public:
    CMenuTracker(Display* pDisplay, CX11Menu* pMenu, CX11MenuTracking::TDone done)
        : m_pDisplay(pDisplay), m_pRoot(pMenu), m_Done(std::move(done))
    {
    }

    ~CMenuTracker() override { Close(); }

    bool IsOpen() const { return !m_Levels.empty(); }
    bool Shows(const CX11Menu* pMenu) const { return IsOpen() && m_pRoot->Contains(pMenu); }

    bool Open(const C2DPoint& point, TX11WindowId holder)
    {
        if (!OpenLevel(m_pRoot, point))
            return false;
        CX11EventLoop& loop = CX11EventLoop::Get();
        // Another client may hold the pointer or the keyboard for a moment (a window manager busy with a
        // click, a panel): a grab that fails is tried again for a while instead of leaving the menu deaf.
        Grab();
        if (!m_bPointerGrabbed || !m_bKeyboardGrabbed)
        {
            m_pRetry = std::make_shared<CX11Timer>(CX11EventLoop::Now() + kGrabRetryNs, kGrabRetryNs, this);
            loop.AddTimer(m_pRetry, kX11ModesCommon);
        }
        loop.AddEventFilter(this);
        // Closed with the window it belongs to.
        Private::CX11Modality::Get().Add(this, holder, m_Levels.front().window);
        OpenTrackers().push_back(this);
        return true;
    }

    // Closes without an answer.
    void Dismiss() override
    {
        m_Done = nullptr;
        Close();
    }

    // The retry timer.
    void Execute() override
    {
        Grab();
        if ((m_bPointerGrabbed && m_bKeyboardGrabbed) || ++m_GrabRetries >= kGrabRetries)
            CX11EventLoop::Get().RemoveTimer(m_pRetry);
    }

    bool FilterX11Event(XEvent& event) override
    {
        // Input queued for the toolkit's other windows before the grab took is dropped.
        return IsX11UserInput(event) && LevelOf(event.xany.window) < 0;
    }

    void OnX11Event(XEvent& event) override
    {
        // The tracker goes once it is finished, which an event below may do.
        std::shared_ptr<CMenuTracker> keep = shared_from_this();
        switch (event.type)
        {
        case Expose:
            if (event.xexpose.count == 0)
                if (int32_t level = LevelOf(event.xexpose.window); level >= 0)
                    Invalidate(size_t(level));
            break;
        case MotionNotify:
            OnPointer(C2DPoint(event.xmotion.x_root, event.xmotion.y_root), false);
            break;
        case ButtonPress:
        {
            const C2DPoint point(event.xbutton.x_root, event.xbutton.y_root);
            if (event.xbutton.button == Button4 || event.xbutton.button == Button5)
            {
                OnWheel(point, event.xbutton.button == Button4 ? -1 : 1);
                break;
            }
            if (event.xbutton.button > Button3)
                break;  // sideways wheels
            if (LevelAt(point) < 0)
                Finish(nullptr, -1);  // a click outside closes the menu
            else
            {
                m_bPressed = true;
                OnPointer(point, false);
            }
            break;
        }
        case ButtonRelease:
            if (event.xbutton.button <= Button3 && (m_bPressed || m_bMoved))
                OnPointer(C2DPoint(event.xbutton.x_root, event.xbutton.y_root), true);
            break;
        case KeyPress:
            OnKey(XLookupKeysym(&event.xkey, 0));
            break;
        default:
            break;
        }
    }

private:
    struct SLevel
    {
        CX11Menu* pMenu;
        Window window;
        C2DRectangle frame;  // on the screen
        int32_t highlighted;
        int32_t first;  // the first item shown (see CX11Menu::SView)
        bool dirty = true;  // to be painted

        CX11Menu::SView View() const { return CX11Menu::SView{frame.size, first}; }
        C2DPoint Local(const C2DPoint& point) const
        {
            return C2DPoint(point.x - frame.origin.x, point.y - frame.origin.y);
        }
    };

    static constexpr int64_t kGrabRetryNs = 10'000'000;
    static constexpr int32_t kGrabRetries = 100;  // a second
    static constexpr int32_t kWheelItems = 3;      // items a wheel click scrolls
    static constexpr int64_t kMarkScrollNs = 40'000'000;
    // Resting on a scroll mark scrolls one item a tick at first, then faster, up to a page a tick.
    static constexpr int32_t kMarkTicksPerSpeedUp = 10;

    // Closes the windows and lets go of the grabs and the loop.
    void Close()
    {
        if (m_Levels.empty())
            return;
        std::vector<CMenuTracker*>& open = OpenTrackers();
        open.erase(std::remove(open.begin(), open.end(), this), open.end());
        CX11EventLoop& loop = CX11EventLoop::Get();
        Private::CX11Modality::Get().Remove(this);
        loop.RemoveEventFilter(this);
        if (m_pRetry)
            loop.RemoveTimer(m_pRetry);
        m_pRetry.reset();
        StopMarkScroll();
        if (m_pPaintTimer)
            loop.RemoveTimer(m_pPaintTimer);
        m_pPaintTimer.reset();
        if (loop.GetDisplay() != m_pDisplay)
        {
            // The connection went (a reset): the windows went with it.
            m_Levels.clear();
            return;
        }
        if (m_bPointerGrabbed)
            XUngrabPointer(m_pDisplay, CurrentTime);
        if (m_bKeyboardGrabbed)
            XUngrabKeyboard(m_pDisplay, CurrentTime);
        m_bPointerGrabbed = m_bKeyboardGrabbed = false;
        CloseLevels(0);
        XFlush(m_pDisplay);
    }

    // The windows are gone before the pick runs (from a later pass): what it opens comes up on its own.
    void Finish(CX11Menu* pPicked, int32_t index)
    {
        Close();
        CX11MenuTracking::TDone done = std::move(m_Done);
        m_Done = nullptr;
        if (done)
            Private::DeliverLater([done, pPicked, index] { done(pPicked, index); });
    }

    void Grab()
    {
        const Window grabWindow = m_Levels.front().window;
        if (!m_bPointerGrabbed)
            m_bPointerGrabbed = XGrabPointer(m_pDisplay, grabWindow, False,
                                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                             GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        if (!m_bKeyboardGrabbed)
            m_bKeyboardGrabbed =
                XGrabKeyboard(m_pDisplay, grabWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }

    int32_t LevelOf(Window window) const
    {
        for (size_t i = 0; i < m_Levels.size(); ++i)
            if (m_Levels[i].window == window)
                return int32_t(i);
        return -1;
    }

    // The deepest level under a screen point; -1 outside them all.
    int32_t LevelAt(const C2DPoint& point) const
    {
        for (size_t i = m_Levels.size(); i-- > 0;)
            if (Inside(m_Levels[i].frame, point))
                return int32_t(i);
        return -1;
    }

    // Opens a menu whose item 0 would be at origin plus its padding, held to the work area.
    bool OpenLevel(CX11Menu* pMenu, C2DPoint origin)
    {
        if (m_Levels.size() >= size_t(kMaxDepth))
            return false;
        const int screen = DefaultScreen(m_pDisplay);
        C2DRectangle area = Private::ScreenWorkArea();
        if (area.IsEmpty())
            area = C2DRectangle(0, 0, DisplayWidth(m_pDisplay, screen), DisplayHeight(m_pDisplay, screen));
        const int32_t areaRight = area.origin.x + area.size.width, areaBottom = area.origin.y + area.size.height;
        const C2DSize whole = pMenu->GetSize();
        // A window shows at least one item between the marks, whatever the area.
        const int32_t minimum = 2 * CX11Menu::GetScrollMarkHeight() + 2 * CX11Menu::GetPadding() + kItemHeight;
        const C2DSize size(std::min(whole.width, area.size.width),
                           whole.height <= area.size.height ? whole.height
                                                            : std::max(area.size.height, minimum));
        if (!m_Levels.empty() && origin.x + size.width > areaRight)
        {
            // A cascade that does not fit on the right opens on the left of its parent.
            origin.x = m_Levels.back().frame.origin.x - size.width + 2;
        }
        int32_t first = 0;
        if (size.height < whole.height && origin.y < area.origin.y)
        {
            // Scrolled to the items that would have been in the area.
            for (first = 0; first + 1 < pMenu->GetCount(); ++first)
                if (origin.y + pMenu->GetItemRect(first).origin.y - CX11Menu::GetPadding() >= area.origin.y)
                    break;
            first = std::min(first, pMenu->GetLastFirst(size.height));
        }
        origin.x = std::max(area.origin.x, std::min(origin.x, areaRight - size.width));
        origin.y = std::max(area.origin.y, std::min(origin.y, areaBottom - size.height));

        XSetWindowAttributes attributes;
        std::memset(&attributes, 0, sizeof(attributes));
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.background_pixel = WhitePixel(m_pDisplay, screen);
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                                StructureNotifyMask;
        const Window window = XCreateWindow(
            m_pDisplay, DefaultRootWindow(m_pDisplay), origin.x, origin.y, unsigned(std::max(size.width, 1)),
            unsigned(std::max(size.height, 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
            CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attributes);
        if (!window)
            return false;
        const Atom type = XInternAtom(m_pDisplay, m_Levels.empty() ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                                                    : "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False);
        XChangeProperty(m_pDisplay, window, XInternAtom(m_pDisplay, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
        CX11EventLoop::Get().RegisterWindow(window, this);
        m_Levels.push_back(SLevel{pMenu, window, C2DRectangle(origin, size), -1, first});
        XMapRaised(m_pDisplay, window);
        XFlush(m_pDisplay);
        return true;
    }

    void CloseLevels(size_t from)
    {
        if (m_MarkLevel >= from)
            StopMarkScroll();
        while (m_Levels.size() > from)
        {
            CX11EventLoop::Get().UnregisterWindow(m_Levels.back().window);
            XDestroyWindow(m_pDisplay, m_Levels.back().window);
            m_Levels.pop_back();
        }
        if (!m_Levels.empty())
            Invalidate(m_Levels.size() - 1);
    }

    // The level is painted once the events queued now are handled: a burst of them (a fast turn of the
    // wheel, a held key) costs one picture.
    void Invalidate(size_t level)
    {
        m_Levels[level].dirty = true;
        if (m_pPaintTimer)
            return;
        m_pPaintTimer = std::make_shared<CX11Timer>(CX11EventLoop::Now(), 0, &m_PaintTick);
        CX11EventLoop::Get().AddTimer(m_pPaintTimer, kX11ModesCommon);
    }

    void OnPaintTick()
    {
        m_pPaintTimer.reset();
        for (size_t level = 0; level < m_Levels.size(); ++level)
            if (m_Levels[level].dirty)
                Paint(level);
    }

    void Paint(size_t level)
    {
        SLevel& entry = m_Levels[level];
        entry.dirty = false;
        const C2DSize size = entry.frame.size;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
        cairo_t* cr = cairo_create(surface);
        entry.pMenu->Draw(cr, entry.highlighted, entry.View());
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        // The window has the root's visual (made with CopyFromParent).
        const int screen = DefaultScreen(m_pDisplay);
        const int depth = DefaultDepth(m_pDisplay, screen);
        if (depth == 24 || depth == 32)
        {
            XImage* pImage = XCreateImage(m_pDisplay, DefaultVisual(m_pDisplay, screen), unsigned(depth), ZPixmap, 0,
                                          reinterpret_cast<char*>(cairo_image_surface_get_data(surface)),
                                          unsigned(size.width), unsigned(size.height), 32,
                                          cairo_image_surface_get_stride(surface));
            if (pImage)
            {
                GC gc = XCreateGC(m_pDisplay, entry.window, 0, nullptr);
                XPutImage(m_pDisplay, entry.window, gc, pImage, 0, 0, 0, 0, unsigned(size.width),
                          unsigned(size.height));
                XFreeGC(m_pDisplay, gc);
                pImage->data = nullptr;  // the pixels stay the surface's
                XDestroyImage(pImage);
            }
        }
        cairo_surface_destroy(surface);
        XFlush(m_pDisplay);
    }

    void Highlight(size_t level, int32_t index)
    {
        if (m_Levels[level].highlighted == index)
            return;
        m_Levels[level].highlighted = index;
        Invalidate(level);
    }

    // The keys' highlight: the item is scrolled into view.
    void HighlightShown(size_t level, int32_t index)
    {
        SLevel& entry = m_Levels[level];
        const int32_t first = index >= 0 ? entry.pMenu->FirstShowing(index, entry.View()) : entry.first;
        if (first == entry.first)
        {
            Highlight(level, index);
            return;
        }
        entry.first = first;
        entry.highlighted = index;
        Invalidate(level);
    }

    // Moves the level's first item shown; false when it is where it was.
    bool ScrollTo(size_t level, int32_t first)
    {
        SLevel& entry = m_Levels[level];
        first = std::clamp(first, 0, entry.pMenu->GetLastFirst(entry.frame.size.height));
        if (first == entry.first)
            return false;
        entry.first = first;
        // A cascade hangs beside an item that moved.
        if (m_Levels.size() > level + 1)
            CloseLevels(level + 1);
        Invalidate(level);
        return true;
    }

    void OnWheel(const C2DPoint& point, int32_t direction)
    {
        const int32_t level = LevelAt(point);
        if (level < 0)
            return;
        const SLevel& entry = m_Levels[size_t(level)];
        if (!entry.pMenu->Scrolls(entry.frame.size))
            return;
        // From where the view stands: at the end, the first item shown may be below entry.first's.
        int32_t shownFirst = 0, shownLast = -1;
        entry.pMenu->GetShownItems(entry.View(), shownFirst, shownLast);
        if (ScrollTo(size_t(level), shownFirst + direction * kWheelItems))
            OnPointer(point, false);  // the item now under the pointer
    }

    // The pointer on a scroll mark scrolls from the loop's timer while it rests there.
    void StartMarkScroll(size_t level, int32_t direction)
    {
        if (m_pMarkTimer && m_MarkLevel == level && m_MarkDirection == direction)
            return;
        StopMarkScroll();
        m_MarkLevel = level;
        m_MarkDirection = direction;
        m_MarkTicks = 0;
        m_pMarkTimer = std::make_shared<CX11Timer>(CX11EventLoop::Now() + kMarkScrollNs, kMarkScrollNs, &m_MarkTick);
        CX11EventLoop::Get().AddTimer(m_pMarkTimer, kX11ModesCommon);
    }

    void StopMarkScroll()
    {
        if (m_pMarkTimer)
            CX11EventLoop::Get().RemoveTimer(m_pMarkTimer);
        m_pMarkTimer.reset();
        m_MarkLevel = SIZE_MAX;
    }

    void OnMarkTick()
    {
        if (m_MarkLevel >= m_Levels.size())
        {
            StopMarkScroll();
            return;
        }
        const SLevel& entry = m_Levels[m_MarkLevel];
        int32_t shownFirst = 0, shownLast = -1;
        entry.pMenu->GetShownItems(entry.View(), shownFirst, shownLast);
        const int32_t page = std::max(1, shownLast - shownFirst);
        const int32_t step = std::min(page, 1 + m_MarkTicks++ / kMarkTicksPerSpeedUp);
        // At the end there is nothing left to scroll: the timer stops until the pointer comes back.
        if (!ScrollTo(m_MarkLevel, shownFirst + m_MarkDirection * step))
            StopMarkScroll();
    }

    // Opens the submenu of the level's highlighted item as the next level (closing deeper ones).
    void OpenSubmenu(size_t level)
    {
        SLevel& entry = m_Levels[level];
        const CX11Menu::SItem* pItem = entry.pMenu->GetItem(entry.highlighted);
        if (m_Levels.size() > level + 1 && pItem && m_Levels[level + 1].pMenu == pItem->pSubmenu)
            return;
        CloseLevels(level + 1);
        if (!pItem || !pItem->pSubmenu || !pItem->enabled)
            return;
        // Beside its item, as the parent shows it now.
        const C2DRectangle rect = entry.pMenu->GetItemRect(entry.highlighted, entry.View());
        if (rect.IsEmpty())
            return;
        OpenLevel(pItem->pSubmenu, C2DPoint(entry.frame.origin.x + entry.frame.size.width - 2,
                                            entry.frame.origin.y + rect.origin.y - kPadding));
    }

    // True when the item closed the menu with its pick.
    bool Activate(size_t level, int32_t index)
    {
        CX11Menu::SItem* pItem = m_Levels[level].pMenu->GetItem(index);
        if (!pItem || !pItem->enabled || pItem->separator)
            return false;
        if (pItem->pSubmenu)
        {
            Highlight(level, index);
            OpenSubmenu(level);
            return false;
        }
        Finish(m_Levels[level].pMenu, index);
        return true;
    }

    void OnPointer(const C2DPoint& point, bool bRelease)
    {
        if (!m_bMoved && m_bHaveStart && (std::abs(point.x - m_Start.x) > 3 || std::abs(point.y - m_Start.y) > 3))
            m_bMoved = true;
        if (!m_bHaveStart)
        {
            m_Start = point;
            m_bHaveStart = true;
        }
        const int32_t level = LevelAt(point);
        if (level < 0)
        {
            StopMarkScroll();
            return;
        }
        const SLevel& entry = m_Levels[size_t(level)];
        if (const int32_t mark = entry.pMenu->ScrollMarkAt(entry.Local(point), entry.View()))
        {
            // Over a mark no item is chosen; the menu scrolls while the pointer rests there.
            StartMarkScroll(size_t(level), mark);
            return;
        }
        StopMarkScroll();
        const int32_t index = entry.pMenu->ItemAt(entry.Local(point), entry.View());
        Highlight(size_t(level), index);
        OpenSubmenu(size_t(level));
        if (bRelease && index >= 0)
            Activate(size_t(level), index);
    }

    static bool IsSelectable(const CX11Menu::SItem* pItem)
    {
        return pItem && pItem->enabled && !pItem->separator;
    }

    // The first selectable item from index on in a direction (index itself included); -1 when there is none.
    static int32_t Selectable(const CX11Menu& menu, int32_t index, int32_t direction)
    {
        for (; index >= 0 && index < menu.GetCount(); index += direction)
            if (IsSelectable(menu.GetItem(index)))
                return index;
        return -1;
    }

    // The item the arrows, Home, End and the page keys go to. The arrows stop at the ends rather than wrap
    // round; with nothing highlighted Down starts at the first item shown and Up at the last one.
    static int32_t KeyTarget(const SLevel& entry, KeySym key)
    {
        const CX11Menu& menu = *entry.pMenu;
        const int32_t count = menu.GetCount(), current = entry.highlighted;
        int32_t shownFirst = 0, shownLast = -1;
        menu.GetShownItems(entry.View(), shownFirst, shownLast);
        int32_t target = -1;
        switch (key)
        {
        case XK_Down:
        case XK_KP_Down:
            target = current < 0 ? Selectable(menu, shownFirst, 1) : Selectable(menu, current + 1, 1);
            break;
        case XK_Up:
        case XK_KP_Up:
            target = current < 0 ? Selectable(menu, shownLast, -1) : Selectable(menu, current - 1, -1);
            break;
        case XK_Home:
        case XK_KP_Home:
            target = Selectable(menu, 0, 1);
            break;
        case XK_End:
        case XK_KP_End:
            target = Selectable(menu, count - 1, -1);
            break;
        case XK_Page_Down:
        case XK_KP_Page_Down:
        case XK_Page_Up:
        case XK_KP_Page_Up:
        {
            // A window's worth of items on, or the last selectable item on the way.
            const int32_t direction = (key == XK_Page_Down || key == XK_KP_Page_Down) ? 1 : -1;
            const int32_t page = std::max(1, shownLast - shownFirst);
            const int32_t from = current < 0 ? (direction > 0 ? shownFirst : shownLast) : current;
            const int32_t to = std::clamp(from + direction * page, 0, count - 1);
            target = Selectable(menu, to, direction);
            if (target < 0)
                target = Selectable(menu, to, -direction);
            if (target >= 0 && current >= 0 && (target - current) * direction < 0)
                target = current;
            break;
        }
        default:
            break;
        }
        return target >= 0 ? target : current;
    }

    void OnKey(KeySym key)
    {
        if (m_Levels.empty())
            return;
        const size_t level = m_Levels.size() - 1;
        SLevel& entry = m_Levels[level];
        switch (key)
        {
        case XK_Escape:
            Finish(nullptr, -1);
            break;
        case XK_Down:
        case XK_KP_Down:
        case XK_Up:
        case XK_KP_Up:
        case XK_Home:
        case XK_KP_Home:
        case XK_End:
        case XK_KP_End:
        case XK_Page_Down:
        case XK_KP_Page_Down:
        case XK_Page_Up:
        case XK_KP_Page_Up:
            HighlightShown(level, KeyTarget(entry, key));
            break;
        case XK_Right:
        case XK_KP_Right:
            if (const CX11Menu::SItem* pItem = entry.pMenu->GetItem(entry.highlighted); pItem && pItem->pSubmenu)
            {
                OpenSubmenu(level);
                if (m_Levels.size() > level + 1)
                    HighlightShown(level + 1, Selectable(*m_Levels[level + 1].pMenu, 0, 1));
            }
            break;
        case XK_Left:
        case XK_KP_Left:
            if (level > 0)
                CloseLevels(level);
            break;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
            if (entry.highlighted >= 0 && !Activate(level, entry.highlighted) && m_Levels.size() > level + 1)
                HighlightShown(level + 1, Selectable(*m_Levels[level + 1].pMenu, 0, 1));
            break;
        default:
            break;
        }
    }

    Display* m_pDisplay;
    CX11Menu* m_pRoot;
    CX11MenuTracking::TDone m_Done;
    std::vector<SLevel> m_Levels;
    bool m_bPressed = false;
    bool m_bMoved = false;
    bool m_bHaveStart = false;
    C2DPoint m_Start;
    bool m_bPointerGrabbed = false;
    bool m_bKeyboardGrabbed = false;
    int32_t m_GrabRetries = 0;
    TX11TimerRef m_pRetry;
    // Scrolling while the pointer rests on a scroll mark.
    TX11TimerRef m_pMarkTimer;
    Tarsk::Core::TCommand<CMenuTracker> m_MarkTick{this, &CMenuTracker::OnMarkTick};
    size_t m_MarkLevel = SIZE_MAX;
    // Painting what changed, once the events queued are handled.
    TX11TimerRef m_pPaintTimer;
    Tarsk::Core::TCommand<CMenuTracker> m_PaintTick{this, &CMenuTracker::OnPaintTick};
    int32_t m_MarkDirection = 0;
    int32_t m_MarkTicks = 0;
};

CX11MenuTracking::CX11MenuTracking() = default;

CX11MenuTracking::~CX11MenuTracking()
{
    Close();
}

void CX11MenuTracking::CloseShowing(const CX11Menu* pMenu)
{
    // Every menu of an open tree lives as long as the tree is shown: this one is about to go.
    const std::vector<CMenuTracker*> open = OpenTrackers();
    for (CMenuTracker* tracker : open)
    {
        const std::vector<CMenuTracker*>& now = OpenTrackers();
        if (std::find(now.begin(), now.end(), tracker) != now.end() && tracker->Shows(pMenu))
            tracker->Dismiss();
    }
}

bool CX11MenuTracking::IsOpen() const
{
    return m_pTracker && m_pTracker->IsOpen();
}

void CX11MenuTracking::Close()
{
    if (std::shared_ptr<CMenuTracker> tracker = std::move(m_pTracker))
        tracker->Dismiss();
}

bool CX11MenuTracking::Start(CX11Menu* pMenu, const C2DPoint& screenPoint, TX11WindowId holder, TDone done)
{
    Close();
    if (!pMenu)
        return false;

    CGUITestRecord record;
    record.kind = CGUITestRecord::kMenu;
    record.title = pMenu->GetTitle().c_str();
    RecordItems(*pMenu, record.items, 0);
    CGUITestAnswer answer;
    if (CGUITestResponder::Respond(record, CGUITestAnswer(), answer))
    {
        // A path names the items from the top menu down; a plain index names an item of the top menu.
        CX11Menu* pTarget = pMenu;
        int32_t index = answer.index;
        if (!answer.path.empty())
        {
            for (size_t i = 0; i + 1 < answer.path.size() && pTarget; ++i)
            {
                const CX11Menu::SItem* pItem = pTarget->GetItem(answer.path[i]);
                pTarget = pItem && pItem->enabled ? pItem->pSubmenu : nullptr;
            }
            index = answer.path.back();
        }
        const bool bPick = pTarget && IsPickable(pTarget->GetItem(index));
        if (done)
            done(bPick ? pTarget : nullptr, bPick ? index : -1);
        return true;
    }

    CX11EventLoop& loop = CX11EventLoop::Get();
    if (!loop.OpenDisplay() || pMenu->GetCount() == 0)
        return false;
    auto tracker = std::make_shared<CMenuTracker>(loop.GetDisplay(), pMenu, std::move(done));
    if (!tracker->Open(C2DPoint(screenPoint.x, screenPoint.y - kPadding), holder))
        return false;
    m_pTracker = std::move(tracker);
    return true;
}

}  // namespace Tarsk::GUI
