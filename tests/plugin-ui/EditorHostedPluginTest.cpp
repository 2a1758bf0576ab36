// Skins of the effect's editor that host other plug-ins through "load_plugin_action" elements: the action
// is made and connected in the editor's skins, records its changes as edit gestures of the open skin and
// reaches the plug-in's preferences (the global model).

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorInHostWindowFixture.h"
#include "SkinEngine/CustomActions.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "StereoCoreFixture.h"
#include "core/HistoryManager.h"
#include "core/MemDataObject.h"
#include "gui/GUITestResponder.h"
#include "gui/UserGesture.h"
#include "gui/x11/X11EventLoop.h"
#include "hosting/AudioPlugin.h"
#include "hosting/BufferMIDITarget.h"
#include "hosting/LoadAudioPluginAction.h"
#include "hosting/LoadAudioPluginActionFactory.h"
#include "hosting/PluginEditorWindow.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3EditorAdapter.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/CustomPropertySetup.h"
#include "plugin/MIDIEvent.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/hosting/StreamsHelper.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/CountingHistory.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"

namespace PublicationTest
{
namespace
{

using PluginUITest::Pump;
using PluginUITest::PumpUntil;
using PluginUITest::SaveScreen;

class EditorHostedPlugin : public CEditorInHostWindow
{
protected:
    // The core's global model document; empty: none.
    virtual std::string GlobalModelDocument() const { return std::string(); }

    void ConnectEditor() override
    {
        const std::string global = GlobalModelDocument();
        m_stereo = std::make_unique<SStereoCore>(std::string(), [&global](const std::string& root) {
            if (global.empty())
                return;
            std::filesystem::create_directories(root + "/factory/Model");
            std::ofstream(root + "/factory/Model/global.model") << global;
        });
        m_record = dynamic_cast<const CGUIConnections&>(m_stereo->core->GetGUIConnections());
        m_record.m_history = &m_history;
        m_gui.Connect(&m_record);
    }

    AppEngine::CSkinModel& Model() { return m_gui.GetSkinWidget()->GetModel(); }
    Audio::PluginHost::CLoadAudioPluginAction* Action(const char* id)
    {
        auto* wrapper = dynamic_cast<AppEngine::CCustomActionWrapper*>(
            Runtime::QueryInterface<DataModel::Objects::IAction>(Model().GetObjects().Find(id)));
        return wrapper ? dynamic_cast<Audio::PluginHost::CLoadAudioPluginAction*>(wrapper->GetCustomAction())
                       : nullptr;
    }

    CGUIConnections m_record;
    TarskTest::CCountingHistory m_history;
};

// A slot for one hosted plug-in: the property, its name and the button that opens the action's menu.
const char* const kSlotSkin = R"(<PROPERTY id="slot"/><STRING id="slot_name"/>)"
                              R"(<ACTION type="load_plugin_action" id="loader" plugin_property_id="slot")"
                              R"( plugin_name_string_id="slot_name"/>)"
                              R"(<TEXT string_id="slot_name"/>)"
                              R"(<INVISIBLE_ACTION_BUTTON action_id="loader" width="8" height="8"/>)";

TEST_F(EditorHostedPlugin, ASkinOfTheEditorHostsAPluginThroughTheLoadPluginAction)
{
    ASSERT_TRUE(OpenWith(kSlotSkin));
    Audio::PluginHost::CLoadAudioPluginAction* action = Action("loader");
    ASSERT_NE(action, nullptr);
    // Connected: bound to the skin's property, it shows that no plug-in is loaded yet.
    auto* name = Runtime::QueryInterface<DataModel::ICaptureString>(Model().GetObjects().Find("slot_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetValue(), Audio::PluginHost::CLoadAudioPluginAction::kNoPluginName);
    EXPECT_EQ(action->GetPluginValue(), nullptr);
    EXPECT_EQ(m_gui.GetLoadLog().GetCountOfKind(Core::IMessageLog::kError), 0);
    // The editor's own sample rate reaches the values the action makes.
    EXPECT_EQ(action->GetAudioSettings().sampleRate, 48000.0);

    // A skin without the element gets no such action, and the next skin of the editor can use it again.
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin("")));
    EXPECT_EQ(Model().GetObjects().Find("loader"), nullptr);
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin(kSlotSkin)));
    EXPECT_NE(Action("loader"), nullptr);
}

TEST_F(EditorHostedPlugin, AHostedChangeIsOneEditOfTheOpenSkin)
{
    Audio::PluginHost::IChangeBracket& bracket = m_gui.GetHostingChangeBracket();
    // Nothing open: nothing recorded, nothing breaks.
    bracket.BeginChange();
    m_gui.GetRelayCommand().Execute();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 0);

    ASSERT_TRUE(OpenWith(kSlotSkin));
    m_history.steps = 0;
    // Nested brackets around the change command: one step when the outer one ends, and the preset is changed.
    bracket.BeginChange();
    bracket.BeginChange();
    m_gui.GetRelayCommand().Execute();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 0);
    EXPECT_FALSE(m_gui.IsChangedSincePresetLoaded());
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 1);
    EXPECT_TRUE(m_gui.IsChangedSincePresetLoaded());

    // A bracket without a change records nothing; an unmatched end is ignored.
    bracket.BeginChange();
    bracket.EndChange();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 1);

    // A change begun on a skin that went is not ended on the next one, whose own gestures still count.
    bracket.BeginChange();
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin(kSlotSkin)));
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 1);
    bracket.BeginChange();
    m_gui.GetRelayCommand().Execute();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 2);
}

class EditorHostedPluginWithPreferences : public EditorHostedPlugin
{
protected:
    std::string GlobalModelDocument() const override
    {
        return R"(<MODEL id="prefs"><STRING id="vst_folder" default="/opt/vst" exposed="true"/></MODEL>)";
    }
};

TEST_F(EditorHostedPluginWithPreferences, NewHostedValuesReachThePluginsGlobalModel)
{
    auto* models = dynamic_cast<Audio::Plugin::IAudioPluginModel*>(m_record.GetPluginModel());
    ASSERT_NE(models, nullptr);
    const AppEngine::ISkinModel* global = models->GetGlobalModel();
    ASSERT_NE(global, nullptr);
    const Audio::Plugin::ICustomPropertyModel* preferences = m_gui.GetHostingPropertyModel();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->GetObjectsDictionary(), &global->GetObjects());
    EXPECT_EQ(preferences->GetThreadInvoker(), global->GetThreadInvoker());
    EXPECT_NE(preferences->GetObjectsDictionary()->Find("vst_folder"), nullptr);

    // Without a plug-in model there are no preferences to hand over.
    m_record.m_pluginModel = nullptr;
    m_gui.Connect(&m_record);
    EXPECT_EQ(m_gui.GetHostingPropertyModel(), nullptr);
}

TEST_F(EditorHostedPlugin, APluginModelWithoutAGlobalModelOffersNoPreferenceObjects)
{
    const Audio::Plugin::ICustomPropertyModel* preferences = m_gui.GetHostingPropertyModel();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->GetObjectsDictionary(), nullptr);
    EXPECT_EQ(preferences->GetThreadInvoker(), nullptr);
}

// A hosting skin as a user builds it: a plug-in slot on one of the plug-in's input properties, a knob its
// parameters can be mapped to with the knob's name beside it, and the slot's menu behind a button. The
// hosted plug-in's editor window opens beside the skin.
std::string MappingSkin(const std::string& knobStrip)
{
    return R"(<PROPERTY id="dsp.input_property0"/><PROPERTY id="mapping"/><STRING id="slot_name"/>)"
           R"(<STRING id="knob_name" default="-"/><PARAM id="knob" min="0" max="10" default="0"/>)"
           R"(<PARAM id="editor_x" max="10000000" default="300"/><PARAM id="editor_y" max="10000000" default="200"/>)"
           R"(<ACTION type="load_plugin_action" id="loader" plugin_property_id="dsp.input_property0")"
           R"( plugin_name_string_id="slot_name" param_mapping_property_id="mapping" mapping_parameters_ids="knob")"
           R"( mapping_parameters_names_strings_ids="knob_name" plugin_editor_h_position_param_id="editor_x")"
           R"( plugin_editor_v_position_param_id="editor_y"/>)"
           R"(<ROW spacing="4"><IMAGE_PARAM_KNOB param_id="knob" images_count="21" image=")" +
           knobStrip +
           R"("/><COLUMN><TEXT string_id="slot_name" text_color="#FFFFFF"/><TEXT string_id="knob_name")"
           R"( text_color="#F0C030"/><INVISIBLE_ACTION_BUTTON action_id="loader" width="8" height="8"/></COLUMN></ROW>)";
}

// Where the skin's layout puts the knob's centre: the row is centred in the skin, whose window sits at the
// host window's origin.
constexpr int kKnobX = 40;
constexpr int kKnobY = 30;

// A knob of 21 frames, 32 pixels square: a dial whose pointer turns with the frame.
std::string WriteKnobStrip(const std::string& folder)
{
    constexpr int kSize = 32;
    constexpr int kFrames = 21;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize * kFrames);
    cairo_t* cr = cairo_create(surface);
    for (int f = 0; f < kFrames; ++f)
    {
        const double cx = kSize / 2.0;
        const double cy = kSize * f + kSize / 2.0;
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.34);
        cairo_arc(cr, cx, cy, 14, 0, 2 * M_PI);
        cairo_fill(cr);
        const double angle = (0.75 + 1.5 * f / (kFrames - 1)) * M_PI;
        cairo_set_source_rgb(cr, 0.95, 0.75, 0.2);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + 12 * std::cos(angle), cy + 12 * std::sin(angle));
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    const std::string path = folder + "/knob.png";
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// The index of the menu item titled `title` in the last menu the responder saw, or -1.
int32_t MenuIndexOf(const GUI::CGUITestResponder& responder, const char* title)
{
    const GUI::CGUITestRecord* menu = responder.GetLastRecord();
    if (!menu || menu->kind != GUI::CGUITestRecord::kMenu)
        return -1;
    for (size_t i = 0; i < menu->items.size(); ++i)
        if (menu->items[i].title.GetCString() && std::string(menu->items[i].title.GetCString()) == title)
            return int32_t(i);
    return -1;
}

// The position of a hosted parameter's value through its own mapper: what the plug-in holds.
double PositionOf(const DataModel::IConstCaptureParam& param)
{
    return param.GetInfo().GetPositionMapper()->ValueToPosition(param.GetValue());
}

// Driven as a user would: a Debian plug-in loaded from the slot's menu, one of its parameters mapped from
// "Params Map", the knob turned with the mouse, the plug-in's own change followed by the knob; then "No
// Plug-in" and another plug-in: the knob steers nothing of the new one until the user maps it again.
TEST_F(EditorHostedPlugin, AMappedKnobSteersADebianPluginAndAnotherPluginStartsUnmapped)
{
    const std::string first = "/usr/lib/vst/MVerb-vst.so";
    const std::string second = "/usr/lib/vst/PingPongPan-vst.so";
    if (!std::filesystem::exists(first) || !std::filesystem::exists(second))
        GTEST_SKIP() << first << " or " << second << " is not installed (scripts/install-deps.sh)";
    // Their editors draw with OpenGL: Mesa unloads its software driver when the editor's display closes, and
    // the driver's own bookkeeping then looks lost to the leak checker. Pinned, it stays reachable.
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
        if (dlopen(driver, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
            break;
    ASSERT_TRUE(OpenWith(MappingSkin(WriteKnobStrip(m_stereo->root))));
    Audio::PluginHost::CLoadAudioPluginAction* action = Action("loader");
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(PumpUntil([this] { return m_gui.GetSkinWidget() && m_gui.GetSkinWidget()->IsVisible(); }));
    auto* knob = Runtime::QueryInterface<DataModel::ICaptureParam>(Model().GetObjects().Find("knob"));
    auto* knobName = Runtime::QueryInterface<DataModel::ICaptureString>(Model().GetObjects().Find("knob_name"));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(knobName, nullptr);

    // The effect's processing takes no custom property: nothing carries a hosted plug-in into the audio.
    const auto* propertyInputs = m_record.GetInputCustomProperties();
    EXPECT_TRUE(!propertyInputs || propertyInputs->GetCount() == 0);

    GUI::CGUITestResponder responder;
    // The slot's menu, as the user's click on the skin's slot opens it.
    const auto click = [&] {
        const GUI::CUserGesture::CInput input;
        const GUI::CUserGesture::CControl slot(action->GetGestureOwner());
        action->Execute();
    };
    // The slot's menu offers no Audio Unit here and says the hosted plug-in is not heard.
    const auto loadFromMenu = [&](const std::string& path) {
        responder.ClearRecords();
        responder.QueueIndex(-1);
        click();
        const GUI::CGUITestRecord* menu = responder.GetLastRecord();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(MenuIndexOf(responder, "Load AU..."), -1);
        const int32_t note = MenuIndexOf(responder, Audio::PluginHost::CLoadAudioPluginAction::kNotInAudioPathNote);
        ASSERT_GE(note, 0);
        EXPECT_FALSE(menu->items[size_t(note)].enabled);
        const int32_t load = MenuIndexOf(responder, "Load VST...");
        ASSERT_GE(load, 0);
        responder.QueueIndex(load);
        responder.QueueTexts({path.c_str()});
        click();
        ASSERT_NE(action->GetLoadedPlugin(), nullptr) << path;
    };
    loadFromMenu(first);
    Audio::Plugin::IAudioProcessorParams& params = action->GetLoadedPlugin()->GetProcessor()->GetParams();
    ASSERT_GT(params.GetCount(), 3);

    // "Params Map": every parameter of the plug-in is offered; the fourth goes on the knob.
    responder.ClearRecords();
    responder.QueueIndex(-1);
    click();
    const int32_t paramsMap = MenuIndexOf(responder, "Params Map");
    ASSERT_GE(paramsMap, 0);
    EXPECT_EQ(responder.GetLastRecord()->items[size_t(paramsMap)].children.size(), size_t(4 + params.GetCount()));
    responder.QueuePath({paramsMap, 4 + 3});
    click();
    DataModel::ICaptureParam& hosted = params.Get(3);
    EXPECT_STREQ(knobName->GetValue(), hosted.GetInfo().GetName());
    EXPECT_NEAR(knob->GetValue() / 10, PositionOf(hosted), 1e-6) << "mapping shows the hosted value on the knob";

    // The user turns the knob: one gesture of the hosted parameter, one undo step.
    Pump(20);
    const double before = PositionOf(hosted);
    const int32_t steps = m_history.steps;
    TarskTest::CXTestInput input;
    ASSERT_TRUE(input.IsValid());
    input.MovePointer(kKnobX, kKnobY);
    input.PressButton(1);
    input.Sync();
    ASSERT_TRUE(PumpUntil([&] { return hosted.IsCaptured(); })) << "the drag begins a hosted gesture";
    input.MovePointer(kKnobX, kKnobY - 10);
    input.Sync();
    Pump(10);
    input.MovePointer(kKnobX, kKnobY - 20);
    input.Sync();
    Pump(10);
    input.ReleaseButton(1);
    input.Sync();
    ASSERT_TRUE(PumpUntil([&] { return !hosted.IsCaptured(); }));
    Pump(20);
    EXPECT_GT(PositionOf(hosted), before + 0.01) << "the knob steers the hosted parameter";
    EXPECT_NEAR(PositionOf(hosted), knob->GetValue() / 10, 1e-6);
    EXPECT_EQ(m_history.steps, steps + 1) << "one drag, one undo step";
    // The skin's knob and, beside it, the plug-in's own editor showing the same setting.
    Pump(40);
    SaveScreen("EditorHostedPlugin-MappedKnob", 0, 0, 760, 320);

    // The plug-in's own change (its editor, on its own thread) moves the knob.
    std::thread([&] { hosted.SetValue(hosted.GetInfo().GetPositionMapper()->PositionToValue(0.25)); }).join();
    ASSERT_TRUE(PumpUntil([&] { return std::abs(knob->GetValue() - 2.5) < 1e-4; }));

    // "No Plug-in" releases the knob; so does loading another plug-in, which starts with nothing mapped.
    responder.ClearRecords();
    responder.QueueIndex(-1);
    click();
    const int32_t unload = MenuIndexOf(responder, "No Plug-in");
    ASSERT_GE(unload, 0);
    responder.QueueIndex(unload);
    click();
    EXPECT_EQ(action->GetLoadedPlugin(), nullptr);
    EXPECT_STREQ(knobName->GetValue(), "-");
    loadFromMenu(first);
    responder.QueuePath({paramsMap, 4 + 3});
    click();
    ASSERT_STREQ(knobName->GetValue(), action->GetLoadedPlugin()->GetProcessor()->GetParams().Get(3).GetInfo().GetName());
    loadFromMenu(second);
    EXPECT_STREQ(knobName->GetValue(), "-") << "the new plug-in starts with nothing mapped";
    Audio::Plugin::IAudioProcessorParams& others = action->GetLoadedPlugin()->GetProcessor()->GetParams();
    std::vector<double> values;
    for (int32_t i = 0; i < others.GetCount(); ++i)
        values.push_back(others.Get(i).GetValue());
    input.MovePointer(kKnobX, kKnobY);
    input.PressButton(1);
    input.MovePointer(kKnobX, kKnobY + 20);
    input.ReleaseButton(1);
    input.Sync();
    Pump(40);
    for (int32_t i = 0; i < others.GetCount(); ++i)
        EXPECT_EQ(others.Get(i).GetValue(), values[size_t(i)]) << "the knob steers nothing of " << second;
    action->UnloadPlugin();
}

// ---- Plug-ins of other makers, loaded through the load-plug-in action of a skin in the editor

#ifdef TARSK_DPF_PROBE_BUNDLE
const char* const kProbeBundle = TARSK_DPF_PROBE_BUNDLE;
#else
const char* const kProbeBundle = "/nonexistent/TarskDPFProbe.vst3";
#endif

bool IsInstalled(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

// Two slots kept with the session, each with its name and its action.
const char* const kTwoSlotsSkin = R"(<PROPERTY id="slot" persistent="true"/><STRING id="slot_name"/>)"
                                  R"(<ACTION type="load_plugin_action" id="loader" plugin_property_id="slot")"
                                  R"( plugin_name_string_id="slot_name"/>)"
                                  R"(<PROPERTY id="slot2" persistent="true"/><STRING id="slot2_name"/>)"
                                  R"(<ACTION type="load_plugin_action" id="loader2" plugin_property_id="slot2")"
                                  R"( plugin_name_string_id="slot2_name"/>)"
                                  R"(<TEXT string_id="slot_name"/><TEXT string_id="slot2_name"/>)"
                                  R"(<INVISIBLE_ACTION_BUTTON action_id="loader" width="8" height="8"/>)"
                                  R"(<INVISIBLE_ACTION_BUTTON action_id="loader2" width="8" height="8"/>)";

class EditorHostsRealPlugins : public EditorHostedPlugin
{
protected:
    // Loads the file through the action's "Load VST..." or "Load VST3..." with the file chosen in the dialog.
    static void LoadThrough(Audio::PluginHost::CLoadAudioPluginAction& action, int32_t kind, const std::string& path)
    {
        GUI::CGUITestResponder responder;
        responder.QueueTexts({path.c_str()});
        action.LoadPlugin(kind);
    }
    std::string Text(const char* id)
    {
        auto* text = Runtime::QueryInterface<DataModel::ICaptureString>(Model().GetObjects().Find(id));
        return text && text->GetValue() ? text->GetValue() : "";
    }
    static void Process(Audio::Plugin::IAudioProcessor& processor, HostingTest::CChannels& inputs,
                        HostingTest::CChannels& outputs, int32_t frames, Audio::MIDI::CBufferMIDITarget* midi = nullptr)
    {
        Audio::DSP::CProcessBlock block;
        block.inputs = &inputs.List();
        block.outputs = &outputs.List();
        block.framesCount = frames;
        block.midiInput = midi ? &midi->GetConstEvents() : nullptr;
        processor.Process(block);
    }

    // Loads both plug-ins through the skin's actions, keeps the slots' values as a session does and puts
    // them back into the slots of a new skin; 0 when both plug-ins are loaded again under their names.
    int SessionRestores(const std::string& lxvst)
    {
        // The probe's build folder stands for a VST3 folder of the user's; no search path for VST 2.4.
        TarskTest::CScopedEnvironment environment;
        environment.Set("VST3_PATH", std::filesystem::path(kProbeBundle).parent_path().string());
        environment.Set("VST_PATH", "");
        environment.Set("LXVST_PATH", "");
        if (!OpenWith(kTwoSlotsSkin) || !Action("loader") || !Action("loader2"))
            return 30;
        LoadThrough(*Action("loader"), Audio::PluginHost::CLoadAudioPluginAction::kVST, lxvst);
        LoadThrough(*Action("loader2"), Audio::PluginHost::CLoadAudioPluginAction::kVST3, kProbeBundle);
        if (!Action("loader")->GetLoadedPlugin() || !Action("loader2")->GetLoadedPlugin())
            return 31;
        const std::string first = Text("slot_name");
        const std::string second = Text("slot2_name");

        // The session keeps each slot's value as the hosting plug-in's state does; reopened, new values of
        // the stored kinds read their stored form and are put back into the slots.
        std::vector<std::pair<std::string, Serialization::CMemDataObject>> session;
        for (const char* loader : {"loader", "loader2"})
        {
            Audio::PluginHost::IAudioPluginPropertyValue* value = Action(loader)->GetPluginValue();
            session.emplace_back(value->GetTypeId(), Serialization::CMemDataObject());
            if (!value->Serialize(session.back().second))
                return 32;
        }
        if (!m_gui.BuildModelAndLoadSkin(WriteSkin(kTwoSlotsSkin)))
            return 33;
        const char* const slots[] = {"slot", "slot2"};
        for (size_t i = 0; i < session.size(); ++i)
        {
            std::unique_ptr<Audio::PluginHost::IAudioPluginPropertyValue> reopened;
            if (session[i].first == Audio::VSTHost::CVSTPluginPropertyValue::kTypeId)
                reopened = std::make_unique<Audio::VSTHost::CVSTPluginPropertyValue>();
            else if (session[i].first == Audio::VST3Host::CVST3PluginPropertyValue::kTypeId)
                reopened = std::make_unique<Audio::VST3Host::CVST3PluginPropertyValue>();
            else
                return 34;
            reopened->SetAudioInit(Action("loader")->GetAudioSettings());
            if (!reopened->DeSerialize(session[i].second) || !reopened->GetPlugin())
                return 35 + int(i);  // Plug-In Missing
            auto* property =
                Runtime::QueryInterface<DataModel::ICaptureCustomProperty>(Model().GetObjects().Find(slots[i]));
            if (!property)
                return 37;
            property->BeginCapture();
            property->SetValue(*reopened);
            property->EndCapture();
        }
        if (!Action("loader")->GetLoadedPlugin() || !Action("loader2")->GetLoadedPlugin())
            return 38;
        return Text("slot_name") == first && Text("slot2_name") == second ? 0 : 39;
    }

    // Plays note 60 on the synth loaded through the action, in a child process (the loads show the plug-in's
    // editor, whose library keeps memory of its own): 0 when it sounds at 261.6 Hz.
    int SynthPlaysInTune(const std::string& path)
    {
        if (!OpenWith(kSlotSkin))
            return 40;
        Audio::PluginHost::CLoadAudioPluginAction* action = Action("loader");
        if (action->GetAudioSettings().sampleRate != 48000.0)
            return 41;
        LoadThrough(*action, Audio::PluginHost::CLoadAudioPluginAction::kVST, path);
        if (!action->GetLoadedPlugin())
            return 42;
        Audio::Plugin::IAudioProcessor& processor = *action->GetLoadedPlugin()->GetProcessor();
        HostingTest::CChannels inputs(0, 512);
        HostingTest::CChannels outputs(2, 512);
        Audio::MIDI::CBufferMIDITarget midi(4);
        midi.SendMIDIEvent(Audio::MIDI::CMIDIEvent(0x90, 60, 100, 0.0));
        std::vector<float> played;
        for (int32_t block = 0; block < 24; ++block)
        {
            Process(processor, inputs, outputs, 512, block == 0 ? &midi : nullptr);
            const std::vector<float> left = outputs.Samples(0);
            played.insert(played.end(), left.begin(), left.end());
        }
        // The period by autocorrelation, between 150 and 400 Hz, over a stretch of the held note.
        const std::vector<float> stretch(played.begin() + 2048, played.begin() + 2048 + 8192);
        const int32_t shortest = 48000 / 400, longest = 48000 / 150;
        double best = -1.0;
        int32_t period = 0;
        for (int32_t lag = shortest; lag <= longest; ++lag)
        {
            double sum = 0.0, energy = 0.0;
            for (size_t i = 0; i + size_t(longest) < stretch.size(); ++i)
            {
                sum += double(stretch[i]) * stretch[i + size_t(lag)];
                energy += double(stretch[i + size_t(lag)]) * stretch[i + size_t(lag)];
            }
            const double score = energy > 0.0 ? sum / std::sqrt(energy) : 0.0;
            if (score > best)
            {
                best = score;
                period = lag;
            }
        }
        if (period <= 0)
            return 43;
        // Note 60 is 261.6 Hz: a period of 183.5 samples at 48 kHz (284 Hz, 169 samples, when the plug-in was
        // created for 44.1 kHz).
        return std::abs(48000.0 / period - 261.63) < 3.0 ? 0 : 44;
    }

    // The limiter's bypass through the action, run in a child process (that plug-in keeps memory of its own
    // library after it is closed): 0 when the bypassed output is the input delayed by the latency.
    int LatentBypassThroughTheAction(const std::string& path)
    {
        if (!OpenWith(kSlotSkin))
            return 20;
        Audio::PluginHost::CLoadAudioPluginAction* action = Action("loader");
        LoadThrough(*action, Audio::PluginHost::CLoadAudioPluginAction::kVST, path);
        Audio::Plugin::IAudioPlugin* plugin = action->GetLoadedPlugin();
        if (!plugin)
            return 21;
        Audio::Plugin::IAudioProcessor& processor = *plugin->GetProcessor();
        HostingTest::CChannels inputs(2, 256);
        HostingTest::CChannels outputs(2, 256);
        std::vector<float> in;
        std::vector<float> out;
        float phase = 0.0f;
        for (int32_t block = 0; block < 64; ++block)
        {
            // The user bypasses the plug-in through the action's menu entry.
            if (block == 40)
                action->ToggleBypass();
            std::vector<float> quiet(256);
            for (float& sample : quiet)
            {
                sample = 0.001f * std::sin(phase);
                phase += 0.01f;
            }
            inputs.Set(0, quiet);
            inputs.Set(1, quiet);
            Process(processor, inputs, outputs, 256);
            in.insert(in.end(), quiet.begin(), quiet.end());
            const std::vector<float> left = outputs.Samples(0);
            out.insert(out.end(), left.begin(), left.end());
        }
        if (!processor.IsBypassed())
            return 22;
        const int32_t latency = processor.GetLatency();
        if (latency <= 0)
            return 23;
        for (size_t t = 40 * 256; t < out.size(); ++t)
            if (out[t] != in[t - size_t(latency)])
                return 24;
        return 0;
    }
};

// A VST3 plug-in's editor opens in the action's editor window with what the plug-in draws itself.
TEST_F(EditorHostsRealPlugins, AVST3EditorShowsWhatThePluginDraws)
{
    if (!IsInstalled(kProbeBundle))
        GTEST_SKIP() << "the DPF probe module was not built (Debian's dpf-source is not installed)";
    ASSERT_TRUE(OpenWith(kSlotSkin));
    Audio::PluginHost::CLoadAudioPluginAction* action = Action("loader");
    ASSERT_NE(action, nullptr);
    LoadThrough(*action, Audio::PluginHost::CLoadAudioPluginAction::kVST3, kProbeBundle);
    auto* value = dynamic_cast<Audio::VST3Host::CVST3PluginPropertyValue*>(action->GetPluginValue());
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->GetAdapter(), nullptr);
    EXPECT_EQ(std::string(value->GetPath()), kProbeBundle) << "kept as the bundle";
    EXPECT_EQ(Text("slot_name"), "Tarsk DPF Probe");

    // Loading shows the plug-in's editor in the action's window.
    Audio::PluginHost::CPluginEditorWindow* window = action->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsEditorOpen());
    EXPECT_TRUE(PluginUITest::PumpUntil([&] { return window->IsVisible(); }));
    Audio::VST3Host::CVST3EditorAdapter* editor = value->GetAdapter()->GetEditorAdapter();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(PluginUITest::PumpUntil([&] { return editor->GetParent() != nullptr; }));
    // The toolkit's own connection, whose error handler only counts errors.
    Display* display = GUI::CX11EventLoop::Get().GetDisplay();
    ASSERT_NE(display, nullptr);
    const Window parent = Window(reinterpret_cast<uintptr_t>(editor->GetParent()));
    auto pixel = [&](int x, int y) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, parent, &attributes) || attributes.map_state != IsViewable)
            return 0xFF000000ul + unsigned(attributes.map_state);
        XImage* image = XGetImage(display, parent, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long value = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0xFFFFFFFF;
        if (image)
            XDestroyImage(image);
        return value;
    };
    EXPECT_TRUE(PluginUITest::PumpUntil([&] { return pixel(10, 10) == 0x20C040 && pixel(60, 60) == 0xE010A0; }))
        << std::hex << pixel(10, 10);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, parent, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    PluginUITest::SaveScreen("editor_hosted_vst3_probe", std::max(0, x - 10), std::max(0, y - 30), 440, 320);
    // "Hide Editor" closes it.
    action->ToggleEditor();
    EXPECT_FALSE(window->IsVisible());
    PluginUITest::Pump(5);
}

// A VST 2.4 synth loaded through the action in the editor (48 kHz) plays note 60 in tune.
TEST_F(EditorHostsRealPlugins, AVST2SynthPlaysInTuneAt48kHz)
{
    const std::string path = "/usr/lib/vst/Nekobi-vst.so";
    if (!IsInstalled(path))
        GTEST_SKIP() << path << " is not installed (scripts/install-deps.sh)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(SynthPlaysInTune(path)), ::testing::ExitedWithCode(0), "");
}

// The user bypasses a plug-in whose latency is reported only once it runs: the bypassed output is the input
// delayed by the same latency.
TEST_F(EditorHostsRealPlugins, BypassOfALatentPluginIsSampleAligned)
{
    const std::string path = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";
    if (!IsInstalled(path))
        GTEST_SKIP() << path << " is not installed (scripts/install-deps.sh)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(LatentBypassThroughTheAction(path)), ::testing::ExitedWithCode(0), "");
}

// A session with a plug-in from /usr/lib/lxvst and a ".vst3" bundle restores both. The loads show the
// plug-ins' editors, whose libraries keep memory of their own after they are closed: a child process keeps
// that out of this program's leak report.
TEST_F(EditorHostsRealPlugins, ASessionWithPluginsFromTheLinuxFoldersRestores)
{
    const std::string lxvst = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
    if (!IsInstalled(lxvst) || !IsInstalled(kProbeBundle))
        GTEST_SKIP() << "dragonfly-reverb-vst or the DPF probe module is missing";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(SessionRestores(lxvst)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace PublicationTest
