#pragma once
// Foreign native views as framework widgets: an adapter adopts a view (its class switched to a run-time
// subclass with the widget methods, the pairing recorded in a process-wide map) and lives exactly as
// long as the view; an iterator walks a widget's sub-views as framework widgets, adopting foreign ones
// on the way.

#include <cstdint>

#include "gui/ObjectAdapter.h"
#include "gui/WidgetBase.h"

namespace Tarsk::GUI
{

class CWidgetAdapter : public CWidgetBase, public virtual IObjectAdapter
{
public:
    // Adopts the view unless it already has a framework widget (the adapter then stays without one).
    explicit CWidgetAdapter(void* pNativeView);
    // An adapter still holding its view gives it back first: deleting an adapter never ends the view. A
    // deleted adapter always leaves the module's list of adapters, detached or not.
    ~CWidgetAdapter() override;

    // Gives the view back its own class, stops watching it and forgets it; the adapter stays alive.
    void Detach() override;
    void ReservedHook2() override {}
    void SetOffscreenMode(int32_t) override {}
    // The adopted view's end: the view gets its class back, the base handling runs, the adapter deletes
    // itself.
    void OnNativeDestroyed(INativeEvent& nativeEvent) override;

private:
    void Adopt(void* pNativeView);
    void Unadopt();
};

// The view's framework widget (its own, else its adapter), or a new adapter owned by the view; none for
// none.
IWidget* GetOrAdaptWidget(void* pNativeView);
// The adapter recorded for the view, or none.
CWidgetAdapter* FindAdapter(void* pNativeView);

// Walks the sub-views of a widget's view bottom to top, asking for them anew on every move.
class CWidgetIterator : public virtual Tarsk::Containers::IIterator<IWidget>
{
public:
    // The widget is not owned and must outlive the iterator.
    explicit CWidgetIterator(IWidget* pWidget) : m_pWidget(pWidget) {}

    bool IsDone() const override { return m_pCurrent == nullptr; }
    // Forgets the current child.
    void Close() override { Reset(); }
    void Reset() { m_pCurrent = nullptr; }
    bool First() override { return Move(0); }
    bool Next() override { return Move(m_Index + 1); }
    bool Last();
    bool Previous() { return Move(m_Index - 1); }
    const IWidget* GetCurrent() const override { return m_pCurrent; }
    IWidget* GetCurrent() override { return m_pCurrent; }

private:
    bool Move(int32_t index);

    IWidget* m_pWidget;
    IWidget* m_pCurrent = nullptr;
    int32_t m_Index = -1;
};

}  // namespace Tarsk::GUI
