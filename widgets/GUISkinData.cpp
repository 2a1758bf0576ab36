/*
 * Keeps what a skin's element handlers create, each kind in its own list, and merges the gestures
 * of several capture sources into one. The adders fill the lists; Unload detaches cells and light
 * widgets and runs the queued commands but leaves the objects in place, while Clear does the same
 * and then deletes them. Capture sources and sub-skins share two listeners that feed one counter,
 * so begins and ends must stay paired. Clear stops listening before anything is destroyed and
 * leaves the lists ready to be filled again.
 */
#include "widgets/GUISkinData.h"

#include <algorithm>

#include "gui/LightWidget.h"
#include "gui/Window.h"
#include "gui/graphics/NativeFont.h"
#include "gui/layout/LayoutCell.h"
#include "gui/layout/TableLayoutCell.h"
#include "widgets/SkinWidget.h"

namespace Tarsk::AppEngine
{

namespace
{

// Deletes the items from the last to the first, then empties the list.
template <class T>
void DeleteBackwards(std::vector<T*>& items)
{
    // The member is emptied before the first delete, so a destructor that reaches back into the
    // skin data finds an empty list, not dangling pointers.
    std::vector<T*> taken;
    taken.swap(items);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        delete *it;
}

}  // namespace

CGUISkinData::CGUISkinData(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
                           ICustomPropertyInitFactory* objectsFactory, Core::IMessageLog* messageLog)
    : m_model(timerProvider, threadInvoker, objectsFactory, messageLog),
      m_sourceBeginListener(this, &CGUISkinData::OnSourceBegin),
      m_sourceEndListener(this, &CGUISkinData::OnSourceEnd)
{
}

CGUISkinData::~CGUISkinData()
{
    Clear();
}

void CGUISkinData::BeginCapture()
{
    // The count rises before the notification, so a listener already sees IsCaptured as true. With
    // two overlapping gestures the count goes 0, 1, 2, 1, 0, and only the first and last steps
    // notify.
    if (m_captureCount++ == 0)
        m_beginCaptureEvent.Notify();
}

void CGUISkinData::EndCapture()
{
    if (m_captureCount <= 0)
        return;
    if (--m_captureCount == 0)
        m_endCaptureEvent.Notify();
}

void CGUISkinData::AddFontFile(const char* path)
{
    m_fontFiles.emplace_back(path ? path : "");
}

void CGUISkinData::AddWindow(GUI::IChildCreate* window)
{
    // Null is dropped on entry, here and in the adders below, so the loops of Unload and Clear can
    // dereference every entry without a check.
    if (window)
        m_windows.push_back(window);
}

void CGUISkinData::AddWidget(GUI::IWidget* widget)
{
    if (widget)
        m_widgets.push_back(widget);
}

void CGUISkinData::AddLightWidget(GUI::ILightWidget* widget)
{
    if (widget)
        m_lightWidgets.push_back(widget);
}

void CGUISkinData::AddLayoutCell(Layout::ILayoutCell* cell)
{
    if (cell)
        m_layoutCells.push_back(cell);
}

void CGUISkinData::AddSharedObject(ISharedObjectReference* reference)
{
    if (reference)
        m_sharedObjects.push_back(reference);
}

void CGUISkinData::AddUnloadCommand(Core::ICommand* command)
{
    if (command)
        m_unloadCommands.push_back(command);
}

void CGUISkinData::AddTableRow(Layout::ITableLayoutRow* row)
{
    if (row)
        m_tableRows.push_back(row);
}

void CGUISkinData::AddCaptureSource(Core::ICapture* source)
{
    if (!source)
        return;
    m_captureSources.push_back(source);
    source->GetBeginCaptureEventProvider()->AddListener(m_sourceBeginListener);
    source->GetEndCaptureEventProvider()->AddListener(m_sourceEndListener);
}

void CGUISkinData::StopListening(Core::ICapture* source)
{
    source->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_sourceBeginListener);
    source->GetEndCaptureEventProvider()->RemoveAllListeners(&m_sourceEndListener);
}

void CGUISkinData::RemoveCaptureSource(Core::ICapture* source)
{
    // Removes every entry of this source, so one that was added twice goes in a single call. An
    // unknown source returns before its events are touched.
    const auto first = std::remove(m_captureSources.begin(), m_captureSources.end(), source);
    if (first == m_captureSources.end())
        return;
    m_captureSources.erase(first, m_captureSources.end());
    StopListening(source);
}

void CGUISkinData::AddSubSkin(ISkinUI* subSkin)
{
    // Listening to itself would break the count: its own begin would raise it from 1 to 2, and the
    // matching end would stop at 1 without notifying.
    if (!subSkin || subSkin == this || HasSubSkin(subSkin))
        return;
    m_subSkins.push_back(subSkin);
    subSkin->GetBeginCaptureEventProvider()->AddListener(m_sourceBeginListener);
    subSkin->GetEndCaptureEventProvider()->AddListener(m_sourceEndListener);
    // Its gesture's end will reach this skin.
    if (subSkin->IsCaptured())
        BeginCapture();
}

void CGUISkinData::RemoveSubSkin(ISkinUI* subSkin)
{
    const auto found = std::find(m_subSkins.begin(), m_subSkins.end(), subSkin);
    if (found == m_subSkins.end())
        return;
    m_subSkins.erase(found);
    StopListening(subSkin);
    // Its gesture's end would no longer reach this skin.
    if (subSkin->IsCaptured())
        EndCapture();
}

bool CGUISkinData::HasSubSkin(const ISkinUI* subSkin) const
{
    return std::find(m_subSkins.begin(), m_subSkins.end(), subSkin) != m_subSkins.end();
}

void CGUISkinData::Unload()
{
    UnloadForTeardown(false);
}

void CGUISkinData::UnloadForTeardown(bool teardown)
{
    m_model.Clear();

    // All cells are deactivated before the first one is detached, so no cell is taken from its
    // parent while another is still active.
    for (auto it = m_layoutCells.rbegin(); it != m_layoutCells.rend(); ++it)
        (*it)->SetActive(false);
    // A root cell leaves the layout that shows it.
    for (auto it = m_layoutCells.rbegin(); it != m_layoutCells.rend(); ++it)
        (*it)->RemoveFromParent();

    for (auto it = m_lightWidgets.rbegin(); it != m_lightWidgets.rend(); ++it)
        (*it)->SetParent(nullptr, false);

    // A command may queue another one; those run at the next unload.
    std::vector<Core::ICommand*> commands;
    commands.swap(m_unloadCommands);
    // Commands run in the order they were added, unlike the backward walks above, and each is
    // deleted after its single run.
    for (Core::ICommand* command : commands)
    {
        // A command without a teardown form runs its normal Execute even during teardown.
        auto* teardownForm = teardown ? dynamic_cast<ITeardownCommand*>(command) : nullptr;
        if (teardownForm)
            teardownForm->ExecuteForTeardown();
        else
            command->Execute();
        delete command;
    }
}

void CGUISkinData::Clear()
{
    // What the unloaded skin built no longer counts against its budget.
    m_model.GetBudgetAccount().RefundAll();
    for (Core::ICapture* source : m_captureSources)
        StopListening(source);
    m_captureSources.clear();
    for (ISkinUI* subSkin : m_subSkins)
        StopListening(subSkin);
    m_subSkins.clear();
    // Reset before the unload, so an unpaired EndCapture made by an unload command finds zero and
    // returns without notifying.
    m_captureCount = 0;

    // Everything is destroyed below: bound widgets let go of their objects instead of moving to the
    // placeholders.
    UnloadForTeardown(true);
    m_model.DestroyObjects();

    // The enclosing table owns its rows: they are taken out of it, not deleted here.
    std::vector<Layout::ITableLayoutRow*> rows;
    // Rows go before the cells: a table deleted with the cells could otherwise take its rows with
    // it before Remove is called on them.
    rows.swap(m_tableRows);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        (*it)->Remove();
    DeleteBackwards(m_layoutCells);
    DeleteBackwards(m_sharedObjects);
    DeleteBackwards(m_windows);
    DeleteBackwards(m_widgets);
    DeleteBackwards(m_lightWidgets);

    // Fonts are unloaded last, once the windows and widgets that may draw with them are gone.
    std::vector<Core::CCharString> fonts;
    fonts.swap(m_fontFiles);
    for (const Core::CCharString& path : fonts)
        Graphics::UnloadFontFile(path.GetCString());
}

void CGUISkinData::AddWidgetsTo(ISkinWidgetOpenList& openList)
{
    // Only pointers are handed over; the skin data still owns the widgets and deletes them in
    // Clear.
    for (GUI::IWidget* widget : m_widgets)
        openList.AddWidget(widget);
}

void CGUISkinData::RemoveFromOpenList(ISkinWidgetOpenList& openList)
{
    for (GUI::IWidget* widget : m_widgets)
        openList.RemoveWidget(widget);
}

int32_t CGUISkinData::GetObjectCount() const
{
    // Font files, capture sources and sub-skins are left out of this count.
    return int32_t(m_windows.size() + m_widgets.size() + m_lightWidgets.size() + m_layoutCells.size() +
                   m_sharedObjects.size() + m_tableRows.size() + m_unloadCommands.size());
}

}  // namespace Tarsk::AppEngine
