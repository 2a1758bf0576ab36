/*
 * Turns skin markup into calls of registered element handlers. ParseFile and ParseString wrap a
 * parse in BeginParse and EndParse, and RunReader feeds the text to a SAX2 reader whose callbacks
 * end in OpenElement and CloseElement. OpenElement decides what an element means at that moment
 * (recorded, defined, a template, a handler call) and pushes a record of the choice; CloseElement
 * pops the record and finishes the same choice. Replayed content takes the same two methods, and
 * an include nests another ParseDocument inside a callback. Failures gather in m_bSuccess, while
 * m_bStopped turns later elements away.
 */
#include "SkinEngine/SkinParser.h"

#include <cstring>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "core/FilePath.h"
#include "core/MessageLog.h"
#include "core/ConfinedFile.h"
#include "core/PathInsideRoots.h"
#include "core/RegularFile.h"
#include "SkinEngine/ParserText.h"
#include "SkinEngine/SkinParseBudget.h"
#include "SkinEngine/XercesPlatform.h"

XERCES_CPP_NAMESPACE_USE

namespace Tarsk::AppEngine
{

namespace
{

// Documents declare no entities (they are refused), so only the predefined ones and character
// references remain; the limit is a second line behind that refusal.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// Built on the first call and kept for the life of the process, so the handle BeginParse installs
// stays valid. Should newlocale fail, uselocale receives 0, which changes nothing and just reports
// the current locale.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

std::string FolderOf(const char* path)
{
    // The slash stays in the result: "/skins/a/main.xml" gives "/skins/a/", and a bare "main.xml"
    // gives an empty string.
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? std::string() : std::string(path, slash + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Attribute sets from the reader

void CXMLNamedAttributes::SetXMLValue(const XMLCh* name, const XMLCh* value)
{
    m_transcoder.Transcode(name, m_name);
    m_transcoder.Transcode(value, m_value);
    SetValue(m_name.c_str(), m_value.c_str());
}

void CXMLNamedAttributes::AppendXMLValue(const XMLCh* name, const XMLCh* value)
{
    // Transcodes straight into the next slot and looks for no earlier attribute of the same name,
    // so the caller must hand in names that do not repeat. A slot whose name comes out empty is
    // left uncommitted.
    auto& slot = NextSlot();
    m_transcoder.Transcode(name, slot.first);
    m_transcoder.Transcode(value, slot.second);
    if (!slot.first.empty())
        CommitSlot();
}

// ---------------------------------------------------------------------------------------------------
// Construction and registries

CSkinParser::CSkinParser(Core::IMessageLog* log)
    : m_pLog(log),
      m_defines(log),
      m_templateRecorder("TEMPLATE", "TEMPLATE_INNER_CONTENT", log),
      m_repeatRecorder("REPEAT", nullptr, log)
{
    // One initialization for the parser's life makes the pair around each parse nearly free.
    m_bInitialized = XercesInitialize("en_US");
    // The transcoder works through Xerces, so it is made after a successful initialization;
    // without it RunReader refuses to parse.
    if (m_bInitialized)
        m_pTranscoder = std::make_unique<CXMLTranscoder>();
    RegisterPreprocessorElements();
    // The files the user picks in the skin's dialogs, shared by every action and script of the skin.
    m_fileRules.SetUserPicks(std::make_shared<System::CUserPicks>());
}

void CSkinParser::SetFileRules(const System::CFileAccessRules& rules)
{
    m_fileRules = rules;
    // Rules that bring no set of picked files get an empty one, so m_fileRules has a set after
    // this call just as it has after construction. Picks held by the replaced rules do not carry
    // over.
    if (!m_fileRules.GetUserPicks())
        m_fileRules.SetUserPicks(std::make_shared<System::CUserPicks>());
}

CSkinParser::~CSkinParser()
{
    // Instances refer to templates: they go first.
    m_openRecords.clear();
    // Holds plain pointers to instances, some of them owned by the open records just cleared, so
    // it is emptied together with them.
    m_activeInstances.clear();
    m_pContentRecorder.reset();
    RemoveAllElementHandlers();
    // Xerces objects must be gone before XercesTerminate, which therefore comes last.
    m_readers.clear();
    m_pSecurityManager.reset();
    m_pTranscoder.reset();
    if (m_bInitialized)
        XercesTerminate();
}

bool CSkinParser::RegisterOpenElementHandler(const char* name, COpenHandler* handler)
{
    // Ownership passes in at once, so a handler offered with a null name is deleted here. A second
    // registration under the same name destroys the first handler.
    std::unique_ptr<COpenHandler> owned(handler);
    if (name == nullptr)
        return false;
    m_openHandlers[Core::CCharString(name)] = std::move(owned);
    return true;
}

bool CSkinParser::RegisterCloseElementHandler(const char* name, CCloseHandler* handler)
{
    std::unique_ptr<CCloseHandler> owned(handler);
    if (name == nullptr)
        return false;
    m_closeHandlers[Core::CCharString(name)] = std::move(owned);
    return true;
}

void CSkinParser::UnregisterOpenElementHandler(const char* name)
{
    if (name != nullptr)
        m_openHandlers.erase(Core::CCharString(name));
}

void CSkinParser::UnregisterCloseElementHandler(const char* name)
{
    if (name != nullptr)
        m_closeHandlers.erase(Core::CCharString(name));
}

void CSkinParser::RemoveAllElementHandlers()
{
    m_openHandlers.clear();
    m_closeHandlers.clear();
}

void CSkinParser::RegisterPreprocessorElements()
{
    using COpen = Core::TArgReturnCommand<CSkinParser, bool, const Containers::IConstNamedAttributes&>;
    using CClose = Core::TReturnCommand<CSkinParser, bool>;
    // A name with an open handler cannot be redefined by DEFINE, so registering these also
    // reserves them. INCLUDE, INCLUDE_ONCE, VARIABLE and LOCAL_VARIABLE get no close handler;
    // CloseElement does its bookkeeping without one.
    RegisterOpenElementHandler("INCLUDE", new COpen(this, &CSkinParser::OnInclude));
    RegisterOpenElementHandler("INCLUDE_ONCE", new COpen(this, &CSkinParser::OnIncludeOnce));
    RegisterOpenElementHandler("DEFINE", new COpen(this, &CSkinParser::OnDefineOpen));
    RegisterCloseElementHandler("DEFINE", new CClose(this, &CSkinParser::OnDefineClose));
    RegisterOpenElementHandler("UNDEFINE", new COpen(this, &CSkinParser::OnUndefineOpen));
    RegisterCloseElementHandler("UNDEFINE", new CClose(this, &CSkinParser::OnUndefineClose));
    RegisterOpenElementHandler("TEMPLATE", new COpen(this, &CSkinParser::OnTemplateOpen));
    RegisterCloseElementHandler("TEMPLATE", new CClose(this, &CSkinParser::OnTemplateClose));
    RegisterOpenElementHandler("VARIABLE", new COpen(this, &CSkinParser::OnVariable));
    RegisterOpenElementHandler("LOCAL_VARIABLE", new COpen(this, &CSkinParser::OnLocalVariable));
    RegisterOpenElementHandler("REPEAT", new COpen(this, &CSkinParser::OnRepeatOpen));
    RegisterCloseElementHandler("REPEAT", new CClose(this, &CSkinParser::OnRepeatClose));
}

void CSkinParser::ResetElementHandlers()
{
    // The application's handlers go too and have to be registered again. The preprocessor's come
    // back at once, as INCLUDE or TEMPLATE would otherwise be skipped as unknown tags.
    RemoveAllElementHandlers();
    RegisterPreprocessorElements();
}


CSkinParser::COpenHandler* CSkinParser::FindOpenHandler(const char* name) const
{
    // Looks up by the raw characters, so no CCharString is built for each element. This needs
    // CCharHash to agree with the map's own hash for equal text.
    const auto found = m_openHandlers.find(name, CoreUtilities::CCharHash(), CoreUtilities::CCharToCharStringEquals());
    return found == m_openHandlers.end() ? nullptr : found->second.get();
}

CSkinParser::CCloseHandler* CSkinParser::FindCloseHandler(const char* name) const
{
    const auto found = m_closeHandlers.find(name, CoreUtilities::CCharHash(), CoreUtilities::CCharToCharStringEquals());
    return found == m_closeHandlers.end() ? nullptr : found->second.get();
}

// BeginParse keeps m_variables and EndParse empties it, so a value set before a parse serves that
// parse and must be set again for the next.
void CSkinParser::SetDefine(const char* name, const char* value) { m_variables.SetValue(name, value); }

void CSkinParser::AddAllowedFolder(const char* folder)
{
    if (folder == nullptr || *folder == '\0')
        return;
    // A relative folder is fixed against the working folder of this moment, so a later change of
    // directory does not move it. If the working folder cannot be read, nothing is added.
    // Duplicates are found by comparing the normalized text.
    System::CFilePath path(folder);
    path.Normalize();
    if (!path.IsAbsolute())
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) == nullptr)
            return;
        path.MakeAbsolute(cwd);
    }
    for (const std::string& known : m_allowedFolders)
        if (known == path.GetPath())
            return;
    m_allowedFolders.emplace_back(path.GetPath());
}

CSkinFolders CSkinParser::GetSkinFolders() const
{
    return CSkinFolders(m_allowedFolders, m_baseFolder.IsEmpty() ? std::string() : FromWorkingFolder(m_baseFolder.GetCString()),
                        m_fileRules);
}

std::string CSkinParser::FromWorkingFolder(const char* path)
{
    // A path that is empty after normalizing stays empty instead of becoming the working folder;
    // ReadDocument tests for that to see whether there is a base. If getcwd fails, a relative path
    // comes back relative.
    System::CFilePath absolute(path ? path : "");
    absolute.Normalize();
    char cwd[4096];
    if (!absolute.IsEmpty() && !absolute.IsAbsolute() && getcwd(cwd, sizeof(cwd)) != nullptr)
        absolute.MakeAbsolute(cwd);
    return absolute.GetPath();
}

bool CSkinParser::ReadDocument(const std::string& path, std::string& content, std::string& error) const
{
    // A running reader means that this document is being included by another. A root document
    // without m_bRootNamedBySkin is read directly; an include, or a root that a skin named, must
    // first resolve inside the roots.
    const bool include = m_nReaderDepth > 0;
    if (!include && !m_bRootNamedBySkin)
        return System::ReadRegularFile(path.c_str(), CSkinParser::kMaxFileSize, content, error);
    // The folder of a root document named by a skin comes from that name: it is no root of its own.
    std::vector<std::string> roots = m_allowedFolders;
    const std::string base = FromWorkingFolder(m_baseFolder.GetCString());
    // Includes may also come from the root document's folder. With the root "/skins/a/main.xml",
    // "/skins/a/inc/b.xml" is accepted even if no allowed folder was added, as long as no link
    // leads elsewhere.
    if (include && !base.empty())
        roots.push_back(base);
    const std::string absolute = FromWorkingFolder(path.c_str());
    System::CFilePath resolved;
    if (!System::ResolvePathInsideRoots(absolute.c_str(), base.empty() ? nullptr : base.c_str(), roots, false,
                                        resolved, System::ELinkRule::kResolveLinks))
    {
        error = path + ": file is outside the skin folders";
        return false;
    }
    // Reads the resolved path that was checked, not the name that was asked for, because opening
    // that name would follow its links anew.
    if (System::ReadResolvedFile(resolved.GetPath(), CSkinParser::kMaxFileSize, content, error))
        return true;
    const std::string opened = resolved.GetPath();
    // Puts the requested name back into the message. If "/s/a.xml" resolved to "/data/a.xml", a
    // message starting with "/data/a.xml" then starts with "/s/a.xml".
    if (error.compare(0, opened.size(), opened) == 0)
        error = path + error.substr(opened.size());
    return false;
}

char* CSkinParser::ConfineSkinFile(char* path) const
{
    // Takes over path, which must come from new char[], and returns that same array or a new one,
    // so the caller has a single array to delete[]. A null path gives null, and so does a file
    // that ResolveFile refuses, after its error is logged.
    std::unique_ptr<char[]> owned(path);
    if (!owned)
        return nullptr;
    // A file that does not exist is no danger: whoever opens it finds nothing.
    if (!System::PathExists(owned.get()))
        return owned.release();
    std::string resolved;
    std::string error;
    if (!GetSkinFolders().ResolveFile(owned.get(), resolved, error))
    {
        AddMessage(Core::IMessageLog::kError, error);
        return nullptr;
    }
    char* copy = new char[resolved.size() + 1];
    std::memcpy(copy, resolved.c_str(), resolved.size() + 1);
    return copy;
}

bool CSkinParser::FileExists(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    // Both answers are cached under the exact path text, missing files included. Neither
    // BeginParse nor EndParse empties the cache, so an answer carries over to later parses.
    const auto found = m_fileExistsCache.find(std::string(path));
    if (found != m_fileExistsCache.end())
        return found->second;
    const bool exists = System::PathExists(path);
    m_fileExistsCache.emplace(path, exists);
    return exists;
}

int CSkinParser::GetCurrentLineNumber() const
{
    // The locator belongs to a running reader. Without one, as when content is replayed outside a
    // parse, the line is given as 0.
    return m_pLocator == nullptr ? 0 : static_cast<int>(m_pLocator->getLineNumber());
}

// ---------------------------------------------------------------------------------------------------
// Messages

void CSkinParser::AddMessage(int32_t kind, const std::string& text) const
{
    if (m_pLog != nullptr)
        m_pLog->AddMessage(kind, text.c_str(), 0);
}

void CSkinParser::AddLineMessage(int32_t kind, const std::string& text)
{
    AddMessage(kind, "Line " + std::to_string(GetCurrentLineNumber()) + ": " + text);
}

std::string CSkinParser::MakeFilePart() const
{
    // Shortens the path for messages: with the base folder "/skins/a/", the file
    // "/skins/a/inc/b.xml" is shown as "inc/b.xml".
    System::CFilePath file(m_currentFile.GetCString());
    if (!m_baseFolder.IsEmpty())
        file.MakeRelativeTo(m_baseFolder.GetCString());
    return file.GetPath();
}

void CSkinParser::Abort(const std::string& error)
{
    // Unlike Stop, this does not throw: the caller and the reader go on, while OpenElement and
    // CloseElement turn the remaining elements away. Once the parse is stopped, further errors
    // passed here are not logged.
    if (m_bStopped)
        return;
    AddMessage(Core::IMessageLog::kError, error);
    m_bSuccess = false;
    m_bStopped = true;
}

void CSkinParser::Stop(const std::string& error)
{
    // Outside a reader this method returns, so code that calls it must still leave by itself or
    // test m_bStopped afterwards.
    AddMessage(Core::IMessageLog::kError, error);
    m_bSuccess = false;
    m_bStopped = true;
    // Inside a reader the stop unwinds every document being read; outside one (content replayed by a
    // collection) the stopped flag turns every later element away.
    if (m_nReaderDepth > 0)
        throw CParseStop();
}

// ---------------------------------------------------------------------------------------------------
// Parses

bool CSkinParser::BeginParse()
{
    // EndParse must follow even when this fails, because the thread's locale is switched below in
    // either case and EndParse switches it back.
    m_bParseInitialized = XercesInitialize("en_US");
    const bool ok = m_bParseInitialized;
    if (!ok)
        AddMessage(Core::IMessageLog::kError, "Unknown internal error");
    m_repeatRecorder.Clear();
    m_nRepeatCount = 0;
    m_nRepeatStart = 0;
    m_repeatIndexList.clear();
    m_repeatIndexName.clear();
    m_bInRepeat = false;
    m_includedOnce.clear();
    m_bRootSeen = false;
    m_bInDefine = false;
    m_bInUndefine = false;
    m_bInTemplate = false;
    m_nElementDepth = 0;
    m_bSuccess = true;
    m_bStopped = false;
    m_nIncludes = 0;
    m_nReadBytes = 0;
    m_nAttributeBytes = 0;
    m_nReplayedElements = 0;
    m_nOpenCallDepth = 0;
    m_openRecords.clear();
    m_includeChain.clear();
    m_definitionChain.clear();
    SetBuiltInVariables();
    // The number rules of the markup need the "C" locale; only this thread's, never the host's.
    m_savedLocale = uselocale(ClassicLocale());
    if (!ok)
        m_bSuccess = false;
    return ok;
}

void CSkinParser::EndParse()
{
    // Instances refer to the recorders' templates: they go first.
    m_openRecords.clear();
    m_activeInstances.clear();
    m_localVariables.clear();
    m_pContentRecorder.reset();
    m_pRecordedAttributes.reset();
    m_nRecorderDepth = 0;
    m_defines.Clear();
    m_templateRecorder.Clear();
    m_repeatRecorder.Clear();
    m_nRepeatCount = 0;
    m_nRepeatStart = 0;
    m_repeatIndexList.clear();
    m_repeatIndexName.clear();
    m_bInRepeat = false;
    m_variables.Clear();
    m_includedOnce.clear();
    m_includeChain.clear();
    m_definitionChain.clear();
    m_bRootSeen = false;
    m_bInDefine = false;
    m_bInUndefine = false;
    m_bInTemplate = false;
    m_baseFolder.Clear();
    m_nElementDepth = 0;
    m_nOpenCallDepth = 0;
    m_nReaderDepth = 0;
    // No reader may be running by now. The readers go first because they hold a plain pointer to
    // the security manager, and both go before the library is shut down.
    m_readers.clear();
    m_attributeSets.clear();
    m_pSecurityManager.reset();
    if (m_bParseInitialized)
        XercesTerminate();
    m_bParseInitialized = false;
    // Zero means that BeginParse did not run, as for a null text in ParseString; the thread's
    // locale is then left alone.
    if (m_savedLocale != static_cast<locale_t>(0))
        uselocale(m_savedLocale);
    m_savedLocale = static_cast<locale_t>(0);
}

bool CSkinParser::ParseFile(const char* path)
{
    if (!BeginParse())
    {
        EndParse();
        return false;
    }
    System::CFilePath absolute(path);
    absolute.Normalize();
    // The base folder set before the parse makes a relative path absolute. It is then replaced by
    // the document's own folder, which ReadDocument and MakeFilePart use from here on. EndParse
    // clears it, so a base has to be set again for each parse that needs one.
    absolute.MakeAbsolute(m_baseFolder.GetCString());
    m_baseFolder.AssignCString(FolderOf(absolute.GetPath()).c_str());
    const bool result = ParseDocument(absolute.GetPath());
    EndParse();
    return result;
}

bool CSkinParser::ParseString(const char* text)
{
    // A null text begins nothing, but the variables and tables set for it still end.
    if (text == nullptr || !BeginParse())
    {
        EndParse();
        return false;
    }
    std::string bound;
    // Text costs the shared budget as much as a file of the same length. Without a budget no limit
    // over several parses applies.
    if (m_budget && !m_budget->ChargeWork(CSkinParseBudget::kReadBytes, static_cast<int64_t>(strlen(text)), bound))
    {
        AddMessage(Core::IMessageLog::kError, bound);
        EndParse();
        return false;
    }
    // The last argument leaves the buffer with its owner, so text must stay alive until RunReader
    // returns.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), strlen(text), "", false);
    const bool result = RunReader(source);
    EndParse();
    return result;
}

bool CSkinParser::ParseDocument(const char* path)
{
    // An include runs inside a callback of the including document's reader.
    const Core::CCharString savedFile(m_currentFile);
    // This state is noted before anything changes, so that the block after the reading can put the
    // including document back, also after a stop.
    SAX2XMLReader* const savedReader = m_pReader;
    const Locator* const savedLocator = m_pLocator;
    const size_t savedRecords = m_openRecords.size();
    const int32_t savedDepth = m_nElementDepth;
    const size_t savedOpenCalls = m_nOpenCallDepth;
    const bool savedInRepeat = m_bInRepeat;
    const bool savedInTemplate = m_bInTemplate;
    const bool savedInDefine = m_bInDefine;
    const bool savedInUndefine = m_bInUndefine;
    const bool savedRecording = m_pContentRecorder != nullptr;

    System::CFilePath normalized(path);
    normalized.Normalize();
    m_currentFile.AssignCString(normalized.GetPath());
    // Runs after each change of m_currentFile in this method, here and at the restore below. A new
    // way out of the method has to keep that pair.
    SetFileVariables();

    bool result = false;
    bool stopped = false;
    if (FileExists(normalized.GetPath()))
    {
        std::string content;
        std::string readError;
        const bool read = ReadDocument(normalized.GetPath(), content, readError);
        // The documents of one parse together are bounded: a big file included again and again costs its
        // size every time.
        m_nReadBytes += static_cast<int64_t>(content.size());
        std::string bound;
        // The parse's own limit is tested first, and a read that breaks it is not charged to the
        // shared budget. A 1 MiB file included 20 times counts as 20 MiB in both.
        if (read && m_nReadBytes > kMaxReadBytes)
            bound = "the skin's documents together are larger than " + std::to_string(kMaxReadBytes >> 20) + " MiB";
        else if (read && m_budget)
            m_budget->ChargeWork(CSkinParseBudget::kReadBytes, static_cast<int64_t>(content.size()), bound);
        if (!bound.empty())
        {
            content.clear();
            try
            {
                // At the top level Stop returns and result stays false. Inside a reader it throws,
                // and the exception is held back so that the restore below still runs.
                Stop(std::string(normalized.GetPath()) + ": " + bound);
            }
            catch (const CParseStop&)
            {
                stopped = true;
            }
        }
        else if (read)
        {
            MemBufInputSource source(reinterpret_cast<const XMLByte*>(content.data()), content.size(),
                                     normalized.GetPath(), false);
            try
            {
                result = RunReader(source);
            }
            catch (const CParseStop&)
            {
                stopped = true;
            }
        }
        else
        {
            // An unreadable document fails the parse without stopping it, so the including
            // document can go on and report its own errors too.
            AddMessage(Core::IMessageLog::kError, readError);
            m_bSuccess = false;
        }
    }
    else
    {
        AddMessage(Core::IMessageLog::kError, std::string(normalized.GetPath()) + ": file does not exist");
        m_bSuccess = false;
    }

    m_currentFile = savedFile;
    m_pReader = savedReader;
    m_pLocator = savedLocator;
    // A document cut short by a reader error leaves its open elements behind: they end with it.
    while (m_openRecords.size() > savedRecords)
        m_openRecords.pop_back();
    m_nElementDepth = savedDepth;
    // A stop thrown inside OpenElement skips the decrement there, so the count is put back here.
    m_nOpenCallDepth = savedOpenCalls;
    // Nor does a repeat, template, definition block or recording that it left open go on in the
    // including document.
    if (m_bInRepeat && !savedInRepeat)
    {
        m_repeatRecorder.Clear();
        m_bInRepeat = false;
    }
    if (m_bInTemplate && !savedInTemplate)
    {
        m_templateRecorder.EndDefinition();
        m_bInTemplate = false;
    }
    // The flag stays on only if it was on before and still is. A block opened by the included
    // document ends with it, and one that the included document closed stays closed.
    m_bInDefine = m_bInDefine && savedInDefine;
    m_bInUndefine = m_bInUndefine && savedInUndefine;
    if (m_pContentRecorder && !savedRecording)
    {
        m_pContentRecorder.reset();
        m_pRecordedAttributes.reset();
        m_nRecorderDepth = 0;
    }
    SetFileVariables();
    if (stopped)
    {
        // With this document's state restored, the stop can travel on to the including one. With
        // no reader running, it ends here as a plain false.
        if (m_nReaderDepth > 0)
            throw CParseStop();
        return false;
    }
    return result;
}

bool CSkinParser::RunReader(const InputSource& source)
{
    if (!m_bInitialized || !m_pTranscoder)
    {
        AddMessage(Core::IMessageLog::kError, "Unknown internal error");
        m_bSuccess = false;
        return false;
    }
    SAX2XMLReader* const savedReader = m_pReader;
    const Locator* const savedLocator = m_pLocator;
    // The level is 0 for the root document and 1 for one it includes. Each level has its own
    // reader, because the outer one is still inside parse() and cannot be started again; a later
    // include at the same level reuses the reader.
    const size_t level = static_cast<size_t>(m_nReaderDepth);
    bool result = false;
    bool stopped = false;
    ++m_nReaderDepth;
    try
    {
        if (m_readers.size() <= level)
            m_readers.resize(level + 1);
        if (!m_readers[level])
        {
            if (!m_pSecurityManager)
            {
                m_pSecurityManager = std::make_unique<SecurityManager>();
                m_pSecurityManager->setEntityExpansionLimit(kEntityExpansionLimit);
            }
            // The reader is stored only once it is fully set up. If a call below throws, the
            // half-configured one is deleted and the level stays empty.
            std::unique_ptr<SAX2XMLReader> made(XMLReaderFactory::createXMLReader());
            // Markup is untrusted: no external DTD, no resolution of external entities by the library
            // (it would read files and, through its network accessor, URLs), and any entity declaration
            // refuses the document before a reference to it is expanded.
            made->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
            // ORVEL has no namespaces: names arrive as written, and the scan is faster without them.
            made->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
            made->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
            made->setProperty(XMLUni::fgXercesSecurityManager, m_pSecurityManager.get());
            made->setContentHandler(this);
            made->setErrorHandler(this);
            made->setDeclarationHandler(this);
            m_readers[level] = std::move(made);
        }
        // A plain pointer is enough: an include may grow m_readers during parse(), but that moves
        // the owning pointers and not the readers themselves.
        SAX2XMLReader* reader = m_readers[level].get();
        m_pReader = reader;
        reader->parse(source);
        // m_bSuccess covers the whole parse, so a well-formed document still gives false if an
        // earlier one failed. Malformed markup comes through here too, since fatalError notes the
        // failure and does not throw.
        result = m_bSuccess;
    }
    catch (const CParseStop&)
    {
        stopped = true;
    }
    catch (const OutOfMemoryException&)
    {
        AddMessage(Core::IMessageLog::kError, "Out of memory");
    }
    catch (const std::bad_alloc&)
    {
        AddMessage(Core::IMessageLog::kError, "Out of memory");
    }
    catch (...)
    {
        AddMessage(Core::IMessageLog::kError, "Internal error");
    }
    // The catches above only note what happened, so depth, reader and locator are restored before
    // a stop is thrown on. Running out of memory is not a stop: it gives false and the including
    // reader can continue.
    --m_nReaderDepth;
    m_pReader = savedReader;
    m_pLocator = savedLocator;
    if (stopped)
    {
        m_bSuccess = false;
        if (m_nReaderDepth > 0)
            throw CParseStop();
        return false;
    }
    if (!result)
        m_bSuccess = false;
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Reader callbacks

void CSkinParser::startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const Attributes& attributes)
{
    m_pTranscoder->Transcode(qname, m_nameBuffer);
    m_currentElementName.AssignCString(m_nameBuffer.c_str(), false);
    const size_t level = static_cast<size_t>(m_nReaderDepth);
    // Each reader level has its own set, since an include runs while the outer element may still
    // be using its attributes. The sets are held by pointer, so growing the list leaves the
    // reference taken below valid. Callbacks run at depth 1 or more, which leaves slot 0 empty.
    if (m_attributeSets.size() < level + 1)
        m_attributeSets.resize(level + 1);
    if (!m_attributeSets[level])
        m_attributeSets[level] = std::make_unique<CXMLNamedAttributes>(*m_pTranscoder);
    CXMLNamedAttributes& set = *m_attributeSets[level];
    set.Clear();
    const XMLSize_t count = attributes.getLength();
    // The reader refuses an element that repeats an attribute, so every name is new.
    for (XMLSize_t i = 0; i < count; ++i)
    {
        // Checked before transcoding, so an oversized value is not copied.
        if (XMLString::stringLen(attributes.getValue(i)) > kMaxAttributeLength)
        {
            Stop(std::string(m_currentElementName.GetCString()) + ": an attribute is longer than " +
                 std::to_string(kMaxAttributeLength >> 10) + " KiB (" + MakeFilePart() + ")");
            return;
        }
        set.AppendXMLValue(attributes.getQName(i), attributes.getValue(i));
    }
    // A one-time mark that OpenElement clears on entry; it keeps elements coming from the reader
    // out of the replay count.
    m_bReaderCall = true;
    OpenElement(m_currentElementName.GetCString(), set);
}

void CSkinParser::endElement(const XMLCh*, const XMLCh*, const XMLCh* qname)
{
    m_pTranscoder->Transcode(qname, m_nameBuffer);
    m_currentElementName.AssignCString(m_nameBuffer.c_str(), false);
    CloseElement(m_currentElementName.GetCString());
}

void CSkinParser::setDocumentLocator(const Locator* locator) { m_pLocator = locator; }

void CSkinParser::warning(const SAXParseException& exception)
{
    // A warning leaves m_bSuccess as it is, unlike the two callbacks below.
    std::string message;
    m_pTranscoder->Transcode(exception.getMessage(), message);
    AddMessage(Core::IMessageLog::kWarning,
               std::to_string(exception.getLineNumber()) + ": " + message + " (" + MakeFilePart() + ")");
}

void CSkinParser::error(const SAXParseException& exception)
{
    // Nothing is thrown, so the reader can go on and report further errors of the same document,
    // but the parse can no longer succeed.
    m_bSuccess = false;
    std::string message;
    m_pTranscoder->Transcode(exception.getMessage(), message);
    AddMessage(Core::IMessageLog::kError, "line " + std::to_string(exception.getLineNumber()) + ": " + message +
                                              " (" + MakeFilePart() + ")");
}

void CSkinParser::fatalError(const SAXParseException& exception)
{
    m_bSuccess = false;
    std::string message;
    m_pTranscoder->Transcode(exception.getMessage(), message);
    AddMessage(Core::IMessageLog::kError, "Fatal error line " + std::to_string(exception.getLineNumber()) + ": " +
                                              message + " (" + MakeFilePart() + ")");
}

InputSource* CSkinParser::resolveEntity(const XMLCh*, const XMLCh*) { return nullptr; }

// The reader reports declarations while it scans the DTD, ahead of the document's elements, so the
// stop comes before content that could refer to the entity.
void CSkinParser::internalEntityDecl(const XMLCh* name, const XMLCh*) { OnEntityDeclared(name); }

void CSkinParser::externalEntityDecl(const XMLCh* name, const XMLCh*, const XMLCh*) { OnEntityDeclared(name); }

void CSkinParser::OnEntityDeclared(const XMLCh* name)
{
    std::string text;
    m_pTranscoder->Transcode(name, text);
    Stop("line " + std::to_string(GetCurrentLineNumber()) + ": the document declares the entity '" + text +
         "'; entity declarations are not allowed (" + MakeFilePart() + ")");
}

// ---------------------------------------------------------------------------------------------------
// Dispatch

bool CSkinParser::OpenElement(const char* name, CFlatAttributes& attributes)
{
    // Both marks are read and cleared at once. Opens made from inside this call, by a handler or a
    // template, then do not inherit them and count as replayed.
    const bool fromReader = m_bReaderCall;
    const bool fromDefinition = m_bDefinitionCall;
    m_bReaderCall = false;
    m_bDefinitionCall = false;
    if (m_bStopped)
        return false;
    if (name == nullptr)
        name = "";
    // A record is pushed only when its open has finished, so opens still under way are counted by
    // m_nOpenCallDepth. For A defined on B, A is in that count while B opens and not yet in
    // m_openRecords.
    if (m_openRecords.size() + m_nOpenCallDepth >= kMaxElementNesting)
        Stop("Line " + std::to_string(GetCurrentLineNumber()) + ": '" + name + "': elements nested deeper than " +
             std::to_string(kMaxElementNesting));
    // The order of the tests matters: elements from the reader and base types of definitions end
    // the condition early and do not raise the count.
    if (!fromReader && !fromDefinition && ++m_nReplayedElements > kMaxReplayedElements)
        Stop("More than " + std::to_string(kMaxReplayedElements) +
             " elements replayed by templates and repeats in one parse");
    std::string bound;
    if (!m_bStopped && m_budget && !m_budget->ChargeWork(CSkinParseBudget::kElements, 1, bound))
        Stop("Line " + std::to_string(GetCurrentLineNumber()) + ": '" + name + "': " + bound);
    if (m_bStopped)
        return false;

    SOpenRecord record;
    ++m_nOpenCallDepth;
    const bool result = OpenElementCases(name, attributes, record);
    --m_nOpenCallDepth;
    // Pushed even if the open failed, so that the matching close finds its own record. Opens made
    // inside have pushed theirs before: for A defined on B the list ends in B, A, and closing A
    // pops A first and then closes B.
    m_openRecords.push_back(std::move(record));
    m_bSuccess = m_bSuccess && result;
    return result;
}

bool CSkinParser::OpenElementCases(const char* name, CFlatAttributes& attributes, SOpenRecord& record)
{
    // The order of the cases matters. A repeat takes its content as written, before definitions,
    // templates or variables are looked at, so variables are filled in when the elements are
    // replayed.
    if (m_bInRepeat)
    {
        m_repeatRecorder.RecordElementStart(name, attributes);
        record.close = EClose::kRepeatRecorded;
        return true;
    }
    if (m_bInDefine)
    {
        // CloseElement lowers the depth again for kDefinition, so it has to rise on the refused
        // paths below as well.
        ++m_nElementDepth;
        record.close = EClose::kDefinition;
        if (FindOpenHandler(name) != nullptr)
        {
            AddMessage(Core::IMessageLog::kError,
                       std::string(name) +
                           ": you cannot redefine reserved elements. Please choose another name for your definition");
            return false;
        }
        // Variables are filled in when the definition is made, so changing a variable later does
        // not alter the definition.
        if (!SubstituteAttributes(name, attributes))
            return false;
        m_defines.Define(name, attributes);
        return true;
    }
    if (m_bInTemplate)
    {
        m_templateRecorder.RecordElementStart(name, attributes);
        record.close = EClose::kTemplateRecorded;
        return true;
    }
    if (m_bInUndefine)
    {
        ++m_nElementDepth;
        record.close = EClose::kDefinition;
        m_defines.Undefine(name);
        return true;
    }
    if (!m_rootElementName.IsEmpty())
    {
        // The first element to get here must be the root, and after it the root's name is refused.
        // ParseDocument does not touch m_bRootSeen, so the top element of an included document is
        // treated as an ordinary one.
        if (!m_bRootSeen)
        {
            m_bRootSeen = true;
            if (m_rootElementName != name)
            {
                AddMessage(Core::IMessageLog::kError, std::string("Invalid file: root element must be '") +
                                                          m_rootElementName.GetCString() + "'");
                record.close = EClose::kRefused;
                return false;
            }
        }
        else if (m_rootElementName == name)
        {
            AddMessage(Core::IMessageLog::kError, std::string("Invalid file: '") + m_rootElementName.GetCString() +
                                                      "' is reserved for root element");
            record.close = EClose::kRefused;
            return false;
        }
    }
    // Comes before substitution, so attributes are filled in and counted once, in the nested call
    // for the base type. It also precedes the template search, so a definition hides a template of
    // the same name.
    if (const char* baseType = m_defines.ApplyDefinition(name, attributes))
    {
        for (const char* inChain : m_definitionChain)
        {
            // With A defined on B and B on A, opening A puts A on the chain and opens B. The base
            // of B is A, which is found on the chain, and the parse stops.
            if (strcmp(inChain, name) == 0 || strcmp(inChain, baseType) == 0)
                Stop(std::string(name) + ": circular element definition");
        }
        if (m_definitionChain.size() >= kMaxDefinitionChain)
            Stop(std::string(name) + ": element definition chain longer than " +
                 std::to_string(kMaxDefinitionChain));
        if (m_bStopped)
        {
            record.close = EClose::kRefused;
            return false;
        }
        record.close = EClose::kDefined;
        // Kept as a copy, because the close needs the name and an UNDEFINE in between may have
        // removed the definition.
        record.baseType = baseType;
        m_definitionChain.push_back(name);
        m_bDefinitionCall = true;
        // The result can be ignored: a failure has already cleared m_bSuccess in the nested call,
        // whose record CloseElement needs either way.
        OpenElement(record.baseType.c_str(), attributes);
        m_definitionChain.pop_back();
        return true;
    }
    if (!SubstituteAttributes(name, attributes))
    {
        record.close = EClose::kRefused;
        return false;
    }
    // Templates are expanded before the content recorder has its turn, so the recorder receives
    // the elements a template yields and not the template's own name.
    if (IParsedTemplate* instantiated = m_templateRecorder.GetTemplates().Find(name))
        return InstantiateTemplate(name, *instantiated, attributes, record);
    if (m_pContentRecorder)
    {
        // While a recorder is active, elements with handlers are recorded as well and their
        // handlers do not run.
        ++m_nRecorderDepth;
        m_pContentRecorder->RecordElementStart(name, attributes);
        record.close = EClose::kContentRecorded;
        return true;
    }
    ++m_nElementDepth;
    record.close = EClose::kHandler;
    if (COpenHandler* handler = FindOpenHandler(name))
        return handler->Execute(attributes);
    // An unknown tag does not fail the parse, and its children are opened as usual.
    AddMessage(Core::IMessageLog::kInformation, std::string("Skipping '") + name + "': unknown tag");
    return true;
}

bool CSkinParser::InstantiateTemplate(const char* name, IParsedTemplate& instantiated,
                                      const Containers::IConstNamedAttributes& attributes, SOpenRecord& record)
{
    record.close = EClose::kTemplateInstance;
    // Bounds the instances of one template alive at once: with 128 alive the next is refused. Its
    // record then holds no instance, and closing it does nothing.
    if (instantiated.GetInstanceCount() > 127)
    {
        AddMessage(Core::IMessageLog::kWarning, std::string("Recursion detected: '") + name +
                                                    " has been recursively instantiated more than 128 times.");
        return false;
    }
    // Raised while the template is replayed and lowered before PopLocalVariables, which then drops
    // the local variables left at the deeper level.
    ++m_nElementDepth;
    std::unique_ptr<IParsedTemplateInstance> instance(instantiated.CreateRootInstance(attributes, this));
    // The null entry is a barrier beneath the instance. The two are added as a pair and must be
    // removed as one.
    m_activeInstances.push_back(nullptr);
    m_activeInstances.push_back(instance.get());
    // True means that the replay has run to its end. Otherwise the instance waits for the
    // element's inner content: it stays on the stack, moves into the record, and CloseElement runs
    // the rest.
    if (instance->Continue())
    {
        m_activeInstances.pop_back();
        m_activeInstances.pop_back();
        instance.reset();
    }
    --m_nElementDepth;
    PopLocalVariables();
    record.instance = std::move(instance);
    return true;
}

bool CSkinParser::SubstituteAttributes(const char* elementName, CFlatAttributes& attributes)
{
    // A member serves as the buffer, which saves an allocation per attribute. Its content holds
    // only until the next substitution.
    std::string& substituted = m_substituted;
    int64_t elementBytes = 0;
    for (size_t i = 0; i < attributes.GetCount(); ++i)
    {
        switch (SubstituteVariables(m_variables, attributes.ValueAt(i), substituted))
        {
        case ESubstitution::kUnchanged:
            break;
        case ESubstitution::kReplaced:
            attributes.SetValueAt(i, substituted);
            break;
        case ESubstitution::kTooLong:
            Stop(std::string(elementName) + ": attribute '" + attributes.NameAt(i) +
                 "' would grow past 1 MiB by substitution");
            return false;
        }
        // What the handlers receive over the whole parse is bounded: a small skin can show a long
        // variable many times over, and every copy costs memory and time to lay out and draw.
        m_nAttributeBytes += static_cast<int64_t>(attributes.ValueAt(i).size());
        elementBytes += static_cast<int64_t>(attributes.ValueAt(i).size());
    }
    // Values without a variable count as well: an element with 1 KiB of attributes, shown 1024
    // times, adds 1 MiB.
    if (m_nAttributeBytes > kMaxAttributeBytes)
    {
        Stop(std::string(elementName) + ": the skin's attributes together are longer than " +
             std::to_string(kMaxAttributeBytes >> 20) + " MiB");
        return false;
    }
    std::string bound;
    // Charged once with the element's sum. An element without attributes has 0, which ChargeWork
    // accepts without counting.
    if (m_budget && !m_budget->ChargeWork(CSkinParseBudget::kAttributeBytes, elementBytes, bound))
    {
        Stop(std::string(elementName) + ": " + bound);
        return false;
    }
    return true;
}

bool CSkinParser::CloseElement(const char* name)
{
    // After a stop no close handler runs. The records left behind are removed by ParseDocument or
    // EndParse.
    if (m_bStopped)
        return false;
    if (name == nullptr)
        name = "";
    SOpenRecord record;
    if (!m_openRecords.empty())
    {
        record = std::move(m_openRecords.back());
        m_openRecords.pop_back();
    }
    bool result = true;
    // The record decides and not the current flags, which may have changed since the open: a
    // DEFINE element opened as a handler element must reach its close handler even while
    // m_bInDefine is on.
    switch (record.close)
    {
    case EClose::kRepeatRecorded:
        m_repeatRecorder.RecordElementEnd(name);
        break;
    case EClose::kTemplateRecorded:
        m_templateRecorder.RecordElementEnd(name);
        break;
    case EClose::kDefined:
        // The record of the base type lies right beneath the one just popped, so this nested call
        // picks it up. A chain of definitions unwinds one step per call.
        CloseElement(record.baseType.c_str());
        break;
    case EClose::kTemplateInstance:
        if (record.instance)
        {
            // Replays what follows the inner content in the template; the instance must still be
            // on the stack while it does.
            record.instance->Continue();
            // Its barrier and itself, wherever they are on the stack.
            for (size_t i = m_activeInstances.size(); i-- > 0;)
            {
                if (m_activeInstances[i] == record.instance.get())
                {
                    // With null, A, null, B on the stack and A ending, i is 1 and entries 0 and 1
                    // go, which leaves null, B. The test for i > 0 keeps the range from starting
                    // before the list.
                    m_activeInstances.erase(m_activeInstances.begin() + static_cast<std::ptrdiff_t>(i) - (i > 0 ? 1 : 0),
                                            m_activeInstances.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    break;
                }
            }
            record.instance.reset();
        }
        break;
    case EClose::kContentRecorded:
        --m_nRecorderDepth;
        // The recorder may have been reset since the element was opened.
        if (m_pContentRecorder)
            m_pContentRecorder->RecordElementEnd(name);
        break;
    case EClose::kRefused:
        break;
    case EClose::kDefinition:
        --m_nElementDepth;
        PopLocalVariables();
        break;
    case EClose::kHandler:
        // Runs before the depth falls and local variables go, so the close handler sees the same
        // depth as the open handler and can still use the element's local variables.
        if (CCloseHandler* handler = FindCloseHandler(name))
            result = handler->Execute();
        --m_nElementDepth;
        PopLocalVariables();
        break;
    }
    m_bSuccess = m_bSuccess && result;
    return result;
}

void CSkinParser::PopLocalVariables()
{
    // Works from the back and ends at the first entry that is not deeper than the current depth.
    // When the depth falls from 3 to 2, entries of level 3 go and those of level 2 stay.
    while (!m_localVariables.empty() && m_localVariables.back().level > m_nElementDepth)
    {
        m_variables.RemoveValue(m_localVariables.back().name.c_str());
        m_localVariables.pop_back();
    }
}

}  // namespace Tarsk::AppEngine
