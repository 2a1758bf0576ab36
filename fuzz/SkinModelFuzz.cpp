// The model of a skin without its user interface: any document's MODEL section (objects, links, actions,
// triggers, timers, collections and AngelScript scripts) built by the model factory into a model, as a
// skin loads it before its user interface. A document is built or refused; building it again gives the
// same objects; the model's values written and read into the second model write the same.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/Iterator.h"
#include "core/MemMessageLog.h"
#include "fuzz/FuzzDocuments.h"
#include "fuzz/FuzzSupport.h"
#include "scripting/ASAppScriptEngine.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;

namespace
{

// One build of the document at the path, with a log, a parser and a script engine of its own.
struct CBuiltModel
{
    explicit CBuiltModel(const std::string& path)
    {
        model.SetScriptEngineFactory(&AppEngineAngelScript::CASAppScriptEngineFactory::GetInstance());
        factory.SetScriptEngineFactory(&AppEngineAngelScript::CASAppScriptEngineFactory::GetInstance());
        built = factory.Parse(path.c_str(), false);
    }
    ~CBuiltModel() { model.DestroyObjects(); }

    std::set<std::string> Identifiers() const
    {
        std::set<std::string> result;
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(model.GetObjects().CreateNamesIterator());
        if (names)
            for (bool more = names->First(); more; more = names->Next())
                result.insert(names->GetCurrent());
        return result;
    }

    CoreUtilities::CMemMessageLog log;
    CSkinParser parser{&log};
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    CSkinModelFactory factory{&log, &parser, &model, nullptr};
    bool built = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A script file beside the document, for SCRIPT elements to name; scripts of the document itself are
    // its script attributes.
    const char script[] = "double twice(double x) { return 2 * x; }\nint counter = 3;\n";
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(TarskFuzz::ScratchFolder() + "/lib.as", script, sizeof(script) - 1),
                     "the script file is written");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = TarskFuzz::ScratchFolder() + "/skin.xml";
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(path, data, size), "the skin file is written");
    CBuiltModel first(path);
    CBuiltModel second(path);
    TARSK_FUZZ_CHECK(first.built == second.built, "a document builds the same way twice");
    TARSK_FUZZ_CHECK(first.Identifiers() == second.Identifiers(), "a document builds the same objects twice");
    if (!first.built)
        return 0;
    const std::string values = TarskFuzz::PrintDocument(first.model);
    TARSK_FUZZ_CHECK(!values.empty(), "a model writes its values");
    TARSK_FUZZ_CHECK(TarskFuzz::ReadDocument(values.data(), values.size(), second.model), "the values parse");
    TARSK_FUZZ_CHECK(TarskFuzz::PrintDocument(second.model) == values, "a model's values written and read write the same");
    return 0;
}
