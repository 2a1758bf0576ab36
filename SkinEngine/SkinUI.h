#pragma once
// The loaded skin as the model factory, the element handlers and the skin's actions see it: a capture
// counter that brackets the gestures of all its capture sources, the skin's model, and the keeping of
// everything the handlers create for the skin until it is unloaded and cleared.
#include <cstdint>

#include "core/Capture.h"
#include "core/Command.h"
#include "core/Ownership.h"
#include "datamodel/Disconnect.h"

namespace Tarsk::GUI
{
class IChildCreate;
class ILightWidget;
class IWidget;
}  // namespace Tarsk::GUI

namespace Tarsk::Layout
{
class ILayoutCell;
class ITableLayoutRow;
}  // namespace Tarsk::Layout

namespace Tarsk::AppEngine
{

class ISkinModel;

// One reference to a shared item, given back when the holder is deleted.
class ISharedObjectReference
{
public:
    virtual ~ISharedObjectReference() {}
};

template <class V>
class TSharedObjectReference : public ISharedObjectReference
{
public:
    // Takes over one reference of the item.
    explicit TSharedObjectReference(Core::IRefCountItem<V>* item) : m_item(item) {}
    ~TSharedObjectReference() override
    {
        if (m_item)
            m_item->Release();
    }
    TSharedObjectReference(const TSharedObjectReference&) = delete;
    TSharedObjectReference& operator=(const TSharedObjectReference&) = delete;

private:
    Core::IRefCountItem<V>* m_item;
};

// An unload command with a cheaper form for when the skin data is cleared, so that everything the command
// touches is destroyed right after (a plain unload keeps the widgets and runs Execute).
class ITeardownCommand : public virtual Core::ICommand
{
public:
    virtual void ExecuteForTeardown() = 0;
};

class ISkinUI : public virtual Core::ICapture, public virtual Core::IDisconnect
{
public:
    ~ISkinUI() override {}

    // Keeps a copy of the path; the font file is unregistered when the skin data is cleared.
    virtual void AddFontFile(const char* path) = 0;
    // Each Add hands ownership to the skin data; the objects are deleted when it is cleared.
    // Windows and tooltips the skin opens.
    virtual void AddWindow(GUI::IChildCreate* window) = 0;
    virtual void AddWidget(GUI::IWidget* widget) = 0;
    virtual void AddLightWidget(GUI::ILightWidget* widget) = 0;
    // Root layout cells of the skin.
    virtual void AddLayoutCell(Layout::ILayoutCell* cell) = 0;
    virtual void AddSharedObject(ISharedObjectReference* reference) = 0;
    // Run once, in the order added, at the next Unload (an ITeardownCommand runs its teardown form when
    // the skin data is being cleared).
    virtual void AddUnloadCommand(Core::ICommand* command) = 0;
    // A row added to a table of an enclosing layout (the table owns it); taken out of the table when the
    // skin data is cleared.
    virtual void AddTableRow(Layout::ITableLayoutRow* row) = 0;
    // Not owned: the source must stay alive until it is removed or the skin data is cleared. While any
    // source is inside a gesture, the skin data is captured.
    virtual void AddCaptureSource(Core::ICapture* source) = 0;
    virtual void RemoveCaptureSource(Core::ICapture* source) = 0;
    // A nested skin (a collection item's) whose gestures count for this skin; not owned, removed before
    // it goes. Without a list of its own, a skin keeps its sub-skins as capture sources.
    virtual void AddSubSkin(ISkinUI* subSkin) { AddCaptureSource(subSkin); }
    virtual void RemoveSubSkin(ISkinUI* subSkin) { RemoveCaptureSource(subSkin); }
    // 0: the skin's clocks run on the run-loop timer; 1 or 2: on a clock thread.
    virtual int32_t GetRefreshPriority() const = 0;
    virtual void SetRefreshPriority(int32_t priority) = 0;
    virtual ISkinModel* GetModel() = 0;
    virtual const ISkinModel* GetModel() const = 0;
    // Clears the skin's model, detaches its views and runs the unload commands; the objects stay until
    // the skin data is cleared.
    virtual void Unload() = 0;
    void Disconnect() override { Unload(); }
};

}  // namespace Tarsk::AppEngine
