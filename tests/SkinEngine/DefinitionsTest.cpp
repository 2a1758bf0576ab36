// Element definitions: DEFINE, UNDEFINE and the elements that use them.

#include <gtest/gtest.h>

#include "core/MemDataObject.h"
#include "tests/SkinEngine/ParserTestSupport.h"

using namespace TarskTest;
using Strings = std::vector<std::string>;

namespace
{

// Each watched name gets a probe that writes to the fixture's event list: "+NAME" with the
// attributes when the element opens, "-NAME" when it closes. The attributes come out in
// alphabetical order, so expected strings must list them that way and not in document order.
class DefinitionsTest : public ParserTest
{
protected:
    // Only names listed here can show up in the events. ROW and IMAGE_PARAM_KNOB serve as base
    // types, so a defined element is seen under its base's name.
    DefinitionsTest() { Watch({"SKIN", "IMAGE_PARAM_KNOB", "ROW"}); }
};

// The size holds a placeholder, so a test can settle it in three ways: by a define, by another
// size attribute, or by leaving it unresolved.
constexpr const char* kKnobDefinition =
    "<DEFINE><MY_KNOB base_type=\"IMAGE_PARAM_KNOB\" image=\"knob.png\" size=\"$SIZE$\"/></DEFINE>";

TEST_F(DefinitionsTest, DefinedElementReachesItsBaseWithTheDefaults)
{
    // The define must be set before parsing, since $SIZE$ is replaced during the parse. Here
    // size="$SIZE$" reaches the handler as size=32.
    parser.SetDefine("SIZE", "32");
    // The first use adds param_id to the defaults; the second replaces the default image with
    // own.png and keeps the rest.
    const std::string document = std::string("<SKIN>") + kKnobDefinition +
                                 "<MY_KNOB param_id=\"gain\"/><MY_KNOB image=\"own.png\"/></SKIN>";
    EXPECT_TRUE(parser.ParseString(document.c_str()));
    EXPECT_EQ((Strings{"+SKIN",
                       "+IMAGE_PARAM_KNOB base_type=IMAGE_PARAM_KNOB image=knob.png param_id=gain size=32",
                       "-IMAGE_PARAM_KNOB",
                       "+IMAGE_PARAM_KNOB base_type=IMAGE_PARAM_KNOB image=own.png size=32",
                       "-IMAGE_PARAM_KNOB", "-SKIN"}),
              events);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DefinitionsTest, ChainsResolveThroughEveryDefinition)
{
    // BIG_KNOB leads to MY_KNOB, which leads to IMAGE_PARAM_KNOB. Values nearest the used element
    // win: size is 64 and not $SIZE$, and base_type stays MY_KNOB, while image comes from the
    // inner definition.
    const std::string document = std::string("<SKIN>") + kKnobDefinition +
                                 "<DEFINE><BIG_KNOB base_type=\"MY_KNOB\" size=\"64\"/></DEFINE><BIG_KNOB/></SKIN>";
    EXPECT_TRUE(parser.ParseString(document.c_str()));
    EXPECT_EQ((Strings{"+SKIN", "+IMAGE_PARAM_KNOB base_type=MY_KNOB image=knob.png size=64", "-IMAGE_PARAM_KNOB",
                       "-SKIN"}),
              events);
}

TEST_F(DefinitionsTest, RedefinitionOverridesWithWarning)
{
    EXPECT_TRUE(parser.ParseString("<SKIN><DEFINE><K base_type=\"ROW\" a=\"1\"/><K base_type=\"ROW\" a=\"2\"/></DEFINE>"
                                   "<K/></SKIN>"));
    EXPECT_EQ((Strings{"K: this element has already been defined. The new definition overrides the previous one."}),
              Warnings());
    // Index 0 is "+SKIN", so index 1 is the start of the element that K became. Only the second
    // definition's a=2 is left.
    EXPECT_EQ("+ROW a=2 base_type=ROW", events[1]);
}

TEST_F(DefinitionsTest, InvalidDefinitionsAreErrorsThatDoNotFailTheParse)
{
    // K has no base_type and L names itself, so neither becomes a definition. Their later uses are
    // then skipped as unknown tags, which is logged as information (kind 2), and the parse still
    // succeeds.
    EXPECT_TRUE(parser.ParseString("<SKIN><DEFINE><K a=\"1\"/><L base_type=\"L\"/></DEFINE><K/><L/></SKIN>"));
    EXPECT_EQ((Strings{"K: invalid definition, the mandatory 'base_type' attribute is not defined",
                       "L: base_type cannot be the same as the defined element name."}),
              Errors());
    EXPECT_TRUE(Logged(2, "Skipping 'K': unknown tag"));
    EXPECT_TRUE(Logged(2, "Skipping 'L': unknown tag"));
}

TEST_F(DefinitionsTest, RegisteredNamesCannotBeDefined)
{
    // ROW is taken because a handler is registered for it, VARIABLE because the parser handles it
    // itself. Unlike the invalid definitions above, these make the parse return false, yet the
    // rest of the document is still processed.
    EXPECT_FALSE(parser.ParseString(
        "<SKIN><DEFINE><ROW base_type=\"IMAGE_PARAM_KNOB\"/><VARIABLE base_type=\"ROW\"/></DEFINE><ROW/></SKIN>"));
    EXPECT_EQ((Strings{"ROW: you cannot redefine reserved elements. Please choose another name for your definition",
                       "VARIABLE: you cannot redefine reserved elements. Please choose another name for your "
                       "definition"}),
              Errors());
    // The refused definitions reach no handler, neither at their start nor at their end.
    EXPECT_EQ((Strings{"+SKIN", "+ROW", "-ROW", "-SKIN"}), events);
}

TEST_F(DefinitionsTest, UndefineMakesTheNameUnknownAgain)
{
    // Undefining a name that was never defined is accepted and does not fail the parse.
    const std::string document = std::string("<SKIN>") + kKnobDefinition +
                                 "<UNDEFINE><MY_KNOB/><NEVER_DEFINED/></UNDEFINE><MY_KNOB/></SKIN>";
    EXPECT_TRUE(parser.ParseString(document.c_str()));
    EXPECT_EQ((Strings{"+SKIN", "-SKIN"}), events);
    EXPECT_TRUE(Logged(2, "Skipping 'MY_KNOB': unknown tag"));
}

TEST_F(DefinitionsTest, CircularDefinitionsFail)
{
    // Resolving A applies A, then B, whose base is A again. The error names B, the definition that
    // closes the circle.
    EXPECT_FALSE(parser.ParseString("<SKIN><DEFINE><A base_type=\"B\"/><B base_type=\"A\"/></DEFINE><A/>"
                                    "<ROW/></SKIN>"));
    EXPECT_EQ((Strings{"B: circular element definition"}), Errors());
    EXPECT_EQ((Strings{"+SKIN"}), events);  // the parse stops there
}

TEST_F(DefinitionsTest, LongChainsFail)
{
    // D0 is the only link that reaches a real element, so each Dn needs n + 1 definitions to get
    // to ROW.
    std::string document = "<SKIN><DEFINE><D0 base_type=\"ROW\"/>";
    for (int i = 1; i <= 20; ++i)
        document += "<D" + std::to_string(i) + " base_type=\"D" + std::to_string(i - 1) + "\"/>";
    // D15 uses D15 down to D0, exactly 16 definitions, and passes. D20 uses up its 16 on D20 down
    // to D5, so the error names D4, the next one in the chain.
    document += "</DEFINE><D15/><D20/></SKIN>";
    EXPECT_FALSE(parser.ParseString(document.c_str()));
    EXPECT_EQ((Strings{"D4: element definition chain longer than 16"}), Errors());
    // The first definition applied gives the base_type the element keeps.
    EXPECT_EQ((Strings{"+SKIN", "+ROW base_type=D14", "-ROW"}), events);
}

TEST_F(DefinitionsTest, DefinitionsTravelThroughThePublicState)
{
    // Definitions live for one parse: the state is taken inside it, as a sub-skin element does.
    Tarsk::Serialization::CMemDataObject state;
    std::unique_ptr<Tarsk::AppEngine::CSkinParser::CPublicState> writer;
    // Handler object for the TAKE element. It lives on the stack and the command holds its
    // address, so it must stay in scope for the whole parse.
    struct CTake
    {
        Tarsk::AppEngine::CSkinParser* parser;
        Tarsk::Serialization::CMemDataObject* state;
        bool Run(const Tarsk::Containers::IConstNamedAttributes&)
        {
            // The state object returned belongs to the caller, hence the unique_ptr. It is needed
            // only until its content has been written to the memory object.
            std::unique_ptr<Tarsk::AppEngine::CSkinParser::CPublicState> publicState(parser->CreatePublicState(8));
            return publicState->Serialize(*state);
        }
    } take{&parser, &state};
    parser.RegisterOpenElementHandler(
        "TAKE", new Tarsk::Core::TArgReturnCommand<CTake, bool, const Tarsk::Containers::IConstNamedAttributes&>(
                    &take, &CTake::Run));
    // TAKE comes after the DEFINE, since the state can hold only what has been defined by the time
    // the handler runs.
    const std::string document = std::string("<SKIN>") + kKnobDefinition + "<TAKE/></SKIN>";
    ASSERT_TRUE(parser.ParseString(document.c_str()));

    Tarsk::CoreUtilities::CMemMessageLog childLog;
    Tarsk::AppEngine::CSkinParser child(&childLog);
    std::vector<std::string> childEvents;
    CElementProbe probe("IMAGE_PARAM_KNOB", childEvents, true);
    child.RegisterOpenElementHandler(
        "IMAGE_PARAM_KNOB",
        new Tarsk::Core::TArgReturnCommand<CElementProbe, bool, const Tarsk::Containers::IConstNamedAttributes&>(
            &probe, &CElementProbe::Open));
    // The state has to be read into the child before it parses, so that MY_KNOB is known when the
    // document uses it.
    std::unique_ptr<Tarsk::AppEngine::CSkinParser::CPublicState> reader(child.CreatePublicState(8));
    ASSERT_TRUE(reader->DeSerialize(state));
    EXPECT_TRUE(child.ParseString("<MY_KNOB/>"));
    // The child's document has no DEFINE, so the definition can only have come from the state.
    // SIZE is defined in neither parser, so the placeholder is carried over and delivered as
    // written.
    EXPECT_EQ((Strings{"+IMAGE_PARAM_KNOB base_type=IMAGE_PARAM_KNOB image=knob.png size=$SIZE$"}), childEvents);
}

}  // namespace
