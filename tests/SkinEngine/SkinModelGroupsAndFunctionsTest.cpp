#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <memory>

#include "SkinEngine/OpenUrlCommand.h"
#include "gui/UserGesture.h"
#include "SkinEngine/SkinGesture.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/MemMessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ObjectsGroup.h"
#include "tests/support/OpenCommandStandIn.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using Strings = std::vector<std::string>;

class SkinModelGroupsAndFunctions : public ::testing::Test
{
protected:
    SkinModelGroupsAndFunctions()
    {
        // A loaded skin's model: its gestures are the skin's own.
        model.GetBudgetAccount().SetBudget(budget);
        // The two parameters a and b are the ready members that the group elements below refer to.
        for (const char* id : {"a", "b"})
            EXPECT_TRUE(model.ExposeParam(id, new DataModel::Objects::CCaptureParam, nullptr, 1));
    }

    // Returns the parser's verdict on the fragment, wrapped in one MODEL root so that it may hold
    // several elements. The log is cleared first, so Errors() speaks of the latest build alone,
    // but the model is not: objects of earlier builds stay and their identifiers remain taken. The
    // factory is used just by constructing it on the parser, so it has to exist before ParseString
    // runs.
    bool Build(const char* content)
    {
        log.Clear();
        CSkinParser parser(&log);
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        return parser.ParseString((std::string("<MODEL>") + content + "</MODEL>").c_str());
    }

    // Keeps the error records in log order and drops other kinds, so a comparison with a list also
    // checks the order and that nothing more was reported.
    Strings Errors() const
    {
        Strings texts;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].kind == Core::IMessageLog::kError)
                texts.push_back(log.GetRecords()[i].text.GetCString());
        return texts;
    }

    DataModel::IConstObjectsGroup* Group(const char* id)
    {
        return Runtime::QueryInterface<DataModel::IConstObjectsGroup>(model.GetObjects().Find(id));
    }

    // The log is declared before the model, which holds its address: members are destroyed in
    // reverse order, so the log outlives the model.
    CoreUtilities::CMemMessageLog log;
    std::shared_ptr<CSkinBudget> budget = std::make_shared<CSkinBudget>();
    CSkinModel model{nullptr, nullptr, nullptr, &log};
};

// Aliases pair with identifiers by position. In g, "x" goes to a, while b has no alias and keeps
// its own identifier; a is then no longer found as "a" inside the group.
TEST_F(SkinModelGroupsAndFunctions, GroupMembersGoByAliasOrByIdentifier)
{
    model.GetReferencedIds().Add("g");
    model.GetReferencedIds().Add("h");
    EXPECT_TRUE(Build(R"(<GROUP id="g" object_ids="a;b" object_aliases="x" name="Pair"/>
                         <GROUP id="h" object_ids="a;b" object_aliases="x;x;y"/>)"));
    EXPECT_TRUE(Errors().empty());
    DataModel::IConstObjectsGroup* g = Group("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetObjects().Find("x"), model.GetObjects().Find("a"));
    EXPECT_EQ(g->GetObjects().Find("b"), model.GetObjects().Find("b"));
    EXPECT_EQ(g->GetObjects().Find("a"), nullptr);
    EXPECT_STREQ(g->GetInfo().GetName(), "Pair");
    // A repeated alias keeps the first object; both connections count as made.
    DataModel::IConstObjectsGroup* h = Group("h");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetObjects().Find("x"), model.GetObjects().Find("a"));
    EXPECT_EQ(h->GetObjects().Find("y"), nullptr) << "aliases beyond the identifiers are ignored";
}

TEST_F(SkinModelGroupsAndFunctions, GroupElementsReportTheirFaults)
{
    // In the last case g names k before k is built, and no unknown identifier is reported for
    // that. The loop g, k, g is noticed at k, the group that closes it, so the message names k and
    // not g.
    const struct
    {
        const char* element;
        Strings errors;
    } cases[] = {
        {R"(<GROUP object_ids="a"/>)", {"Cannot create group, id field is empty."}},
        {R"(<GROUP id="g" object_ids="a;b" object_aliases=";y"/>)", {"Cannot create group with empty alias."}},
        {R"(<GROUP id="g" object_ids="a;zz"/>)", {"zz: Unknown identifier (object does not exist)."}},
        {R"(<GROUP id="g" object_ids="g"/>)", {"g: a group cannot contain itself"}},
        {R"(<GROUP id="g" object_ids="k"/><GROUP id="k" object_ids="a;g"/>)", {"k: a group cannot contain itself"}},
    };
    for (const auto& c : cases)
    {
        // The cases reuse the identifier g, so the model is emptied before each one. That removes
        // a and b as well, hence they are exposed again.
        model.DestroyObjects();
        EXPECT_TRUE(model.ExposeParam("a", new DataModel::Objects::CCaptureParam, nullptr, 1));
        EXPECT_TRUE(model.ExposeParam("b", new DataModel::Objects::CCaptureParam, nullptr, 1));
        model.GetReferencedIds().Add("*");
        EXPECT_FALSE(Build(c.element)) << c.element;
        EXPECT_EQ(Errors(), c.errors) << c.element;
    }
    // The member that the empty alias named went in under its identifier.
    model.DestroyObjects();
    EXPECT_TRUE(model.ExposeParam("a", new DataModel::Objects::CCaptureParam, nullptr, 1));
    model.GetReferencedIds().Add("*");
    // Build fails because of the empty alias, yet the group is still made: a false result does not
    // mean that nothing was added to the model.
    EXPECT_FALSE(Build(R"(<GROUP id="g" object_ids="a" object_aliases=""/>)"));
    ASSERT_NE(Group("g"), nullptr);
    EXPECT_NE(Group("g")->GetObjects().Find("a"), nullptr);
}

// Neither the member zz nor the function Other is known, but without a reference to g or f their
// attributes raise no error and the build succeeds.
TEST_F(SkinModelGroupsAndFunctions, AnUnreferencedGroupOrFunctionMakesNothing)
{
    EXPECT_TRUE(Build(R"(<GROUP id="g" object_ids="zz"/><FUNCTION_INVOKE_ACTION id="f" function="Other"/>)"));
    EXPECT_EQ(model.GetObjects().Find("g"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("f"), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SkinModelGroupsAndFunctions, OpenUrlActionsHandTheTextAloneToTheSystem)
{
    Tests::COpenCommandStandIn open;
    auto* link = new DataModel::Objects::CCaptureString;
    link->SetValue("https://example.org/from-string");
    ASSERT_TRUE(model.ExposeString("site", link, nullptr, 1));
    auto* quote = new DataModel::Objects::CCaptureString;
    quote->SetValue("https://example.org/quote");
    // The identifier is a lone quote character, to test the border between a literal and a
    // reference in arg_url.
    ASSERT_TRUE(model.ExposeString("'", quote, nullptr, 1));
    model.GetReferencedIds().Add("*");
    // Text between two quotes is taken literally, and bare text is the identifier of a string
    // object. A single quote is not a pair around a text, so the third element looks up the string
    // exposed under that name.
    EXPECT_TRUE(Build(R"(<FUNCTION_INVOKE_ACTION id="lit" function="OpenUrl" arg_url="'https://example.org/a'"/>
                         <FUNCTION_INVOKE_ACTION id="ref" function="OpenUrl" arg_url="site"/>
                         <FUNCTION_INVOKE_ACTION id="q" function="OpenUrl" arg_url="'"/>)"));
    for (const char* id : {"lit", "ref", "q"})
    {
        auto* action = Runtime::QueryInterface<DataModel::Objects::IConstAction>(model.GetObjects().Find(id));
        ASSERT_NE(action, nullptr) << id;
        // Both objects last for one pass of the loop, which gives each action a gesture of its
        // own. One gesture around the whole loop would let just the first action open its address.
        const GUI::CUserGesture::CInput click;
        const GUI::CUserGesture::CControl button(GestureOwnerOf(&model));
        action->Execute();
    }
    // Each recorded call is a list with one entry: the address is passed on with no further
    // arguments.
    EXPECT_EQ(open.GetCalls(), (std::vector<Strings>{{"https://example.org/a"},
                                                     {"https://example.org/from-string"},
                                                     {"https://example.org/quote"}}));
}

TEST_F(SkinModelGroupsAndFunctions, FunctionElementsReportTheirFaults)
{
    // The last two cases differ in kind: "nowhere" is not in the model at all, while "a" is there
    // but is a parameter and not a string.
    const struct
    {
        const char* element;
        const char* error;
    } cases[] = {
        {R"(<FUNCTION_INVOKE_ACTION function="OpenUrl" arg_url="'x'"/>)", "Cannot create action, id field is empty."},
        {R"(<FUNCTION_INVOKE_ACTION id="f" arg_url="'x'"/>)", "Cannot create action, 'function' field is empty."},
        {R"(<FUNCTION_INVOKE_ACTION id="f" function="Run" arg_url="'x'"/>)", "Run: unkown function"},
        {R"(<FUNCTION_INVOKE_ACTION id="f" function="OpenUrl"/>)", "Cannot create action, 'arg_url' field is empty."},
        {R"(<FUNCTION_INVOKE_ACTION id="f" function="OpenUrl" arg_url="nowhere"/>)",
         "nowhere: Unknown identifier (object does not exist)."},
        {R"(<FUNCTION_INVOKE_ACTION id="f" function="OpenUrl" arg_url="a"/>)",
         "a: Unknown read only string identifier (wrong object type)."},
    };
    for (const auto& c : cases)
    {
        model.DestroyObjects();
        EXPECT_TRUE(model.ExposeParam("a", new DataModel::Objects::CCaptureParam, nullptr, 1));
        // Without this reference the element would be passed over as unreferenced and its error
        // would not appear.
        model.GetReferencedIds().Add("f");
        EXPECT_FALSE(Build(c.element)) << c.element;
        EXPECT_EQ(Errors(), Strings{c.error}) << c.element;
    }
}

// Command and control both have no owner here, so they match. The first Open fails for want of a
// text and does not use up the gesture: after Connect, the same gesture still opens. Execute after
// Disconnect adds no call, so the count stays at one.
TEST(OpenUrlCommand, WithoutATextNothingOpens)
{
    Tests::COpenCommandStandIn open;
    COpenUrlFunctionWrapperCommand command;
    const GUI::CUserGesture::CInput click;
    const GUI::CUserGesture::CControl button(nullptr);
    EXPECT_FALSE(command.Open());
    DataModel::Objects::CCaptureString text;
    text.SetValue("https://example.org/");
    command.Connect(text);
    EXPECT_TRUE(command.Open());
    command.Disconnect();
    command.Execute();
    EXPECT_EQ(open.GetCalls().size(), 1u);
}

// A skin opens an address only in the chain one of its controls runs for the user's click or key press,
// once per gesture: not for a timer that opens at every tick, a click on plain text, a moment after a
// click, or another skin's control; the refusal goes to the skin's log once.
TEST(OpenUrlCommand, OpensOnlyOncePerGestureOfTheUserOnTheSkinsOwnControl)
{
    Tests::COpenCommandStandIn open;
    CoreUtilities::CMemMessageLog log;
    // The addresses of the budgets tell the skins apart: the command is bound to &skin, and a
    // control counts as its own only when given the same address.
    CSkinBudget skin, otherSkin;
    COpenUrlFunctionWrapperCommand command(AppEngine::CSkinFolders(), &log, &skin);
    DataModel::Objects::CCaptureString text;
    text.SetValue("https://example.org/");
    command.Connect(text);
    // No input object is alive here, as when a timer runs the command.
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_FALSE(command.Open());
    {
        // There is an input but no control, so the click belongs to no skin element.
        const GUI::CUserGesture::CInput clickOnPlainText;
        EXPECT_FALSE(command.Open());
    }
    {
        const GUI::CUserGesture::CInput click;
        const GUI::CUserGesture::CControl otherButton(&otherSkin);
        EXPECT_FALSE(command.Open());
    }
    {
        const GUI::CUserGesture::CInput press;
        const GUI::CUserGesture::CControl button(&skin);
        // The refusals so far have not spent anything: the first Open in a proper gesture works,
        // and the second in the same gesture is refused.
        EXPECT_TRUE(command.Open());
        EXPECT_FALSE(command.Open());
    }
    // The button's release ends the same click.
    {
        // The argument true marks this input as the continuation of the press, so the opening
        // already used there still counts. The input made without it further down starts a new
        // gesture and may open again.
        const GUI::CUserGesture::CInput release(true);
        const GUI::CUserGesture::CControl button(&skin);
        EXPECT_FALSE(command.Open());
    }
    // Just after the click nothing opens.
    EXPECT_FALSE(command.Open());
    {
        const GUI::CUserGesture::CInput next;
        const GUI::CUserGesture::CControl button(&skin);
        EXPECT_TRUE(command.Open());
    }
    EXPECT_EQ(open.GetCalls().size(), 2u);
    // Ten calls were refused: five ticks, the plain text, the other skin, the second Open, the
    // release and the one after it. They leave a single record between them.
    ASSERT_EQ(log.GetRecords().GetSize(), 1);
    EXPECT_STREQ(log.GetRecords()[0].text.GetCString(),
                 "OpenUrl: https://example.org/: opened only when the user clicks or types, once each time");
}

}  // namespace
