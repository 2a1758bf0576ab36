// The parser's own elements: variables, includes, element definitions, templates, repeats, content
// recording, the file attributes of element handlers and the public state.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/FilePath.h"
#include "core/MessageLog.h"
#include "core/NamedAttributesSerializer.h"
#include "core/PathInsideRoots.h"
#include "core/StringTokenizer.h"
#include "math/formula/FormulaCompiler.h"
#include "SkinEngine/ParserText.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SystemFolders.h"

namespace Tarsk::AppEngine
{

namespace
{

// The slash stays on the result: "/skins/a/main.xml" gives "/skins/a/", and a name without a slash
// gives an empty string.
std::string ParentFolderOf(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? std::string() : std::string(path, slash + 1);
}

// The whole text as a base-10 integer that fits in 32 bits.
bool ReadWholeInteger(const char* text, int32_t& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    // strtoll sets errno only when it fails, so a value left over from an earlier call would look
    // like an overflow here.
    errno = 0;
    const long long parsed = strtoll(text, &end, 10);
    // Text left after the digits refuses the whole text, so "10px" and "2*3" both fail here and
    // ReadIntegerOrFormula goes on to try them as formulas. ERANGE catches what 64 bits cannot
    // hold, the comparisons what 32 bits cannot. value is untouched on failure.
    if (end == text || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Variables

void CSkinParser::SetBuiltInVariables()
{
    // Skins tell the platforms apart by these; "Mac" and "x64" lead them to their slash-path branches.
    m_variables.SetValue("_SYSTEM_TYPE_", "Mac");
    const std::string applications = GetSystemFolderText(ESystemFolder::kApplications);
    m_variables.SetValue("_PROGRAM_FILES_PATH_", applications.c_str());
    m_variables.SetValue("_PROGRAM_FILES_PATH_X86_", applications.c_str());
    m_variables.SetValue("_PROGRAM_FILES_PATH_X64_", applications.c_str());
    m_variables.SetValue("_USER_DOCUMENTS_PATH_", GetSystemFolderText(ESystemFolder::kUserDocuments).c_str());
    m_variables.SetValue("_PROCESSOR_ARCHITECTURE_", "x64");
}

// Derives both variables from m_currentFile, so it has to run after that member changes. _DIR_
// keeps its trailing slash, and markup can put a file name straight behind it.
void CSkinParser::SetFileVariables()
{
    m_variables.SetValue("_FILE_", m_currentFile.GetCString());
    m_variables.SetValue("_DIR_", ParentFolderOf(m_currentFile.GetCString()).c_str());
}

// Shared by global and local variables. A formula takes precedence over the value attribute. A
// missing id or a formula that does not compile gives an error and false before anything is
// stored, so an earlier value of the variable survives.
bool CSkinParser::SetVariableFromElement(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
    {
        AddMessage(Core::IMessageLog::kError, "mandatory id for VARIABLE attribute empty or missing");
        return false;
    }
    // Only a warning: the assignment below goes ahead either way, and override="true" merely
    // silences the message.
    if (m_variables.GetValue(id) != nullptr && !Containers::AttributeEquals(attributes, "override", "true"))
        AddMessage(Core::IMessageLog::kWarning,
                   std::string(id) + " variable already in use. New definition will overwrite previous one.");
    const char* formula = attributes.GetValue("formula");
    if (formula == nullptr)
    {
        m_variables.SetValue(id, attributes.GetValue("value"));
        return true;
    }
    // The formula has to compile to a constant. The variable receives the formatted result, so
    // later substitutions insert a plain value and do not evaluate the formula again.
    std::unique_ptr<Math::IConstant> constant(Math::CFormulaCompiler::CompileConstant(formula));
    if (!constant)
    {
        AddMessage(Core::IMessageLog::kError, std::string(id) + ":'" + formula + "' is an invalid formula.");
        return false;
    }
    m_variables.SetValue(id, FormatFormulaValue(constant->Evaluate()).c_str());
    return true;
}

bool CSkinParser::OnVariable(const Containers::IConstNamedAttributes& attributes)
{
    return SetVariableFromElement(attributes);
}

bool CSkinParser::OnLocalVariable(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    // Has to be looked up before the assignment; afterwards a new name and an overwritten one look
    // the same.
    const bool existed = id != nullptr && m_variables.GetValue(id) != nullptr;
    const bool result = SetVariableFromElement(attributes);
    // A name that existed before is an ordinary assignment and outlives the element.
    if (id != nullptr && *id != '\0' && !existed && m_variables.GetValue(id) != nullptr)
        m_localVariables.push_back({m_nElementDepth - 1, id});
    return result;
}

// Substitutes in stages, each working on the text the previous one produced: the running instances
// from the outermost to the innermost, then the variables. A parameter value that itself refers to
// a variable is therefore still resolved by the last stage.
char* CSkinParser::ExpandVariables(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    size_t first = 0;
    // Searches backwards for the innermost barrier; instances below it must not lend their
    // parameters to this text. With [A, null, B, C] first becomes 2, and B and then C are applied.
    // Without a barrier it stays 0 and all instances take part.
    for (size_t i = m_activeInstances.size(); i-- > 0;)
    {
        if (m_activeInstances[i] == nullptr)
        {
            first = i + 1;
            break;
        }
    }
    // A copy of its own lets the loop delete each intermediate text alike, while the caller's text
    // stays untouched.
    char* expanded = CopyText(text);
    for (size_t i = first; i < m_activeInstances.size(); ++i)
    {
        char* next = m_activeInstances[i]->ExpandVariables(expanded);
        delete[] expanded;
        expanded = next;
    }
    char* result = CreateSubstitutedText(m_variables, expanded);
    delete[] expanded;
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Includes

std::string CSkinParser::MakeIncludePath(const char* file) const
{
    // A missing file attribute is treated as an empty path. It stays empty instead of being made
    // absolute, which would turn it into the base folder itself.
    System::CFilePath path(file == nullptr ? "" : file);
    path.Normalize();
    if (!path.IsEmpty())
        path.MakeAbsolute(m_baseFolder.GetCString());
    return path.GetPath();
}

// Runs the included document in place, inside the running parse. A missing file or one outside the
// folders fails just this element with an error; a cycle or an exceeded bound goes through Stop
// and ends the whole parse.
bool CSkinParser::Include(const Containers::IConstNamedAttributes& attributes, bool once)
{
    const std::string path = MakeIncludePath(attributes.GetValue("file"));
    // A repeated include-once counts as success, not as an error. Plain includes neither consult
    // this set nor add to it.
    if (once && m_includedOnce.count(path) != 0)
        return true;
    if (!FileExists(path.c_str()))
    {
        AddMessage(Core::IMessageLog::kError, path + ": file does not exist");
        return false;
    }
    // Only the root document's folder and those the loader allows; links and ".." cannot lead out. A root
    // document given by a relative path has a relative folder, taken from the working folder.
    System::CFilePath base(m_baseFolder.GetCString());
    // A second copy for the check: path itself must stay as it is, because the messages, the
    // include-once set and ParseDocument use it.
    System::CFilePath checked(path.c_str());
    char cwd[4096];
    if (!base.IsAbsolute() && getcwd(cwd, sizeof(cwd)) != nullptr)
    {
        // An empty base stays empty, so that the working folder does not become a readable root in
        // its place; the root list below then leaves it out.
        if (!base.IsEmpty())
            base.MakeAbsolute(cwd);
        checked.MakeAbsolute(cwd);
    }
    // A copy, so the document's own folder is a root for this check only and is not added to the
    // parser's lasting list.
    std::vector<std::string> roots = m_allowedFolders;
    if (!base.IsEmpty())
        roots.emplace_back(base.GetPath());
    System::CFilePath resolved;
    if (!System::ResolvePathInsideRoots(checked.GetPath(), base.GetPath(), roots, false, resolved, System::ELinkRule::kResolveLinks))
    {
        AddMessage(Core::IMessageLog::kError, path + ": file is outside the skin folders");
        return false;
    }
    // The cycle check compares resolved paths, so a file that reaches itself through a link or
    // another spelling is still recognized. If A includes B and B includes A, the chain holds A
    // and B when the key A turns up again.
    const std::string key = resolved.GetPath();
    for (const std::string& including : m_includeChain)
    {
        if (including == key)
        {
            Stop(path + ": the file includes itself");
            return false;
        }
    }
    // Tested before the new document is added: with 31 entries one more may open, with 32 the
    // parse stops.
    if (static_cast<int32_t>(m_includeChain.size()) >= kMaxIncludeNesting)
    {
        Stop(path + ": includes nested deeper than " + std::to_string(kMaxIncludeNesting));
        return false;
    }
    // Counts the includes of the whole parse, not those open at the moment, and so is not lowered
    // when a document ends. Number 4096 still runs, the next one stops the parse.
    if (++m_nIncludes > kMaxIncludes)
    {
        Stop(path + ": more than " + std::to_string(kMaxIncludes) + " includes in one parse");
        return false;
    }
    // Recorded before the document is parsed: if the document asks for itself once more through
    // include-once, the request is skipped at the top and does not reach the cycle check. The
    // entry also stays when the parse of the document fails.
    if (once)
        m_includedOnce.insert(path);
    // Has to be on the chain while ParseDocument runs, since nested includes check themselves
    // against it, and has to come off afterwards so that the same file can be included again
    // later.
    m_includeChain.push_back(key);
    // Messages and _FILE_ keep the path as the markup wrote it.
    const bool result = ParseDocument(path.c_str());
    m_includeChain.pop_back();
    return result;
}

bool CSkinParser::OnInclude(const Containers::IConstNamedAttributes& attributes) { return Include(attributes, false); }

bool CSkinParser::OnIncludeOnce(const Containers::IConstNamedAttributes& attributes)
{
    return Include(attributes, true);
}

// ---------------------------------------------------------------------------------------------------
// Definitions and templates

bool CSkinParser::OnDefineOpen(const Containers::IConstNamedAttributes&)
{
    // While the flag is set, the elements that follow are taken as definitions and not handed on
    // as content. OnDefineClose ends that state.
    m_bInDefine = true;
    return true;
}

bool CSkinParser::OnDefineClose()
{
    m_bInDefine = false;
    return true;
}

bool CSkinParser::OnUndefineOpen(const Containers::IConstNamedAttributes&)
{
    m_bInUndefine = true;
    return true;
}

bool CSkinParser::OnUndefineClose()
{
    m_bInUndefine = false;
    return true;
}

bool CSkinParser::OnTemplateOpen(const Containers::IConstNamedAttributes& attributes)
{
    // From here to OnTemplateClose the elements are recorded into m_templateRecorder instead of
    // being carried out.
    m_bInTemplate = true;
    return m_templateRecorder.BeginDefinition(attributes);
}

bool CSkinParser::OnTemplateClose()
{
    m_templateRecorder.EndDefinition();
    m_bInTemplate = false;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Repeats

bool CSkinParser::ReadIntegerOrFormula(const Containers::IConstNamedAttributes& attributes, const char* name,
                                       int32_t& value)
{
    // A missing attribute is no error and leaves value alone, so the caller has to set its default
    // beforehand. A plain integer is read directly; any other text goes to the formula compiler.
    const char* text = attributes.GetValue(name);
    if (text == nullptr || ReadWholeInteger(text, value))
        return true;
    std::unique_ptr<Math::IConstant> constant(Math::CFormulaCompiler::CompileConstant(text));
    // The 0.0 is only a filler for a formula that did not compile; the check below refuses that
    // case first. The limits there are exclusive and one past the integer range, because the
    // fraction is cut off later: 2147483647.9 still fits as 2147483647. NaN passes both
    // comparisons, hence the separate finite test.
    const double result = constant ? constant->Evaluate() : 0.0;
    // A value that no int can hold is as invalid as one that does not compile.
    if (!constant || !std::isfinite(result) || result <= -2147483649.0 || result >= 2147483648.0)
    {
        AddMessage(Core::IMessageLog::kError,
                   "Line " + std::to_string(GetCurrentLineNumber()) + ":'" + text + "' is an invalid formula.");
        return false;
    }
    // Cuts toward zero: 3.9 becomes 3 and -2.7 becomes -2. The range check has to come first, as
    // converting a double that does not fit is undefined.
    value = static_cast<int32_t>(std::trunc(result));
    return true;
}

// Only notes the settings and starts recording; the iterations run in OnRepeatClose, once the
// content is complete. An invalid count or start is replaced by 0 and makes the result false, but
// the recording is still set up.
bool CSkinParser::OnRepeatOpen(const Containers::IConstNamedAttributes& attributes)
{
    bool result = true;
    int32_t count = 0;
    if (!ReadIntegerOrFormula(attributes, "count", count))
    {
        count = 0;
        result = false;
    }
    int32_t start = 0;
    if (!ReadIntegerOrFormula(attributes, "start", start))
    {
        start = 0;
        result = false;
    }
    const char* indexList = attributes.GetValue("index_list");
    if (indexList != nullptr && attributes.GetValue("count") != nullptr)
        AddMessage(Core::IMessageLog::kWarning, "REPEAT: index_list attribute overrides count attribute");
    // An empty index_list counts as none, here and in OnRepeatClose, so count applies. Refusing a
    // count of 10001 now spares recording the content; the length of a list is checked at the
    // close.
    if ((indexList == nullptr || *indexList == '\0') && count > kMaxRepeatIterations)
    {
        Stop("Line " + std::to_string(GetCurrentLineNumber()) + ": REPEAT of " + std::to_string(count) +
             " iterations; at most " + std::to_string(kMaxRepeatIterations) + " are allowed");
        return false;
    }
    // Kept in members because the open and close handlers are separate calls; OnRepeatClose takes
    // them over and resets them.
    m_nRepeatCount = count;
    m_nRepeatStart = start;
    m_repeatIndexList = indexList == nullptr ? "" : indexList;
    const char* indexName = attributes.GetValue("index_name");
    m_repeatIndexName = indexName == nullptr ? "index" : indexName;
    m_bInRepeat = true;
    Containers::CNamedAttributes id;
    // A fixed internal id; OnRepeatClose extracts the recording under the same name, so the two
    // must match.
    id.SetValue("id", "RepeatTemplate");
    m_repeatRecorder.BeginDefinition(id);
    return result;
}

// Turns the recorded content into a template and plays it once for each index value, with that
// value as the only parameter. The played elements come back through this parser's own dispatch.
bool CSkinParser::OnRepeatClose()
{
    m_repeatRecorder.EndDefinition();
    // Has to be cleared before the replay, or the replayed elements would be recorded again
    // instead of carried out.
    m_bInRepeat = false;
    std::unique_ptr<IParsedTemplate> repeated(m_repeatRecorder.GetTemplates().Extract("RepeatTemplate"));
    // Local copies, because a repeat inside the replayed content goes through OnRepeatOpen and
    // overwrites these members while this loop is still running.
    const int32_t count = m_nRepeatCount;
    const int32_t start = m_nRepeatStart;
    const Core::CCharString indexList(m_repeatIndexList.c_str());
    const std::string indexName = m_repeatIndexName;
    // A repeat inside the replayed content starts afresh.
    m_repeatRecorder.Clear();
    m_nRepeatCount = 0;
    m_nRepeatStart = 0;
    m_repeatIndexList.clear();
    m_repeatIndexName.clear();
    if (!repeated)
        return true;

    // Counted before anything is made: a huge count or list is refused as a whole.
    std::vector<std::string> values;
    // A list has one entry more than it has separators: "a;b;c" counts 2 and gives 3. A negative
    // count becomes 0 and the repeat does nothing.
    const int64_t iterations = !indexList.IsEmpty() ? int64_t(indexList.Count(";")) + 1 : std::max<int64_t>(count, 0);
    if (iterations > kMaxRepeatIterations)
    {
        Stop("Line " + std::to_string(GetCurrentLineNumber()) + ": REPEAT of " + std::to_string(iterations) +
             " iterations; at most " + std::to_string(kMaxRepeatIterations) + " are allowed");
        return false;
    }
    if (!indexList.IsEmpty())
    {
        Core::CStringTokenizer tokens(indexList, ';');
        for (tokens.First(); !tokens.IsDone(); tokens.Next())
            values.emplace_back(tokens.GetToken().GetCString());
    }
    else
    {
        // The sum is taken in 64 bits, so a start near the top of the 32-bit range cannot
        // overflow. A start of 5 with a count of 3 gives "5", "6" and "7".
        for (int64_t i = 0; i < count; ++i)
            values.push_back(std::to_string(int64_t(start) + i));
    }
    for (const std::string& value : values)
    {
        // Content replayed in the previous round may have stopped the parse; the remaining rounds
        // must then not run.
        if (m_bStopped)
            return false;
        // Gives each round an element level of its own. Variables declared local in the content
        // belong to that level and are dropped by PopLocalVariables once the depth is lowered
        // again, so they do not carry over into the next round.
        ++m_nElementDepth;
        CFlatAttributes parameters;
        parameters.SetValue(indexName.c_str(), value.c_str());
        std::unique_ptr<IParsedTemplateInstance> instance(repeated->CreateRootInstance(parameters, this));
        // ExpandVariables finds the index value through this list. The list does not own the
        // instance, so the entry has to be removed before the instance is destroyed.
        m_activeInstances.push_back(instance.get());
        instance->Continue();
        m_activeInstances.pop_back();
        instance.reset();
        --m_nElementDepth;
        PopLocalVariables();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Content recording

void CSkinParser::StartRecordingContent(const Containers::IConstNamedAttributes* attributes)
{
    // A second request during a recording is ignored: the first recording goes on with the
    // attributes it was given.
    if (m_pContentRecorder)
        return;
    // A recorder of its own, so that recorded content does not mix with the skin's named templates
    // in m_templateRecorder.
    m_pContentRecorder = std::make_unique<CTemplateParser>("", nullptr, nullptr);
    Containers::CNamedAttributes id;
    id.SetValue("id", "RecordedContent");
    m_pContentRecorder->BeginDefinition(id);
    // A copy: the set handed in lives no longer than its element's start.
    m_pRecordedAttributes.reset(attributes == nullptr ? nullptr : new CFlatAttributes(*attributes));
    m_nRecorderDepth = 0;
}

IParsedTemplate* CSkinParser::StopRecordingContent(const Containers::IConstNamedAttributes** attributes)
{
    // Cleared first, so that the caller gets a null set and not a stale pointer when no recording
    // is running.
    if (attributes != nullptr)
        *attributes = nullptr;
    if (!m_pContentRecorder)
        return nullptr;
    m_pContentRecorder->EndDefinition();
    // Extract takes the template out of the recorder, so it survives the reset on the next line.
    // That reset also allows the next StartRecordingContent to begin.
    IParsedTemplate* recorded = m_pContentRecorder->GetTemplates().Extract("RecordedContent");
    m_pContentRecorder.reset();
    // The copy stays with the parser until the next recording or the end of the parse.
    if (attributes != nullptr)
        *attributes = m_pRecordedAttributes.get();
    m_nRecorderDepth = 0;
    return recorded;
}

// ---------------------------------------------------------------------------------------------------
// File attributes

char* CSkinParser::GetFilePathAttributeAsWritten(const Containers::IConstNamedAttributes& attributes, const char* name,
                                        const char* nameSuffix, const char* derivedFileSuffix) const
{
    if (name == nullptr)
        return nullptr;
    // The attribute with the suffixed name wins. Otherwise the file of the plain attribute is
    // renamed: for name "image", suffix "_hover" and derived suffix "_h", image="btn.png" leads to
    // btn_h.png. Whether the file exists is not checked here.
    const std::string fullName = std::string(name) + (nameSuffix == nullptr ? "" : nameSuffix);
    if (char* path = Containers::GetPathAttribute(attributes, fullName.c_str(), m_baseFolder.GetCString()))
        return path;
    if (derivedFileSuffix == nullptr)
        return nullptr;
    char* base = Containers::GetPathAttribute(attributes, name, m_baseFolder.GetCString());
    if (base == nullptr)
        return nullptr;
    System::CFilePath path;
    // path takes over the buffer from GetPathAttribute, and Detach hands the final text to the
    // caller, who has to free it.
    path.Adopt(base);
    path.InsertBeforeExtension(derivedFileSuffix);
    return path.Detach();
}

char* CSkinParser::GetFilePathAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                                        const char* nameSuffix, const char* derivedFileSuffix) const
{
    return ConfineSkinFile(GetFilePathAttributeAsWritten(attributes, name, nameSuffix, derivedFileSuffix));
}

char* CSkinParser::FindFileFromParts(const Containers::IConstNamedAttributes& attributes,
                                     const std::vector<const char*>& parts)
{
    // The attribute named by the longest prefix that exists, the remaining parts inserted before the
    // extension of its file; the first such file that exists.
    std::string prefix;
    // Example with the parts "image", "_hover", "_dark": first the file of attribute
    // image_hover_dark as it is, then that of image_hover with "_dark" inserted, then that of
    // image with "_hover_dark" inserted. A candidate whose file is missing does not end the
    // search. Counting down to 1 keeps the unsigned index from wrapping, and an empty list gives
    // null.
    for (size_t j = parts.size(); j >= 1; --j)
    {
        prefix.clear();
        for (size_t p = 0; p < j; ++p)
            prefix += parts[p];
        char* base = Containers::GetPathAttribute(attributes, prefix.c_str(), m_baseFolder.GetCString());
        if (base == nullptr)
            continue;
        System::CFilePath path;
        path.Adopt(base);
        std::string inserted;
        for (size_t p = j; p < parts.size(); ++p)
            inserted += parts[p];
        if (!inserted.empty())
            path.InsertBeforeExtension(inserted.c_str());
        if (FileExists(path.GetPath()))
            return path.Detach();
    }
    return nullptr;
}

char* CSkinParser::FindFileAttributeAsWritten(const Containers::IConstNamedAttributes& attributes, const char* const* parts,
                                     int32_t partCount)
{
    if (parts == nullptr || partCount <= 0)
        return nullptr;
    std::string whole;
    for (int32_t i = 0; i < partCount; ++i)
        whole += parts[i] == nullptr ? "" : parts[i];
    // An attribute written under the full name is returned without looking for its file, so a
    // wrong path given there is not silently replaced by a fallback.
    if (char* path = Containers::GetPathAttribute(attributes, whole.c_str(), m_baseFolder.GetCString()))
        return path;
    // Drops parts from the end until something exists. For "image" and "_hover" with
    // image="a.png", a_hover.png is tried first and then a.png itself.
    for (int32_t k = partCount; k >= 1; --k)
    {
        std::vector<const char*> list;
        for (int32_t i = 0; i < k; ++i)
            list.push_back(parts[i] == nullptr ? "" : parts[i]);
        if (char* found = FindFileFromParts(attributes, list))
            return found;
    }
    return nullptr;
}

char* CSkinParser::FindFileAttributeWithSuffixAsWritten(const Containers::IConstNamedAttributes& attributes,
                                               const char* const* parts, int32_t partCount,
                                               const char* const* suffixes, int32_t suffixCount)
{
    if (parts == nullptr || partCount <= 0)
        return nullptr;
    std::string whole;
    for (int32_t i = 0; i < partCount; ++i)
        whole += parts[i] == nullptr ? "" : parts[i];
    for (int32_t i = 0; i < suffixCount; ++i)
        whole += suffixes[i] == nullptr ? "" : suffixes[i];
    if (char* path = Containers::GetPathAttribute(attributes, whole.c_str(), m_baseFolder.GetCString()))
        return path;
    // Without suffixes only the full name counts; the shortened forms that
    // FindFileAttributeAsWritten tries are not searched.
    if (suffixes == nullptr || suffixCount <= 0)
        return nullptr;
    // The outer loop drops parts from the end, the inner one suffixes from the front, so the last
    // suffix is part of each attempt. Parts "image", "_hover" with suffixes "_dark", "_2x" are
    // tried as image_hover_dark_2x, image_hover_2x, image_dark_2x and image_2x.
    for (int32_t f = partCount; f >= 1; --f)
    {
        for (int32_t i = 0; i < suffixCount; ++i)
        {
            std::vector<const char*> list;
            for (int32_t p = 0; p < f; ++p)
                list.push_back(parts[p] == nullptr ? "" : parts[p]);
            for (int32_t s = i; s < suffixCount; ++s)
                list.push_back(suffixes[s] == nullptr ? "" : suffixes[s]);
            if (char* found = FindFileFromParts(attributes, list))
                return found;
        }
    }
    return nullptr;
}

char* CSkinParser::FindFileAttribute(const Containers::IConstNamedAttributes& attributes, const char* const* parts,
                                     int32_t partCount)
{
    // The search works on paths as the markup gives them; ConfineSkinFile then takes over the
    // result and either resolves it or deletes it and gives null.
    return ConfineSkinFile(FindFileAttributeAsWritten(attributes, parts, partCount));
}

char* CSkinParser::FindFileAttributeWithSuffix(const Containers::IConstNamedAttributes& attributes,
                                               const char* const* parts, int32_t partCount,
                                               const char* const* suffixes, int32_t suffixCount)
{
    return ConfineSkinFile(FindFileAttributeWithSuffixAsWritten(attributes, parts, partCount, suffixes, suffixCount));
}

// ---------------------------------------------------------------------------------------------------
// Public state

namespace
{

// Adapts the variables to the interface WriteObject expects. It holds only a reference, so it must
// not outlive the set; Serialize below uses it as a temporary within one call.
class CTextsWriter : public virtual Serialization::ISerialize
{
public:
    explicit CTextsWriter(const Containers::CNamedAttributes& variables) : m_variables(variables) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        return Serialization::CNamedAttributesSerializer(&m_variables).Serialize(stream);
    }

private:
    const Containers::CNamedAttributes& m_variables;
};

}  // namespace

bool CSkinParser::CPublicState::Serialize(Serialization::IWriteDataStream& stream) const
{
    // In the lines below the write stands before "&& ok", so the later sections are still written
    // after one has failed, and the result remembers the failure.
    bool ok = true;
    if (m_nFlags & kPaths)
    {
        ok = stream.WriteString("rootFilePath", m_pParser->m_baseFolder.GetCString()) && ok;
        ok = stream.WriteString("currentFile", m_pParser->m_currentFile.GetCString()) && ok;
    }
    if (m_nFlags & kDefines)
        ok = stream.WriteObject("defines", m_pParser->m_defines) && ok;
    if (m_nFlags & kTemplates)
        ok = stream.WriteObject("templates", m_pParser->m_templateRecorder.GetTemplates()) && ok;
    if (m_nFlags & kVariables)
        ok = stream.WriteObject("variables", CTextsWriter(m_pParser->m_variables)) && ok;
    return ok;
}

// Reads the sections under the names and in the order Serialize writes them. A section that is
// flagged here but missing from the stream counts as a failure, so both sides should use matching
// flags.
bool CSkinParser::CPublicState::DeSerialize(const Serialization::IReadDataStream& stream)
{
    bool ok = true;
    if (m_nFlags & kPaths)
    {
        char* text = nullptr;
        if (stream.ReadString("rootFilePath", text))
            m_pParser->m_baseFolder.Adopt(text);
        else
            ok = false;
        // The first text now belongs to m_baseFolder; clearing the pointer keeps it from being
        // handed to a second owner.
        text = nullptr;
        if (stream.ReadString("currentFile", text))
            m_pParser->m_currentFile.Adopt(text);
        else
            ok = false;
    }
    if (m_nFlags & kDefines)
        ok = stream.ReadObject("defines", m_pParser->m_defines) && ok;
    if (m_nFlags & kTemplates)
        ok = stream.ReadObject("templates", m_pParser->m_templateRecorder.GetTemplates()) && ok;
    if (m_nFlags & kVariables)
    {
        // Added to what the loader has set already.
        Containers::CNamedAttributes read;
        // Read into a separate set and then copied over one by one: a name in the stream replaces
        // the parser's value, and the parser's other variables remain.
        Serialization::CNamedAttributesDeSerializer reader(&read);
        if (stream.ReadObject("variables", reader))
        {
            // Names and values come from two iterators over the same set and are paired by
            // position, so they have to be advanced together.
            std::unique_ptr<Containers::IConstValueIterator<const char*>> names(read.CreateNamesIterator());
            std::unique_ptr<Containers::IConstValueIterator<const char*>> values(read.CreateValuesIterator());
            for (names->First(), values->First(); !names->IsDone() && !values->IsDone();
                 names->Next(), values->Next())
                m_pParser->m_variables.SetValue(names->GetCurrent(), values->GetCurrent());
        }
        else
            ok = false;
    }
    // An incremental stream may leave sections out, so a failed read is accepted there; with other
    // streams it makes the result false. What was read before the failure stays in the parser
    // either way.
    return ok ? true : stream.IsIncremental();
}

}  // namespace Tarsk::AppEngine
