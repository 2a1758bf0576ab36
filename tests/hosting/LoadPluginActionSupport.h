/*
 * Builds the fixture in which a test drives the load-plug-in action without a real host or screen.
 * CLoadPluginSkin exposes the objects the action expects, writes a small model document into a
 * temporary home, parses it, and then finds the action and its linked parameters by id, so Build
 * or BuildFull has to run before those lookups. CRichPlugin stands for the loaded plug-in and
 * records what is done to it in plain public members that tests read directly. Changes reported by
 * the action land in one shared journal, where their order can be checked. Work posted through
 * CQueueInvoker stays pending until RunPosted is called.
 */
#pragma once
// What the load-plug-in action tests share: a hosted plug-in with parameters, presets, preset files and an
// optional editor; a skin model built from a small document with the action's factory registered; a
// thread invoker whose posted commands wait for the test to run them; a temporary home.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeEditor.h"
#include "SkinEngine/CustomActions.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "TestPlugin.h"
#include "core/Clipboard.h"
#include "core/DynamicObject.h"
#include "core/MemMessageLog.h"
#include "core/ThreadInvoker.h"
#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CaptureObjects.h"
#include "gui/GUITestResponder.h"
#include "gui/IsolationWidget.h"
#include "gui/UserGesture.h"
#include "hosting/FileLoaderSaver.h"
#include "hosting/LoadAudioPluginAction.h"
#include "hosting/LoadAudioPluginActionFactory.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/ManualTimerProvider.h"

namespace HostingTest
{

using namespace Tarsk;

// Holds its parameters through unique_ptr, so a reference returned by Get stays valid even if the
// vector grows. Indexes are not checked; callers stay within 0 to GetCount() - 1.
class CCaptureParams : public virtual Audio::Plugin::IAudioProcessorParams
{
public:
    explicit CCaptureParams(int32_t count)
    {
        // A count of zero or less leaves the list empty. Each parameter gets a maximum of 1 and
        // otherwise keeps its defaults.
        for (int32_t i = 0; i < count; ++i)
        {
            params.push_back(std::make_unique<DataModel::Objects::CCaptureParam>());
            params.back()->GetInfo().SetMax(1);
        }
    }
    int32_t GetCount() const override { return int32_t(params.size()); }
    const DataModel::ICaptureParam& Get(int32_t i) const override { return *params[size_t(i)]; }
    DataModel::ICaptureParam& Get(int32_t i) override { return *params[size_t(i)]; }

    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> params;
};

// Loading changes no parameter; it only writes the preset's index to an int owned by someone else,
// which must outlive the preset. With three presets in a CRichPlugin, loading "Preset 2" sets the
// plug-in's applied to 1.
class CNamedPreset : public virtual Audio::Plugin::IPreset
{
public:
    CNamedPreset(std::string presetName, int32_t* applied, int32_t index)
        : name(std::move(presetName)), m_applied(applied), m_index(index)
    {
    }
    const char* GetName() const override { return name.c_str(); }
    void Load() override { *m_applied = m_index; }

    std::string name;

private:
    int32_t* m_applied;
    int32_t m_index;
};

class CPresetList : public virtual Audio::Plugin::IPresets
{
public:
    int32_t GetCount() const override { return int32_t(presets.size()); }
    const Audio::Plugin::IPreset& Get(int32_t i) const override { return *presets[size_t(i)]; }
    Audio::Plugin::IPreset& Get(int32_t i) override { return *presets[size_t(i)]; }

    std::vector<std::unique_ptr<CNamedPreset>> presets;
};

// Records the paths it is given and never touches the disk, so a test can pass names of files that
// do not exist.
class CPresetFiles : public virtual System::IFileLoader, public virtual System::IFileSaver
{
public:
    const char* GetFileFilter() const override { return "*.fxp;*.fxb"; }
    const char* GetDefaultFolder() const override { return "/tmp"; }
    bool LoadFile(const char* path) override
    {
        // The path is recorded before the outcome is decided, so a refused file appears in loaded
        // as well. The refusal text doubles as the switch: "bad bank" makes each load return false
        // and is also what GetLoadError returns.
        loaded.push_back(path);
        return refusal.empty();
    }
    std::string GetLoadError() const override { return refusal; }
    bool SaveFile(const char* path) override
    {
        saved.push_back(path);
        return true;
    }
    std::vector<std::string> loaded;
    std::vector<std::string> saved;
    std::string refusal;  // what a refused file says; empty: every file loads
};

// Both GetParams overloads return the same list, so a value set through captureParams is what
// users of the processor interface see.
class CParamsProcessor : public CTestProcessor
{
public:
    explicit CParamsProcessor(int32_t paramCount) : CTestProcessor(2, 2), captureParams(paramCount) {}
    Audio::Plugin::IAudioProcessorParams& GetParams() override { return captureParams; }
    const Audio::Plugin::IAudioProcessorParams& GetParams() const override { return captureParams; }

    CCaptureParams captureParams;
};

// A hosted plug-in with parameters, presets, preset files and, when given a size, an editor.
class CRichPlugin : public virtual Audio::Plugin::IAudioPlugin
{
public:
    // The presets keep the address of this object's applied member, so they are only usable while
    // the plug-in exists. Names count from 1 and indexes from 0: a presetCount of 2 gives "Preset
    // 1" with index 0 and "Preset 2" with index 1.
    CRichPlugin(int32_t paramCount, int32_t presetCount, bool withEditor, const char* name = "Echo Box")
        : processor(paramCount), productInfo("Maker", name)
    {
        for (int32_t i = 0; i < presetCount; ++i)
            presets.presets.push_back(std::make_unique<CNamedPreset>("Preset " + std::to_string(i + 1), &applied, i));
        // Without an editor the pointer stays null, and GetEditor then returns null.
        if (withEditor)
            editor = std::make_unique<CFakeEditor>(400, 300);
    }

    // Reports success without writing anything, and DeSerialize likewise reads nothing, so no
    // state survives a round trip.
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    const Audio::DSP::CFilterProductInfo& GetProductInfo() const override { return productInfo; }
    Audio::Plugin::IAudioProcessor* GetProcessor() override { return &processor; }
    Audio::Plugin::IPluginEditor* GetEditor() override { return editor.get(); }
    Audio::Plugin::IPresets& GetPresets() override { return presets; }
    System::IFileLoader* GetFileLoader() override
    {
        // The flag is read on each call, so a test can switch file support off after construction.
        // Loader and saver are the same object, and both disappear together.
        if (!withFiles)
            return nullptr;
        return &files;
    }
    System::IFileSaver* GetFileSaver() override
    {
        if (!withFiles)
            return nullptr;
        return &files;
    }

    CParamsProcessor processor;
    Audio::DSP::CFilterProductInfo productInfo;
    CPresetList presets;
    CPresetFiles files;
    bool withFiles = true;
    // Index of the preset loaded last; -1 means none has been loaded, since real indexes start at
    // 0.
    int32_t applied = -1;
    std::unique_ptr<CFakeEditor> editor;
};

// Commands posted from other threads wait here until the test runs them on its own thread.
class CQueueInvoker : public virtual System::IThreadInvoker
{
public:
    // The constructing thread becomes the one IsInvokerThread recognises, so the invoker has to be
    // created on the thread that later calls RunPosted.
    CQueueInvoker() : m_thread(std::this_thread::get_id()) {}
    ~CQueueInvoker() override
    {
        // Commands never run still have to be freed when their ownership was passed in. The queue
        // is read without the lock, so posting threads must have finished by now.
        for (auto& entry : m_queue)
            if (entry.second)
                delete entry.first;
    }
    bool InvokeSync(Core::ICommand* command, int32_t owned) override
    {
        // Runs at once on whichever thread calls it; it neither queues the command nor switches
        // threads.
        command->Execute();
        if (owned)
            delete command;
        return true;
    }
    // Queues even when called from the invoker's own thread, so a command never runs inside the
    // call that posts it. With owned set to zero the poster keeps the command and must keep it
    // alive until RunPosted has executed it.
    bool InvokeAsync(Core::ICommand* command, int32_t owned) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(command, owned != 0);
        ++posted;
        return true;
    }
    bool IsInvokerThread() override { return std::this_thread::get_id() == m_thread; }
    // Runs what was posted; the number of commands run.
    int RunPosted()
    {
        // The queue is swapped out under the lock and executed after the lock is released. A
        // command may therefore post another without deadlocking on the mutex; the new one waits
        // for the next RunPosted and is not in this call's count.
        std::vector<std::pair<Core::ICommand*, bool>> queue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            queue.swap(m_queue);
        }
        for (auto& entry : queue)
        {
            entry.first->Execute();
            if (entry.second)
                delete entry.first;
        }
        return int(queue.size());
    }

    // Total of asynchronous posts so far; running commands does not lower it. Being atomic, it can
    // be polled while other threads are still posting.
    std::atomic<int> posted{0};

private:
    std::thread::id m_thread;
    std::mutex m_mutex;
    std::vector<std::pair<Core::ICommand*, bool>> m_queue;
};

// Lookups in a skin model's dictionary, with the test's invoker.
class CModelLookup : public virtual AppEngine::IAppModelConnect
{
public:
    // Keeps a reference to the model and a plain pointer to the invoker, so both must outlive the
    // lookup. Ids are looked up afresh on each call, which also finds objects added later.
    CModelLookup(AppEngine::CSkinModel& model, System::IThreadInvoker* invoker) : m_model(model), m_invoker(invoker) {}
    Runtime::IDynamicObject* GetObject(const char* id) override { return m_model.GetObjects().Find(id); }
    System::IThreadInvoker* GetThreadInvoker() override { return m_invoker; }
    System::ITimerProvider* GetTimerProvider() override { return nullptr; }

private:
    AppEngine::CSkinModel& m_model;
    System::IThreadInvoker* m_invoker;
};

// Writes to the same journal as CJournalCommand, so a change made inside the bracket reads
// "begin", "change", "end", while one made outside it shows up before "begin" or after "end".
class CJournalBracket : public virtual Audio::PluginHost::IChangeBracket
{
public:
    explicit CJournalBracket(std::vector<std::string>& journal) : m_journal(journal) {}
    void BeginChange() override { m_journal.push_back("begin"); }
    void EndChange() override { m_journal.push_back("end"); }

private:
    std::vector<std::string>& m_journal;
};

class CJournalCommand : public virtual Core::ICommand
{
public:
    explicit CJournalCommand(std::vector<std::string>& journal) : m_journal(journal) {}
    void Execute() override { m_journal.push_back("change"); }

private:
    std::vector<std::string>& m_journal;
};

// Runs the action as the user's click on a control of its skin does: its menu shows only for one.
inline void Click(Audio::PluginHost::CLoadAudioPluginAction& action)
{
    // Both gesture objects are named locals so that they live until Execute returns; as unnamed
    // temporaries they would be gone before the action ran.
    const GUI::CUserGesture::CInput input;
    const GUI::CUserGesture::CControl control(action.GetGestureOwner());
    action.Execute();
}

// A temporary home for the test (clipboard and preferences never reach the real one).
class CTempHome
{
public:
    CTempHome()
    {
        // mkdtemp overwrites the trailing X characters in place, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tarsk-loadplugin-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
        // The value is copied before the setenv below, which may invalidate the pointer getenv
        // returned.
        if (const char* home = getenv("HOME"))
            m_savedHome = home;
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
    }
    ~CTempHome()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ignored);
        if (!m_savedHome.empty())
            setenv("HOME", m_savedHome.c_str(), 1);
    }
    // The name may contain folders, as "skin/model.xml" does; missing ones are created. Writing
    // the same name again replaces the earlier content. The stream is a temporary that closes at
    // the end of its statement, so the file is complete before its path is returned.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string file = path + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << content;
        return file;
    }

    std::string path;

private:
    std::string m_savedHome;
};

// A custom-property input of a plug-in's processing, as the plug-in publishes it through a timer proxy.
class CPublishedPropertySource
    : public virtual DataModel::TICaptureObjectFactory<const DataModel::Objects::IDynamicPropertyValue&,
                                                       DataModel::Objects::IConstCustomPropertyInfo>
{
public:
    // Each call is forwarded to object, so a test can change or inspect the value on the source
    // side, behind the proxy, through that member.
    Core::IEventProvider* GetValueChangedEventProvider() const override { return object.GetValueChangedEventProvider(); }
    // Hands out a clone, so the receiver's value is separate from the one object holds.
    DataModel::Objects::IDynamicPropertyValue* CreateValue() const override { return object.GetValue().Clone(); }
    void SetValue(const DataModel::Objects::IDynamicPropertyValue& value) override { object.SetValue(value); }
    const DataModel::Objects::IConstCustomPropertyInfo& GetInfo() const override { return object.GetInfo(); }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return object.GetBeginCaptureEventProvider(); }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return object.GetEndCaptureEventProvider(); }
    bool IsCaptured() const override { return object.IsCaptured(); }
    void BeginCapture() override { object.BeginCapture(); }
    void EndCapture() override { object.EndCapture(); }

    DataModel::Objects::CCaptureCustomProperty object;
};

// A skin model with the plug-in's objects a hosting skin sees, the skin-hosting widget's service and the
// action's factory, built from a document holding one "load_plugin_action" named "loader".
class CLoadPluginSkin
{
public:
    // Used both to expose the property and to fill plugin_property_id in the document; the two
    // must match for the action to find it.
    static constexpr const char* kPropertyId = "dsp.input_property12";
    // Where the property comes from: the skin's model itself, or the plug-in's processing, which publishes
    // its inputs as timer proxies.
    enum EPropertySource
    {
        kSkinProperty,
        kPublishedProperty,
    };

    // The initialisers follow the declaration order of the members: the log comes first because
    // parser, model and factory take its address, and the factory also needs the parser and the
    // model.
    explicit CLoadPluginSkin(EPropertySource source = kSkinProperty)
        : parser(&log), model(nullptr, nullptr, nullptr, &log), factory(&log, &parser, &model, nullptr)
    {
        // Registered before any Build, since the parser meets the "load_plugin_action" type in the
        // document. The bracket and command passed here both write to journal.
        Audio::PluginHost::RegisterLoadAudioPluginActionFactory(factory, &bracket, &changeCommand, nullptr);
        if (source == kPublishedProperty)
        {
            // In both branches the new object is handed to the model and property keeps only a
            // plain pointer, which nothing here deletes.
            auto* proxy = new CPublishedProperty(&publishedSource, &publishedTimers);
            model.ExposeTimerProxyProperty(kPropertyId, proxy, nullptr, 1);
            property = proxy;
        }
        else
        {
            auto* own = new DataModel::Objects::CCaptureCustomProperty;
            model.ExposeProperty(kPropertyId, own, nullptr, 1);
            property = own;
        }
        // The host values a test may want to vary are kept as members; the rest can be reached by
        // id through Param and SetParam.
        sampleRate = AddParam("dsp.sample_rate", 0, 192000, 48000);
        maxBlockSize = AddParam("dsp.max_block_size", 0, 8192, 512);
        AddParam("dsp.connected_inputs_count", 0, 64, 2);
        AddParam("dsp.connected_outputs_count", 0, 64, 2);
        AddParam("dsp.input_busses_count", 0, 64, 0);
        AddParam("dsp.output_busses_count", 0, 64, 0);
        auto* service = new Runtime::CDynamicObject(1);
        // The widget is a member of this fixture, so the wrapper is told not to own it; deleting
        // it through the service would free memory that was never allocated on its own.
        service->AddInterface(new Core::TOwnership<GUI::IWidget>(&widget, false), AppEngine::kWidgetInterfaceId);
        model.GetObjects().Add(AppEngine::kWidgetServiceId, service, true);
    }

    DataModel::Objects::CCaptureParam* AddParam(const char* id, double min, double max, double value)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        // The range is set before the value, so that 48000, for example, is assigned against 0 to
        // 192000 and not against the range a new parameter starts with.
        param->GetInfo().SetMin(min);
        param->GetInfo().SetMax(max);
        param->SetValue(value);
        model.ExposeParam(id, param, nullptr, 1);
        return param;
    }

    // The model document: the action's attributes and further elements.
    bool Build(const std::string& actionAttributes, const std::string& elements = "")
    {
        // Both arguments are pasted in unescaped, so actionAttributes must be complete
        // name="value" pairs and elements well-formed XML. The elements precede the action, which
        // places the objects it refers to by id ahead of it in the document. The result is
        // whatever the parse returns.
        const std::string path = home.Write(
            "skin/model.xml", "<MODEL>" + elements + "<ACTION type=\"load_plugin_action\" id=\"loader\" exposed=\"true\" plugin_property_id=\"" +
                                  kPropertyId + "\" " + actionAttributes + "/></MODEL>");
        return factory.Parse(path.c_str(), true);
    }
    // The usual objects: name, custom name, error, loaded, bypass, editor shown and position, undo.
    bool BuildFull(const std::string& extraAttributes = "")
    {
        // Each *_id attribute names one of the elements declared below, so an id has to be changed
        // in both places. The two position parameters start at 9999999, just under their maximum
        // of 10000000, and undo tracking starts at 1.
        const bool built = Build("plugin_name_string_id=\"name\" plugin_custom_name_string_id=\"custom\" "
                     "plugin_error_param_id=\"error\" plugin_loaded_param_id=\"loaded\" "
                     "plugin_bypass_param_id=\"bypass\" plugin_show_editor_param_id=\"show\" "
                     "plugin_editor_h_position_param_id=\"hpos\" plugin_editor_v_position_param_id=\"vpos\" "
                     "track_plugin_undo_param_id=\"undo\" display_prefix=\"Slot - \" " +
                         extraAttributes,
                     R"(<STRING id="name"/><STRING id="custom"/><PARAM id="error" max="1"/><PARAM id="loaded" max="1"/>
                        <PARAM id="bypass" max="1"/><PARAM id="show" max="1"/>
                        <PARAM id="hpos" min="-100000" max="10000000" default="9999999"/>
                        <PARAM id="vpos" min="-100000" max="10000000" default="9999999"/>
                        <PARAM id="undo" max="1" default="1"/>)");
        if (auto* alive = Find<DataModel::ICaptureParam>("alive"))
            alive->SetValue(1);
        return built;
    }

    // A custom action sits inside a wrapper in the model, so the lookup goes from object to
    // IAction, to the wrapper, to the action it holds. An object that is not such a wrapper, or
    // one holding a different kind of action, gives null.
    Audio::PluginHost::CLoadAudioPluginAction* Action(const char* id = "loader")
    {
        auto* wrapper = dynamic_cast<AppEngine::CCustomActionWrapper*>(
            Runtime::QueryInterface<DataModel::Objects::IAction>(model.GetObjects().Find(id)));
        return wrapper ? dynamic_cast<Audio::PluginHost::CLoadAudioPluginAction*>(wrapper->GetCustomAction())
                       : nullptr;
    }
    template <class T>
    T* Find(const char* id)
    {
        return Runtime::QueryInterface<T>(model.GetObjects().Find(id));
    }
    // This and the next two helpers dereference the lookup unchecked, so the id must name an
    // object of the matching kind; use Find where it may be absent.
    double Param(const char* id) { return Find<DataModel::ICaptureParam>(id)->GetValue(); }
    std::string String(const char* id) { return Find<DataModel::ICaptureString>(id)->GetValue(); }
    void SetParam(const char* id, double value) { Find<DataModel::ICaptureParam>(id)->SetValue(value); }

    // Assigns a value to the property as the action does.
    void Assign(const DataModel::Objects::IDynamicPropertyValue& value)
    {
        // The value is set between begin and end of a capture, so listeners to the property's
        // capture events see it as one complete edit. With a published property the calls go to
        // the proxy, not straight to publishedSource.
        property->BeginCapture();
        property->SetValue(value);
        property->EndCapture();
    }
    Audio::PluginHost::IAudioPluginPropertyValue* Value()
    {
        // GetInterface yields an untyped pointer, so the cast is right only because the id
        // requested belongs to the same interface; a null result stays null. The pointer refers to
        // the value held at the time of the call, so fetch it again after an Assign.
        return static_cast<Audio::PluginHost::IAudioPluginPropertyValue*>(
            const_cast<DataModel::Objects::IDynamicPropertyValue&>(property->GetValue())
                .GetInterface(Audio::PluginHost::IAudioPluginPropertyValue::kTypeId));
    }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> texts;
        const auto& records = log.GetRecords();
        // Only records of kind 0 are collected, in log order; other kinds are skipped, so an empty
        // result does not mean an empty log.
        for (int32_t i = 0; i < records.GetSize(); ++i)
            if (records[i].kind == 0)
                texts.emplace_back(records[i].text.GetCString());
        return texts;
    }

    using CPublishedProperty =
        DataModel::TCaptureObjectTimerProxy<const DataModel::Objects::IDynamicPropertyValue&,
                                            DataModel::Objects::IConstCustomPropertyInfo>;
    // The plug-in's input behind a published property (it outlives the model's proxy).
    CPublishedPropertySource publishedSource;
    TarskTest::CManualTimerProvider publishedTimers;
    // Members are built in order and destroyed in reverse. HOME therefore already points at the
    // temporary folder when the parser, model and factory are created, and the folder is removed
    // only after they are gone.
    CTempHome home;
    // Must stay above bracket and changeCommand, which hold references to it.
    std::vector<std::string> journal;
    CJournalBracket bracket{journal};
    CJournalCommand changeCommand{journal};
    GUI::CIsolationWidget widget;
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser;
    AppEngine::CSkinModel model;
    AppEngine::CSkinModelFactory factory;
    // Points to the proxy or to the model's own property, depending on the source chosen, so
    // Assign and Value work the same way for both.
    DataModel::ICaptureCustomProperty* property = nullptr;
    DataModel::Objects::CCaptureParam* sampleRate = nullptr;
    DataModel::Objects::CCaptureParam* maxBlockSize = nullptr;
};

// The titles of a menu record's items ("-" for a separator), with "!" before a disabled one and "*" before
// a checked one.
inline std::vector<std::string> MenuTitles(const std::vector<GUI::CGUITestItem>& items)
{
    std::vector<std::string> titles;
    for (const GUI::CGUITestItem& item : items)
    {
        // A separator is reduced to "-" whatever its title or flags.
        if (item.separator)
        {
            titles.push_back("-");
            continue;
        }
        // A null title becomes an empty string, because building a std::string from a null pointer
        // is undefined.
        std::string title = item.title.GetCString() ? item.title.GetCString() : "";
        // The check mark goes on first and the disabled mark in front of it, so a checked and
        // disabled "Bypass" reads "!*Bypass". Expected titles in tests must use that order.
        if (item.checked)
            title = "*" + title;
        if (!item.enabled)
            title = "!" + title;
        titles.push_back(title);
    }
    return titles;
}

}  // namespace HostingTest
