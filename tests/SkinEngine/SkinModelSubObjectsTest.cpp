// The companion objects the skin model registers beside each exposed object: descriptor fields, edit
// state, string length, running state, metadata items and change events.

#include <gtest/gtest.h>

#include <cmath>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelHelpers.h"
#include "SkinModelTestSupport.h"
#include "core/MemMessageLog.h"
#include "datamodel/MTSharedMetadata.h"

namespace SkinModelTest
{
namespace
{

using namespace Tarsk::DataModel;
using Objects::CParamInfo;
using Objects::kParamTypeReal;
using AppEngine::CSkinModel;
using AppEngine::CSkinModelExposure;
using AppEngine::FindObjectById;

class SkinModelSubObjects : public ::testing::Test
{
protected:
    // Must stay ahead of the model, which is given its address and is destroyed first.
    CoreUtilities::CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};

    std::set<std::string> Ids() const { return Identifiers(model.GetObjects()); }

    // Gives null both when the identifier is absent and when the object lacks the interface T. The
    // tests rely on this to tell writable from read-only objects and to find where a chain of
    // identifiers ends.
    template <class T>
    T* Find(const char* id)
    {
        return FindObjectById<T>(model.GetObjects(), id, false, nullptr);
    }

    // A model parameter with range [-24, 24], default 0 and unit "dB", owned by the model once exposed.
    static Objects::CCaptureParam* NewGain()
    {
        auto* gain = new Objects::CCaptureParam;
        // The descriptor on the right is a temporary that ends with this statement, so its values
        // have to be copied into the parameter's own descriptor.
        gain->GetInfo().CopyFrom(static_cast<const Objects::IConstParamInfo&>(
            CParamInfo(kParamTypeReal, "Gain", "dB", "", nullptr, -24, 24, 0)));
        return gain;
    }
};

// Searching with rfind from position 0 can match just at the start, which makes it a plain "starts
// with" test. With "p.meta." the identifier "p.meta.locked" goes and "p.max" stays.
std::set<std::string> WithoutPrefix(const std::set<std::string>& ids, const std::string& prefix)
{
    std::set<std::string> result;
    for (const std::string& id : ids)
        if (id.rfind(prefix, 0) != 0)
            result.insert(id);
    return result;
}

// Comparing whole sets of identifiers catches a surplus sub-object as well as a missing one. Each
// kind of object has its own set, so actions and the remaining kinds get separate models.
TEST_F(SkinModelSubObjects, EachKindYieldsItsSubObjectsAndNoOthers)
{
    Objects::CCaptureParam* gain = NewGain();
    Objects::CMTSharedMetadata metadata;
    metadata.AddConstParam("locked", CParamInfo(Objects::kParamTypeBoolean, "locked", "", "", nullptr, 0, 1, 1));
    gain->GetInfo().SetMetadata(&metadata);
    // The null argument is the place of the filter: without one, all sub-objects are registered.
    ASSERT_TRUE(model.ExposeParam("p", gain, nullptr, 1));

    // Each descriptor field brings a change event of its own, but p.info does not.
    const std::set<std::string> expected = {
        "p",          "p.info",   "p.default", "p.default.value_changed", "p.min",  "p.min.value_changed",
        "p.max",      "p.max.value_changed",   "p.unit",                  "p.unit.value_changed",
        "p.name",     "p.name.value_changed",  "p.capturing",             "p.capturing.value_changed",
        "p.value_changed"};
    EXPECT_EQ(WithoutPrefix(Ids(), "p.meta."), expected);
    // The metadata item is an object of its own kind, with its own sub-objects.
    const std::set<std::string> ids = Ids();
    for (const char* id : {"p.meta.locked", "p.meta.locked.info", "p.meta.locked.min", "p.meta.locked.value_changed"})
        EXPECT_EQ(ids.count(id), 1u) << id;
    auto* locked = Find<IConstCaptureParam>("p.meta.locked");
    ASSERT_NE(locked, nullptr);
    // The item is a constant parameter, and its value is the default of its descriptor, 1.
    EXPECT_EQ(locked->GetValue(), 1.0);

    CSkinModel actions(nullptr, nullptr, nullptr, nullptr);
    auto* action = new Objects::CAction;
    action->GetInfo().SetName("Bypass");
    ASSERT_TRUE(actions.ExposeAction("a", action, nullptr, 1));
    EXPECT_EQ(Identifiers(actions.GetObjects()),
              (std::set<std::string>{"a", "a.running", "a.running.value_changed", "a.name", "a.name.value_changed"}));

    CSkinModel others(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(others.ExposeCurve("c", new Objects::CCaptureCurve, nullptr, 1));
    ASSERT_TRUE(others.ExposeConstSurface("s", new Objects::CCaptureSurface, nullptr, 1));
    ASSERT_TRUE(others.ExposeString("t", new Objects::CCaptureString("x"), nullptr, 1));
    EXPECT_EQ(Identifiers(others.GetObjects()),
              (std::set<std::string>{"c", "c.x_info", "c.y_info", "c.value_changed", "s", "s.x_info", "s.y_info",
                                     "s.z_info", "s.value_changed", "t", "t.length", "t.length.value_changed",
                                     "t.capturing", "t.capturing.value_changed", "t.value_changed"}));
}

// Holds exactly the entries given: "*x" matches identifiers ending in x, "x*" those starting with x,
// anything else itself (an identifier set would also hold the prefixes of each entry).
class CExactFilter : public virtual AppEngine::ISkinModelExposure
{
public:
    explicit CExactFilter(std::vector<std::string> entries) : m_entries(std::move(entries)) {}
    void Add(const char* identifier) override { m_entries.emplace_back(identifier); }
    bool Contains(const char* identifier) const override
    {
        // A null identifier is treated as an empty one, since a std::string must not be built from
        // null.
        const std::string id(identifier ? identifier : "");
        for (const std::string& entry : m_entries)
        {
            // The leading star is tested first, so "*" alone has an empty tail and matches any
            // identifier, and in "*x*" the last star is an ordinary character.
            if (!entry.empty() && entry.front() == '*')
            {
                const std::string tail = entry.substr(1);
                // The size test has to come first: the subtraction is unsigned and would wrap for
                // an identifier shorter than the tail. For "*.min" and "p.min" the last four of
                // five characters are compared, from position 1.
                if (id.size() >= tail.size() && id.compare(id.size() - tail.size(), tail.size(), tail) == 0)
                    return true;
            }
            else if (!entry.empty() && entry.back() == '*')
            {
                // The part before the star must match in full, so "p.*" takes "p.min" but not "p"
                // itself.
                if (id.rfind(entry.substr(0, entry.size() - 1), 0) == 0)
                    return true;
            }
            else if (id == entry)
                return true;
        }
        return false;
    }
    // Copies nothing: a target passed in stays as it was.
    void CopyTo(AppEngine::ISkinModelExposure&, const char*, const char*) const override {}

private:
    std::vector<std::string> m_entries;
};

TEST_F(SkinModelSubObjects, TheReferencedIdsChooseObjectAndSubObjectsOneByOne)
{
    struct Case
    {
        std::vector<std::string> referenced;
        std::set<std::string> expected;
    };
    // A sub-object can be registered without its object, as "*.min" shows. A change event also
    // needs its field: "p.min.value_changed" fits "*.value_changed" but is left out because p.min
    // is not referenced, while the event of p.default comes along. Choosing nothing, as with "q",
    // still counts as success.
    const Case cases[] = {
        {{"*.min"}, {"p.min"}},
        {{"*.max"}, {"p.max"}},
        {{"p"}, {"p"}},
        {{"p.default", "*.value_changed"}, {"p.default", "p.default.value_changed", "p.value_changed"}},
        {{"p.*"}, {"p.info", "p.default", "p.min", "p.max", "p.unit", "p.name", "p.capturing", "p.value_changed",
                   "p.default.value_changed", "p.min.value_changed", "p.max.value_changed", "p.unit.value_changed",
                   "p.name.value_changed", "p.capturing.value_changed"}},
        {{"q"}, {}},
    };
    for (const Case& c : cases)
    {
        // A new model for each case, because the identifier p would otherwise be taken from the
        // second case on.
        CSkinModel filtered(nullptr, nullptr, nullptr, nullptr);
        CExactFilter referenced(c.referenced);
        EXPECT_TRUE(filtered.ExposeParam("p", NewGain(), &referenced, 1)) << c.referenced[0];
        EXPECT_EQ(Identifiers(filtered.GetObjects()), c.expected) << c.referenced[0];
    }

    // With an identifier set, an identifier brings its prefixes: p.default also registers p.
    CSkinModel model2(nullptr, nullptr, nullptr, nullptr);
    CSkinModelExposure referenced;
    referenced.Add("p.default");
    EXPECT_TRUE(model2.ExposeParam("p", NewGain(), &referenced, 1));
    EXPECT_EQ(Identifiers(model2.GetObjects()), (std::set<std::string>{"p", "p.default"}));
}

// In the writable form the fields are views of the parameter's descriptor: setting p.max changes
// the range of gain itself, and a change to one field is announced by all of them.
TEST_F(SkinModelSubObjects, WritableDescriptorFieldsWriteTheDescriptorAndAllFollowIt)
{
    Objects::CCaptureParam* gain = NewGain();
    ASSERT_TRUE(model.ExposeParam("p", gain, nullptr, 1));
    auto* max = Find<ICaptureParam>("p.max");
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->GetValue(), 24.0);
    // The field p.max may take any finite value, so its own range is the whole range of double.
    // Its default is the maximum at the time of exposing, 24.
    EXPECT_EQ(max->GetInfo().GetMax(), std::numeric_limits<double>::max());
    EXPECT_EQ(max->GetInfo().GetMin(), -std::numeric_limits<double>::max());
    EXPECT_EQ(max->GetInfo().GetDefault(), 24.0);
    EXPECT_STREQ(max->GetInfo().GetName(), "Gain Max");

    std::vector<std::unique_ptr<CListen>> listeners;
    for (const char* id : {"p.default", "p.min", "p.max", "p.unit", "p.name"})
    {
        auto* object = Find<Core::IValueChangedEventProvider>(id);
        ASSERT_NE(object, nullptr) << id;
        listeners.push_back(std::make_unique<CListen>(object->GetValueChangedEventProvider()));
    }
    max->SetValue(10);
    EXPECT_EQ(gain->GetInfo().GetMax(), 10.0);
    // These counts must be read before the writes that follow, since those change the descriptor
    // again. One write gives exactly one notification on each of the five fields.
    for (const auto& listener : listeners)
        EXPECT_EQ(listener->Count(), 1);

    Find<ICaptureString>("p.unit")->SetValue("Hz");
    Find<ICaptureString>("p.name")->SetValue("Drive");
    Find<ICaptureParam>("p.min")->SetValue(-6);
    EXPECT_STREQ(gain->GetInfo().GetUnit(), "Hz");
    EXPECT_STREQ(gain->GetInfo().GetName(), "Drive");
    EXPECT_EQ(gain->GetInfo().GetMin(), -6.0);
    // Names given at creation stay.
    EXPECT_STREQ(Find<IConstCaptureString>("p.name")->GetInfo().GetName(), "Gain Name");
}

TEST_F(SkinModelSubObjects, ReadOnlyDescriptorFieldsShowOneValueEach)
{
    Objects::CCaptureParam* gain = NewGain();
    ASSERT_TRUE(model.ExposeConstParam("p", gain, nullptr, 1));
    EXPECT_EQ(Find<ICaptureParam>("p.min"), nullptr) << "read-only form";

    struct Case
    {
        const char* id;
        double value, min, max, defaultValue;
        const char* name;
    };
    // A read-only limit is a constant whose minimum, maximum and default all equal its value. The
    // default field differs: it keeps the range of the parameter, -24 to 24.
    const Case cases[] = {
        {"p.min", -24, -24, -24, -24, "Gain Min"},
        {"p.max", 24, 24, 24, 24, "Gain Max"},
        {"p.default", 0, -24, 24, 0, "Gain Default"},
    };
    for (const Case& c : cases)
    {
        auto* object = Find<IConstCaptureParam>(c.id);
        ASSERT_NE(object, nullptr) << c.id;
        EXPECT_EQ(object->GetValue(), c.value) << c.id;
        EXPECT_EQ(object->GetInfo().GetMin(), c.min) << c.id;
        EXPECT_EQ(object->GetInfo().GetMax(), c.max) << c.id;
        EXPECT_EQ(object->GetInfo().GetDefault(), c.defaultValue) << c.id;
        EXPECT_STREQ(object->GetInfo().GetName(), c.name) << c.id;
    }
    auto* unit = Find<IConstCaptureString>("p.unit");
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->GetValue(), "dB");
    EXPECT_STREQ(unit->GetInfo().GetDefaultValue(), "dB");
    EXPECT_STREQ(unit->GetInfo().GetName(), "Gain Unit");
    CListen unitChanges(unit->GetValueChangedEventProvider());
    // Read-only applies to the exposed object. The descriptor can still be changed through gain,
    // and the unit object then shows the new text and notifies once.
    gain->GetInfo().SetUnit("%");
    EXPECT_STREQ(unit->GetValue(), "%");
    EXPECT_EQ(unitChanges.Count(), 1);
}

TEST_F(SkinModelSubObjects, StringLengthCountsBytes)
{
    auto* text = new Objects::CCaptureString("");
    text->GetInfo().SetName("Title");
    ASSERT_TRUE(model.ExposeString("s", text, nullptr, 1));
    auto* length = Find<IConstCaptureParam>("s.length");
    ASSERT_NE(length, nullptr);
    EXPECT_STREQ(length->GetInfo().GetName(), "Title Length");
    EXPECT_EQ(length->GetInfo().GetMax(), 1e16);
    CListen changes(length->GetValueChangedEventProvider());

    struct Case
    {
        const char* text;
        double length;
    };
    // The second text is one accented letter, which takes two bytes in UTF-8 and so has length 2.
    // A null text has length 0, like an empty one.
    const Case cases[] = {{"", 0}, {"\xc3\xa9", 2}, {"abc", 3}, {nullptr, 0}};
    for (const Case& c : cases)
    {
        text->SetValue(c.text);
        EXPECT_EQ(length->GetValue(), c.length) << (c.text ? c.text : "<null>");
    }
    // The length goes 0, 2, 3, 0, which makes three real changes. The first case sets an empty
    // text on an empty string, and the lower bound leaves open whether that notifies too.
    EXPECT_GE(changes.Count(), 3);
}

TEST_F(SkinModelSubObjects, CapturingFollowsGesturesAndNotifiesBothEdges)
{
    Objects::CCaptureParam* gain = NewGain();
    ASSERT_TRUE(model.ExposeParam("p", gain, nullptr, 1));
    auto* capturing = Find<IConstCaptureParam>("p.capturing");
    ASSERT_NE(capturing, nullptr);
    EXPECT_EQ(capturing->GetInfo().GetType(), static_cast<uint32_t>(Objects::kParamTypeBoolean));
    // This name is built from the identifier "p", not from the descriptor's name "Gain".
    EXPECT_STREQ(capturing->GetInfo().GetName(), "p Capturing");
    CListen changes(capturing->GetValueChangedEventProvider());
    EXPECT_EQ(capturing->GetValue(), 0.0);
    gain->BeginCapture();
    EXPECT_EQ(capturing->GetValue(), 1.0);
    gain->SetValue(3);
    gain->EndCapture();
    EXPECT_EQ(capturing->GetValue(), 0.0);
    // One notification for the start of the gesture and one for its end; the value set in between
    // does not count as a change of the edit state.
    EXPECT_EQ(changes.Count(), 2);
}

TEST_F(SkinModelSubObjects, RunningFollowsTheActionsExecution)
{
    // Starts at a value that the running state cannot have, so a command that was never run would
    // not pass for one that saw 0.
    double seen = -1;
    auto* action = new Objects::CAction;
    IConstCaptureParam* running = nullptr;
    // Reads the running state from inside the action's execution, the one moment when it is
    // expected to be 1. It holds a pointer to the pointer because the running object can be found
    // only after the action has been exposed, when the probe is already set up.
    struct CProbe : public virtual Core::ICommand
    {
        IConstCaptureParam** running;
        double* seen;
        void Execute() override { *seen = (*running)->GetValue(); }
    } probe;
    probe.running = &running;
    probe.seen = &seen;
    // The probe is a local variable, so it must not be deleted by the action and has to last until
    // Execute below has returned.
    action->SetCommand(&probe, false);
    action->GetInfo().SetName("Reset");
    ASSERT_TRUE(model.ExposeAction("a", action, nullptr, 1));
    running = Find<IConstCaptureParam>("a.running");
    ASSERT_NE(running, nullptr);
    EXPECT_STREQ(running->GetInfo().GetName(), "Reset Running");
    CListen changes(running->GetValueChangedEventProvider());
    action->Execute();
    EXPECT_EQ(seen, 1.0);
    EXPECT_EQ(running->GetValue(), 0.0);
    // One change to 1 before the command and one back to 0 after it.
    EXPECT_EQ(changes.Count(), 2);
    EXPECT_STREQ(Find<IConstCaptureString>("a.name")->GetValue(), "Reset");
    // The model registers the very object it was given and not a copy.
    EXPECT_EQ(Find<Objects::IConstAction>("a"), action);
}

TEST_F(SkinModelSubObjects, ATakenDescriptorIdentifierStopsTheObjectsSubObjects)
{
    auto* provider = new Core::CEventProvider;
    // Takes the identifier in advance, so that the curve below clashes at its first descriptor
    // object.
    ASSERT_TRUE(model.ExposeEventProvider("c.x_info", provider, nullptr, 1));
    auto* curve = new Objects::CCaptureCurve;
    Objects::CMTSharedMetadata metadata;
    metadata.AddConstParam("locked", CParamInfo(Objects::kParamTypeBoolean, "locked", "", "", nullptr, 0, 1, 1));
    curve->GetInfo().SetMetadata(&metadata);
    EXPECT_FALSE(model.ExposeCurve("c", curve, nullptr, 1));
    // The curve itself was registered before the clash and stays, although exposing it returned
    // false. Everything after the clash is missing: the y descriptor, the change event and the
    // metadata item.
    EXPECT_EQ(Ids(), (std::set<std::string>{"c", "c.x_info"}));
    EXPECT_EQ(log.GetCountOfKind(Core::IMessageLog::kError), 1);

    auto* info = new Core::CEventProvider;
    ASSERT_TRUE(model.ExposeEventProvider("p.info", info, nullptr, 1));
    EXPECT_FALSE(model.ExposeParam("p", NewGain(), nullptr, 1));
    // For a parameter, p.info plays the same part: a clash there leaves p alone. The prefix "c"
    // takes out the identifiers left by the curve above.
    EXPECT_EQ(WithoutPrefix(Ids(), "c"), (std::set<std::string>{"p", "p.info"}));

    // A later sub-object's clash keeps what came before and after it.
    ASSERT_TRUE(model.ExposeEventProvider("q.min", new Core::CEventProvider, nullptr, 1));
    // Unlike the descriptor object, a single field is not needed by the others. The call still
    // returns false, but just q.min and the change event that would hang on it are lost.
    EXPECT_FALSE(model.ExposeParam("q", NewGain(), nullptr, 1));
    const std::set<std::string> ids = Ids();
    for (const char* id : {"q", "q.default", "q.max", "q.unit", "q.name", "q.capturing", "q.value_changed"})
        EXPECT_EQ(ids.count(id), 1u) << id;
    EXPECT_EQ(ids.count("q.min.value_changed"), 0u);
}

// Metadata whose one item carries a copy of the same metadata again, without end.
class CEndlessMetadata : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    // Makes an item solely for the name "again" and the parameter interface, and gives it this
    // same metadata, so each level offers the next one. The pointer is converted to
    // IConstCaptureParam before it becomes void*, because with virtual bases the address of the
    // interface can differ from that of the object.
    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker*) const override
    {
        if (std::string(name) != "again" || std::string(interfaceId) != IConstCaptureParam::kTypeId)
            return nullptr;
        auto* item = new Objects::CCaptureParam;
        item->GetInfo().SetMetadata(this);
        return static_cast<IConstCaptureParam*>(item);
    }
    bool ReleaseObject(void* object, const char* interfaceId) const override
    {
        if (std::string(interfaceId) != IConstCaptureParam::kTypeId)
            return false;
        // The cast must name the same interface that CreateObject converted to, since void*
        // carries no type. That is why another interface id is refused above.
        delete static_cast<IConstCaptureParam*>(object);
        return true;
    }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return new CNames; }
    IClonableNamedObjectsFactory* Clone() const override { return new CEndlessMetadata; }

private:
    // Iterates over a single name. It starts out done, so First() has to be called before the name
    // counts as current; Next() then ends the iteration.
    class CNames : public virtual Containers::IConstValueIterator<const char*>
    {
    public:
        bool IsDone() const override { return m_done; }
        void Close() override { m_done = true; }
        // The assignment inside the return is intended: it clears m_done and returns true, while
        // the one in Next() sets it and returns false.
        bool First() override { return !(m_done = false); }
        bool Next() override { return !(m_done = true); }
        const char* GetCurrent() const override { return "again"; }

    private:
        bool m_done = true;
    };
};

TEST_F(SkinModelSubObjects, EndlesslyNestedMetadataIsExposedToABoundedDepth)
{
    auto* gain = NewGain();
    CEndlessMetadata metadata;
    gain->GetInfo().SetMetadata(&metadata);
    // Reaching the depth limit is not an error: exposing succeeds, and the cut is reported as a
    // warning, checked at the end.
    EXPECT_TRUE(model.ExposeParam("p", gain, nullptr, 1));
    std::string deepest = "p";
    int depth = 0;
    // Follows p.meta.again, p.meta.again.meta.again and so on until a level is missing, so depth
    // ends as the number of nested levels registered. The loop ends only because the model stops
    // nesting.
    while (Find<IConstCaptureParam>((deepest + ".meta.again").c_str()))
    {
        deepest += ".meta.again";
        ++depth;
    }
    EXPECT_EQ(depth, CSkinModel::kMaxMetadataDepth);
    EXPECT_GE(log.GetCountOfKind(Core::IMessageLog::kWarning), 1);
}

TEST(EventProviderMux, NotifiesOncePerSourceNotification)
{
    Core::CEventProvider first, second;
    // This listener of the test's own stays on the first source throughout, so the final counts
    // differ: 1 for the first and 0 for the second.
    CListen heard(&first);
    {
        CoreUtilities::CEventProviderMux mux(&first, &second);
        CListen muxed(&mux);
        first.Notify();
        second.Notify();
        second.Notify();
        // One notification from the first source and two from the second: the mux passes each on
        // without merging them.
        EXPECT_EQ(muxed.Count(), 3);
    }
    // Gone with the mux: the sources have no listener of it left.
    EXPECT_EQ(first.GetListenersCount(), 1);
    EXPECT_EQ(second.GetListenersCount(), 0);
}

}  // namespace
}  // namespace SkinModelTest
