/*
 * Looks up behaviour by selector text along a chain of class records and keeps those records in
 * one registry for the module. A class is allocated, given methods and instance variables, then
 * registered, after which its tables are frozen and it can be found by name. An object's Send
 * starts at its current class and climbs to the root; SendToClass starts at a given record, which
 * is how an override reaches its superclass. The first lookup or allocation builds the system
 * classes. Disposal deletes the records and advances a generation counter, by which holders of
 * cached pointers can tell that they are stale.
 */
#include "gui/x11/X11Class.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/ModuleLocation.h"
#include "gui/x11/X11SystemClasses.h"

namespace Tarsk::GUI
{

CX11Class::CX11Class(const char* name, CX11Class* pSuperclass) : m_Name(name ? name : ""), m_pSuperclass(pSuperclass) {}

bool CX11Class::AddMethod(const char* selector, TX11Method pMethod)
{
    if (!selector || !pMethod || m_bRegistered)
        return false;
    // Adding the same selector twice replaces the first method. Only this record changes, so a
    // superclass method of that name is shadowed here but stays reachable through the superclass.
    m_Methods.insert_or_assign(std::string(selector), pMethod);
    return true;
}

bool CX11Class::AddIvar(const char* name)
{
    // HasIvar searches the superclasses too, because objects store values by name alone and two
    // variables of one name could not be told apart.
    if (!name || m_bRegistered || HasIvar(name))
        return false;
    m_Ivars.emplace_back(name);
    return true;
}

TX11Method CX11Class::FindMethod(const char* selector) const
{
    if (!selector)
        return nullptr;
    // The nearest class wins, which is what makes an override work. Looking up by string_view
    // spares building a string at every level.
    for (const CX11Class* pClass = this; pClass; pClass = pClass->m_pSuperclass)
    {
        auto it = pClass->m_Methods.find(std::string_view(selector));
        if (it != pClass->m_Methods.end())
            return it->second;
    }
    return nullptr;
}

const std::string* CX11Class::FindIvar(const char* name) const
{
    if (!name)
        return nullptr;
    // The result points into the class record and is kept by objects, so it is valid as long as
    // that record lives.
    for (const CX11Class* pClass = this; pClass; pClass = pClass->m_pSuperclass)
        for (const std::string& ivar : pClass->m_Ivars)
            if (ivar == name)
                return &ivar;
    return nullptr;
}

bool CX11Class::HasIvar(const char* name) const
{
    return FindIvar(name) != nullptr;
}

bool CX11Class::IsSubclassOf(const CX11Class* pClass) const
{
    if (!pClass)
        return false;
    for (const CX11Class* pCurrent = this; pCurrent; pCurrent = pCurrent->m_pSuperclass)
        if (pCurrent == pClass)
            return true;
    return false;
}

CX11Class* CX11Object::SetClass(CX11Class* pClass)
{
    // Stored variables stay with the object across the switch, so a value set under one class can
    // still be read by name under another.
    CX11Class* pPrevious = m_pClass;
    m_pClass = pClass;
    return pPrevious;
}

void* CX11Object::GetIvar(const char* name) const
{
    if (!name)
        return nullptr;
    // Searches the values the object holds, not the class declarations. An object has a slot only
    // after its first SetIvar.
    for (const auto& ivar : m_Ivars)
        if (*ivar.first == name)
            return ivar.second;
    return nullptr;
}

bool CX11Object::SetIvar(const char* name, void* pValue)
{
    if (!name)
        return false;
    // An existing slot is updated without asking the class again. The class chain is consulted
    // just for the first store of a name, and an object without a class can then add nothing.
    for (auto& ivar : m_Ivars)
        if (*ivar.first == name)
        {
            ivar.second = pValue;
            return true;
        }
    const std::string* pName = m_pClass ? m_pClass->FindIvar(name) : nullptr;
    if (!pName)
        return false;
    m_Ivars.emplace_back(pName, pValue);
    return true;
}

intptr_t CX11Object::Send(const char* selector, void* pArgument)
{
    return SendToClass(m_pClass, this, selector, pArgument);
}

bool CX11Object::RespondsToSelector(const char* selector) const
{
    return m_pClass && m_pClass->RespondsToSelector(selector);
}

intptr_t SendToClass(const CX11Class* pClass, CX11Object* pReceiver, const char* selector, void* pArgument)
{
    // A result of 0 can mean no class, no method or a method that answered 0; a caller that must
    // tell these apart asks RespondsToSelector first.
    if (!pClass)
        return 0;
    TX11Method pMethod = pClass->FindMethod(selector);
    return pMethod ? pMethod(pReceiver, selector, pArgument) : 0;
}

// Every class record the module made, and the registered ones by name.
class CX11ClassRegistry
{
public:
    static CX11ClassRegistry& Get()
    {
        static CX11ClassRegistry registry;
        return registry;
    }

    // Runs at static destruction, so the records go even if DisposeAllClasses was not called.
    ~CX11ClassRegistry() { DisposeAll(); }

    std::recursive_mutex& GetMutex() { return m_Mutex; }

    CX11Class* Find(const char* name)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        EnsureSystemClasses();
        auto it = m_ByName.find(name);
        return it == m_ByName.end() ? nullptr : it->second;
    }

    CX11Class* Allocate(const char* className, const char* superclassName)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        EnsureSystemClasses();
        // Only registered names are checked. Two classes allocated under one name before either is
        // registered both succeed, and the first to be registered gets the name.
        if (m_ByName.count(className))
            return nullptr;
        // A named superclass must already be registered, so a hierarchy is built from the top
        // down. Without a name the class goes under the root, which EnsureSystemClasses has made
        // by now.
        CX11Class* pSuperclass = nullptr;
        if (superclassName)
        {
            auto it = m_ByName.find(superclassName);
            if (it == m_ByName.end())
                return nullptr;
            pSuperclass = it->second;
        }
        else
            pSuperclass = m_ByName.at(kX11RootClassName);
        return AllocateUnchecked(className, pSuperclass);
    }

    // Also used to build the system classes, where the root has no superclass.
    CX11Class* AllocateUnchecked(const char* className, CX11Class* pSuperclass)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_All.push_back(std::make_unique<CX11Class>(className, pSuperclass));
        return m_All.back().get();
    }

    bool Register(CX11Class* pClass)
    {
        if (!pClass)
            return false;
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        // Freezes the record even when its name is taken. Such a class still works through its
        // pointer, but a lookup by name gives the earlier one.
        pClass->m_bRegistered = true;
        m_ByName.emplace(pClass->m_Name, pClass);  // an existing name keeps its first class
        return true;
    }

    void DisposeAll()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        // The counter moves on before the records go. Every class pointer handed out earlier
        // dangles after this, including those in objects, whose variable names also point into the
        // records.
        ++m_Generation;
        m_ByName.clear();
        m_All.clear();
        // The next lookup or allocation builds the system classes afresh, at new addresses.
        m_bSystemClassesMade = false;
    }

private:
    void EnsureSystemClasses()
    {
        if (m_bSystemClassesMade)
            return;
        // Set before the build, so that a lookup made during it does not start a second one. The
        // callbacks lock the mutex again on the same thread, which is why it is recursive.
        m_bSystemClassesMade = true;
        MakeSystemClasses(
            [this](const char* name, CX11Class* pSuperclass) { return AllocateUnchecked(name, pSuperclass); },
            [this](CX11Class* pClass) { return Register(pClass); });
    }

public:
    // Atomic, so GetClassRegistryGeneration can read it without taking the mutex.
    std::atomic<uint64_t> m_Generation{1};

private:
    std::recursive_mutex m_Mutex;
    // Owns the records. They are held by pointer, so their addresses stay the same when the vector
    // grows, and m_ByName can refer to them.
    std::vector<std::unique_ptr<CX11Class>> m_All;
    std::unordered_map<std::string, CX11Class*> m_ByName;
    bool m_bSystemClassesMade = false;
};

void DisposeAllClasses()
{
    CX11ClassRegistry::Get().DisposeAll();
}

uint64_t GetClassRegistryGeneration()
{
    return CX11ClassRegistry::Get().m_Generation.load();
}

namespace OSXGUIUtils
{

namespace
{

// Does nothing when called; its address, which lies in this module, is what identifies the module.
void ModuleAnchor() {}

}  // namespace

std::string GetModuleClassSuffix()
{
    Tarsk::System::CModuleLocation location = Tarsk::System::CModuleLocation::FromFunction(
        reinterpret_cast<const void*>(&ModuleAnchor));
    std::string suffix;
    suffix.reserve(50);
    char text[50];
    snprintf(text, sizeof(text), "_%p", location.GetBaseAddress());
    suffix = text;
    return suffix;
}

char* MakeModuleClassName(const char* baseName)
{
    if (!baseName)
        return nullptr;
    // The load address does not change while the module is loaded, so one computation serves every
    // call.
    static const std::string suffix = GetModuleClassSuffix();  // thread-safe one-time initialization
    const size_t baseLength = strlen(baseName);
    char* name = new char[baseLength + suffix.size() + 1];
    memcpy(name, baseName, baseLength);
    // The extra byte copies the terminating null. With "CView" and a suffix of 15 characters, the
    // array has 5 + 15 + 1 = 21 bytes.
    memcpy(name + baseLength, suffix.c_str(), suffix.size() + 1);
    return name;
}

CX11Class* AllocateClass(const char* className, const char* superclassName)
{
    if (!className)
        return nullptr;
    return CX11ClassRegistry::Get().Allocate(className, superclassName);
}

CX11Class* GetClassByName(const char* name)
{
    if (!name)
        return nullptr;
    return CX11ClassRegistry::Get().Find(name);
}

const char* GetClassName(const CX11Class* pClass)
{
    return pClass ? pClass->GetName() : "";
}

CX11Class* SetObjectClass(CX11Object* pObject, CX11Class* pClass)
{
    return pObject ? pObject->SetClass(pClass) : nullptr;
}

CX11Object* CastToClass(CX11Object* pObject, const CX11Class* pClass)
{
    if (!pObject || !pObject->GetClass())
        return nullptr;
    // A null pClass is no one's superclass, so it gives null as well.
    return pObject->GetClass()->IsSubclassOf(pClass) ? pObject : nullptr;
}

bool RegisterClass(CX11Class* pClass)
{
    return CX11ClassRegistry::Get().Register(pClass);
}

}  // namespace OSXGUIUtils

}  // namespace Tarsk::GUI
