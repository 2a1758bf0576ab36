#pragma once
// A scroll view around one content widget: the content's native view becomes the document, shown from its
// top left inside a clip view and moved by the scroll offset; scroll bars of the toolkit's look appear only
// while the content does not fit, and the wheel scrolls by the line steps. User-interface thread only.

#include <cstdint>

#include "core/Command.h"
#include "core/Ownership.h"
#include "gui/Widget.h"

namespace Tarsk::GUI
{
class CX11View;
}

namespace Tarsk::GUI::Widgets
{

// Also a mouse and keyboard target whose default handlers pass every event on to the widget's own
// targets, for panes that take some input themselves.
class CScrollablePane : public CWidget, public CMouseTarget, public CKeyboardTarget
{
public:
    CScrollablePane();
    // Deletes an owned content, then the native widget goes.
    ~CScrollablePane() override;

    bool Create(IWidget* pParent) override;
    // Deletes an owned content that is not the new one; with a native view the new content's native view
    // becomes the document.
    void SetContent(IWidget* pWidget, bool bOwned);
    IWidget* GetContent() { return m_Content.Get(); }
    // Allows or hides a scroll bar of the existing scroll view; nothing before it exists.
    void SetVerticalScroller(bool bShow);
    void SetHorizontalScroller(bool bShow);
    // Pixels per line step (at least 1); kept and applied at creation.
    void SetVerticalLineScroll(int32_t pixels);
    void SetHorizontalLineScroll(int32_t pixels);

    // The scroll offset (document pixels scrolled out at the top and left) and where the bars show.
    Tarsk::Core::C2DPoint GetScrollOffset() const { return m_Offset; }
    void ScrollTo(const Tarsk::Core::C2DPoint& offset);
    bool IsVerticalBarShown() const { return m_bVerticalShown; }
    bool IsHorizontalBarShown() const { return m_bHorizontalShown; }
    int32_t GetVerticalLineStep() const { return m_NativeVerticalStep; }
    int32_t GetHorizontalLineStep() const { return m_NativeHorizontalStep; }
    static constexpr int32_t kBarWidth = 12;

    void OnDraw(INativeEvent& drawEvent) override;
    void OnNativeInput(INativeEvent& nativeEvent) override;
    void OnFrameChanged() override;
    void OnNativeDetach(INativeEvent& nativeEvent) override;

private:
    void AttachDocument();
    void Layout();
    void OnContentSizeChanged();
    // A borrowed content that goes first is forgotten.
    void OnContentDeleted();
    void StopWatchingContent();
    Tarsk::Core::C2DSize DocumentSize() const;
    // The track and thumb of a bar, in the pane's coordinates (empty while the bar is hidden).
    bool GetBarRects(bool bVertical, Tarsk::Core::C2DRectangle& track, Tarsk::Core::C2DRectangle& thumb) const;

    int32_t m_HorizontalLineScroll = 1;
    int32_t m_VerticalLineScroll = 1;
    Tarsk::Core::TOwnership<IWidget> m_Content;
    Tarsk::Core::TCommand<CScrollablePane> m_ContentSizeCommand;
    Tarsk::Core::TCommand<CScrollablePane> m_ContentDeletedCommand;
    IWidget* m_pWatchedContent = nullptr;
    Tarsk::Core::IEventProvider* m_pContentDeletedEvent = nullptr;
    CX11View* m_pClipView = nullptr;  // owned by the pane's view
    Tarsk::Core::C2DPoint m_Offset;
    bool m_bVerticalAllowed = true;
    bool m_bHorizontalAllowed = true;
    bool m_bVerticalShown = false;
    bool m_bHorizontalShown = false;
    int32_t m_NativeVerticalStep = 0;
    int32_t m_NativeHorizontalStep = 0;
    // Thumb dragging: the bar (0 none, 1 vertical, 2 horizontal) and where the drag started.
    int32_t m_DragBar = 0;
    double m_DragStart = 0;
    double m_DragStartOffset = 0;
};

}  // namespace Tarsk::GUI::Widgets
