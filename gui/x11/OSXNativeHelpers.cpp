/*
 * Makes the class records these native helpers need at run time and keeps one process-wide list of
 * view adapters. Both class getters go through GetOrMakeClass, which looks a name up before making
 * it. A menu target holds its command and menu only as instance variables, which MenuItemSelected
 * reads back when the item's message arrives. The registry functions share one locked list, which
 * unloading empties before the loop and the class records go.
 */
#include "gui/x11/OSXNativeHelpers.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "gui/ObjectAdapter.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/OSXNativeEvents.h"

namespace Tarsk::GUI
{

namespace
{

// Finds the class by name or makes it with fill; serialised so that two callers make it once.
template <class TFill>
CX11Class* GetOrMakeClass(const std::string& name, const char* superclassName, TFill fill)
{
    // A static in a template exists once per fill type, so this lock serialises callers making the
    // same kind of class.
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (CX11Class* pClass = OSXGUIUtils::GetClassByName(name.c_str()))
        return pClass;
    CX11Class* pClass = OSXGUIUtils::AllocateClass(name.c_str(), superclassName);
    if (!pClass)
        return nullptr;
    // The class gets its variables and methods before it is registered, so it is registered
    // complete.
    fill(pClass);
    OSXGUIUtils::RegisterClass(pClass);
    return pClass;
}

std::string ModuleName(const char* base)
{
    // The name arrives as an array the caller must free with delete[], hence the copy.
    char* name = OSXGUIUtils::MakeModuleClassName(base);
    std::string result(name);
    delete[] name;
    return result;
}

intptr_t AnswerYes(CX11Object*, const char*, void*)
{
    return 1;
}

constexpr const char* kCallbackIvar = "m_callbackMember";
constexpr const char* kMenuIvar = "m_hMenuMember";

// With a menu answering 2 for the sender, the command runs with 2. If either variable is null,
// nothing runs.
intptr_t MenuItemSelected(CX11Object* pReceiver, const char*, void* pSender)
{
    auto* pMenu = static_cast<CX11Object*>(pReceiver->GetIvar(kMenuIvar));
    auto* pCommand = static_cast<Tarsk::Core::TIArgCommand<int>*>(pReceiver->GetIvar(kCallbackIvar));
    if (!pMenu || !pCommand)
        return 0;
    const intptr_t index = pMenu->Send(CMenuItemTarget::kSelectorIndexOfItem, pSender);
    // An item the menu does not know (-1) selects nothing.
    if (index < 0)
        return 0;
    pCommand->Execute(static_cast<int>(index));
    return 0;
}

struct SAdaptedViews
{
    // Recursive because Release holds it while deleting adapters, and a deletion may call Remove
    // on the same thread; a plain mutex would deadlock there.
    std::recursive_mutex mutex;
    std::vector<IObjectAdapter*> adapters;

    // Covers adapters still listed at static destruction; after ReleaseAll it finds an empty list.
    ~SAdaptedViews() { Release(); }

    void Release()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Deleting an adapter may remove it from the list itself: walk a copy in order.
        const std::vector<IObjectAdapter*> walk = adapters;
        for (IObjectAdapter* pAdapter : walk)
        {
            // The live list decides, not the copy: with A, B, C listed, if deleting A also removes
            // B, B is skipped without being dereferenced and C is still released.
            if (std::find(adapters.begin(), adapters.end(), pAdapter) == adapters.end())
                continue;  // an earlier deletion took it along
            pAdapter->Detach();
            delete pAdapter;
        }
        // Drops pointers to deleted adapters that did not remove themselves.
        adapters.clear();
    }
};

SAdaptedViews& AdaptedViews()
{
    static SAdaptedViews views;
    return views;
}

}  // namespace

CX11Class* OSXGUIUtils::GetFlippedSubclass(CX11Class* pViewClass)
{
    if (!pViewClass)
        return nullptr;
    // The superclass name is part of the key, so each view class gets its own flipped subclass.
    const std::string name = ModuleName("OSXGUIUtils_Flipped") + "_" + pViewClass->GetName();
    return GetOrMakeClass(name, pViewClass->GetName(),
                          [](CX11Class* pClass) { pClass->AddMethod(kX11SelectorIsFlipped, AnswerYes); });
}

CX11Class* CMenuItemTarget::GetClass()
{
    return GetOrMakeClass(ModuleName("CPopupMenu_CMenuItemTarget"), nullptr, [](CX11Class* pClass) {
        pClass->AddIvar(kCallbackIvar);
        pClass->AddIvar(kMenuIvar);
        pClass->AddMethod(kSelectorItemSelected, MenuItemSelected);
    });
}

CX11Object* CMenuItemTarget::Create(Tarsk::Core::TIArgCommand<int>* pCommand, CX11Object* pMenu)
{
    CX11Class* pClass = GetClass();
    if (!pClass)
        return nullptr;
    auto* pTarget = new CX11Object(pClass);
    pTarget->SetIvar(kCallbackIvar, pCommand);
    pTarget->SetIvar(kMenuIvar, pMenu);
    return pTarget;
}

// A null menu turns later selections into no-ops.
void CMenuItemTarget::SetMenu(CX11Object* pTarget, CX11Object* pMenu)
{
    if (pTarget)
        pTarget->SetIvar(kMenuIvar, pMenu);
}

void CAdaptedViewRegistry::Add(IObjectAdapter* pAdapter)
{
    if (!pAdapter)
        return;
    SAdaptedViews& views = AdaptedViews();
    std::lock_guard<std::recursive_mutex> lock(views.mutex);
    views.adapters.push_back(pAdapter);
}

void CAdaptedViewRegistry::Remove(IObjectAdapter* pAdapter)
{
    SAdaptedViews& views = AdaptedViews();
    std::lock_guard<std::recursive_mutex> lock(views.mutex);
    views.adapters.erase(std::remove(views.adapters.begin(), views.adapters.end(), pAdapter), views.adapters.end());
}

size_t CAdaptedViewRegistry::GetCount()
{
    SAdaptedViews& views = AdaptedViews();
    std::lock_guard<std::recursive_mutex> lock(views.mutex);
    return views.adapters.size();
}

bool CAdaptedViewRegistry::Contains(IObjectAdapter* pAdapter)
{
    SAdaptedViews& views = AdaptedViews();
    std::lock_guard<std::recursive_mutex> lock(views.mutex);
    return std::find(views.adapters.begin(), views.adapters.end(), pAdapter) != views.adapters.end();
}

void CAdaptedViewRegistry::ReleaseAll()
{
    AdaptedViews().Release();
}

void UnloadApplicationFramework()
{
    // Adapters run Detach and their destructors while the loop and class records still exist.
    CAdaptedViewRegistry::ReleaseAll();
    CX11EventLoop::Get().Reset();
    CX11ClickCounter::Get().Reset();
    DisposeAllClasses();
}

}  // namespace Tarsk::GUI
