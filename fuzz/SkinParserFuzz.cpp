// The skin parser with its preprocessor (variables, includes, definitions, templates, repeats): any
// document is parsed or refused within the parser's bounds; the elements handed to the handlers always
// nest; parsing the same file again with the same parser hands over the same elements; and a document
// written from what a successful parse handed over parses to the same elements again.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/MemMessageLog.h"
#include "core/NamedAttributes.h"
#include "fuzz/FuzzSupport.h"
#include "SkinEngine/SkinParser.h"

using namespace Tarsk;

namespace
{

// The names whose elements reach a handler; every other element is the preprocessor's or unknown.
const char* const kWatchedNames[] = {"SKIN", "A", "B", "ROW", "KNOB"};

struct CElement
{
    bool open;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // sorted by name

    bool operator==(const CElement& other) const = default;
};

using CElements = std::vector<CElement>;

class CRecorder
{
public:
    CRecorder(const char* name, CElements*& target) : m_name(name), m_target(target) {}
    bool Open(const Containers::IConstNamedAttributes& attributes)
    {
        CElement element{true, m_name, {}};
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
        std::unique_ptr<Containers::IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
        for (names->First(), values->First(); !names->IsDone(); names->Next(), values->Next())
            element.attributes.emplace_back(names->GetCurrent(), values->GetCurrent());
        std::sort(element.attributes.begin(), element.attributes.end());
        m_target->push_back(std::move(element));
        return true;
    }
    bool Close()
    {
        m_target->push_back(CElement{false, m_name, {}});
        return true;
    }

private:
    std::string m_name;
    CElements*& m_target;
};

struct CFixture
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    CElements* target = nullptr;
    std::vector<std::unique_ptr<CRecorder>> recorders;
    std::string skinPath;
    std::string reprintPath;

    CFixture()
    {
        for (const char* name : kWatchedNames)
        {
            recorders.push_back(std::make_unique<CRecorder>(name, target));
            CRecorder* recorder = recorders.back().get();
            parser.RegisterOpenElementHandler(
                name, new Core::TArgReturnCommand<CRecorder, bool, const Containers::IConstNamedAttributes&>(
                          recorder, &CRecorder::Open));
            parser.RegisterCloseElementHandler(name, new Core::TReturnCommand<CRecorder, bool>(recorder, &CRecorder::Close));
        }
        const std::string& folder = TarskFuzz::ScratchFolder();
        skinPath = folder + "/skin.xml";
        reprintPath = folder + "/reprint.xml";
        // Files a document may include, besides itself.
        const std::string part = "<SKIN><TEMPLATE id=\"T\" v=\"d\"><A v=\"$v$\"><TEMPLATE_INNER_CONTENT/></A></TEMPLATE>"
                                 "<VARIABLE id=\"P\" value=\"p\"/><REPEAT count=\"2\"><B i=\"$index$\"/></REPEAT></SKIN>";
        ::mkdir((folder + "/sub").c_str(), 0700);
        TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(folder + "/part.xml", part.data(), part.size()), "fixture written");
        const std::string inner = "<ROW d=\"$_DIR_$\"><INCLUDE_ONCE file=\"../part.xml\"/></ROW>";
        TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(folder + "/sub/inner.xml", inner.data(), inner.size()), "fixture written");
    }

    bool Parse(const std::string& path, CElements& elements)
    {
        target = &elements;
        log.Clear();
        const bool parsed = parser.ParseFile(path.c_str());
        target = nullptr;
        return parsed;
    }
};

CFixture* g_fixture = nullptr;

// Starts and ends pair up like the elements of a document; gives the deepest nesting, or -1.
int Nesting(const CElements& elements, bool complete)
{
    std::vector<const std::string*> open;
    size_t deepest = 0;
    for (const CElement& element : elements)
    {
        if (element.open)
        {
            open.push_back(&element.name);
            deepest = std::max(deepest, open.size());
        }
        else
        {
            if (open.empty() || *open.back() != element.name)
                return -1;
            open.pop_back();
        }
    }
    return complete && !open.empty() ? -1 : static_cast<int>(deepest);
}

// A value the reprint can carry unchanged: no "$" that a second parse would substitute, and no control
// character that an XML 1.0 document cannot hold.
bool Reprintable(const std::string& value)
{
    for (const char c : value)
    {
        if (c == '$' || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return false;
    }
    return true;
}

void AppendEscaped(std::string& text, const std::string& value)
{
    for (const char c : value)
    {
        switch (c)
        {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '"': text += "&quot;"; break;
        case '\t': text += "&#9;"; break;
        case '\n': text += "&#10;"; break;
        case '\r': text += "&#13;"; break;
        default: text += c; break;
        }
    }
}

// The elements as a plain document below a root no handler watches, or empty when some value would
// not survive the trip.
std::string Reprint(const CElements& elements)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FUZZ_ROOT>";
    for (const CElement& element : elements)
    {
        if (!element.open)
        {
            text += "</" + element.name + ">";
            continue;
        }
        text += "<" + element.name;
        for (const auto& [name, value] : element.attributes)
        {
            if (!Reprintable(value))
                return {};
            text += " " + name + "=\"";
            AppendEscaped(text, value);
            text += "\"";
        }
        text += ">";
    }
    return text + "</FUZZ_ROOT>\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Built-in variables name the user's folders: they point into the scratch folder, never at the real home.
    const std::string& folder = TarskFuzz::ScratchFolder();
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    g_fixture = new CFixture;
    std::atexit(
        []
        {
            delete g_fixture;
            g_fixture = nullptr;
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFixture& fixture = *g_fixture;
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(fixture.skinPath, data, size), "scratch file written");

    CElements first;
    const bool parsed = fixture.Parse(fixture.skinPath, first);
    const int nesting = Nesting(first, parsed);
    TARSK_FUZZ_CHECK(nesting >= 0, "handed-over elements nest (and all end after a successful parse)");
    TARSK_FUZZ_CHECK(static_cast<size_t>(nesting) <= AppEngine::CSkinParser::kMaxElementNesting,
                     "nesting stays within the parser's bound");
    TARSK_FUZZ_CHECK(first.size() <= 2 * static_cast<size_t>(AppEngine::CSkinParser::kMaxReplayedElements) + 2 * size + 2,
                     "output stays within the parser's bounds");

    CElements again;
    TARSK_FUZZ_CHECK(fixture.Parse(fixture.skinPath, again) == parsed, "a second parse gives the same result");
    TARSK_FUZZ_CHECK(again == first, "a second parse hands over the same elements");

    if (!parsed || static_cast<size_t>(nesting) + 1 >= AppEngine::CSkinParser::kMaxElementNesting)
        return 0;
    const std::string reprint = Reprint(first);
    if (reprint.empty() || reprint.size() > static_cast<size_t>(AppEngine::CSkinParser::kMaxFileSize))
        return 0;
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(fixture.reprintPath, reprint.data(), reprint.size()), "scratch file written");
    CElements reread;
    TARSK_FUZZ_CHECK(fixture.Parse(fixture.reprintPath, reread), "the reprinted document parses");
    TARSK_FUZZ_CHECK(reread == first, "the reprinted document hands over the same elements");
    return 0;
}
