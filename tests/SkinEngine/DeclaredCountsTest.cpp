// The skin engine's readers of stored lists (a skin model's state, its persistent values among them, and the
// parser's recorded definitions and templates) over documents that declare far more entries than they hold:
// each reads what the document holds (its work counted in reads), says what it found malformed, and never
// walks the declared count.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "SkinEngine/DefineParser.h"
#include "SkinEngine/ModelState.h"
#include "SkinEngine/TemplateParser.h"
#include "core/MalformedDataReport.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"
#include "datamodel/DataModelObjectTypes.h"
#include "math/MathObjectTypes.h"
#include "tests/support/CountingReadStream.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using namespace Tarsk::Serialization;
using TarskTest::kHugeCount;

// Each list is written with its few real entries, its stored count is replaced by a far larger
// one, and it is read back. Reading has to end at the entries that are there and report both
// numbers, so a list of two that claims 2147483647 must say that it holds 2.
TEST(DeclaredCounts, SkinEngineListsReadWhatTheDocumentHolds)
{
    Math::RegisterMathObjectTypes();
    DataModel::RegisterDataModelObjectTypes();

    // Two values and one group with a value of its own, so the state's two counts can be inflated
    // separately.
    CModelState state;
    state.GetParams().emplace_back("gain", 0.5);
    state.GetParams().emplace_back("mix", 0.25);
    state.GetGroups().emplace_back("panel", CModelState());
    state.GetGroups().back().GetValue().GetParams().emplace_back("inner", 1.0);
    CTemplateNode node("top", nullptr);
    node.AppendChild(new CTemplateNode("first", nullptr));
    node.AppendChild(new CTemplateNode("second", nullptr));
    CTemplateParser::CTemplatesMap templates;
    templates.Insert(new CTemplateRootNode("one", nullptr));
    templates.Insert(new CTemplateRootNode("two", nullptr));
    CDefineParser definitions(nullptr);
    Containers::CNamedAttributes knob;
    knob.SetValue("base_type", "KNOB");
    definitions.AddDefinition("BIG_KNOB", knob);
    definitions.AddDefinition("SMALL_KNOB", knob);

    // The targets live outside the cases because the readers capture them by reference. Both state
    // cases read into the same object, so the second starts from one that has been used before.
    CModelState readState;
    CTemplateNode readNode("", nullptr);
    CTemplateParser::CTemplatesMap readTemplates;
    CDefineParser readDefinitions(nullptr);
    // The state has a limit of its own, 1048576, and is tried with exactly that count. The other
    // lists use the largest 32-bit signed value.
    const int64_t stateBound = CModelState::kMaxStoredCount;
    // A row names the case, writes the document, picks the count attribute and the number to
    // declare, reads the result, and gives the text expected in the report.
    const TarskTest::SDeclaredCountCase cases[] = {
        {"state values at the bound", [&](CXmlDataObject& d) { state.Serialize(d); }, "pCount", stateBound,
         [&](const IReadDataStream& s) { return readState.DeSerialize(s); },
         "declares 1048576 entries and holds"},
        {"state groups at the bound", [&](CXmlDataObject& d) { state.Serialize(d); }, "gCount", stateBound,
         [&](const IReadDataStream& s) { return readState.DeSerialize(s); },
         "declares 1048576 entries and holds 1"},
        {"recorded template", [&](CXmlDataObject& d) { node.Serialize(d); }, "childrenCount", kHugeCount,
         [&](const IReadDataStream& s) { return readNode.DeSerialize(s); },
         "A recorded template declares 2147483647 entries and holds"},
        {"recorded templates", [&](CXmlDataObject& d) { templates.Serialize(d); }, "itemsCount", kHugeCount,
         [&](const IReadDataStream& s) { return readTemplates.DeSerialize(s); },
         "A recorded list of templates declares 2147483647 entries and holds 2"},
        {"recorded definitions", [&](CXmlDataObject& d) { definitions.Serialize(d); }, "itemsCount",
         kHugeCount, [&](const IReadDataStream& s) { return readDefinitions.DeSerialize(s); },
         "A recorded list of definitions declares 2147483647 entries and holds 2"},
    };
    for (const TarskTest::SDeclaredCountCase& c : cases)
        TarskTest::ExpectReadOfWhatIsHeld(c, 300);
    // What the lists held before the gap was read.
    EXPECT_TRUE(readDefinitions.IsDefined("BIG_KNOB"));
    // A malformed count must not cost the entries that were read: the list is reported, not
    // emptied.
    EXPECT_TRUE(readTemplates.Find("one") != nullptr);
}
