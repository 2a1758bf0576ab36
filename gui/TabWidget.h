#pragma once
// A tab view: a row of labelled tabs over a content area that shows the child widget of the selected tab
// (the others are hidden). The selection can be asked for before the native view exists and is applied
// when it is created. User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Command.h"
#include "gui/Widget.h"

namespace Tarsk::GUI
{
class CX11View;
}

namespace Tarsk::GUI::Widgets
{

class CTabWidget : public CWidget
{
public:
    // 200 × 200, a stop of the focus loop.
    CTabWidget();
    ~CTabWidget() override;

    bool Create(IWidget* pParent) override;
    // Remembers the index; selects the tab when it exists.
    void SelectTab(int32_t index);
    // The shown tab (remembered as well); the remembered index when none is shown or there is no view.
    int32_t GetSelectedTab();
    // Appends a tab (UTF-8 label) showing the child widget, made inside the tab widget when it has no
    // native view yet; the first tab is selected. Nothing while the tab widget has no native view.
    void AddTab(IWidget* pChild, const char* label);
    void RemoveAllTabs();
    int32_t GetTabsCount() const { return int32_t(m_Tabs.size()); }
    // The label row's height and a tab's label rectangle (widget coordinates; empty outside the tabs).
    static constexpr int32_t kTabBarHeight = 28;
    Tarsk::Core::C2DRectangle GetTabRect(int32_t index);

    void OnDraw(INativeEvent& drawEvent) override;
    void OnNativeInput(INativeEvent& nativeEvent) override;
    void OnFrameChanged() override;
    void OnNativeDetach(INativeEvent& nativeEvent) override;

private:
    struct STab
    {
        std::string label;
        CX11View* pItemView;  // owned by the tab widget's view
    };
    // What the user's choice tells: the remembered index.
    void StoreSelection(int32_t index);
    // Shows the tab's item view and hides the others.
    void ShowNativeTab(int32_t index);
    Tarsk::Core::C2DRectangle ContentRect() const;

    int32_t m_SelectedTab = -1;  // remembered
    Tarsk::Core::TArgCommand<CTabWidget, int32_t> m_SelectCommand;
    Tarsk::Core::TIArgCommand<int32_t>* m_pDelegate;  // the command the user's choice runs; none while detached
    std::vector<STab> m_Tabs;
    int32_t m_NativeSelected = -1;
    // A choice made before its tab existed, applied when that tab is added; -1 for none.
    int32_t m_PendingTab = -1;
};

}  // namespace Tarsk::GUI::Widgets
