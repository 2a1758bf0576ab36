/*
 * Loads a skin from a file or a string of markup in two parses of the same source: a pre-parse,
 * then a full pass. Both passes share one parser and one elements handler, and each clears the
 * parser's handlers and registers its own set before parsing, so the root element leads to
 * OnSkinPreParse in the first and to OnSkinOpen and OnSkinClose in the second. A flag carries the
 * pre-parse result between calls, so a caller may pre-parse ahead and load later. File roots set
 * on the factory take effect when the next pass starts.
 */
#include "SkinEngine/elements/SkinUIFactory.h"

#include <filesystem>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "core/MessageLog.h"
#include "widgets/SkinWidget.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{
using CFactoryOpen = Core::TArgReturnCommand<CSkinUIFactory, bool, const IConstNamedAttributes&>;
using CFactoryClose = Core::TReturnCommand<CSkinUIFactory, bool>;
constexpr const char* kRootName = "SKIN";
}  // namespace

// The handler gets null skin data when there is no skin widget. The handlers registered here are
// those of the full pass; each pass clears and registers them anew.
CSkinUIFactory::CSkinUIFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinWidget* skinWidget,
                               ISkinResources* resources, ISkinUI* enclosingSkinData)
    : m_log(log), m_parser(parser), m_skinWidget(skinWidget),
      m_handler(log, parser, skinWidget ? skinWidget->GetSkinData() : nullptr, resources, enclosingSkinData)
{
    ResetHandlerState();
    RegisterSkinHandlers();
    m_handler.RegisterElementHandlers();
}

CSkinUIFactory::~CSkinUIFactory()
{
    ResetHandlerState();
}

void CSkinUIFactory::Log(int32_t kind, const char* text) const
{
    // The log is optional: without one, messages are dropped.
    if (m_log)
        m_log->AddMessage(kind, text, 0);
}

void CSkinUIFactory::ResetHandlerState()
{
    m_handler.SetHandlerState(CSkinUIElementsHandler::CHandlerState());
    m_handler.ResetState();
}

void CSkinUIFactory::RegisterSkinHandlers()
{
    // A factory without a parser can still be built; both passes then return false.
    if (!m_parser)
        return;
    m_parser->RegisterOpenElementHandler(kRootName, new CFactoryOpen(this, &CSkinUIFactory::OnSkinOpen));
    m_parser->RegisterCloseElementHandler(kRootName, new CFactoryClose(this, &CSkinUIFactory::OnSkinClose));
}

void CSkinUIFactory::SetFileRoots(const std::vector<std::string>& readRoots,
                                  const std::vector<std::string>& writeRoots)
{
    m_readRoots = readRoots;
    m_writeRoots = writeRoots;
}

// Needs a parser, which both passes check before calling. A null path means the source is markup
// text, which has no folder of its own.
void CSkinUIFactory::ApplyFileRoots(const char* path)
{
    std::vector<std::string> readRoots;
    std::string baseFolder;
    if (path)
    {
        // Made absolute first, so a bare file name still yields a folder. For example,
        // "/skins/a/../b/main.xml" gives "/skins/b".
        baseFolder = std::filesystem::absolute(std::filesystem::path(path)).parent_path().lexically_normal().string();
        readRoots.push_back(baseFolder);
    }
    // The skin's own folder, when there is one, comes ahead of the configured roots.
    readRoots.insert(readRoots.end(), m_readRoots.begin(), m_readRoots.end());
    for (const std::string& root : m_readRoots)
        m_parser->AddAllowedFolder(root.c_str());
    m_handler.SetFileAccessRoots(readRoots, m_writeRoots, baseFolder.c_str());
}

bool CSkinUIFactory::PreParsePass(ESource source, const char* fileOrText, const char* message)
{
    if (!m_parser || !fileOrText)
        return false;
    ApplyFileRoots(source == ESource::kFile ? fileOrText : nullptr);
    // Handlers left from the constructor or an earlier pass must go first, or the full-pass ones
    // would run during the pre-parse.
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName(kRootName);
    Log(Core::IMessageLog::kInformation, message);
    m_parser->RegisterOpenElementHandler(kRootName, new CFactoryOpen(this, &CSkinUIFactory::OnSkinPreParse));
    m_handler.RegisterPreParseHandlers();
    m_handler.GetModelBuilder().ExportDefinesToParser();
    // The mode covers just the parse. The result is held in a local so that the mode is switched
    // off after a failed parse too.
    m_handler.SetPreParsing(true);
    const bool ok = source == ESource::kFile ? m_parser->ParseFile(fileOrText) : m_parser->ParseString(fileOrText);
    m_handler.SetPreParsing(false);
    return ok;
}

bool CSkinUIFactory::FullPass(ESource source, const char* fileOrText, CModelState* state)
{
    if (!m_parser || !fileOrText)
        return false;
    ApplyFileRoots(source == ESource::kFile ? fileOrText : nullptr);
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName(kRootName);
    // Puts back the root and element handlers that the pre-parse cleared.
    RegisterSkinHandlers();
    m_handler.RegisterElementHandlers();
    CSkinModelFactory& builder = m_handler.GetModelBuilder();
    builder.ExportDefinesToParser();
    // The builder holds the caller's state during this parse alone; clearing it afterwards keeps a
    // later pass from restoring it again.
    builder.SetStateToRestore(state);
    const bool ok = source == ESource::kFile ? m_parser->ParseFile(fileOrText) : m_parser->ParseString(fileOrText);
    builder.SetStateToRestore(nullptr);
    return ok;
}

bool CSkinUIFactory::PreParseModel(const char* path)
{
    m_preParsed = true;
    m_preParsed = PreParsePass(ESource::kFile, path, "Pre-Parsing the model...");
    return m_preParsed;
}

bool CSkinUIFactory::LoadFile(const char* path, CModelState* state)
{
    // A successful PreParseModel call is used here instead of parsing again. The flag does not
    // record a path, so the caller must load the same file it pre-parsed.
    if (!m_preParsed)
    {
        m_preParsed = true;
        m_preParsed = PreParsePass(ESource::kFile, path, "Pre-Parsing the model...");
    }
    if (m_preParsed)
    {
        Log(Core::IMessageLog::kInformation, "Parsing the skin...");
        if (FullPass(ESource::kFile, path, state))
        {
            // Cleared on success and on failure alike, so the next LoadFile starts with a
            // pre-parse of its own.
            m_preParsed = false;
            return true;
        }
    }
    Log(Core::IMessageLog::kError, "Fatal error: skin loading failed");
    m_preParsed = false;
    return false;
}

bool CSkinUIFactory::PreParseString(const char* text)
{
    m_preParsed = PreParsePass(ESource::kText, text, "Pre-Parsing the skin...");
    return m_preParsed;
}

bool CSkinUIFactory::LoadString(const char* text, CModelState* state)
{
    // Skipped when an earlier PreParseString succeeded; the text must then be the same.
    if (!m_preParsed)
        m_preParsed = PreParsePass(ESource::kText, text, "Pre-Parsing the skin...");
    Log(Core::IMessageLog::kInformation, "Parsing the string...");
    if (FullPass(ESource::kText, text, state))
        return true;
    Log(Core::IMessageLog::kError, "Fatal error: skin loading failed");
    return false;
}

bool CSkinUIFactory::OnSkinPreParse(const IConstNamedAttributes& attributes)
{
    // Without a target model there is nothing to name, and the root element is still accepted.
    if (ISkinModel* model = m_handler.GetModelBuilder().GetTargetModel())
        model->SetName(attributes.GetValue("id"));
    return true;
}

bool CSkinUIFactory::OnSkinOpen(const IConstNamedAttributes& attributes)
{
    // The model root attributes, and the enclosing skin's setting.
    return m_handler.ReadRootAttributes(attributes, false);
}

bool CSkinUIFactory::OnSkinClose()
{
    // The root element is closed before the skin as a whole, whose result becomes the handler's.
    m_handler.CloseElement();
    return m_handler.CloseSkin();
}

}  // namespace Tarsk::AppEngine
