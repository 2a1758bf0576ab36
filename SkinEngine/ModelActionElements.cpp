// The MODEL elements that declare actions, script files and lists of saved or published identifiers.
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "SkinEngine/CustomActionFactory.h"
#include "SkinEngine/CustomActions.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/FilePath.h"
#include "core/MessageLog.h"
#include "core/PathInsideRoots.h"
#include "datamodel/Action.h"
#include "scripting/AppScriptEngine.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

constexpr const char* kNoScriptEngine = "no script engine available, cannot use script actions.";

std::string TextOf(const char* text)
{
    return text ? text : "";
}

// Only the exact text "true" counts; a missing attribute, "TRUE" or "1" is false.
bool IsTrueValue(const IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value && std::strcmp(value, "true") == 0;
}

}  // namespace

void CSkinModelFactory::RegisterActionElementHandlers()
{
    using COpen = Core::TArgReturnCommand<CSkinModelFactory, bool, const IConstNamedAttributes&>;
    m_parser->RegisterOpenElementHandler("ACTION", new COpen(this, &CSkinModelFactory::OnAction));
    m_parser->RegisterOpenElementHandler("SCRIPT", new COpen(this, &CSkinModelFactory::OnScript));
    // Both PERSISTENT elements share one handler, which goes by the attribute that is present and
    // not by the element name.
    m_parser->RegisterOpenElementHandler("PERSISTENT_PARAMS", new COpen(this, &CSkinModelFactory::OnPersistentIds));
    m_parser->RegisterOpenElementHandler("PERSISTENT_OBJECTS", new COpen(this, &CSkinModelFactory::OnPersistentIds));
    m_parser->RegisterOpenElementHandler("EXPOSED_OBJECTS", new COpen(this, &CSkinModelFactory::OnExposedIds));
}

void CSkinModelFactory::RegisterActionPreParseHandlers()
{
    using COpen = Core::TArgReturnCommand<CSkinModelFactory, bool, const IConstNamedAttributes&>;
    m_parser->RegisterOpenElementHandler("ACTION", new COpen(this, &CSkinModelFactory::OnActionPreParse));
}

// Only notes identifiers and does not check that an object exists under them. An element without
// an id has nothing to note.
void CSkinModelFactory::ReadPersistentAndExposed(const IConstNamedAttributes& attributes)
{
    const std::string id = TextOf(attributes.GetValue("id"));
    if (id.empty())
        return;
    if (IsTrueValue(attributes, "persistent"))
        m_persistentIds.Add(id.c_str());
    if (IsTrueValue(attributes, "exposed"))
        m_exposedIds->Add(id.c_str());
}

// Types other than Script go to the maker registered under the type name, while Script actions are
// built here around a command from the script engine. False means that the action could not be
// made; an action that is merely unreferenced returns true.
bool CSkinModelFactory::OnAction(const IConstNamedAttributes& attributes)
{
    const char* typeValue = attributes.GetValue("type");
    const std::string type = TextOf(typeValue);
    if (type != "Script")
    {
        bool ok = false;
        auto found = m_customActionFactories.find(Core::CCharString(type.c_str()));
        // A missing type attribute counts as unknown, and so does an entry that holds no maker.
        const bool known = typeValue && found != m_customActionFactories.end() && found->second.m_object;
        if (known)
            ok = CreateActionOfType(*this, type.c_str(), *found->second.m_object, attributes);
        // This runs whatever the outcome above, so the id is noted even when the action was
        // dropped as unreferenced or its type is unknown.
        ReadPersistentAndExposed(attributes);
        if (!known)
            Log(Core::IMessageLog::kError, type + ": unkown action type");
        return ok;
    }

    IAppScriptEngine* engine = Scope().GetOrCreateScriptEngine();
    if (!engine)
    {
        Log(Core::IMessageLog::kError, kNoScriptEngine);
        return false;
    }
    const std::string id = TextOf(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "cannot create script action, id field is empty");
        return false;
    }
    // Placed before the reference test, so the required identifiers are added even when the action
    // itself turns out to be unreferenced.
    AddIdList(attributes.GetValue("requires"), m_exposedIds);
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    // The command stays null in a template build or without a script attribute. The action is
    // still made and registered, so its id can be found.
    Core::ICommand* command = nullptr;
    const char* script = attributes.GetValue("script");
    if (!m_templateBuild && script)
        command = engine->CreateCommand(script, id.c_str(), m_parser->GetCurrentFilePath(),
                                        m_parser->GetCurrentLineNumber() - 1);
    auto* action = new DataModel::Objects::CAction(command, true);
    ReadEnabledAttribute(*action, attributes);
    ReadObjectInfoAttributes(action->GetInfo(), attributes);
    // Enabled state and object info are filled in first, so the action is complete when it is
    // registered under its id.
    m_target->ExposeDisconnectableAction(id.c_str(), action, m_referencedIds, 1);
    ReadPersistentAndExposed(attributes);
    return true;
}

// Collects the identifiers that actions depend on, so that the full pass knows which objects are
// referenced. A Script action has to list them in "requires", because its code is not examined
// here; a custom action reveals them by being connected on trial.
bool CSkinModelFactory::OnActionPreParse(const IConstNamedAttributes& attributes)
{
    const char* typeValue = attributes.GetValue("type");
    const std::string type = TextOf(typeValue);
    bool ok = true;
    if (type == "Script")
        AddIdList(attributes.GetValue("requires"));
    else
    {
        auto found = m_customActionFactories.find(Core::CCharString(type.c_str()));
        if (typeValue && found != m_customActionFactories.end() && found->second.m_object)
            ok = PreParseActionOfType(*this, *found->second.m_object, attributes);
        else
        {
            Log(Core::IMessageLog::kError, type + ": unkown action type");
            ok = false;
        }
    }
    // The call stands on the left of && so that it runs even when ok is already false; swapped, a
    // failed action would have its persistent and exposed attributes ignored.
    return OnPersistentOrExposedPreParse(attributes) && ok;
}

bool CSkinModelFactory::OnPersistentIds(const IConstNamedAttributes& attributes)
{
    const char* ids = attributes.GetValue("param_ids");
    // When both attributes are present, param_ids is used and object_ids is ignored.
    AddIdList(ids ? ids : attributes.GetValue("object_ids"), &m_persistentIds);
    return true;
}

bool CSkinModelFactory::OnExposedIds(const IConstNamedAttributes& attributes)
{
    AddIdList(attributes.GetValue("object_ids"), m_exposedIds);
    return true;
}

// Script files are read only from the folders the parser reads skin files from, as includes are; a
// link or ".." cannot lead out of them.
bool CSkinModelFactory::ResolveScriptPath(const char* source, std::string& resolved, bool& missing)
{
    // This flag lets the caller tell a file that is not there from one that was refused. Refusals
    // are logged in this method, a missing file is not.
    missing = false;
    System::CFilePath path(source);
    path.Normalize();
    const char* current = m_parser->GetCurrentDirectory();
    System::CFilePath base(current ? current : "");
    char cwd[4096];
    // A relative current directory is first anchored at the working directory, then the source at
    // the result. With working directory "/opt/app", current directory "skins/blue" and source
    // "play.txt", the path becomes "/opt/app/skins/blue/play.txt".
    if (!base.IsAbsolute() && getcwd(cwd, sizeof(cwd)) != nullptr && !base.IsEmpty())
        base.MakeAbsolute(cwd);
    if (!path.IsEmpty() && !base.IsEmpty())
        path.MakeAbsolute(base.GetPath());
    struct stat status{};
    if (path.IsEmpty() || stat(path.GetPath(), &status) != 0)
    {
        missing = true;
        // The path is handed back on this failure too, because OnScript names it in its message.
        resolved = path.GetPath();
        return false;
    }
    std::vector<std::string> roots = m_parser->GetAllowedFolders();
    // The current directory joins the allowed folders, so a script beside the document being read
    // is accepted even if the parser does not list that folder.
    if (!base.IsEmpty())
        roots.emplace_back(base.GetPath());
    System::CFilePath inside;
    if (!System::ResolvePathInsideRoots(path.GetPath(), base.GetPath(), roots, false, inside, System::ELinkRule::kResolveLinks))
    {
        Log(Core::IMessageLog::kError, TextOf(source) + ": file is outside the skin folders");
        return false;
    }
    // Only regular files of a bounded size: a device or a pipe would block the loader.
    if (stat(inside.GetPath(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxTextFileSize)
    {
        Log(Core::IMessageLog::kError, "Failed to open file '" + TextOf(inside.GetPath()) + "'");
        return false;
    }
    // The caller gets the path that came out of the folder check, with links resolved, and not the
    // one written in the element.
    resolved = inside.GetPath();
    return true;
}

// Brings a script file into the engine in one of two ways. A plain file is passed on by path and
// read by the engine itself. With "preprocess" the text is loaded here, the parser's variables are
// expanded in it, and the result is added as a named section.
bool CSkinModelFactory::OnScript(const IConstNamedAttributes& attributes)
{
    const char* source = attributes.GetValue("src");
    if (!source)
    {
        Log(Core::IMessageLog::kError, "SCRIPT: missing mandatory src attribute.");
        return false;
    }
    IAppScriptEngine* engine = Scope().GetOrCreateScriptEngine();
    if (!engine)
    {
        Log(Core::IMessageLog::kWarning, "SCRIPT: current engine does not supports scripts.");
        return false;
    }
    // A factory with a parent builds the inside of a collection, where scripts are refused before
    // any required identifiers are noted.
    if (m_parent)
    {
        Log(Core::IMessageLog::kError, "cannot use SCRIPT tag inside of a collection - tag is ignored.");
        return false;
    }
    AddIdList(attributes.GetValue("requires"), m_exposedIds);
    const bool preprocess = IsTrueValue(attributes, "preprocess");
    std::string path;
    bool missing = false;
    if (!ResolveScriptPath(source, path, missing))
    {
        // Any other failure has already been logged by ResolveScriptPath, so it is not reported
        // twice.
        if (!missing)
            return false;
        Log(Core::IMessageLog::kError, "Failed to open file '" + path + "'");
        // A missing preprocessed file is reported and skipped.
        return preprocess;
    }
    if (!preprocess)
    {
        // The engine reads the file (and what it includes) checked as it is opened, by the skin's rules.
        engine->SetFileAccessRules(m_parser->GetSkinFolders().GetRules());
        return engine->AddScriptFile(path.c_str(), m_log);
    }
    char* loaded = nullptr;
    // A preprocessed file that cannot be loaded is skipped like a missing one, and the element
    // counts as handled.
    if (!LoadTextFile(path.c_str(), loaded, m_log))
        return true;
    // Takes over the buffer that LoadTextFile returned, so it is freed on every way out. A null
    // buffer is expanded as empty text.
    std::unique_ptr<char[]> text(loaded);
    std::unique_ptr<char[]> expanded(m_parser->ExpandVariables(text ? text.get() : ""));
    // The same file may be named several times and expand differently each time, so each use gets
    // a section name of its own: "/skins/a.txt#1", then "/skins/a.txt#2".
    const int count = ++m_scriptSectionCounts[path];
    const std::string section = path + "#" + std::to_string(count);
    return engine->AddScriptSection(section.c_str(), expanded ? expanded.get() : "", m_log);
}

}  // namespace Tarsk::AppEngine
