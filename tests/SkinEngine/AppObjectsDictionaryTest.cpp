/*
 * Checks the dictionary of application objects and the typed lookup built on it: who destroys an
 * object after a clash, a detach, a removal or the tear-down, and which error text a failed lookup
 * writes. Ownership is measured with probe objects that raise a counter of the test when they are
 * destroyed. The lookup tests share a fixture holding a writable parameter, a read-only one and a
 * string. Logged texts are compared whole, through one helper that also checks how they were
 * logged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ModelDynamicObjectBuilder.h"

namespace
{

using namespace Tarsk;
using AppEngine::CAppObjectsDictionary;
using AppEngine::FindObjectById;

// Returns the logged texts in order and checks on the way that each record is an error of level 0.
// A wrong kind fails the test but the text is still collected, so the caller's comparison shows
// the full list.
std::vector<std::string> Messages(const CoreUtilities::CMemMessageLog& log)
{
    std::vector<std::string> texts;
    const auto& records = log.GetRecords();
    for (int32_t i = 0; i < records.GetSize(); ++i)
    {
        const auto& record = records[i];
        EXPECT_EQ(record.kind, Core::IMessageLog::kError);
        EXPECT_EQ(record.level, 0);
        texts.emplace_back(record.text.GetCString());
    }
    return texts;
}

// A dynamic object that counts its destruction.
class CProbeObject : public Runtime::CDynamicObject
{
public:
    explicit CProbeObject(int& destroyed) : m_destroyed(destroyed) {}
    ~CProbeObject() override { ++m_destroyed; }

private:
    // Held by reference, so the counter must outlive the probe.
    int& m_destroyed;
};

TEST(AppObjectsDictionary, ClashKeepsTheFirstAndDestroysAnOwnedSecond)
{
    // The counters outlive the dictionary, which destroys the objects it owns last.
    int firstDestroyed = 0;
    int secondDestroyed = 0;
    int otherDestroyed = 0;
    CoreUtilities::CMemMessageLog log;
    CAppObjectsDictionary dictionary(&log);
    auto* first = new CProbeObject(firstDestroyed);
    ASSERT_TRUE(dictionary.Add("gain", first, true));
    // The refused object is destroyed inside the failed Add, so a caller that passes ownership
    // must not delete it afterwards.
    EXPECT_FALSE(dictionary.Add("gain", new CProbeObject(secondDestroyed), true));
    EXPECT_EQ(secondDestroyed, 1);
    EXPECT_EQ(dictionary.Find("gain"), first);
    EXPECT_EQ(Messages(log),
              std::vector<std::string>{"'gain' : this object identifier already exists, use another identifier."});

    // Identifiers are case-sensitive.
    EXPECT_TRUE(dictionary.Add("Gain", new CProbeObject(otherDestroyed), true));
    // "gain" and "Gain" are two entries; the refused second "gain" is not counted.
    EXPECT_EQ(dictionary.GetCount(), 2);

    // A borrowed object is left alone by a failed add.
    int borrowedDestroyed = 0;
    {
        CProbeObject borrowed(borrowedDestroyed);
        EXPECT_FALSE(dictionary.Add("Gain", &borrowed, false));
        // Checked before the scope ends, because the probe's own destructor then raises the
        // counter to 1.
        EXPECT_EQ(borrowedDestroyed, 0);
    }
    // One message for each refused add: "gain" and later "Gain".
    EXPECT_EQ(log.GetCount(), 2);
}

TEST(AppObjectsDictionary, WithoutALogAClashWritesNothing)
{
    // Both probes share this counter, so the 1 expected below means that the second was destroyed
    // and the first is still held.
    int destroyed = 0;
    CAppObjectsDictionary dictionary;
    ASSERT_TRUE(dictionary.Add("gain", new CProbeObject(destroyed), true));
    EXPECT_FALSE(dictionary.Add("gain", new CProbeObject(destroyed), true));
    EXPECT_EQ(destroyed, 1);

    CoreUtilities::CMemMessageLog log;
    // SetMessageLog returns the log it replaces: null here, and the address of this log at the end
    // of the test.
    EXPECT_EQ(dictionary.SetMessageLog(&log), nullptr);
    EXPECT_EQ(dictionary.GetMessageLog(), &log);
    EXPECT_FALSE(dictionary.Add("x", nullptr, true));
    EXPECT_EQ(log.GetCount(), 0) << "a refused null object is no clash";
    // The log is declared after the dictionary and is destroyed before it, so it is taken out
    // again while both exist.
    EXPECT_EQ(dictionary.SetMessageLog(nullptr), &log);
}

TEST(AppObjectsDictionary, RemovalNotifiesAndDestroysOwnedObjects)
{
    int destroyed = 0;
    std::vector<std::string> removed;
    // Records the names in the order of removal. It is declared outside the inner scope because
    // the dictionary still notifies it while being torn down.
    struct CListener : Core::TIArgCommand<Runtime::IConstDynamicObjectsDictionary::Entry&>
    {
        explicit CListener(std::vector<std::string>& names) : m_names(names) {}
        void Execute(Runtime::IConstDynamicObjectsDictionary::Entry& entry) override { m_names.push_back(entry.name); }
        std::vector<std::string>& m_names;
    } listener(removed);
    {
        CAppObjectsDictionary dictionary;
        dictionary.GetRemovedEventProvider()->AddListener(&listener);
        dictionary.Add("a", new CProbeObject(destroyed), true);
        dictionary.Add("b", new CProbeObject(destroyed), true);
        auto* kept = new CProbeObject(destroyed);
        dictionary.Add("c", kept, true);

        bool owned = false;
        // Detaching notifies the listener like a removal but does not destroy the object. It hands
        // ownership back through the flag, so the test deletes the object itself.
        EXPECT_EQ(dictionary.Detach("c", owned), kept);
        EXPECT_TRUE(owned);
        delete kept;
        // A null identifier is accepted by Detach, Remove and Find and has no effect; the listener
        // hears nothing of it either.
        EXPECT_EQ(dictionary.Detach(nullptr, owned), nullptr);
        dictionary.Remove(nullptr);
        dictionary.Remove("a");
        // One from deleting "c" by hand and one from removing "a"; "b" follows when the dictionary
        // goes out of scope and makes it 3.
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(dictionary.Find(nullptr), nullptr);
    }
    EXPECT_EQ(destroyed, 3) << "the tear-down destroys what is left";
    EXPECT_EQ(removed, (std::vector<std::string>{"c", "a", "b"}));
}

class FindObjectByIdTest : public testing::Test
{
protected:
    FindObjectByIdTest()
    {
        DataModel::CModelDynamicObjectBuilder builder;
        m_dictionary.Add("p", builder.CreateParamDynamicObject(&m_param, false), true);
        m_dictionary.Add("s", builder.CreateStringDynamicObject(&m_string, false), true);
        // The object behind "ro" has the same type as the one behind "p"; only the builder call
        // makes it read-only.
        m_dictionary.Add("ro", builder.CreateConstParamDynamicObject(&m_constParam, false), true);
    }

    // Declared before the dictionary, which takes its address on construction, and so destroyed
    // after it.
    CoreUtilities::CMemMessageLog m_log;
    CAppObjectsDictionary m_dictionary{&m_log};
    DataModel::Objects::CCaptureParam m_param;
    DataModel::Objects::CCaptureParam m_constParam;
    DataModel::Objects::CCaptureString m_string;
};

TEST_F(FindObjectByIdTest, FindsTheRequestedInterface)
{
    // Comparing with the static_cast shows that the lookup gives the interface of the very object
    // that was wrapped, not of a copy.
    EXPECT_EQ(FindObjectById<DataModel::ICaptureParam>(m_dictionary, "p", true),
              static_cast<DataModel::ICaptureParam*>(&m_param));
    // A read-only request succeeds on a writable object.
    EXPECT_EQ(FindObjectById<DataModel::IConstCaptureParam>(m_dictionary, "p", true),
              static_cast<DataModel::IConstCaptureParam*>(&m_param));
    EXPECT_NE(FindObjectById<Runtime::IDynamicObject>(m_dictionary, "s", true), nullptr);
    EXPECT_NE(FindObjectById<DataModel::ICaptureString>(m_dictionary, "s", true), nullptr);
    // Reporting was requested in each lookup above, yet a successful one writes nothing.
    EXPECT_EQ(m_log.GetCount(), 0);
}

struct SFailureCase
{
    const char* label;
    const char* identifier;
    int kind;  // 0 writable parameter, 1 read-only parameter, 2 string, 3 untyped, 4 action
    bool report;
    const char* message;  // null: none
};

// Building on the fixture gives each case a fresh dictionary and log, so the log holds only what
// that case wrote.
class FindObjectByIdFailure : public FindObjectByIdTest, public testing::WithParamInterface<SFailureCase>
{
};

TEST_P(FindObjectByIdFailure, ReportsTheStandardMessages)
{
    const SFailureCase& c = GetParam();
    // The lookups return different pointer types; a plain const void* is enough because only null
    // is expected.
    const void* found = nullptr;
    switch (c.kind)
    {
    case 0: found = FindObjectById<DataModel::ICaptureParam>(m_dictionary, c.identifier, c.report); break;
    case 1: found = FindObjectById<DataModel::IConstCaptureParam>(m_dictionary, c.identifier, c.report); break;
    case 2: found = FindObjectById<DataModel::ICaptureString>(m_dictionary, c.identifier, c.report); break;
    case 3: found = FindObjectById<Runtime::IDynamicObject>(m_dictionary, c.identifier, c.report); break;
    default: found = FindObjectById<DataModel::Objects::IConstAction>(m_dictionary, c.identifier, c.report); break;
    }
    EXPECT_EQ(found, nullptr) << c.label;
    std::vector<std::string> expected;
    // A null message leaves the expected list empty, so the cases that should stay silent are
    // checked as strictly as the others.
    if (c.message)
        expected.emplace_back(c.message);
    EXPECT_EQ(Messages(m_log), expected) << c.label;
}

// There are two kinds of failure: the identifier is unknown, or the object lacks the requested
// interface. The second text names what was asked for, not what was found: a read-only parameter
// requested from the string "s" gives "read only parameter". "P" is unknown because only "p" was
// added.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindObjectByIdFailure,
    testing::Values(
        SFailureCase{"parameter on a string", "s", 0, true, "s: Unknown parameter identifier (wrong object type)."},
        SFailureCase{"unknown", "x", 0, true, "x: Unknown identifier (object does not exist)."},
        SFailureCase{"not reported", "x", 0, false, nullptr},
        SFailureCase{"wrong type not reported", "s", 0, false, nullptr},
        SFailureCase{"writable on read-only", "ro", 0, true, "ro: Unknown parameter identifier (wrong object type)."},
        SFailureCase{"read-only on a string", "s", 1, true,
                     "s: Unknown read only parameter identifier (wrong object type)."},
        SFailureCase{"action", "p", 4, true, "p: Unknown action identifier (wrong object type)."},
        SFailureCase{"untyped unknown", "x", 3, true, "x: Unknown identifier (object does not exist)."},
        SFailureCase{"case matters", "P", 0, true, "P: Unknown identifier (object does not exist)."}));

TEST_F(FindObjectByIdTest, WithoutALogNothingIsReported)
{
    // The fixture's log is only detached, so its count can still prove that nothing reached it,
    // even for a null identifier with reporting on.
    m_dictionary.SetMessageLog(nullptr);
    EXPECT_EQ(FindObjectById<DataModel::ICaptureParam>(m_dictionary, "s", true), nullptr);
    EXPECT_EQ(FindObjectById<DataModel::ICaptureParam>(m_dictionary, nullptr, true), nullptr);
    EXPECT_EQ(m_log.GetCount(), 0);
}

TEST_F(FindObjectByIdTest, LookupsMayCarryTheirOwnKindText)
{
    // The fourth argument replaces the kind derived from the interface, so the message says
    // "object" where it would say "parameter".
    EXPECT_EQ(FindObjectById<DataModel::ICaptureParam>(m_dictionary, "s", true, "object"), nullptr);
    EXPECT_EQ(Messages(m_log), std::vector<std::string>{"s: Unknown object identifier (wrong object type)."});
}

template <class TInterface>
std::string WrongTypeMessage()
{
    CoreUtilities::CMemMessageLog log;
    CAppObjectsDictionary dictionary(&log);
    dictionary.Add("bare", new Runtime::CDynamicObject, true);  // answers no interface at all
    // EXPECT is needed here, since the ASSERT macros of GoogleTest cannot be used in a function
    // that returns a value.
    EXPECT_EQ(FindObjectById<TInterface>(dictionary, "bare", true), nullptr);
    const std::vector<std::string> messages = Messages(log);
    // With any other number of messages the answer is a marker such as "<0 messages>", which makes
    // the caller's comparison fail readably instead of indexing an empty list.
    return messages.size() == 1 ? messages[0] : "<" + std::to_string(messages.size()) + " messages>";
}

TEST(FindObjectByIdKinds, EachRequestedInterfaceNamesItsKind)
{
    using namespace DataModel;
    // The kind does not simply follow from a const interface: IConstCollection is "read only
    // collection", but IConstParamInfo is "parameter info" and IConstAction is "action".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {WrongTypeMessage<Objects::IConstParamInfo>(), "parameter info"},
        {WrongTypeMessage<ICaptureParam>(), "parameter"},
        {WrongTypeMessage<ICaptureCurve>(), "curve"},
        {WrongTypeMessage<ICaptureSurface>(), "surface"},
        {WrongTypeMessage<ICaptureString>(), "string"},
        {WrongTypeMessage<ICaptureCustomProperty>(), "custom property"},
        {WrongTypeMessage<IConstCaptureParam>(), "read only parameter"},
        {WrongTypeMessage<IConstCaptureCurve>(), "read only curve"},
        {WrongTypeMessage<IConstCaptureSurface>(), "read only surface"},
        {WrongTypeMessage<IConstCaptureString>(), "read only string"},
        {WrongTypeMessage<IConstCaptureCustomProperty>(), "read only custom property"},
        {WrongTypeMessage<IConstCollection>(), "read only collection"},
        {WrongTypeMessage<Objects::IConstAction>(), "action"},
        {WrongTypeMessage<Core::IEventProvider>(), "event"},
    };
    for (const auto& [message, kind] : cases)
        EXPECT_EQ(message, "bare: Unknown " + kind + " identifier (wrong object type).");
}

TEST(FindObjectByIdKinds, InterfacesAreAskedByTheirFixedIds)
{
    // The ids are part of saved data and of every model object's dynamic object.
    using namespace DataModel;
    // The comparison is case-sensitive, so the lower-case letters in this id have to stay as they
    // are.
    EXPECT_STREQ(Runtime::TTypeTraits<Objects::IConstParamInfo>::GetId(), "{DFBF1DCC-A091-49ea-A2A0-6A347FDEB201}");
    EXPECT_STREQ(Runtime::TTypeTraits<ICaptureCustomProperty>::GetId(), "{D6F430BF-27F2-4412-95D9-BFCACAB3FDDD}");
    EXPECT_STREQ(Runtime::TTypeTraits<IConstCollection>::GetId(), "{678763D0-382C-4946-A1B9-5F13ACD72127}");
    EXPECT_STREQ(Runtime::TTypeTraits<Objects::IConstAction>::GetId(), "{4C631B07-8FDD-4987-9124-736B79C0F3E0}");
    EXPECT_STREQ(Runtime::TTypeTraits<Core::IEventProvider>::GetId(), "{BC06277B-720E-490E-A863-C52138618F0B}");
}

}  // namespace
