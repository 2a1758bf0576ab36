// Preprocessing a generated 1 MB skin document (variables in every attribute, templates with
// placeholders, repeats) with handlers that do nothing; and the same size of plain markup, which shows
// what the reader itself costs.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "core/Command.h"
#include "core/MemMessageLog.h"
#include "SkinEngine/SkinParser.h"

using Tarsk::AppEngine::CSkinParser;

namespace
{

// A target, not an exact size: both generators add whole blocks until the text reaches 1048576 -
// 200 = 1048376 bytes, so the last block can carry it past 1 MB.
constexpr size_t kDocumentSize = 1 << 20;

// The elements left once templates and repeats are expanded. VARIABLE, TEMPLATE, REPEAT, PANEL and
// KNOB occur in the generated text too but get no handler.
const char* const kElements[] = {"SKIN", "LAYER", "ROW", "TEXT", "IMAGE_PARAM_KNOB", "PARAM_TEXT"};

std::string MakePreprocessedSkin()
{
    std::string text = "<SKIN width=\"$W$\" height=\"$H$\">\n"
                       "<VARIABLE id=\"W\" value=\"120\"/><VARIABLE id=\"H\" value=\"40\"/>\n"
                       "<VARIABLE id=\"FONT\" value=\"DejaVu Sans\"/><VARIABLE id=\"COLOR\" value=\"#E0E0E0\"/>\n"
                       "<VARIABLE id=\"SPACING\" formula=\"4*2\"/>\n"
                       "<TEMPLATE id=\"PANEL\" title=\"panel\">\n"
                       "  <LAYER name=\"$title$\" width=\"$W$\" font=\"$FONT$\">\n"
                       "    <TEXT value=\"$title$\" color=\"$COLOR$\" width=\"$W$\" height=\"$H$\"/>\n"
                       "    <TEMPLATE_INNER_CONTENT/>\n"
                       "  </LAYER>\n"
                       "</TEMPLATE>\n"
                       "<TEMPLATE id=\"KNOB\" param=\"gain\">\n"
                       "  <IMAGE_PARAM_KNOB param_id=\"$param$\" image=\"knob.png\" width=\"$W$\" height=\"$W$\"/>\n"
                       "  <PARAM_TEXT param_id=\"$param$\" font=\"$FONT$\" color=\"$COLOR$\"/>\n"
                       "</TEMPLATE>\n";
    // A panel is short in the text and larger once expanded: a LAYER, a ROW and two TEXTs, plus
    // four repeats of a knob, its PARAM_TEXT and a TEXT, so 4 + 4 * 3 = 16 elements. In panel 7
    // the first knob's param becomes eq7.band1.gain.
    for (int panel = 0; text.size() < kDocumentSize - 200; ++panel)
    {
        const std::string id = std::to_string(panel);
        text += "<PANEL title=\"panel" + id + "\">\n"
                "  <ROW spacing=\"$SPACING$\" width=\"$W$\">\n"
                "    <REPEAT count=\"4\" start=\"1\" index_name=\"band\">\n"
                "      <KNOB param=\"eq" + id + ".band$band$.gain\"/>\n"
                "      <TEXT value=\"Band $band$\" font=\"$FONT$\" color=\"$COLOR$\" width=\"$W$\" height=\"$H$\"/>\n"
                "    </REPEAT>\n"
                "  </ROW>\n"
                "  <TEXT value=\"$FONT$ $W$x$H$\" color=\"$COLOR$\"/>\n"
                "</PANEL>\n";
    }
    return text + "</SKIN>\n";
}

std::string MakePlainSkin()
{
    std::string text = "<SKIN width=\"120\" height=\"40\">\n";
    for (int row = 0; text.size() < kDocumentSize - 200; ++row)
    {
        // The literals are what the other document's variables come to (W 120, H 40, SPACING 4*2 =
        // 8), so the two differ in markup and not in these values.
        text += "<ROW spacing=\"8\" width=\"120\">\n"
                "  <IMAGE_PARAM_KNOB param_id=\"eq.band" + std::to_string(row) +
                ".gain\" image=\"knob.png\" width=\"120\" height=\"120\"/>\n"
                "  <TEXT value=\"Band\" font=\"DejaVu Sans\" color=\"#E0E0E0\" width=\"120\" height=\"40\"/>\n"
                "</ROW>\n";
    }
    return text + "</SKIN>\n";
}

class CNothing
{
public:
    bool Open(const Tarsk::Containers::IConstNamedAttributes&) { return true; }
    bool Close() { return true; }
};

// Handlers are registered once, before the clock starts; the same parser then takes the document
// again in each round.
void Parse(benchmark::State& state, const std::string& document)
{
    Tarsk::CoreUtilities::CMemMessageLog log;
    CSkinParser parser(&log);
    CNothing nothing;
    for (const char* name : kElements)
    {
        parser.RegisterOpenElementHandler(
            name, new Tarsk::Core::TArgReturnCommand<CNothing, bool, const Tarsk::Containers::IConstNamedAttributes&>(
                      &nothing, &CNothing::Open));
        parser.RegisterCloseElementHandler(name, new Tarsk::Core::TReturnCommand<CNothing, bool>(&nothing, &CNothing::Close));
    }
    parser.SetRootElementName("SKIN");
    for (auto _ : state)
    {
        // Messages would otherwise pile up over the rounds, and later rounds would start with a
        // fuller log than the first.
        log.Clear();
        if (!parser.ParseString(document.c_str()))
            state.SkipWithError("the document did not parse");
    }
    // Counted in bytes of source text, before expansion, so the rate of the templated document
    // also bears the cost of the elements it multiplies into.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

void BM_SkinParserPreprocess1MB(benchmark::State& state) { Parse(state, MakePreprocessedSkin()); }
BENCHMARK(BM_SkinParserPreprocess1MB)->Unit(benchmark::kMillisecond);

void BM_SkinParserPlain1MB(benchmark::State& state) { Parse(state, MakePlainSkin()); }
BENCHMARK(BM_SkinParserPlain1MB)->Unit(benchmark::kMillisecond);

}  // namespace

namespace
{

// The reader by itself with the parser's settings, over the plain document: the floor under both.
void BM_SkinParserReaderAlone1MB(benchmark::State& state)
{
    const std::string document = MakePlainSkin();
    xercesc::XMLPlatformUtils::Initialize();
    {
        // The inner block ends the reader's life before Terminate, as Xerces objects must not
        // outlive the platform. The handler is declared first so that it outlives the reader
        // pointing to it.
        xercesc::DefaultHandler handler;
        std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
        // These have to stay in step with the settings CSkinParser gives its own reader, or the
        // figure is no longer its floor.
        reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        for (auto _ : state)
        {
            // The false means that the source does not adopt the buffer: the bytes still belong to
            // document, which outlives the loop.
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(document.data()), document.size(), "",
                                              false);
            reader->parse(source);
        }
    }
    xercesc::XMLPlatformUtils::Terminate();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}
BENCHMARK(BM_SkinParserReaderAlone1MB)->Unit(benchmark::kMillisecond);

}  // namespace
