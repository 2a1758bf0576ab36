#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/ObjectAdapter.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/OSXNativeHelpers.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"

namespace
{

using namespace Tarsk::GUI;
namespace Utils = Tarsk::GUI::OSXGUIUtils;

// MakeModuleClassName hands over a new array, which the unique_ptr frees once the text is copied
// into the string. The base must not be null: the helper answers null for it, and a std::string
// cannot be built from that.
std::string ModuleName(const char* base)
{
    std::unique_ptr<char[]> name(Utils::MakeModuleClassName(base));
    return name.get();
}

// Records the selectors it receives and what argument came with them.
std::vector<std::string> g_Calls;

// The result 7 differs from the 0 and 1 that the system defaults return in these tests, so a
// returned 7 shows that this function ran. Receiver and argument are ignored; the log gets the
// selector with "sub:" in front.
intptr_t RecordCall(CX11Object*, const char* selector, void*)
{
    g_Calls.emplace_back(std::string("sub:") + selector);
    return 7;
}

TEST(X11Class, ModuleClassNamesCarryTheModuleSuffix)
{
    const std::string suffix = Utils::GetModuleClassSuffix();
    ASSERT_GT(suffix.size(), 2u);
    // With a start position of 0, rfind can match at index 0 and nowhere else, so this checks how
    // the suffix begins.
    EXPECT_EQ(suffix.rfind("_0x", 0), 0u);
    EXPECT_EQ(ModuleName("CWidget"), "CWidget" + suffix);
    EXPECT_EQ(ModuleName("CWidget"), ModuleName("CWidget"));
    EXPECT_EQ(Utils::MakeModuleClassName(nullptr), nullptr);
}

TEST(X11Class, AllocateRegisterAndLookUp)
{
    const std::string name = ModuleName("TestView") + "_" + kX11ViewClassName;
    EXPECT_EQ(Utils::GetClassByName(name.c_str()), nullptr);
    // Allocation gives a class that can still be changed but that lookup does not know. Methods
    // and instance variables have to be added in this phase, because AddMethod fails after
    // registration.
    CX11Class* pClass = Utils::AllocateClass(name.c_str(), kX11ViewClassName);
    ASSERT_NE(pClass, nullptr);
    EXPECT_EQ(Utils::GetClassByName(name.c_str()), nullptr);  // not before registration
    ASSERT_TRUE(pClass->AddMethod("drawRect:", RecordCall));
    ASSERT_TRUE(pClass->AddIvar("m_GUIWidgetBaseMember"));
    // An instance variable name can be declared once per class; the second attempt is refused and
    // the class remains usable.
    EXPECT_FALSE(pClass->AddIvar("m_GUIWidgetBaseMember"));
    ASSERT_TRUE(Utils::RegisterClass(pClass));
    EXPECT_EQ(Utils::GetClassByName(name.c_str()), pClass);
    EXPECT_STREQ(Utils::GetClassName(pClass), name.c_str());
    EXPECT_EQ(pClass->GetSuperclass(), Utils::GetClassByName(kX11ViewClassName));
    EXPECT_FALSE(pClass->AddMethod("isOpaque", RecordCall));  // complete once registered

    // A registered name cannot be allocated again; two unregistered twins: the first registered wins.
    EXPECT_EQ(Utils::AllocateClass(name.c_str(), kX11ViewClassName), nullptr);
    const std::string twin = ModuleName("Twin");
    CX11Class* pFirst = Utils::AllocateClass(twin.c_str(), nullptr);
    CX11Class* pSecond = Utils::AllocateClass(twin.c_str(), nullptr);
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_TRUE(Utils::RegisterClass(pFirst));
    // True here does not mean that lookup will return this class. The second twin registers
    // successfully, yet the name keeps leading to pFirst.
    EXPECT_TRUE(Utils::RegisterClass(pSecond));
    EXPECT_EQ(Utils::GetClassByName(twin.c_str()), pFirst);
    // A null superclass name selects the root class.
    EXPECT_EQ(pFirst->GetSuperclass(), Utils::GetClassByName(kX11RootClassName));

    // Bad input answers null / false.
    EXPECT_EQ(Utils::AllocateClass(nullptr, nullptr), nullptr);
    // An unknown superclass name is an error and does not fall back to the root class as null
    // does.
    EXPECT_EQ(Utils::AllocateClass("Orphan", "NoSuchClass"), nullptr);
    EXPECT_EQ(Utils::GetClassByName(nullptr), nullptr);
    EXPECT_FALSE(Utils::RegisterClass(nullptr));
}

// Follows one object through dispatch by its own class, dispatch from a chosen class, and a change
// of class while it is alive.
TEST(X11Class, SubclassOverridesAndTheSuperclassKeepsTheDefault)
{
    const std::string name = ModuleName("Override") + "_" + kX11ViewClassName;
    CX11Class* pClass = Utils::AllocateClass(name.c_str(), kX11ViewClassName);
    ASSERT_NE(pClass, nullptr);
    pClass->AddMethod(kX11SelectorIsOpaque, RecordCall);
    Utils::RegisterClass(pClass);
    CX11Class* pView = Utils::GetClassByName(kX11ViewClassName);

    CX11View view(pClass);
    g_Calls.clear();
    EXPECT_EQ(view.Send(kX11SelectorIsOpaque), 7);
    // SendToClass starts the method search at the given class instead of the object's own, which
    // is how an override can reach the behaviour it replaced. The log below holds a single entry
    // because this call bypasses RecordCall.
    EXPECT_EQ(SendToClass(pView, &view, kX11SelectorIsOpaque), 0);  // the system default
    EXPECT_EQ(view.Send(kX11SelectorIsFlipped), 1);                 // inherited
    EXPECT_EQ(g_Calls, std::vector<std::string>{"sub:isOpaque"});
    // An unknown selector answers 0, the same value as a method that says no, so the result alone
    // cannot tell the two apart.
    EXPECT_EQ(view.Send("noSuchSelector"), 0);

    // Casting and switching classes.
    EXPECT_EQ(Utils::CastToClass(&view, pView), &view);   // subclass instance
    EXPECT_EQ(Utils::CastToClass(&view, pClass), &view);
    EXPECT_EQ(Utils::CastToClass(&view, Utils::GetClassByName(kX11WindowClassName)), nullptr);
    EXPECT_EQ(Utils::CastToClass(nullptr, pView), nullptr);
    // SetObjectClass returns the previous class. From here the same object dispatches through
    // pView, so isOpaque gives 0 where it gave 7 before.
    EXPECT_EQ(Utils::SetObjectClass(&view, pView), pClass);
    EXPECT_EQ(view.Send(kX11SelectorIsOpaque), 0);
    EXPECT_EQ(Utils::SetObjectClass(nullptr, pView), nullptr);

    // Instance variables exist only where the class chain declares them.
    EXPECT_FALSE(view.SetIvar("undeclared", &view));
    EXPECT_EQ(view.GetIvar("undeclared"), nullptr);
}

// The child has no mouseDown: of its own, so the inherited default forwards it to the parent view,
// whose class logs it. The parent's 7 travels back as the result of the child's Send.
TEST(X11Class, ResponderDefaultHandsInputToTheParentView)
{
    const std::string name = ModuleName("Catcher") + "_" + kX11ViewClassName;
    CX11Class* pClass = Utils::AllocateClass(name.c_str(), kX11ViewClassName);
    pClass->AddMethod("mouseDown:", RecordCall);
    Utils::RegisterClass(pClass);

    CX11View parent(pClass);
    CX11View* pChild = new CX11View();
    parent.AddSubview(pChild);
    g_Calls.clear();
    EXPECT_EQ(pChild->Send("mouseDown:"), 7);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"sub:mouseDown:"});
    EXPECT_EQ(parent.Send("keyDown:"), 0);  // a top level drops what nobody takes
}

TEST(X11Class, SystemClassesFormTheirHierarchy)
{
    struct SCase
    {
        const char* name;
        const char* ancestor;
    };
    // The pairs are checked with IsSubclassOf, not GetSuperclass, so they state ancestry and leave
    // open whether the ancestor is the direct superclass.
    const SCase cases[] = {
        {kX11ViewClassName, kX11ResponderClassName},     {kX11ScrollViewClassName, kX11ViewClassName},
        {kX11TextFieldClassName, kX11ControlClassName},  {kX11ButtonClassName, kX11ViewClassName},
        {kX11PopUpButtonClassName, kX11ButtonClassName}, {kX11TabViewClassName, kX11ViewClassName},
        {kX11OpenGLViewClassName, kX11ViewClassName},    {kX11WindowClassName, kX11ResponderClassName},
        {kX11PanelClassName, kX11WindowClassName},       {kX11ResponderClassName, kX11RootClassName},
    };
    for (const SCase& test : cases)
    {
        CX11Class* pClass = Utils::GetClassByName(test.name);
        // This must be an ASSERT, since the next line dereferences pClass.
        ASSERT_NE(pClass, nullptr) << test.name;
        EXPECT_TRUE(pClass->IsSubclassOf(Utils::GetClassByName(test.ancestor))) << test.name;
    }
    // Windows and views are separate branches below the responder class, so casting a view to the
    // window class gives null.
    EXPECT_FALSE(Utils::GetClassByName(kX11WindowClassName)->IsSubclassOf(Utils::GetClassByName(kX11ViewClassName)));
    EXPECT_EQ(Utils::GetClassByName(kX11RootClassName)->GetSuperclass(), nullptr);
}

// The flipped class gets its name from the class it derives from. A repeated request therefore has
// to return the existing class, while another base class gets one of its own.
TEST(X11NativeHelpers, FlippedSubclassIsMadeOncePerClass)
{
    CX11Class* pView = Utils::GetClassByName(kX11ViewClassName);
    CX11Class* pFlipped = Utils::GetFlippedSubclass(pView);
    ASSERT_NE(pFlipped, nullptr);
    EXPECT_EQ(std::string(pFlipped->GetName()), ModuleName("OSXGUIUtils_Flipped") + "_" + kX11ViewClassName);
    EXPECT_EQ(pFlipped->GetSuperclass(), pView);
    EXPECT_EQ(Utils::GetFlippedSubclass(pView), pFlipped);
    EXPECT_NE(Utils::GetFlippedSubclass(Utils::GetClassByName(kX11ScrollViewClassName)), pFlipped);
    CX11View view(pFlipped);
    EXPECT_EQ(view.Send(kX11SelectorIsFlipped), 1);
    EXPECT_EQ(Utils::GetFlippedSubclass(nullptr), nullptr);
}

// A menu of our own that knows its items by position.
std::vector<CX11Object*> g_MenuItems;

// Answers the menu's lookup message by comparing addresses. An item that is not in the list gives
// -1, which the target must not pass on to its command.
intptr_t IndexOfItem(CX11Object*, const char*, void* pItem)
{
    for (size_t i = 0; i < g_MenuItems.size(); ++i)
        if (g_MenuItems[i] == pItem)
            return static_cast<intptr_t>(i);
    return -1;
}

// Keeps the indices in the order of the calls, so a test sees both which items ran and how often.
struct CIndexRecorder : Tarsk::Core::TIArgCommand<int>
{
    void Execute(int index) override { indices.push_back(index); }
    std::vector<int> indices;
};

// A selection message carries the item; the target asks its menu for that item's index and runs
// the command with it. Here item1 gives 1 and item0 gives 0, while the stranger gives -1 and runs
// nothing, which leaves {1, 0}.
TEST(X11NativeHelpers, MenuItemTargetRunsItsCommandWithTheItemsIndex)
{
    const std::string menuName = ModuleName("TestMenu");
    CX11Class* pMenuClass = Utils::AllocateClass(menuName.c_str(), nullptr);
    pMenuClass->AddMethod(CMenuItemTarget::kSelectorIndexOfItem, IndexOfItem);
    Utils::RegisterClass(pMenuClass);
    CX11Object menu(pMenuClass);
    // The items borrow the menu's class because IndexOfItem looks at nothing but their addresses.
    CX11Object item0(pMenuClass), item1(pMenuClass), stranger(pMenuClass);
    g_MenuItems = {&item0, &item1};

    CIndexRecorder command;
    // The caller owns the target. It is declared after the command and the menu, so it is
    // destroyed before the objects it refers to.
    std::unique_ptr<CX11Object> pTarget(CMenuItemTarget::Create(&command, nullptr));
    ASSERT_NE(pTarget, nullptr);
    EXPECT_STREQ(pTarget->GetClass()->GetName(), ModuleName("CPopupMenu_CMenuItemTarget").c_str());
    pTarget->Send(CMenuItemTarget::kSelectorItemSelected, &item1);  // no menu yet: nothing
    CMenuItemTarget::SetMenu(pTarget.get(), &menu);
    pTarget->Send(CMenuItemTarget::kSelectorItemSelected, &item1);
    pTarget->Send(CMenuItemTarget::kSelectorItemSelected, &item0);
    pTarget->Send(CMenuItemTarget::kSelectorItemSelected, &stranger);
    EXPECT_EQ(command.indices, (std::vector<int>{1, 0}));
    EXPECT_EQ(CMenuItemTarget::GetClass(), pTarget->GetClass());
    // The list holds addresses of local objects and has to be emptied before they go out of scope.
    g_MenuItems.clear();
}

// Logs its detachment and destruction. The log is held by reference and must outlive the adapter.
class CTestAdapter : public IObjectAdapter
{
public:
    CTestAdapter(std::vector<std::string>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    ~CTestAdapter() override
    {
        m_Log.push_back("delete " + m_Name);
        // This runs while ReleaseAll is deleting adapters, so ReleaseAll has to cope with the
        // registry changing underneath it.
        CAdaptedViewRegistry::Remove(this);  // as adapters do when they go
    }
    void Detach() override { m_Log.push_back("detach " + m_Name); }

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

TEST(X11NativeHelpers, AdaptedViewsAreReleasedInOrderAtUnload)
{
    std::vector<std::string> log;
    auto* pA = new CTestAdapter(log, "a");
    auto* pB = new CTestAdapter(log, "b");
    auto* pC = new CTestAdapter(log, "c");
    CAdaptedViewRegistry::Add(pA);
    CAdaptedViewRegistry::Add(pB);
    CAdaptedViewRegistry::Add(pB);
    CAdaptedViewRegistry::Add(pC);
    CAdaptedViewRegistry::Add(nullptr);
    // a, b, b and c make four: a duplicate counts again and null is not stored. The number also
    // relies on the registry being empty when the test starts.
    EXPECT_EQ(CAdaptedViewRegistry::GetCount(), 4u);
    CAdaptedViewRegistry::Remove(pB);  // every occurrence
    EXPECT_FALSE(CAdaptedViewRegistry::Contains(pB));
    // The registry no longer knows pB, so the test deletes it. The destructor logs "delete b",
    // which is why the log is cleared before the release is checked.
    delete pB;
    log.clear();

    // Adapters go in the order they were added, and each is detached before it is deleted.
    // ReleaseAll performs the deletion, so pA and pC are dangling afterwards.
    CAdaptedViewRegistry::ReleaseAll();
    EXPECT_EQ(log, (std::vector<std::string>{"detach a", "delete a", "detach c", "delete c"}));
    EXPECT_EQ(CAdaptedViewRegistry::GetCount(), 0u);
}

TEST(X11NativeEvents, MessageEventsCallTheDefaultOnlyWhereItExists)
{
    const std::string name = ModuleName("Events") + "_" + kX11ViewClassName;
    CX11Class* pClass = Utils::AllocateClass(name.c_str(), kX11ViewClassName);
    Utils::RegisterClass(pClass);
    CX11Class* pView = Utils::GetClassByName(kX11ViewClassName);
    CX11View top(pClass, Tarsk::Core::C2DRectangle(0, 0, 100, 100));
    CX11View* pChild = new CX11View(nullptr, Tarsk::Core::C2DRectangle(10, 10, 20, 20));
    top.AddSubview(pChild);

    Private::COSXNativeBoolReturnEvent flipped(&top, kX11SelectorIsFlipped);
    // CallDefault sends the event's selector starting at the given class and stores the answer in
    // the event, where GetResult reads it.
    flipped.CallDefault(pView);
    EXPECT_TRUE(flipped.GetResult());

    Private::COSXNativeBoolReturnEvent unknown(&top, "noSuchSelector");
    unknown.CallDefault(pView);
    EXPECT_FALSE(unknown.GetResult());
    Private::COSXNativeBoolReturnEvent noClass(&top, kX11SelectorIsFlipped);
    // The selector is the one that gave true above, so the false result comes from the null class.
    noClass.CallDefault(nullptr);
    EXPECT_FALSE(noClass.GetResult());

    // The point (15, 15) lies inside both views, and the default hit test answers the child rather
    // than the top view. The top view starts at (0, 0), so no offset enters the calculation.
    Private::COSXNativeHitTestEvent hit(&top, kX11SelectorHitTest, Tarsk::Core::C2DPoint(15, 15));
    EXPECT_EQ(*static_cast<Tarsk::Core::C2DPoint*>(hit.GetNativeData()), Tarsk::Core::C2DPoint(15, 15));
    hit.CallDefault(pView);
    EXPECT_EQ(hit.GetResult(), pChild);
    EXPECT_EQ(&hit.GetNativeEvent(), static_cast<INativeEvent*>(&hit));
    EXPECT_EQ(hit.GetNativeObject(), &top);

    Private::COSXNativeNSEvent withoutEvent(pChild, "mouseDown:", nullptr);
    EXPECT_EQ(withoutEvent.GetNativeArgument(), nullptr);
    withoutEvent.CallDefault(pView);  // no event: nothing, no crash

    Private::COSXNativeShouldCloseEvent close(&top, kX11SelectorWindowShouldClose, nullptr);
    close.CallDefault(pView);
    // A close event ends up true here, whereas the unknown selector above left its event at false.
    EXPECT_TRUE(close.GetResult());

    Private::CDummyEvent dummy;
    dummy.CallDefault(pView);
    EXPECT_EQ(dummy.GetNativeObject(), nullptr);
    EXPECT_EQ(dummy.GetSelector(), nullptr);

    Private::COSXSizeEvent size(Tarsk::Core::C2DSize(3, 4));
    EXPECT_EQ(size.GetSize(), Tarsk::Core::C2DSize(3, 4));
    EXPECT_EQ(size.GetNativeEvent().GetSelector(), nullptr);
    Private::COSXNativeBoolEvent enable(&top, "setEnabled:", true);
    // The enable event refers to the native event instead of copying it, as the address check
    // below shows, so the native event must live at least as long.
    Private::COSXEnableEvent enabled(enable);
    EXPECT_TRUE(enabled.IsEnabled());
    EXPECT_EQ(&enabled.GetNativeEvent(), static_cast<INativeEvent*>(&enable));
}

// A press continues the series when button and view match and it is close enough to the previous
// press in time and place. Comparison is with the previous press, not the first: 1000, 1100 and
// 1500 count 1, 2, 3 although they span 500 ms. The limit of 400 ms is inclusive, so the 401 ms
// from 1500 to 1901 start again at 1.
TEST(X11ClickCounter, CountsPressesOfOneSeries)
{
    int viewA = 0, viewB = 0;
    struct SPress
    {
        uint32_t button;
        const void* view;
        // Server time is a 32-bit millisecond count, but unsigned long can be 64 bits wide, so the
        // difference has to be taken in 32 bits. From 0xFFFFFFF0 to 0x50 that gives 0x60, or 96
        // ms, and the series goes on.
        unsigned long time;
        int32_t x, y;
        int32_t expected;
    };
    const SPress presses[] = {
        {1, &viewA, 1000, 10, 10, 1},
        {1, &viewA, 1100, 12, 13, 2},   // 100 ms later, 3 px away
        {1, &viewA, 1500, 12, 13, 3},   // exactly 400 ms
        {1, &viewA, 1901, 12, 13, 1},   // 401 ms: a new series
        {1, &viewA, 1950, 17, 13, 1},   // 5 px away
        {3, &viewA, 2000, 17, 13, 1},   // other button
        {3, &viewB, 2050, 17, 13, 1},   // other view
        {3, &viewB, 2100, 17, 13, 2},
        {1, &viewB, 0xFFFFFFF0ul, 0, 0, 1},
        {1, &viewB, 0x00000050ul, 0, 0, 2},  // server time wrapped
    };
    CX11ClickCounter counter;
    EXPECT_EQ(counter.GetLastCount(), 0);
    for (const SPress& press : presses)
    {
        EXPECT_EQ(counter.Press(press.button, press.view, press.time, press.x, press.y), press.expected) << press.time;
        EXPECT_EQ(counter.GetLastCount(), press.expected);
    }
    counter.Reset();
    // This press comes 16 ms after the last one with the same button, view and place. Without the
    // reset it would count as 3.
    EXPECT_EQ(counter.Press(1, &viewB, 0x60, 0, 0), 1);
}

}  // namespace
