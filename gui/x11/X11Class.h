#pragma once
// Native class records and the objects that carry them. The X11 layer has no object run time of its
// own, so views, windows and callback targets are C++ objects whose behaviour is looked up by
// selector text in a chain of class records: a subclass made at run time overrides a selector, and
// the default behaviour stays reachable through the superclass record.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Tarsk::GUI
{

class CX11Class;
class CX11Object;

// A method: the receiver, the selector it was sent with and one argument whose meaning belongs to
// the selector (an X event, a rectangle, a point, a bool, a sender). Answers a BOOL, an object
// pointer or 0.
typedef intptr_t (*TX11Method)(CX11Object* pReceiver, const char* selector, void* pArgument);

// A class record: name, superclass, selector table and the names of its instance variables. Records
// are made by OSXGUIUtils::AllocateClass, filled in, and completed by OSXGUIUtils::RegisterClass;
// the registry owns them until the module unloads.
class CX11Class
{
public:
    CX11Class(const char* name, CX11Class* pSuperclass);

    CX11Class(const CX11Class&) = delete;
    CX11Class& operator=(const CX11Class&) = delete;

    const char* GetName() const { return m_Name.c_str(); }
    CX11Class* GetSuperclass() const { return m_pSuperclass; }
    bool IsRegistered() const { return m_bRegistered; }

    // Adds or replaces the method for the selector; false for a null selector or method, or once the
    // class is registered (the table is read without a lock from then on).
    bool AddMethod(const char* selector, TX11Method pMethod);
    // Declares an instance variable; false when this class or a superclass already has one of that
    // name, or once the class is registered.
    bool AddIvar(const char* name);

    // The method for the selector, searched from this class up to the root; null when none has one.
    TX11Method FindMethod(const char* selector) const;
    bool RespondsToSelector(const char* selector) const { return FindMethod(selector) != nullptr; }
    bool HasIvar(const char* name) const;
    // This class or one of its superclasses is pClass.
    bool IsSubclassOf(const CX11Class* pClass) const;

private:
    friend class CX11ClassRegistry;
    friend class CX11Object;

    std::string m_Name;
    CX11Class* m_pSuperclass;
    std::map<std::string, TX11Method, std::less<>> m_Methods;
    // The name of a declared variable, stable for the class's life; null when undeclared.
    const std::string* FindIvar(const char* name) const;

    std::deque<std::string> m_Ivars;  // a deque keeps the names where objects point at them
    bool m_bRegistered = false;
};

// An instance of a class record. Its class can be switched at run time (adopting a foreign view,
// restoring it); instance variables are stored by name as declared by the class chain.
class CX11Object
{
public:
    explicit CX11Object(CX11Class* pClass) : m_pClass(pClass) {}
    virtual ~CX11Object() = default;

    CX11Object(const CX11Object&) = delete;
    CX11Object& operator=(const CX11Object&) = delete;

    CX11Class* GetClass() const { return m_pClass; }
    // Answers the previous class.
    CX11Class* SetClass(CX11Class* pClass);

    // Null for an undeclared variable or one never set.
    void* GetIvar(const char* name) const;
    // False when the object's class chain does not declare the variable.
    bool SetIvar(const char* name, void* pValue);

    // Sends the selector through the object's own class; 0 when nothing responds.
    intptr_t Send(const char* selector, void* pArgument = nullptr);
    bool RespondsToSelector(const char* selector) const;

private:
    CX11Class* m_pClass;
    std::vector<std::pair<const std::string*, void*>> m_Ivars;  // names owned by the class records
};

// Runs the method that pClass (or its superclasses) has for the selector on the receiver: the
// superclass call of an override. 0 when the class is null or has no method for it.
intptr_t SendToClass(const CX11Class* pClass, CX11Object* pReceiver, const char* selector, void* pArgument = nullptr);

// Run-time class utilities. Every class the toolkit makes gets the module suffix in its name, so that
// two copies of the library in one host never share a class.
namespace OSXGUIUtils
{

// "_%p" of the load address of the module holding the toolkit.
std::string GetModuleClassSuffix();
// The base name followed by the module suffix in a new[] array the caller frees; null for null.
char* MakeModuleClassName(const char* baseName);
// A new, unregistered class under the named superclass (the root object class without a name).
// Null for a null name, an unknown superclass or a name that is already registered.
CX11Class* AllocateClass(const char* className, const char* superclassName);
// A registered class; null for a null or unknown name.
CX11Class* GetClassByName(const char* name);
const char* GetClassName(const CX11Class* pClass);
// Answers the previous class; nothing happens to a null object.
CX11Class* SetObjectClass(CX11Object* pObject, CX11Class* pClass);
// The object when it is of the class or of a subclass, else null.
CX11Object* CastToClass(CX11Object* pObject, const CX11Class* pClass);
// Completes the class and records it by name (a name already recorded keeps its first class);
// false for null.
bool RegisterClass(CX11Class* pClass);

}  // namespace OSXGUIUtils

// Teardown at unload: disposes of every class record the module made. Objects still using a
// class must be gone by then.
void DisposeAllClasses();
// Changes whenever the class records are disposed, so that a cached class pointer can be checked.
uint64_t GetClassRegistryGeneration();

}  // namespace Tarsk::GUI
