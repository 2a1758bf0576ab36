/*
 * Runs a whole skin inside another one as a light widget. Initialize comes first: it stores the
 * enclosing skin's text style, parser state, folders and file rules, which later loads feed to a
 * temporary parser and builder. ReloadSkin unloads the old inner skin, then pre-parses the new
 * source, links its model to the enclosing one and builds it. Drawing goes through a wrapper whose
 * target is swapped, so the widget stays connected to one object. A built skin counts as loaded
 * once its model is enabled, which follows the enclosing model.
 */
#include "skin-ui/SubSkinLightWidget.h"
#include "SkinEngine/SkinGesture.h"
#include "gui/UserGesture.h"

#include <filesystem>
#include <sys/stat.h>

#include "SkinEngine/ModelObjectsExposure.h"
#include "SkinEngine/ModelState.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/FilePath.h"
#include "core/PathInsideRoots.h"
#include "core/ThreadInvoker.h"
#include "gui/WidgetInterfaces.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/layout/LightWidgetLayoutCell.h"

namespace Tarsk::AppEngine
{

// ---- graphics wrapper

GraphicsWrapper::GraphicsWrapper()
    : m_redrawForward(this, &GraphicsWrapper::OnRedraw), m_sizeForward(this, &GraphicsWrapper::OnSizeChanged)
{
}

GraphicsWrapper::~GraphicsWrapper()
{
    // Takes the two listeners off the graphics, which may outlive the wrapper.
    SetGraphics(nullptr);
}

// Moves both forwarding listeners from the old graphics to the new one and returns the old one.
// The old graphics is still used here, so an owner must swap first and delete afterwards, as
// UnloadSkin and SetBackgroundGraphics do.
Graphics::I2DGraphics* GraphicsWrapper::SetGraphics(Graphics::I2DGraphics* graphics)
{
    Graphics::I2DGraphics* previous = m_graphics;
    if (previous)
    {
        Core::TIArgCommand<const Core::C2DRectangle&>* redraw = &m_redrawForward;
        previous->GetRedrawEvent().RemoveListener(redraw, false);
        Core::ICommand* size = &m_sizeForward;
        previous->GetSizeChangedEvent().RemoveListener(size, false);
    }
    m_graphics = graphics;
    if (m_graphics)
    {
        m_graphics->GetRedrawEvent().AddListener(m_redrawForward);
        m_graphics->GetSizeChangedEvent().AddListener(m_sizeForward);
    }
    return previous;
}

void GraphicsWrapper::Draw(Graphics::IDrawSurface& surface)
{
    if (m_graphics)
        m_graphics->Draw(surface);
}

bool GraphicsWrapper::HitTest(const Core::C2DPoint& point)
{
    return m_graphics && m_graphics->HitTest(point);
}

bool GraphicsWrapper::SetOpacity(double opacity)
{
    // With no graphics there is nothing to change, and that counts as success.
    return !m_graphics || m_graphics->SetOpacity(opacity);
}

bool GraphicsWrapper::IsTransparent() const
{
    return !m_graphics || m_graphics->IsTransparent();
}

void GraphicsWrapper::SetSize(const Core::C2DSize& size)
{
    if (m_graphics)
        m_graphics->SetSize(size);
}

Core::C2DSize GraphicsWrapper::GetSize() const
{
    return m_graphics ? m_graphics->GetSize() : Core::C2DSize(0, 0);
}

// ---- sub-skin

namespace
{
// Everything but the file paths: a sub-skin reads its own files.
constexpr int32_t kParserStateMask = ISubSkinWidget::kImportVariables | ISubSkinWidget::kImportTemplates |
                                     ISubSkinWidget::kImportDefines;

// True for a regular file, also when reached through a link, as stat follows links; a path that
// cannot be queried gives false.
bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The temporary parser and builder of one load or pre-parse.
struct SLoader
{
    SLoader(Core::IMessageLog* log, ISkinWidget* widget) : parser(log), factory(log, &parser, widget, nullptr, nullptr)
    {
    }
    // Declared before the factory, which receives its address: members are built in this order and
    // destroyed in reverse, so the parser outlives its user.
    CSkinParser parser;
    CSkinUIFactory factory;
};
}  // namespace

// Reloads later on the host's thread, with a copy of the state, unless the widget is gone by then.
class CGUISubSkinLightWidget::CReloadCommand : public Core::ICommand
{
public:
    // The state is copied because the caller's object may be gone when the command runs. The flag
    // keeps "no state" apart from an empty one: with null, ReloadSkin carries over the running
    // skin's own values.
    CReloadCommand(std::weak_ptr<CGUISubSkinLightWidget*> widget, const CModelState* state)
        : m_widget(std::move(widget)), m_hasState(state != nullptr)
    {
        if (state)
            m_state = *state;
    }
    void Execute() override
    {
        if (std::shared_ptr<CGUISubSkinLightWidget*> alive = m_widget.lock())
            (*alive)->ReloadSkin(m_hasState ? &m_state : nullptr);
    }

private:
    std::weak_ptr<CGUISubSkinLightWidget*> m_widget;
    CModelState m_state;
    bool m_hasState;
};

CGUISubSkinLightWidget::CGUISubSkinLightWidget()
    : m_mouseTarget(CLightWidget::GetMouseHandler()),
      m_parentAliveListener(this, &CGUISubSkinLightWidget::OnParentAlive),
      m_aliveToken(std::make_shared<CGUISubSkinLightWidget*>(this))
{
    m_background = std::make_unique<Graphics::C2DEmptyGraphics>(true, true);
    m_graphics.SetGraphics(m_background.get());
    ConnectGraphics();
}

CGUISubSkinLightWidget::~CGUISubSkinLightWidget()
{
    // Goes first, so that a reload still waiting in a queue finds no widget.
    m_aliveToken.reset();
    DisconnectGraphics();
    Detach();
    if (ISkinModel* parent = ParentModel())
    {
        Core::ICommand* listener = &m_parentAliveListener;
        parent->GetEnableEventProvider()->RemoveListener(listener, false);
    }
    // Takes the wrapper's listeners off while the background still exists, whatever order the
    // members are destroyed in.
    m_graphics.SetGraphics(nullptr);
}

// Null until Initialize has run, and when the enclosing skin has no model; callers check for it.
ISkinModel* CGUISubSkinLightWidget::ParentModel() const
{
    return m_parentSkinData ? m_parentSkinData->GetModel() : nullptr;
}

// Works once: a second call returns false, as does an enclosing skin without a model. What later
// loads need is copied out of the handler and its parser, because neither is kept.
bool CGUISubSkinLightWidget::Initialize(ISkinUI& parentSkinData, CSkinUIElementsHandler& handler,
                                        int32_t importFlags)
{
    if (m_parentSkinData)
        return false;
    m_parentSkinData = &parentSkinData;
    ISkinModel* parent = parentSkinData.GetModel();
    if (!parent)
        return false;
    // The inner model shares the enclosing model's timers, thread invoker and property factory,
    // but logs to this widget's own log, which Report later passes on.
    m_skinData = std::make_unique<CGUISkinData>(parent->GetTimerProvider(), parent->GetThreadInvoker(),
                                                parent->GetPropertyValueFactory(), &m_log);
    // What the sub-skin builds counts against the budget of the skin around it.
    m_skinData->GetSkinModel().GetBudgetAccount().SetBudget(parent->GetSharedBudget());
    // The text style the sub-skin starts from.
    const CSkinUIElementsHandler::CFontEntry& font = handler.GetCurrentFont();
    m_style.font = font.font;
    m_style.fontSizeMode = font.sizeMode;
    m_style.textColor = handler.GetCurrentTextColor();
    m_style.fontEscapement = handler.GetCurrentFontEscapement();
    // Placed by its element, the sub-skin is its inner skin's host where it stands; its root cell stays
    // the inner skin's own, the element's cell follows the inner skin's size.
    const CSkinUIElementsHandler::CWidgetItem& top = handler.GetCurrentWidgetItem();
    if (top.lightHost == this)
    {
        m_style.baseWidgetItem = top;
        m_style.baseWidgetItem.openGL = false;
    }
    auto* cell = dynamic_cast<GUI::CLightWidgetLayoutCell*>(handler.GetCurrentLayoutParent());
    // Kept only when the cell holds this very widget, since ReloadSkin switches the cell off and
    // on.
    m_layoutCell = cell && cell->GetWidget() == this ? cell : nullptr;
    m_importFlags = importFlags & kParserStateMask;
    if (CSkinParser* parser = handler.GetParser())
    {
        // The chosen parts of the parser state are stored as data, so that each later load can
        // import them into its own new parser.
        CSkinParser::CPublicState state(parser, m_importFlags);
        m_parserState.Clear();
        state.Serialize(m_parserState);
        // Relative sources are read against the parent skin's folder; files only inside the skin roots.
        m_baseFolder = parser->GetCurrentDirectory() ? parser->GetCurrentDirectory() : "";
        m_skinRoots = parser->GetAllowedFolders();
        // The enclosing skin's own folder counts as a root too, so that files lying beside it are
        // accepted.
        if (!m_baseFolder.empty())
            m_skinRoots.push_back(m_baseFolder);
        // The inner skin reads, writes and shows where the enclosing one does, with the same user's picks.
        m_fileRules = parser->GetFileRules();
    }
    parent->GetEnableEventProvider()->AddListener(m_parentAliveListener);
    return true;
}

// Only stores the path; loading is left to EnsureLoaded or ReloadSkin. The path is kept twice:
// LoadSkin replaces m_sourcePath, while m_markupSource stays as the file to fall back on.
void CGUISubSkinLightWidget::SetFileSource(const char* path)
{
    m_markupSource = path ? path : "";
    m_sourcePath = m_markupSource;
    m_kind = kFile;
}

void CGUISubSkinLightWidget::SetMarkupSource(const char* markup)
{
    m_innerMarkup = markup ? markup : "";
    m_kind = kMarkup;
}

// Joins a relative path to the base folder and tidies it as text, without looking at the disk:
// with the base "/skins/main", "../common/a.xml" becomes "/skins/common/a.xml". Null or empty
// gives an empty string, and with no base folder a relative path stays relative.
std::string CGUISubSkinLightWidget::Absolute(const char* path) const
{
    if (!path || !*path)
        return std::string();
    std::filesystem::path file(path);
    if (file.is_relative() && !m_baseFolder.empty())
        file = std::filesystem::path(m_baseFolder) / file;
    return file.lexically_normal().string();
}

// The resolved path when it lies inside the skin roots, else an empty string, which callers take
// as "no such file". Unlike Absolute, it resolves links.
std::string CGUISubSkinLightWidget::InsideRoots(const char* path) const
{
    System::CFilePath resolved;
    if (!path || !*path ||
        !System::ResolvePathInsideRoots(path, m_baseFolder.empty() ? nullptr : m_baseFolder.c_str(), m_skinRoots,
                                        false, resolved, System::ELinkRule::kResolveLinks))
        return std::string();
    return resolved.GetPath();
}

void CGUISubSkinLightWidget::ApplyStyle(CSkinUIFactory& factory) const
{
    factory.GetHandler().SetHandlerState(m_style);
}

void CGUISubSkinLightWidget::Report(const char* name)
{
    // The errors and warnings go to the enclosing skin's log; a box shows them only for the user's own
    // gesture, so that a skin full of failing sub-skins cannot stack boxes on the host.
    ISkinModel* parent = ParentModel();
    if (Core::IMessageLog* parentLog = parent ? parent->GetObjects().GetMessageLog() : nullptr)
    {
        const CoreUtilities::CMemMessageLog::CRecords& records = m_log.GetRecords();
        // Errors and warnings are copied with the source's name in front, as in "a.xml: text";
        // plain information stays behind.
        for (int32_t i = 0; i < records.GetSize(); ++i)
            if (records[i].kind != Core::IMessageLog::kInformation)
                parentLog->AddMessage(records[i].kind,
                                      (std::string(name ? name : "") + ": " + records[i].text.GetCString()).c_str(),
                                      records[i].level);
    }
    // The setting is tested first, so that the user's gesture is not used up when no box is
    // wanted.
    if (m_info.showLoadingReport && GUI::CUserGesture::Consume(GestureOwnerOf(parent)))
        CSkinParser::ShowLoadingReport(m_log, nullptr, m_info.showWarnings, m_info.showInfo, name);
}

// Loads one source in two passes with the same loader: the pre-parse collects the identifiers the
// skin refers to, those objects are exposed from the enclosing model, and then the skin is built.
// A failure at any step skips the rest and returns false; the caller unloads what is left. The
// report flag is written only when the pre-parse of a file fails.
bool CGUISubSkinLightWidget::LoadOne(const std::string& text, uint32_t kind, CModelState* state, bool& report)
{
    ISkinModel* parent = ParentModel();
    if (!m_skinData || !parent)
        return false;
    SLoader loader(&m_log, this);
    // The inner skin's file is named by the enclosing skin: it is read, like its includes, only inside the
    // skin folders, checked as it is opened.
    loader.factory.SetFileRules(m_skinRoots, m_fileRules);
    loader.parser.SetRootDocumentNamedBySkin(true);
    CSkinParser::CPublicState imported(&loader.parser, m_importFlags);
    imported.DeSerialize(m_parserState);
    ApplyStyle(loader.factory);

    bool ok = false;
    if (kind == kMarkup)
        ok = loader.factory.PreParseString(text.c_str());
    else
    {
        // A file outside the skin roots counts as missing.
        const std::string inside = InsideRoots(text.c_str());
        ok = !inside.empty() && loader.factory.PreParseModel(inside.c_str());
        // A file that is missing or outside the roots fails silently; one that exists but does not
        // parse is reported.
        if (!ok)
            report = !inside.empty() && IsRegularFile(inside);
    }
    if (ok)
    {
        CSkinModel& model = m_skinData->GetSkinModel();
        ok = ExposeAllModelObjects(model, *parent, loader.factory.GetHandler().GetModelBuilder().GetReferencedIds());
        if (ok)
        {
            // Imported a second time, so that the build starts from the enclosing skin's values
            // and not from what the pre-parse left in the parser.
            imported.DeSerialize(m_parserState);
            ok = kind == kMarkup ? loader.factory.LoadString(text.c_str(), state)
                                 : loader.factory.LoadFile(InsideRoots(text.c_str()).c_str(), state);
        }
    }
    if (ok)
    {
        CSkinModel& model = m_skinData->GetSkinModel();
        // The inner model runs only while the enclosing one does. If that is not enabled yet, the
        // skin is built but waits as pending, and OnParentAlive completes the load.
        model.Enable(parent->IsEnabled());
        if (model.IsEnabled())
        {
            m_loaded = true;
            m_loadedChangedEvent.Notify();
        }
        else
            m_loadPending = true;
    }
    return ok;
}

// A failed load leaves m_loadDone false, so the next call tries again; an empty source counts as
// done.
bool CGUISubSkinLightWidget::EnsureLoaded()
{
    return m_loadDone || ReloadSkin(nullptr);
}

// Replaces the inner skin with the one the source fields name now. A null state means the present
// values are carried over. An empty source just unloads and succeeds.
bool CGUISubSkinLightWidget::ReloadSkin(CModelState* state)
{
    CModelState kept;
    CModelState* restore = state;
    if (!state && (m_loaded || m_loadPending))
    {
        // Must come before UnloadSkin, which clears the model the values are read from. A pending
        // skin is already built, so its values are kept too.
        SaveState(kept);
        restore = &kept;
    }
    // The enclosing layout follows the new inner skin once, not each step of the unload and load.
    const bool layoutWasActive = m_layoutCell && m_layoutCell->IsActive();
    if (layoutWasActive)
        m_layoutCell->SetActive(false);
    UnloadSkin();
    const std::string source = m_kind == kMarkup ? m_innerMarkup.GetCString() : m_sourcePath.GetCString();
    bool ok = true;
    if (!source.empty() && m_parentSkinData && m_skinData)
    {
        const std::string text = m_kind == kMarkup ? source : Absolute(source.c_str());
        const std::string name = m_kind == kMarkup ? kMarkupReportName : text;
        m_parentSkinData->AddCaptureSource(m_skinData.get());
        bool report = true;
        ok = LoadOne(text, m_kind, restore, report);
        // A skin can load and still have logged errors; that is reported as well.
        const bool errors = m_log.GetCountOfKind(Core::IMessageLog::kError) > 0;
        const bool reported = report && (!ok || errors);
        if (reported)
            Report(name.c_str());
        // Emptied so that the error count after the second attempt covers the fallback alone.
        m_log.Clear();
        // For example, the element names "a.xml" and LoadSkin asks for "b.xml", which does not
        // exist: the first attempt fails with report false, "a.xml" is loaded in its place, and
        // the result is true without a message. m_sourcePath still says "b.xml".
        if (!ok && m_kind == kFile && !m_markupSource.IsEmpty())
        {
            // The element's own file stands in for a file that could not be loaded.
            UnloadSkin();
            // UnloadSkin has just removed the capture source, so the second attempt adds it again.
            m_parentSkinData->AddCaptureSource(m_skinData.get());
            const std::string fallback = Absolute(m_markupSource.GetCString());
            bool fallbackReport = true;
            ok = LoadOne(fallback, kFile, restore, fallbackReport);
            // Speaks up only if the first attempt did not, so one reload gives at most one report.
            if (!reported && fallbackReport && (!ok || m_log.GetCountOfKind(Core::IMessageLog::kError) > 0))
                Report(fallback.c_str());
            m_log.Clear();
        }
        // Clears away whatever a failed attempt had built, leaving the empty background.
        if (!ok)
            UnloadSkin();
    }
    // Switching it back on lays the cell out when the load asked for it meanwhile.
    if (layoutWasActive && m_layoutCell)
        m_layoutCell->SetActive(true);
    // Set last, because UnloadSkin resets it.
    m_loadDone = ok;
    return ok;
}

// Switches to another source at run time. The new source is stored first, because a posted reload
// reads the fields when it runs: after two quick calls, both reloads load the later source, each
// with its own state.
void CGUISubSkinLightWidget::LoadSkin(const char* text, uint32_t kind, CModelState* state)
{
    const std::string newText = text ? text : "";
    bool unchanged = false;
    if (kind == m_kind)
    {
        // Files are compared as tidied absolute paths, so with the base "/skins", "a.xml" and
        // "/skins/./a.xml" are the same source.
        if (kind == kFile)
            unchanged = Absolute(newText.c_str()) == Absolute(m_sourcePath.GetCString());
        else
            unchanged = newText == (m_innerMarkup.GetCString() ? m_innerMarkup.GetCString() : "");
    }
    if (unchanged)
    {
        // The same source is not loaded again; a given state goes straight into the existing
        // model, and no change event is sent.
        if (state && m_skinData)
            m_skinData->GetSkinModel().LoadState(*state, nullptr, false);
        return;
    }
    m_kind = kind;
    if (kind == kFile)
        m_sourcePath = newText.c_str();
    else
        m_innerMarkup = newText.c_str();
    if (m_loaded)
    {
        // The running skin may be what asked: it is not unloaded from inside its own call.
        System::IThreadInvoker* invoker = nullptr;
        // The host's view runs its commands once it exists.
        auto* host = dynamic_cast<GUI::ISystemObject*>(GetHostWidget());
        if (host && host->IsCreated())
            invoker = host->GetThreadInvoker();
        // Without a created host view the inner model's own invoker serves; if there is none
        // either, the reload runs at once.
        if (!invoker && m_skinData)
            invoker = m_skinData->GetSkinModel().GetThreadInvoker();
        if (invoker)
            invoker->InvokeAsync(new CReloadCommand(m_aliveToken, state), 1);
        else
            ReloadSkin(state);
    }
    else
        ReloadSkin(state);
    // Listeners hear of the new source now, even when the reload itself has only been posted.
    if (kind == kMarkup)
        m_markupChangedEvent.Notify();
    else
        m_sourceChangedEvent.Notify();
}

// Returns the widget to an empty background and resets the load flags. It may be called when
// nothing is loaded; then no event is sent.
void CGUISubSkinLightWidget::UnloadSkin()
{
    Detach();
    auto empty = std::make_unique<Graphics::C2DEmptyGraphics>(true, true);
    // The empty background takes over the widget's present size, so that the swap itself does not
    // ask for another one.
    empty->SetSize(GetSize());
    m_graphics.SetGraphics(empty.get());
    // This deletes the old background if it was owned. The wrapper must have moved to the new one
    // by then, since it takes its listeners off the old.
    m_background = std::move(empty);
    m_loadPending = false;
    m_loadDone = false;
    if (m_loaded)
    {
        // Cleared before the event, so that a listener asking for the loaded state gets the new
        // answer.
        m_loaded = false;
        m_loadedChangedEvent.Notify();
    }
}

// Takes the inner skin out of the enclosing skin's capture sources, then clears its data. Graphics
// and load flags are left to the caller, so the destructor can use it without sending a loaded
// event.
void CGUISubSkinLightWidget::Detach()
{
    if (!m_skinData)
        return;
    if (m_parentSkinData)
        m_parentSkinData->RemoveCaptureSource(m_skinData.get());
    m_skinData->Clear();
}

// Unloads the present skin, stores the source for a later load and collects the identifiers it
// refers to, without building anything. Messages go to the given log, not to the widget's own.
// Null or empty text succeeds with nothing to parse; an unknown kind fails, and so does a call
// before Initialize has made the skin data.
bool CGUISubSkinLightWidget::PreParse(const char* text, uint32_t kind, Core::IMessageLog* log)
{
    UnloadSkin();
    m_kind = kind;
    if (kind == kFile)
        m_sourcePath = text ? text : "";
    else if (kind == kMarkup)
        m_innerMarkup = text ? text : "";
    if (!text || !*text)
        return true;
    if (kind != kFile && kind != kMarkup)
        return false;
    ISkinModel* parent = ParentModel();
    if (!m_skinData)
        return false;
    SLoader loader(log, this);
    CSkinParser::CPublicState imported(&loader.parser, m_importFlags);
    imported.DeSerialize(m_parserState);
    ApplyStyle(loader.factory);
    bool ok = false;
    if (kind == kMarkup)
        ok = loader.factory.PreParseString(text);
    else
    {
        const std::string inside = InsideRoots(Absolute(text).c_str());
        ok = !inside.empty() && loader.factory.PreParseModel(inside.c_str());
    }
    // What the sub-skin refers to must exist in the parent's model too.
    if (ok && parent)
        m_skinData->GetSkinModel().GetReferencedIds().CopyTo(parent->GetReferencedIds(), "", nullptr);
    return ok;
}

bool CGUISubSkinLightWidget::PreParseFile(const char* path, Core::IMessageLog* log)
{
    return PreParse(path, kFile, log);
}

bool CGUISubSkinLightWidget::PreParseMarkup(const char* markup, Core::IMessageLog* log)
{
    return PreParse(markup, kMarkup, log);
}

// Leaves the state untouched when there is no skin data yet.
void CGUISubSkinLightWidget::SaveState(CModelState& state)
{
    if (m_skinData)
        m_skinData->GetSkinModel().SaveState(state, nullptr);
}

// Sizes the new graphics to the widget before showing it. With owned set, the widget deletes it
// when the next background replaces it; otherwise the caller must keep it alive while it is shown.
void CGUISubSkinLightWidget::SetBackgroundGraphics(const Graphics::I2DGraphics* graphics, bool owned)
{
    auto* next = const_cast<Graphics::I2DGraphics*>(graphics);
    if (next)
        next->SetSize(GetSize());
    m_graphics.SetGraphics(next);
    // Comes after the wrapper's swap, because it deletes a previously owned background.
    m_background.reset(owned ? next : nullptr);
    InvalidateAll();
}

void CGUISubSkinLightWidget::SetRightClickAction(DataModel::Objects::IConstAction* action)
{
    m_mouseTarget.SetRightClickAction(action);
}

DataModel::Objects::IConstAction* CGUISubSkinLightWidget::GetRightClickAction() const
{
    return m_mouseTarget.GetRightClickAction();
}

// Runs when the enclosing model's enabled state changes and passes that state on, in both
// directions. A skin that was built while the enclosing model was disabled becomes loaded here,
// once; later changes send no further loaded event.
void CGUISubSkinLightWidget::OnParentAlive()
{
    ISkinModel* parent = ParentModel();
    if (!parent || !m_skinData)
        return;
    CSkinModel& model = m_skinData->GetSkinModel();
    model.Enable(parent->IsEnabled());
    if (m_loadPending && model.IsEnabled())
    {
        m_loaded = true;
        m_loadPending = false;
        m_loadedChangedEvent.Notify();
    }
}

}  // namespace Tarsk::AppEngine
