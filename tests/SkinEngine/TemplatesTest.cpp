// Templates, repeats, recorded content and the public state that carries templates to another parse.

#include <gtest/gtest.h>

#include "core/MemDataObject.h"
#include "tests/SkinEngine/ParserTestSupport.h"

using namespace TarskTest;
using Strings = std::vector<std::string>;
using Tarsk::AppEngine::CSkinParser;

namespace
{

class TemplatesTest : public ParserTest
{
protected:
    // TEMPLATE, REPEAT and the template names are left unwatched, so they keep their own handling
    // and the events show just the elements they expand to.
    TemplatesTest() { Watch({"SKIN", "A", "B", "ROW"}); }
};

TEST_F(TemplatesTest, DefaultsAndGivenAttributesAreParameters)
{
    // The id becomes the tag of the template and its other attributes become defaults. The first
    // KNOB overrides size with 20 and keeps the default color; the second gets size 10. A name
    // that is neither given nor defaulted stays in the text, as $other$ does.
    EXPECT_TRUE(parser.ParseString("<SKIN><TEMPLATE id=\"KNOB\" size=\"10\" color=\"red\">"
                                   "<A size=\"$size$\" color=\"$color$\" other=\"$other$\"/></TEMPLATE>"
                                   "<KNOB size=\"20\"/><KNOB/></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN", "+A color=red other=$other$ size=20", "-A", "+A color=red other=$other$ size=10", "-A",
                       "-SKIN"}),
              events);
}

TEST_F(TemplatesTest, ParametersComeFromTheVariablesFirst)
{
    parser.SetDefine("W", "300");
    // The attribute of the instance is expanded before it becomes a parameter: $W$ turns into 300,
    // and $w$ inside the template then picks that up.
    EXPECT_TRUE(parser.ParseString("<SKIN><TEMPLATE id=\"T\"><A w=\"$w$\"/></TEMPLATE><T w=\"$W$\"/></SKIN>"));
    EXPECT_EQ("+A w=300", events[1]);
}

TEST_F(TemplatesTest, InnerContentLandsAtThePlaceholder)
{
    // B stands after the ROW in the template, so it comes after the inner content but still before
    // the element that follows the instance.
    EXPECT_TRUE(parser.ParseString("<SKIN><TEMPLATE id=\"FRAME\"><ROW name=\"$name$\"><A v=\"before\"/>"
                                   "<TEMPLATE_INNER_CONTENT/><A v=\"after\"/></ROW><B/></TEMPLATE>"
                                   "<FRAME name=\"f\"><A v=\"inner\"/><A v=\"inner2\"/></FRAME><A v=\"next\"/></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN", "+ROW name=f", "+A v=before", "-A", "+A v=inner", "-A", "+A v=inner2", "-A",
                       "+A v=after", "-A", "-ROW", "+B", "-B", "+A v=next", "-A", "-SKIN"}),
              events);
}

TEST_F(TemplatesTest, WithoutPlaceholderTheInnerContentFollows)
{
    EXPECT_TRUE(parser.ParseString("<SKIN><TEMPLATE id=\"T\"><A v=\"t\"/></TEMPLATE><T><B/></T></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN", "+A v=t", "-A", "+B", "-B", "-SKIN"}), events);
}

TEST_F(TemplatesTest, SecondPlaceholderIsAPlainElement)
{
    // The first placeholder takes the inner content. The second is kept as an ordinary element, so
    // the replay skips it as an unknown tag; the content appears once and the parse succeeds.
    EXPECT_TRUE(parser.ParseString("<SKIN><TEMPLATE id=\"T\"><TEMPLATE_INNER_CONTENT/><TEMPLATE_INNER_CONTENT/>"
                                   "</TEMPLATE><T><A/></T></SKIN>"));
    EXPECT_EQ((Strings{"TEMPLATE_INNER_CONTENT: cannot be used multiple times within a TEMPLATE"}), Warnings());
    EXPECT_TRUE(Logged(2, "Skipping 'TEMPLATE_INNER_CONTENT': unknown tag"));
    EXPECT_EQ((Strings{"+SKIN", "+A", "-A", "-SKIN"}), events);
}

TEST_F(TemplatesTest, DefinitionErrors)
{
    // The content of the template without an id is dropped and not dispatched as plain elements.
    // The duplicate leaves the first definition in force, so T still gives v=1, although both
    // faults fail the parse.
    EXPECT_FALSE(parser.ParseString("<SKIN><TEMPLATE><A/></TEMPLATE><TEMPLATE id=\"T\"><A v=\"1\"/></TEMPLATE>"
                                    "<TEMPLATE id=\"T\"><A v=\"2\"/></TEMPLATE><T/></SKIN>"));
    EXPECT_EQ((Strings{"id attribute missing in template definition.", "'T': template already defined."}), Errors());
    EXPECT_EQ((Strings{"+SKIN", "+A v=1", "-A", "-SKIN"}), events);
}

TEST_F(TemplatesTest, RecursionStopsAtThe129thInstance)
{
    EXPECT_FALSE(parser.ParseString("<SKIN><TEMPLATE id=\"R\"><A/><R/></TEMPLATE><R/></SKIN>"));
    EXPECT_EQ((Strings{"Recursion detected: 'R has been recursively instantiated more than 128 times."}), Warnings());
    // The 128 permitted instances log a start and an end of A each, and SKIN adds its pair: 258
    // events. The message is a warning, but the parse fails.
    EXPECT_EQ(128 * 2 + 2, static_cast<int>(events.size()));
}

TEST_F(TemplatesTest, RepeatCountStartAndIndexList)
{
    // The count may be a formula: "2*2" from a start of -1 gives -1 to 2. A list keeps its empty
    // items, so "a;;b" makes three rounds, and it wins over a count. Zero or negative counts give
    // no rounds and are not errors.
    struct Case
    {
        const char* attributes;
        Strings values;
        bool warned;
    } cases[] = {
        {"count=\"3\" start=\"1\" index_name=\"i\"", {"1", "2", "3"}, false},
        {"count=\"2*2\" start=\"-1\" index_name=\"i\"", {"-1", "0", "1", "2"}, false},
        {"index_list=\"a;b\" index_name=\"i\"", {"a", "b"}, false},
        {"index_list=\"a;;b\" index_name=\"i\"", {"a", "", "b"}, false},
        {"index_list=\"a;b\" count=\"5\" index_name=\"i\"", {"a", "b"}, true},
        {"count=\"0\" index_name=\"i\"", {}, false},
        {"count=\"-3\" index_name=\"i\"", {}, false},
    };
    for (const Case& c : cases)
    {
        events.clear();
        log.Clear();
        const std::string document = std::string("<SKIN><REPEAT ") + c.attributes + "><A v=\"$i$\"/></REPEAT></SKIN>";
        EXPECT_TRUE(parser.ParseString(document.c_str())) << c.attributes;
        Strings expected{"+SKIN"};
        for (const std::string& value : c.values)
        {
            expected.push_back("+A v=" + value);
            expected.push_back("-A");
        }
        expected.push_back("-SKIN");
        EXPECT_EQ(expected, events) << c.attributes;
        // Compared both ways, so the cases without a conflict also check that no such warning
        // appears.
        EXPECT_EQ(c.warned, Logged(1, "REPEAT: index_list attribute overrides count attribute")) << c.attributes;
    }
}

TEST_F(TemplatesTest, RepeatWithDefaultIndexNameAndNesting)
{
    // Without index_name the index is called "index", and without start it begins at 0. Two rounds
    // outside and two inside give the values 0.0 to 1.1.
    EXPECT_TRUE(parser.ParseString("<SKIN><REPEAT count=\"2\"><REPEAT count=\"2\" index_name=\"j\">"
                                   "<A v=\"$index$.$j$\"/></REPEAT><REPEAT index_list=\"x\"><B v=\"$index$\"/></REPEAT>"
                                   "</REPEAT></SKIN>"));
    // The outer replay substitutes first: the inner same-named index sees the outer value.
    EXPECT_EQ((Strings{"+SKIN", "+A v=0.0", "-A", "+A v=0.1", "-A", "+B v=0", "-B", "+A v=1.0", "-A", "+A v=1.1", "-A",
                       "+B v=1", "-B", "-SKIN"}),
              events);
}

TEST_F(TemplatesTest, InvalidRepeatFormulas)
{
    EXPECT_FALSE(parser.ParseString("<SKIN>\n<REPEAT count=\"2+\"><A/></REPEAT>\n<REPEAT count=\"1/0\"><A/></REPEAT>"
                                    "</SKIN>"));
    EXPECT_EQ((Strings{"Line 2:'2+' is an invalid formula.", "Line 3:'1/0' is an invalid formula."}), Errors());
    EXPECT_EQ((Strings{"+SKIN", "-SKIN"}), events);
}

TEST_F(TemplatesTest, TemplatesAndRepeatsTogether)
{
    // The outer index is expanded in the attributes of T, so label arrives as p or q. The repeat
    // inside the template then counts with its own index from 0, which gives p0, p1, q0 and q1.
    EXPECT_TRUE(parser.ParseString("<SKIN><TEMPLATE id=\"T\"><REPEAT count=\"$n$\"><A v=\"$label$$index$\"/></REPEAT>"
                                   "</TEMPLATE><REPEAT index_list=\"p;q\"><T n=\"2\" label=\"$index$\"/></REPEAT></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN", "+A v=p0", "-A", "+A v=p1", "-A", "+A v=q0", "-A", "+A v=q1", "-A", "-SKIN"}), events);
}

// A handler that records the content of its element, as a collection does, and replays it at the end.
class RecordingTest : public TemplatesTest
{
protected:
    // Recording starts in the open handler, so the children go into the recording instead of to
    // their handlers until OnClose stops it.
    bool OnOpen(const Tarsk::Containers::IConstNamedAttributes& attributes)
    {
        startAttributes = &attributes;
        parser.StartRecordingContent(&attributes);
        return true;
    }
    bool OnClose()
    {
        const Tarsk::Containers::IConstNamedAttributes* given = nullptr;
        // The recorded template comes back as a raw pointer that the caller owns, hence the reset.
        // The start attributes are returned through the argument.
        recorded.reset(parser.StopRecordingContent(&given));
        // The parser keeps its own copy: the set of the start is gone by the end.
        givenId = given == nullptr || given->GetValue("id") == nullptr ? "(none)" : given->GetValue("id");
        return true;
    }
    // Called by the tests that need COLLECTION and not by the constructor, so the other tests on
    // this fixture run without it.
    void Register()
    {
        parser.RegisterOpenElementHandler(
            "COLLECTION", new Tarsk::Core::TArgReturnCommand<RecordingTest, bool,
                                                             const Tarsk::Containers::IConstNamedAttributes&>(
                              this, &RecordingTest::OnOpen));
        parser.RegisterCloseElementHandler(
            "COLLECTION", new Tarsk::Core::TReturnCommand<RecordingTest, bool>(this, &RecordingTest::OnClose));
    }

    const Tarsk::Containers::IConstNamedAttributes* startAttributes = nullptr;
    std::unique_ptr<Tarsk::AppEngine::IParsedTemplate> recorded;
    std::string givenId;
};

TEST_F(RecordingTest, ContentIsRecordedAndReplayedWithItemParameters)
{
    Register();
    parser.SetDefine("KNOWN", "k");
    EXPECT_TRUE(parser.ParseString("<SKIN><COLLECTION id=\"bands\"><ROW><A v=\"$KNOWN$.$item_id$\"/></ROW></COLLECTION>"
                                   "<B/></SKIN>"));
    // Nothing inside the collection reached a handler while it was read.
    EXPECT_EQ((Strings{"+SKIN", "+B", "-B", "-SKIN"}), events);
    ASSERT_NE(nullptr, recorded);
    EXPECT_EQ("bands", givenId);
    // Recording already ended with the element, so a second stop finds nothing and returns null.
    EXPECT_EQ(nullptr, parser.StopRecordingContent());

    // Replayed later, outside any parse, once per item.
    events.clear();
    for (const char* item : {"bands[0]", "bands[1]"})
    {
        // A new parameter set and a new instance per item: the recorded template is replayed twice
        // from the start, with a different item_id each time.
        Tarsk::Containers::CNamedAttributes parameters;
        parameters.SetValue("item_id", item);
        std::unique_ptr<Tarsk::AppEngine::IParsedTemplateInstance> instance(
            recorded->CreateRootInstance(parameters, &parser));
        EXPECT_TRUE(instance->Continue());
    }
    // Variables end with their parse, so the "k" seen here must have been taken while recording.
    // $item_id$ had no value then and stayed open for the replay.
    EXPECT_EQ((Strings{"+ROW", "+A v=k.bands[0]", "-A", "-ROW", "+ROW", "+A v=k.bands[1]", "-A", "-ROW"}), events);
}

TEST_F(RecordingTest, ExpandVariablesUsesRunningTemplatesThenVariables)
{
    struct CScript
    {
        CSkinParser* parser;
        std::string expanded;
        bool Run(const Tarsk::Containers::IConstNamedAttributes&)
        {
            // ExpandVariables returns a new character array, which the caller must free with
            // delete[]; the unique_ptr to an array does that.
            std::unique_ptr<char[]> text(parser->ExpandVariables("$p$ $G$ $none$"));
            expanded = text.get();
            return true;
        }
    } script{&parser, ""};
    parser.RegisterOpenElementHandler(
        "SCRIPT", new Tarsk::Core::TArgReturnCommand<CScript, bool, const Tarsk::Containers::IConstNamedAttributes&>(
                      &script, &CScript::Run));
    parser.SetDefine("G", "global");
    // The text is expanded from inside a handler because p exists while T is being replayed and G
    // for the length of this parse. The name known to neither is left as it is.
    EXPECT_TRUE(parser.ParseString("<SKIN><TEMPLATE id=\"T\"><SCRIPT/></TEMPLATE><T p=\"param\"/></SKIN>"));
    EXPECT_EQ("param global $none$", script.expanded);
}

TEST_F(TemplatesTest, TemplatesFromAPublicStateReplayCompletely)
{
    Tarsk::Serialization::CMemDataObject state;
    struct CTake
    {
        CSkinParser* parser;
        Tarsk::Serialization::CMemDataObject* state;
        bool Run(const Tarsk::Containers::IConstNamedAttributes&)
        {
            // The state is taken in the middle of the parse, since the variables and templates it
            // carries are gone once the parse ends. The second parser reads it back with the same
            // flags.
            std::unique_ptr<CSkinParser::CPublicState> publicState(parser->CreatePublicState(1 | 2 | 4 | 8));
            return publicState->Serialize(*state);
        }
    } take{&parser, &state};
    parser.RegisterOpenElementHandler(
        "TAKE", new Tarsk::Core::TArgReturnCommand<CTake, bool, const Tarsk::Containers::IConstNamedAttributes&>(
                    &take, &CTake::Run));
    ASSERT_TRUE(parser.ParseString("<SKIN><VARIABLE id=\"V\" value=\"v\"/><TEMPLATE id=\"FRAME\" w=\"1\">"
                                   "<ROW w=\"$w$\"><TEMPLATE_INNER_CONTENT/><A/></ROW></TEMPLATE><TAKE/></SKIN>"));

    Tarsk::CoreUtilities::CMemMessageLog childLog;
    CSkinParser child(&childLog);
    std::vector<std::string> childEvents;
    // Handlers keep plain pointers to the probes, so each probe is allocated separately; storing
    // them by value would move them whenever the vector grows.
    std::vector<std::unique_ptr<CElementProbe>> childProbes;
    for (const char* name : {"ROW", "A", "B"})
    {
        childProbes.push_back(std::make_unique<CElementProbe>(name, childEvents, true));
        child.RegisterOpenElementHandler(
            name,
            new Tarsk::Core::TArgReturnCommand<CElementProbe, bool, const Tarsk::Containers::IConstNamedAttributes&>(
                childProbes.back().get(), &CElementProbe::Open));
        child.RegisterCloseElementHandler(
            name, new Tarsk::Core::TReturnCommand<CElementProbe, bool>(childProbes.back().get(), &CElementProbe::Close));
    }
    std::unique_ptr<CSkinParser::CPublicState> reader(child.CreatePublicState(1 | 2 | 4 | 8));
    // The state must be read before the parse, which can then use FRAME as its root element. The
    // default w=1 and the variable V both come from the first parser's document.
    ASSERT_TRUE(reader->DeSerialize(state));
    EXPECT_TRUE(child.ParseString("<FRAME><B v=\"$V$\"/></FRAME>"));
    // The placeholder came back as a plain element: the template replays whole, then the content follows.
    EXPECT_EQ((Strings{"+ROW w=1", "+A", "-A", "-ROW", "+B v=v", "-B"}), childEvents);
    EXPECT_TRUE(childLog.GetCountOfKind(2) > 0);  // the placeholder, skipped as an unknown tag
    // Templates live for one parse: the next one has none left.
    EXPECT_TRUE(child.ParseString("<FRAME/>"));
    EXPECT_EQ(6u, childEvents.size());
}

}  // namespace
