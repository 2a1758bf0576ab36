#pragma once
// The ORVEL markup parser: runs the Xerces-C SAX2 reader over a skin or model document and hands every
// element to the handler registered under its name, after the preprocessor of the language
// (variables, includes, element definitions, templates, repeats, recorded content) has done its part.
//
// Documents are untrusted. The reader never declares entities, reads external files or opens the
// network; includes stay inside the allowed folders; nesting, includes, repeats, replays and
// substitutions are bounded, and hitting a bound stops the whole parse. Given the budget of the skin it
// parses for, the parser also counts its work there (documents read, attributes and elements handed on), so
// that the parses of a skin's sub-skins and collection items share one bound.

#include <cstdint>
#include <initializer_list>
#include <locale.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "core/NamedAttributes.h"
#include "core/StringHash.h"
#include "SkinEngine/DefineParser.h"
#include "SkinEngine/FlatAttributes.h"
#include "SkinEngine/ParserElementHandler.h"
#include "SkinEngine/SkinFolders.h"
#include "SkinEngine/TemplateParser.h"

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReader;
class InputSource;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

namespace Tarsk::Core
{
class IMessageLog;
}
namespace Tarsk::CoreUtilities
{
class CMemMessageLog;
}

namespace Tarsk::AppEngine
{

class CXMLTranscoder;
class CSkinParseBudget;

// An attribute set filled from reader (UTF-16) strings.
class CXMLNamedAttributes : public CFlatAttributes
{
public:
    explicit CXMLNamedAttributes(CXMLTranscoder& transcoder) : m_transcoder(transcoder) {}
    // Inserts the pair, replacing the value of a name already present.
    void SetXMLValue(const XMLCh* name, const XMLCh* value);
    // The same for a name known not to be present yet.
    void AppendXMLValue(const XMLCh* name, const XMLCh* value);

private:
    CXMLTranscoder& m_transcoder;
    std::string m_name;
    std::string m_value;
};

class CSkinParser : public XERCES_CPP_NAMESPACE::DefaultHandler, public virtual IParserElementHandler
{
public:
    using COpenHandler = Core::TIArgReturnCommand<bool, const Containers::IConstNamedAttributes&>;
    using CCloseHandler = Core::TIReturnCommand<bool>;

    // Limits of one parse.
    static constexpr int32_t kMaxIncludeNesting = 32;
    static constexpr int32_t kMaxIncludes = 4096;
    static constexpr size_t kMaxElementNesting = 1000;
    static constexpr int32_t kMaxRepeatIterations = 10000;
    static constexpr int64_t kMaxReplayedElements = 1000000;
    static constexpr size_t kMaxDefinitionChain = 16;
    static constexpr int64_t kMaxFileSize = int64_t(64) << 20;
    // Every document one parse reads (the root and each include, counted each time) together.
    static constexpr int64_t kMaxReadBytes = int64_t(16) << 20;
    // One attribute as written, and every attribute value the element handlers receive in one parse.
    static constexpr size_t kMaxAttributeLength = size_t(1) << 20;
    static constexpr int64_t kMaxAttributeBytes = int64_t(8) << 20;

    // Lets a sub-skin or a collection item start with the paths, variables, templates and element
    // definitions of its parent.
    class CPublicState : public virtual Serialization::ISerializable
    {
    public:
        static constexpr int32_t kPaths = 1;
        static constexpr int32_t kVariables = 2;
        static constexpr int32_t kTemplates = 4;
        static constexpr int32_t kDefines = 8;

        CPublicState(CSkinParser* parser, int32_t flags) : m_pParser(parser), m_nFlags(flags) {}
        bool Serialize(Serialization::IWriteDataStream& stream) const override;
        bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    private:
        CSkinParser* m_pParser;  // not owned
        int32_t m_nFlags;
    };

    explicit CSkinParser(Core::IMessageLog* log);
    ~CSkinParser() override;
    CSkinParser(const CSkinParser&) = delete;
    CSkinParser& operator=(const CSkinParser&) = delete;

    // Reader callbacks.
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const XERCES_CPP_NAMESPACE::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const XERCES_CPP_NAMESPACE::Locator* locator) override;
    void warning(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
    void error(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
    void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
    XERCES_CPP_NAMESPACE::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;
    // Any entity declaration refuses the document.
    void internalEntityDecl(const XMLCh* name, const XMLCh* value) override;
    void externalEntityDecl(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;

    // The preprocessor's dispatch; templates and recorded content are replayed through it.
    bool OpenElement(const char* name, CFlatAttributes& attributes) override;
    bool CloseElement(const char* name) override;

    // Handler registries: the parser owns the commands. A null name destroys the command and gives
    // false; a handler already registered under the name is replaced.
    bool RegisterOpenElementHandler(const char* name, COpenHandler* handler);
    bool RegisterCloseElementHandler(const char* name, CCloseHandler* handler);
    void UnregisterOpenElementHandler(const char* name);
    void UnregisterCloseElementHandler(const char* name);
    void RemoveAllElementHandlers();
    void RegisterPreprocessorElements();
    void ResetElementHandlers();

    void SetRootElementName(const char* name) { m_rootElementName = name; }
    // The budget of the skin the parses are for (null: only each parse's own bounds).
    void SetBudget(std::shared_ptr<CSkinParseBudget> budget) { m_budget = std::move(budget); }
    CSkinParseBudget* GetBudget() const { return m_budget.get(); }
    // Sets one variable of the next (or running) parse.
    void SetDefine(const char* name, const char* value);
    // Folders that INCLUDE may read from besides the root document's own.
    void AddAllowedFolder(const char* folder);
    // The application's folders where a running skin may read, write and show files (data folders, other
    // folders of the product, the user's picks); the skin folders join them in GetSkinFolders.
    // Without a record of the user's picks in them, the skin gets one of its own.
    void SetFileRules(const System::CFileAccessRules& rules);
    const System::CFileAccessRules& GetFileRules() const { return m_fileRules; }
    // The root document is named by a skin (a sub-skin's source): it is read only inside the allowed folders,
    // as an include is. Otherwise it is the application's own choice.
    void SetRootDocumentNamedBySkin(bool named) { m_bRootNamedBySkin = named; }
    const std::vector<std::string>& GetAllowedFolders() const { return m_allowedFolders; }
    // Where the skin's files may be: the allowed folders and the root document's folder.
    CSkinFolders GetSkinFolders() const;
    // Fails the parse with the error and turns every later element away (a handler that met a limit the
    // whole skin is refused for); the handler itself returns normally.
    void Abort(const std::string& error);

    bool ParseFile(const char* path);
    bool ParseString(const char* text);

    const char* GetCurrentElementName() const { return m_currentElementName.GetCString(); }
    const char* GetCurrentFilePath() const { return m_currentFile.GetCString(); }
    const char* GetCurrentDirectory() const { return m_baseFolder.GetCString(); }
    int GetCurrentLineNumber() const;

    void ClearFileExistsCache() { m_fileExistsCache.clear(); }
    bool FileExists(const char* path);

    // New public state, owned by the caller; flags from CPublicState.
    CPublicState* CreatePublicState(int32_t flags) { return new CPublicState(this, flags); }
    // Records every element start and end below the element whose handler calls this, up to that
    // element's end; the handler takes the recording with StopRecordingContent at its end.
    void StartRecordingContent(const Containers::IConstNamedAttributes* attributes);
    // The recording (owned by the caller) or null; attributes receives the set given at the start.
    IParsedTemplate* StopRecordingContent(const Containers::IConstNamedAttributes** attributes = nullptr);
    // New[] text with the parameters of the running templates and then the variables substituted.
    char* ExpandVariables(const char* text) const;

    // New[] paths owned by the caller, relative ones made absolute against the base folder. A file that
    // exists must be a regular file inside the skin folders: its path comes with every link resolved, and
    // one outside gives null with an error in the log.
    char* GetFilePathAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                               const char* nameSuffix, const char* derivedFileSuffix) const;
    char* FindFileAttribute(const Containers::IConstNamedAttributes& attributes, const char* const* parts,
                            int32_t partCount);
    char* FindFileAttribute(const Containers::IConstNamedAttributes& attributes,
                            std::initializer_list<const char*> parts)
    {
        return FindFileAttribute(attributes, parts.begin(), static_cast<int32_t>(parts.size()));
    }
    char* FindFileAttributeWithSuffix(const Containers::IConstNamedAttributes& attributes, const char* const* parts,
                                      int32_t partCount, const char* const* suffixes, int32_t suffixCount);
    char* FindFileAttributeWithSuffix(const Containers::IConstNamedAttributes& attributes,
                                      std::initializer_list<const char*> parts,
                                      std::initializer_list<const char*> suffixes)
    {
        return FindFileAttributeWithSuffix(attributes, parts.begin(), static_cast<int32_t>(parts.size()),
                                           suffixes.begin(), static_cast<int32_t>(suffixes.size()));
    }

    // Shows what the log holds after a parse: errors in an error box, warnings (when asked for) in a
    // warning box, information (when asked for) in an information box; nothing when all went well.
    static void ShowLoadingReport(CoreUtilities::CMemMessageLog& log, void* ownerWindow, bool showWarnings,
                                  bool showInfo, const char* documentPath);

    // Read-only views for the loaders and tests.
    const Containers::CNamedAttributes& GetVariables() const { return m_variables; }
    const CDefineParser& GetDefinitions() const { return m_defines; }
    const CTemplateParser& GetTemplateRecorder() const { return m_templateRecorder; }

private:
    friend class CPublicState;
    struct CParseStop
    {
    };

    // What the end of an element does, decided when it started.
    enum class EClose : uint8_t
    {
        kHandler,            // close handler, element depth - 1
        kRefused,            // nothing: its start was refused
        kDefinition,         // element inside DEFINE or UNDEFINE: element depth - 1
        kDefined,            // close of the base type
        kTemplateInstance,   // continue and destroy the suspended instance
        kRepeatRecorded,     // recorded into the repeat
        kTemplateRecorded,   // recorded into the template being defined
        kContentRecorded     // recorded into the content recording
    };
    struct SOpenRecord
    {
        EClose close = EClose::kHandler;
        std::string baseType;
        std::unique_ptr<IParsedTemplateInstance> instance;
    };
    struct SLocalVariable
    {
        int32_t level;
        std::string name;
    };

    using COpenHandlers = boost::unordered_map<Core::CCharString, std::unique_ptr<COpenHandler>,
                                               CoreUtilities::CCharStringHash, CoreUtilities::CCharStringEquals>;
    using CCloseHandlers = boost::unordered_map<Core::CCharString, std::unique_ptr<CCloseHandler>,
                                                CoreUtilities::CCharStringHash, CoreUtilities::CCharStringEquals>;

    bool BeginParse();
    void EndParse();
    bool ParseDocument(const char* path);
    // An include, or a root document named by a skin, is read only inside the skin folders, checked as it is
    // opened; the application's root document as it is.
    bool ReadDocument(const std::string& path, std::string& content, std::string& error) const;
    // path made absolute against the working folder (a root document given relative has a relative folder).
    static std::string FromWorkingFolder(const char* path);
    bool RunReader(const XERCES_CPP_NAMESPACE::InputSource& source);
    bool OpenElementCases(const char* name, CFlatAttributes& attributes, SOpenRecord& record);
    bool InstantiateTemplate(const char* name, IParsedTemplate& instantiated,
                             const Containers::IConstNamedAttributes& attributes, SOpenRecord& record);
    // False when a value would grow past the substitution limit (the parse is then stopped).
    bool SubstituteAttributes(const char* elementName, CFlatAttributes& attributes);
    COpenHandler* FindOpenHandler(const char* name) const;
    CCloseHandler* FindCloseHandler(const char* name) const;
    void PopLocalVariables();
    void SetBuiltInVariables();
    void SetFileVariables();
    std::string MakeFilePart() const;
    void AddMessage(int32_t kind, const std::string& text) const;
    void AddLineMessage(int32_t kind, const std::string& text);
    // Takes a new[] path of a file the skin names and gives it back resolved, or null (and the path
    // deleted) when it is outside the skin folders or no regular file.
    char* ConfineSkinFile(char* path) const;
    char* GetFilePathAttributeAsWritten(const Containers::IConstNamedAttributes& attributes, const char* name,
                                        const char* nameSuffix, const char* derivedFileSuffix) const;
    char* FindFileAttributeAsWritten(const Containers::IConstNamedAttributes& attributes, const char* const* parts,
                                     int32_t partCount);
    char* FindFileAttributeWithSuffixAsWritten(const Containers::IConstNamedAttributes& attributes,
                                               const char* const* parts, int32_t partCount,
                                               const char* const* suffixes, int32_t suffixCount);
    // Logs the error, fails the parse and ends it: nothing more is read, expanded or replayed.
    void Stop(const std::string& error);
    void OnEntityDeclared(const XMLCh* name);
    bool Include(const Containers::IConstNamedAttributes& attributes, bool once);
    bool ReadIntegerOrFormula(const Containers::IConstNamedAttributes& attributes, const char* name,
                              int32_t& value);
    bool SetVariableFromElement(const Containers::IConstNamedAttributes& attributes);
    std::string MakeIncludePath(const char* file) const;
    char* FindFileFromParts(const Containers::IConstNamedAttributes& attributes,
                            const std::vector<const char*>& parts);

    // Preprocessor element handlers.
    bool OnInclude(const Containers::IConstNamedAttributes& attributes);
    bool OnIncludeOnce(const Containers::IConstNamedAttributes& attributes);
    bool OnDefineOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnDefineClose();
    bool OnUndefineOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnUndefineClose();
    bool OnTemplateOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnTemplateClose();
    bool OnVariable(const Containers::IConstNamedAttributes& attributes);
    bool OnLocalVariable(const Containers::IConstNamedAttributes& attributes);
    bool OnRepeatOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnRepeatClose();

    boost::unordered_map<std::string, bool> m_fileExistsCache;
    COpenHandlers m_openHandlers;
    CCloseHandlers m_closeHandlers;
    Core::IMessageLog* m_pLog;  // not owned
    bool m_bSuccess = true;
    Core::CCharString m_currentElementName;
    bool m_bRootSeen = false;
    CDefineParser m_defines;
    CTemplateParser m_templateRecorder;
    CTemplateParser m_repeatRecorder;
    int32_t m_nRepeatCount = 0;
    int32_t m_nRepeatStart = 0;
    std::string m_repeatIndexList;
    std::string m_repeatIndexName;
    bool m_bInRepeat = false;
    std::unique_ptr<CTemplateParser> m_pContentRecorder;
    int32_t m_nRecorderDepth = 0;
    bool m_bInDefine = false;
    bool m_bInUndefine = false;
    bool m_bInTemplate = false;
    XERCES_CPP_NAMESPACE::SAX2XMLReader* m_pReader = nullptr;          // of the running document
    const XERCES_CPP_NAMESPACE::Locator* m_pLocator = nullptr;         // not owned
    Containers::CNamedAttributes m_variables;
    Core::CCharString m_rootElementName;
    Core::CCharString m_currentFile;
    Core::CCharString m_baseFolder;
    locale_t m_savedLocale = static_cast<locale_t>(0);
    std::set<std::string> m_includedOnce;
    std::vector<IParsedTemplateInstance*> m_activeInstances;  // not owned; null entries are barriers
    std::vector<SLocalVariable> m_localVariables;
    int32_t m_nElementDepth = 0;

    // Bookkeeping of the bounds and of the element ends.
    std::vector<SOpenRecord> m_openRecords;
    std::vector<std::string> m_includeChain;  // resolved paths of the documents being read
    std::vector<std::string> m_allowedFolders;
    System::CFileAccessRules m_fileRules;
    bool m_bRootNamedBySkin = false;
    std::vector<const char*> m_definitionChain;
    int32_t m_nIncludes = 0;
    int64_t m_nReadBytes = 0;
    int64_t m_nAttributeBytes = 0;
    int64_t m_nReplayedElements = 0;
    size_t m_nOpenCallDepth = 0;
    int32_t m_nReaderDepth = 0;  // documents being read, inside one another
    bool m_bStopped = false;
    bool m_bReaderCall = false;
    bool m_bDefinitionCall = false;
    bool m_bInitialized = false;       // the parser's own hold on the platform
    bool m_bParseInitialized = false;  // the hold of the running parse
    std::unique_ptr<CXMLTranscoder> m_pTranscoder;
    // One reader per include level, made on first use in a parse and kept until its end: making a
    // reader costs more than reading a small included file.
    std::vector<std::unique_ptr<XERCES_CPP_NAMESPACE::SAX2XMLReader>> m_readers;
    std::unique_ptr<XERCES_CPP_NAMESPACE::SecurityManager> m_pSecurityManager;
    std::string m_nameBuffer;
    std::string m_substituted;
    // The attribute set of the element being read, one per include level, refilled for every element.
    std::vector<std::unique_ptr<CXMLNamedAttributes>> m_attributeSets;
    // A copy of the attribute set of the element whose content is being recorded.
    std::unique_ptr<CFlatAttributes> m_pRecordedAttributes;
    std::shared_ptr<CSkinParseBudget> m_budget;
};

}  // namespace Tarsk::AppEngine
