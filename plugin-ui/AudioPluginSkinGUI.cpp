#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/MIDIAutomSetupCommand.h"

#include <cctype>
#include <cstring>
#include <unistd.h>

#include "core/RegularFile.h"
#include "core/TimerSerializer.h"
#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "datamodel/Action.h"
#include "plugin/AudioPluginDataPath.h"
#include "SkinEngine/SkinBudget.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/GUISkinWidget.h"
#include "skin-ui/SkinWidgetsRegistration.h"

namespace Tarsk::Audio::Plugin
{

namespace
{
// The size of an interface whose skin declares none.
constexpr int32_t kFallbackWidth = 400;
constexpr int32_t kFallbackHeight = 300;

// The width and height the skin file's root element declares (0 when absent), read without loading the
// skin, so that a host learns the editor's size before it opens it.
void ReadDeclaredSize(const std::string& path, int32_t& width, int32_t& height)
{
    width = height = 0;
    // The skin file may be a pipe a shared project names: only a regular file is read, without waiting.
    std::string error;
    const int fd = System::OpenRegularFile(path.c_str(), AppEngine::CSkinParser::kMaxFileSize, error);
    if (fd < 0)
        return;
    // The root element's start tag is all that is needed; a bounded read keeps a huge file cheap.
    std::string head(4096, '\0');
    const ssize_t got = read(fd, head.data(), head.size());
    close(fd);
    head.resize(got > 0 ? size_t(got) : 0);
    const size_t start = head.find("<SKIN");
    if (start == std::string::npos)
        return;
    const size_t end = head.find('>', start);
    const std::string tag = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto attribute = [&tag](const std::string& name) -> int32_t {
        for (size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1))
        {
            // A whole attribute name: preceded by a space, followed by optional spaces and '='.
            if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])))
                continue;
            size_t i = at + name.size();
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
                ++i;
            if (i >= tag.size() || tag[i] != '=')
                continue;
            ++i;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
                ++i;
            if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
                return 0;
            ++i;
            int32_t value = 0;
            int digits = 0;
            for (; i < tag.size() && std::isdigit(static_cast<unsigned char>(tag[i])) && digits < 5; ++i, ++digits)
                value = value * 10 + (tag[i] - '0');
            return digits > 0 ? value : 0;
        }
        return 0;
    };
    width = attribute("width");
    height = attribute("height");
    // A size the skin may not have is no size to offer the host: the skin will be refused.
    if (!AppEngine::CSkinBudget::CheckSkinSize(width, height, error))
        width = height = 0;
}
}  // namespace

CAudioPluginSkinGUI::CAudioPluginSkinGUI()
    : m_inputMIDIDefaultsEdited(this, &CAudioPluginSkinGUI::OnDefaultInputMIDISettingsEdited),
      m_outputMIDIDefaultsEdited(this, &CAudioPluginSkinGUI::OnDefaultOutputMIDISettingsEdited)
{
    AppEngine::RegisterSkinWidgetClasses();
    SetControlSetupCommandFactory([this](bool isOutput, int32_t index) -> Core::ICommand* {
        return CreateMIDIAutomSetupCommand(isOutput, index);
    });
    // A host or a test may replace these.
    m_menuHooks.showPresetSettings = [this] { ShowPresetSettings(-1); };
    m_menuHooks.showGlobalSettings = [this] { ShowGlobalSettings(); };
    m_menuHooks.clearChangedFlag = [this] { SetChangedSincePresetLoaded(false); };
    m_menuHooks.addHistoryPoint = [this] { AddHistoryPoint(); };
}

CAudioPluginSkinGUI::~CAudioPluginSkinGUI()
{
    // Posted work first: none of it may run against a half-deleted editor.
    m_postedGuard.Close();
    Connect(nullptr);
}

void CAudioPluginSkinGUI::Connect(const IPluginGUIConnections* connections)
{
    if (!ConnectLocked(connections))
        return;
    // Outside the GUI lock: the presets manager takes its own lock here, and a preset being saved holds
    // that one while it takes ours.
    UpdatePresetInfo();
}

bool CAudioPluginSkinGUI::ConnectLocked(const IPluginGUIConnections* connections)
{
    Core::CAutoLock lock(m_guiLock);
    // The open skin uses the actions and objects of the record: it goes first.
    if (m_root)
        Close();
    DisconnectServices();
    // Menus borrow the built-in actions: they go first.
    m_pieces.CancelAll();
    ReleaseEditorPieces();
    DestroyBuiltInActions();
    if (!connections)
    {
        m_connections = CGUIConnections();
        m_connected = false;
        return false;
    }
    // Copy the record field by field through its getters: the interface is all the caller promises.
    CGUIConnections record;
    record.m_productInfo = connections->GetProductInfo();
    record.m_packageInfo = connections->GetPackageInfo();
    record.m_processInfo = connections->GetProcessInfo();
    record.m_inputChannelsCount = connections->GetInputChannelsCount();
    record.m_outputChannelsCount = connections->GetOutputChannelsCount();
    record.m_inputBusesCount = connections->GetInputBusesCount();
    record.m_outputBusesCount = connections->GetOutputBusesCount();
    record.m_inputParams = connections->GetInputParams();
    record.m_inputStrings = connections->GetInputStrings();
    record.m_inputCurves = connections->GetInputCurves();
    record.m_inputSurfaces = connections->GetInputSurfaces();
    record.m_inputCustomProperties = connections->GetInputCustomProperties();
    record.m_outputParams = connections->GetOutputParams();
    record.m_privateOutputParams = connections->GetPrivateOutputParams();
    record.m_outputStrings = connections->GetOutputStrings();
    record.m_outputCurves = connections->GetOutputCurves();
    record.m_outputSurfaces = connections->GetOutputSurfaces();
    record.m_outputCustomProperties = connections->GetOutputCustomProperties();
    record.m_pluginModel = connections->GetPluginModel();
    record.m_applicativeState = connections->GetApplicativeState();
    record.m_history = connections->GetHistory();
    record.m_midiController = connections->GetMIDIController();
    record.m_globalSettings = connections->GetGlobalSettings();
    record.m_defaultInputMIDISettings = connections->GetDefaultInputMIDISettings();
    record.m_defaultOutputMIDISettings = connections->GetDefaultOutputMIDISettings();
    record.m_presetsManager = connections->GetPresetsManager();
    record.m_dataPaths = connections->GetDataPaths();
    record.m_sampleRate = connections->GetSampleRate();
    record.m_maxBlockSize = connections->GetMaxBlockSize();
    record.m_options = connections->GetOptions();
    record.m_idleCommand = connections->GetIdleCommand();
    record.m_customPropertyInitFactory = connections->GetCustomPropertyInitFactory();
    m_connections = record;
    m_connected = true;
    CreateBuiltInActions();
    // The global skin is the current choice until a state or the user picks another.
    if (m_useGlobalSkin)
        m_skinFile = GlobalSkinFile();
    ConnectServices();
    return true;
}

std::string CAudioPluginSkinGUI::DefaultSkinPath() const
{
    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    const char* path = paths ? paths->GetDefaultSkinFilePath() : nullptr;
    return path ? path : "";
}

void CAudioPluginSkinGUI::GetSize(int32_t& width, int32_t& height) const
{
    if (m_width > 0 && m_height > 0)
    {
        width = m_width;
        height = m_height;
        return;
    }
    ReadDeclaredSize(CurrentSkinPath(), width, height);
    if (width <= 0 || height <= 0)
    {
        width = kFallbackWidth;
        height = kFallbackHeight;
    }
}

bool CAudioPluginSkinGUI::Open(void* parentView)
{
    if (!parentView)
        return false;
    Core::CAutoLock lock(m_guiLock);
    if (m_root)
        Close();
    const uintptr_t hostWindow = reinterpret_cast<uintptr_t>(parentView);
    // News of windows that went meanwhile first: a host's new window may reuse a gone one's id.
    GUI::HostEmbedding::RunPendingEvents();
    void* hostView = GUI::HostEmbedding::GetHostWindowView(hostWindow);
    GUI::IWidget* hostWidget = hostView ? GUI::GetOrAdaptWidget(hostView) : nullptr;
    if (!hostWidget)
    {
        GUI::HostEmbedding::ReleaseHostWindowView(hostWindow);
        return false;
    }
    m_hostWindow = hostWindow;

    int32_t width = 0, height = 0;
    GetSize(width, height);
    m_root = new GUI::CIsolationWidget;
    m_root->SetPosition(Core::C2DPoint(0, 0));
    m_root->SetSize(Core::C2DSize(width, height));
    m_root->SetVisible(m_visible);
    if (!m_root->Create(hostWidget))
    {
        DestroyViews();
        return false;
    }
    ConnectServices();
    // A skin that fails goes on to its fallbacks as the user answers their boxes, after the open has
    // returned: the host's call never waits for the user. Meanwhile, and when even the factory skin fails,
    // the editor is empty rather than none.
    LoadSkinWithFallbacks();
    NoteRefusedDefaultPreset();
    NoteMalformedPreferences();
    // Told once the host has shown the editor's window, and the window manager placed it: a box centres
    // over it.
    ShowPendingNotices();
    return true;
}

void CAudioPluginSkinGUI::SetVisible(bool visible)
{
    Core::CAutoLock lock(m_guiLock);
    m_visible = visible;
    if (m_root)
        m_root->SetVisible(visible);
    if (m_skin)
        m_skin->SetVisible(visible);
}

void CAudioPluginSkinGUI::DestroyViews()
{
    DestroySkin();
    delete m_root;
    m_root = nullptr;
}

void CAudioPluginSkinGUI::Close()
{
    Core::CAutoLock lock(m_guiLock);
    const bool wasOpen = m_root != nullptr;
    // Boxes, menus and dialogs of the editor close with it, unanswered.
    m_fallbackGuard.CancelAll();
    m_pieces.CancelAll();
    ReleaseEditorPieces();
    // Notices still to tell wait for the next open.
    StopWaitingForTheEditorShown();
    // The host view's timers go with it; injected ones stay for the connection.
    if (!m_injectedTimers)
        DisconnectServices();
    DestroyViews();
    m_visible = false;
    // States read on other threads and not applied yet keep their values for the next open.
    RunPostedTempStates();
    if (!wasOpen)
        return;
    // Work the closing posted (view releases) runs now, while the host still waits for the close; then
    // the record of the host's window goes, since nothing of ours lives in it any more.
    GUI::HostEmbedding::RunPendingEvents();
    GUI::HostEmbedding::ReleaseHostWindowView(m_hostWindow);
    m_hostWindow = 0;
    // The last editor of the process closed: its connection to the display goes too.
    GUI::HostEmbedding::CloseConnectionIfUnused();
}

void* CAudioPluginSkinGUI::GetNativeView() const
{
    return m_root ? m_root->GetNativeHandle() : nullptr;
}

void CAudioPluginSkinGUI::Idle()
{
    // Timers (the core's idle processing among them) and posted work run inside the pass.
    if (m_root)
        GUI::HostEmbedding::RunPendingEvents();
}

IPluginGUI* CreatePluginGUI()
{
    return new CAudioPluginSkinGUI;
}

}  // namespace Tarsk::Audio::Plugin
