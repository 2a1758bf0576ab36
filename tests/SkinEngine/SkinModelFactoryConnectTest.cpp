/*
 * Checks how links between model objects are joined by identifier, first through single connect
 * commands and then through whole documents. A command holds an identifier and a setter of the
 * link; executing it looks the object up in the model and hands it to the setter, or logs an error
 * and returns false. The factory collects such commands and runs them when the model element
 * closes. The document tests then read the effect from the values of the objects at both ends, and
 * from the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/ConnectCommand.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/CaptureParamLink.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureParamLink;

// Publishes two parameters, a and b, and a string, s, in a model that logs to memory. The
// parameters are created here but handed to the model, and the fixture does not delete them.
class SkinModelFactoryConnect : public ::testing::Test
{
protected:
    SkinModelFactoryConnect()
    {
        source->GetInfo().SetMax(1);
        target->GetInfo().SetMax(1);
        EXPECT_TRUE(model.ExposeParam("a", source, nullptr, 1));
        EXPECT_TRUE(model.ExposeParam("b", target, nullptr, 1));
        EXPECT_TRUE(model.ExposeString("s", new DataModel::Objects::CCaptureString, nullptr, 1));
    }
    // Members are destroyed in reverse order, so the model goes before the link. Disconnecting
    // here lets the link release its ends while the model and its objects still exist.
    ~SkinModelFactoryConnect() override { link.Disconnect(); }

    // Returns only the texts of records of kind 0, in log order, so other kinds of message do not
    // disturb the comparisons.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].kind == 0)
                texts.push_back(log.GetRecords()[i].text.GetCString());
        return texts;
    }

    // Declared before the model, which receives its address, so that the log outlives it.
    CoreUtilities::CMemMessageLog log;
    CCaptureParamLink link;
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    CCaptureParam* source = new CCaptureParam;
    CCaptureParam* target = new CCaptureParam;
};

TEST_F(SkinModelFactoryConnect, ALinkIsJoinedByIdentifierWhenTheCommandRuns)
{
    std::unique_ptr<Core::TIReturnCommand<bool>> from(
        NewConnectCommand(model.GetObjects(), &link, &CCaptureParamLink::SetLinkedObject, "a"));
    std::unique_ptr<Core::TIReturnCommand<bool>> to(
        NewConnectCommand(model.GetObjects(), &link, &CCaptureParamLink::SetTarget, "b"));
    link.Enable(true);  // as its element does
    // Set before the commands run: the 0.25 found in the target later can only have been carried
    // over by the joining itself, not by a change event.
    source->SetValue(0.25);
    EXPECT_TRUE(from->Execute());
    EXPECT_TRUE(to->Execute());
    EXPECT_EQ(target->GetValue(), 0.25) << "the target takes the source's value when joined";
    source->SetValue(0.75);
    EXPECT_EQ(target->GetValue(), 0.75);
    EXPECT_TRUE(Errors().empty());
}

// The setter decides which type is accepted: s exists, but it is a string and SetTarget wants a
// parameter. A null identifier is reported like an empty one, with nothing before the colon.
TEST_F(SkinModelFactoryConnect, UnknownAndMistypedIdentifiersAreReportedAndFail)
{
    const struct
    {
        const char* id;
        const char* error;
    } cases[] = {
        {"x", "x: Unknown identifier (object does not exist)."},
        {"s", "s: Unknown parameter identifier (wrong object type)."},
        {nullptr, ": Unknown identifier (object does not exist)."},
    };
    for (const auto& c : cases)
    {
        // Without this the expected single message would be compared with those of the earlier
        // cases too.
        log.Clear();
        std::unique_ptr<Core::TIReturnCommand<bool>> to(
            NewConnectCommand(model.GetObjects(), &link, &CCaptureParamLink::SetTarget, c.id));
        EXPECT_FALSE(to->Execute());
        EXPECT_EQ(Errors(), (std::vector<std::string>{c.error})) << (c.id ? c.id : "null");
    }
}

// The first command fails on x, yet the second must still set the target. Closing the element
// returns the combined result, so one failure is enough to make it false.
TEST_F(SkinModelFactoryConnect, AFailedConnectionFailsTheBuildButTheOthersStillRun)
{
    CSkinParser parser(&log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    factory.AddLinkCommand(NewConnectCommand(model.GetObjects(), &link, &CCaptureParamLink::SetLinkedObject, "x"));
    factory.AddLinkCommand(NewConnectCommand(model.GetObjects(), &link, &CCaptureParamLink::SetTarget, "b"));
    EXPECT_FALSE(factory.CloseModelElement());
    EXPECT_EQ(link.GetTargetObject(), target);
}

TEST_F(SkinModelFactoryConnect, AParamLinkElementJoinsItsEndsAtTheEndOfTheBuild)
{
    CSkinParser parser(&log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    // Done before parsing, so that L.mode counts as referenced when the link element is read and
    // can be looked up afterwards.
    model.GetReferencedIds().Add("*");
    source->SetValue(0.5);
    EXPECT_TRUE(parser.ParseString("<MODEL><PARAM_LINK id=\"L\" from=\"a\" to=\"b\" mode=\"diff\"/></MODEL>"));
    auto* mode = Runtime::QueryInterface<DataModel::ICaptureParam>(model.GetObjects().Find("L.mode"));
    ASSERT_NE(mode, nullptr);
    char* text = nullptr;
    mode->GetInfo().GetValueToText()->ValueToText(&text, mode->GetValue());
    EXPECT_STREQ(text, "diff");
    // ValueToText allocates the text with new[] and leaves it to the caller to free.
    delete[] text;
    // Mode 0 is the normal mode. Changing the mode alone makes the link transfer the waiting 0.5,
    // with no new value from the source.
    mode->SetValue(0);
    EXPECT_EQ(target->GetValue(), 0.5) << "back in normal mode the target takes the value";
    source->SetValue(0.125);
    EXPECT_EQ(target->GetValue(), 0.125);
}

TEST_F(SkinModelFactoryConnect, AParamLinkWithoutTargetFailsAndMakesNothing)
{
    CSkinParser parser(&log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    EXPECT_FALSE(parser.ParseString("<MODEL><PARAM_LINK from=\"a\"/></MODEL>"));
    const std::vector<std::string> errors = Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "PARAM_LINK: invalid link, missing to attribute."),
              errors.end());
}

// The build fails because neither end exists, but the mode parameter must be there all the same,
// so it is published independently of the joining. Its value is 1 for diff and 0 when no mode is
// given.
TEST_F(SkinModelFactoryConnect, AParamConnectionPublishesItsModeWhateverItsConstraint)
{
    const struct
    {
        const char* attributes;
        bool constrained;
        bool diff;
    } cases[] = {
        {"", true, false},
        {"constraint=\"false\"", false, false},
        {"constraint=\"no\" mode=\"diff\"", true, true},
    };
    for (const auto& c : cases)
    {
        // A fresh model for each case, so that C.mode cannot be left over from the previous one.
        CSkinModel local(nullptr, nullptr, nullptr, &log);
        CSkinParser parser(&log);
        CSkinModelFactory factory(&log, &parser, &local, nullptr);
        local.GetReferencedIds().Add("C.mode");
        const std::string text = std::string("<MODEL><PARAM_CONNECTION id=\"C\" id1=\"u\" id2=\"v\" ") +
                                 c.attributes + "/></MODEL>";
        EXPECT_FALSE(parser.ParseString(text.c_str())) << "u and v do not exist";
        auto* mode = Runtime::QueryInterface<DataModel::ICaptureParam>(local.GetObjects().Find("C.mode"));
        ASSERT_NE(mode, nullptr) << c.attributes;
        EXPECT_EQ(mode->GetValue(), c.diff ? 1.0 : 0.0) << c.attributes;
    }
}

// Setting u to 1 drives v, whose maximum holds it at 0.5. With the constraint, which is on by
// default, that 0.5 is written back to u; with constraint="false" u keeps its 1 and the two ends
// differ.
TEST_F(SkinModelFactoryConnect, AConstrainedConnectionPushesAClampedValueBack)
{
    const std::pair<const char*, double> cases[] = {{"", 0.5}, {"constraint=\"false\"", 1.0}};
    for (const auto& [attributes, sourceAfter] : cases)
    {
        CSkinModel local(nullptr, nullptr, nullptr, &log);
        auto* u = new CCaptureParam;
        auto* v = new CCaptureParam;
        u->GetInfo().SetMax(1);
        v->GetInfo().SetMax(0.5);
        ASSERT_TRUE(local.ExposeParam("u", u, nullptr, 1));
        ASSERT_TRUE(local.ExposeParam("v", v, nullptr, 1));
        CSkinParser parser(&log);
        CSkinModelFactory factory(&log, &parser, &local, nullptr);
        const std::string text =
            std::string("<MODEL><PARAM_CONNECTION id1=\"u\" id2=\"v\" ") + attributes + "/></MODEL>";
        ASSERT_TRUE(parser.ParseString(text.c_str())) << attributes;
        u->SetValue(1);
        EXPECT_EQ(v->GetValue(), 0.5) << attributes;
        EXPECT_EQ(u->GetValue(), sourceAfter) << attributes;
    }
}

TEST_F(SkinModelFactoryConnect, AStringLinkCopiesItsSourceOnceLinked)
{
    auto* to = new DataModel::Objects::CCaptureString;
    ASSERT_TRUE(model.ExposeString("t", to, nullptr, 1));
    auto* from = Runtime::QueryInterface<DataModel::ICaptureString>(model.GetObjects().Find("s"));
    ASSERT_NE(from, nullptr);
    from->SetValue("hello");
    CSkinParser parser(&log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    // The source already holds its text, so the first check covers the copy made on joining and
    // the second the copy made on a later change.
    EXPECT_TRUE(parser.ParseString("<MODEL><STRING_LINK from=\"s\" to=\"t\"/></MODEL>"));
    EXPECT_STREQ(to->GetValue(), "hello");
    from->SetValue("again");
    EXPECT_STREQ(to->GetValue(), "again");

    // A link that starts disabled still has its identifiers looked up, so the unknown x fails the
    // build.
    EXPECT_TRUE(parser.ParseString("<MODEL><STRING_LINK from=\"t\" to=\"x\" enabled=\"false\"/></MODEL>") ==
                false);
    const std::vector<std::string> errors = Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "x: Unknown identifier (object does not exist)."),
              errors.end());
}

}  // namespace
