// Hosted VST3 plug-ins loaded from installed modules: listing, creation, tear-down, state and programs.
#include <cstring>
#include <memory>
#include <string>

#include "core/Command.h"
#include "core/MemDataObject.h"
#include "hosting/FileLoaderSaver.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "tests/hosting/VST3PluginSupport.h"

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using Tarsk::Audio::VST3Host::CVST3PluginAdapter;
using Tarsk::Audio::VST3Host::CVST3StateData;
using Tarsk::Serialization::CMemDataObject;
using VST3TestModule::ParamSpec;

// Fills in the id and title and leaves the other fields at the defaults of ParamSpec. A test that
// needs flags or steps sets them on the returned copy before putting it in the module's config, as
// the program test does.
ParamSpec VST3PluginAdapterParam(ParamID id, const char* title)
{
    ParamSpec param;
    param.id = id;
    param.title = title;
    return param;
}

class VST3PluginAdapter : public VST3PluginSupport::CInstalledModules
{
protected:
    // The test modules number their processor classes in the last byte of the class id, so this
    // copies the sixteen bytes and overwrites the last with the index: 2 gives the id of "Test
    // Echo 3" in TestEchoMulti. An index beyond the classes a module holds gives an id its factory
    // does not know, which the creation failure test uses with 5.
    static FUID ProcessorId(int index = 0)
    {
        TUID cid;
        std::memcpy(cid, VST3TestModule::kProcessorCid.bytes, 16);
        cid[15] = static_cast<char>(index);
        return FUID(cid);
    }
    // Takes ownership of the raw pointer at once, so the plug-in is torn down where the result
    // goes out of scope; the tests open inner blocks to count the calls made by that. A failed
    // creation gives null.
    std::unique_ptr<CVST3PluginAdapter> Create(const char* name, int index = 0)
    {
        return std::unique_ptr<CVST3PluginAdapter>(CVST3PluginAdapter::Create(Bundle(name).c_str(), ProcessorId(index)));
    }
};

// A reader that answers every read as missing but says whether it is incremental.
class CAdapterIncrementalObject : public CMemDataObject
{
public:
    // The tests pass an empty one to DeSerialize. Every value is missing from it, as from a plain
    // empty object, so an answer of true can only come from this override.
    bool IsIncremental() const override { return true; }
};

// Counts how often a parameter's change event fires. The event is given a reference to it, so it
// has to be removed from the provider before it goes out of scope.
class CAdapterCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

TEST_F(VST3PluginAdapter, ListsTheAudioProcessorClassesOfAModuleInFactoryOrder)
{
    struct Case
    {
        const char* bundle;
        std::vector<std::string> names;
        int entries;  // module entry calls (and so exit calls)
    };
    // Each module is entered once however many classes it lists: TestEchoMulti gives three names
    // for one entry. TestEchoBadEntry refuses in its entry function, so it lists nothing, yet its
    // exit is expected once as well.
    const Case cases[] = {
        {"TestEcho", {"Test Echo"}, 1},
        {"TestEchoMulti", {"Test Echo", "Test Echo 2", "Test Echo 3"}, 1},
        {"TestEchoSingle", {"Test Echo"}, 1},
        {"TestEchoBadEntry", {}, 1},
    };
    for (const Case& c : cases)
    {
        const auto list = CVST3PluginAdapter::ListPlugins(Bundle(c.bundle).c_str());
        // Stops the test on a different size, since the loop below indexes the expected names by
        // the position in the list.
        ASSERT_EQ(list.size(), c.names.size()) << c.bundle;
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_STREQ(list[i].name, c.names[i].c_str()) << c.bundle;
            EXPECT_EQ(list[i].classId, ProcessorId(static_cast<int>(i))) << c.bundle;
        }
        // Counted after ListPlugins has returned: as many exits as entries means that listing
        // leaves no module loaded behind it, whether it found classes or the entry function
        // refused.
        EXPECT_EQ(Log(c.bundle).Count("module.entry"), c.entries) << c.bundle;
        EXPECT_EQ(Log(c.bundle).Count("module.exit"), c.entries) << c.bundle;
    }
    // The shared library itself loads as a plain file; a missing path lists nothing.
    EXPECT_EQ(CVST3PluginAdapter::ListPlugins(Library("TestEchoMulti").c_str()).size(), 3u);
    EXPECT_TRUE(CVST3PluginAdapter::ListPlugins((Folder() + "/Missing.vst3").c_str()).empty());
    EXPECT_TRUE(CVST3PluginAdapter::ListPlugins("").empty());
}

TEST_F(VST3PluginAdapter, CreationFailuresLeaveNothingLoadedOrReferenced)
{
    // A refusing entry function.
    EXPECT_EQ(Create("TestEchoBadEntry"), nullptr);
    // The exit function is called even though the entry function refused, and no component was
    // created in between.
    EXPECT_EQ(Log("TestEchoBadEntry").Count("module.exit"), 1);
    EXPECT_EQ(Log("TestEchoBadEntry").Count("processor.initialize"), 0);

    // A class the module does not hold, then a component whose initialisation fails.
    EXPECT_EQ(Create("TestEcho", 5), nullptr);
    Config("TestEcho").initializeFails = true;
    EXPECT_EQ(Create("TestEcho"), nullptr);
    // The log adds up over both creations of TestEcho. The one with class 5 never gets as far as a
    // component, so the single initialize comes from the second, and its failure is still followed
    // by a terminate. The controller is not reached at all.
    auto& log = Log("TestEcho");
    EXPECT_EQ(log.Count("processor.initialize"), 1);
    EXPECT_EQ(log.Count("processor.terminate"), 1);
    EXPECT_EQ(log.Count("controller.initialize"), 0);
    EXPECT_EQ(log.instances.load(), 0);
    // One entry for the unknown class and one for the failing component, each matched by an exit:
    // a failed creation gives the module back too.
    EXPECT_EQ(log.Count("module.entry"), 2);
    EXPECT_EQ(log.Count("module.exit"), 2);
}

TEST_F(VST3PluginAdapter, BuildsAndTearsDownThePlugin)
{
    Config("TestEcho").params = {VST3PluginAdapterParam(1, "Gain")};
    auto& log = Log("TestEcho");
    {
        auto adapter = Create("TestEcho");
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(log.Count("module.entry"), 1);
        EXPECT_EQ(log.Count("processor.initialize"), 1);
        EXPECT_EQ(log.Count("controller.initialize"), 1);
        // Creation hands the component's state to the controller once, so that both start from the
        // same values. Tests that count this call later have to compare with the count before
        // their own step.
        EXPECT_EQ(log.Count("controller.setComponentState"), 1);
        ASSERT_NE(adapter->GetController(), nullptr);
        EXPECT_EQ(adapter->GetProcessor()->GetParams().GetCount(), 1);
        EXPECT_NE(adapter->GetEditor(), nullptr);
        EXPECT_EQ(adapter->GetPresets().GetCount(), 0);
        EXPECT_EQ(adapter->GetClassId(), ProcessorId());
        // The module has to stay loaded as long as the adapter lives, since the plug-in's code is
        // in it. The exit is expected only after the block below has ended.
        EXPECT_EQ(log.Count("module.exit"), 0);
    }
    EXPECT_EQ(log.Count("controller.terminate"), 1);
    EXPECT_EQ(log.Count("processor.terminate"), 1);
    EXPECT_EQ(log.Count("module.exit"), 1);
    EXPECT_EQ(log.instances.load(), 0);

    // A component that answers as its own controller (the module has no controller class): that controller
    // is initialised with the component and terminated with it.
    auto& single = Log("TestEchoSingle");
    {
        auto adapter = Create("TestEchoSingle");
        ASSERT_NE(adapter, nullptr);
        EXPECT_NE(adapter->GetController(), nullptr);
        // Both counts are 1 although there is one object behind both roles: a second initialize
        // through the controller interface would show here as 2.
        EXPECT_EQ(single.Count("processor.initialize"), 1);
        EXPECT_EQ(single.Count("controller.initialize"), 1);
    }
    EXPECT_EQ(single.Count("processor.terminate"), 1);
    EXPECT_EQ(single.Count("controller.terminate"), 1);
    EXPECT_EQ(single.instances.load(), 0);

    // A component that names no controller class: the factory's controller class is found by its category.
    Config("TestEcho").controllerClassIdFails = true;
    {
        auto adapter = Create("TestEcho");
        ASSERT_NE(adapter, nullptr);
        EXPECT_NE(adapter->GetController(), nullptr);
        EXPECT_EQ(adapter->GetProcessor()->GetParams().GetCount(), 1);
    }
    // The call counts of this log have grown over two adapters by now, so the number of live
    // instances is checked instead; it returns to 0 whenever nothing is left referenced.
    EXPECT_EQ(log.instances.load(), 0);

    // Without a controller: no parameters, editor or presets, and the state has no controller chunk.
    Config("TestEchoMulti").hasController = false;
    {
        // Index 2 is the third class of the module, which the product name below confirms: the
        // information is that of the class asked for and not of the first in the factory.
        auto adapter = Create("TestEchoMulti", 2);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->GetController(), nullptr);
        EXPECT_EQ(adapter->GetEditor(), nullptr);
        EXPECT_STREQ(adapter->GetProductInfo().GetName(), "Test Echo 3");
        CMemDataObject state;
        EXPECT_TRUE(adapter->Serialize(state));
        EXPECT_FALSE(state.HasValue("controllerChunk"));
    }
    EXPECT_EQ(Log("TestEchoMulti").instances.load(), 0);
}

TEST_F(VST3PluginAdapter, ProductInformationAndCategory)
{
    struct Case
    {
        const char* subCategories;
        int32_t category;
    };
    // The number follows from the sub-categories text. "Fx" followed by a word that is not
    // recognised, as in "Fx|Foo", still gives 2, while an empty text gives 14, the same as
    // "Spatial".
    const Case cases[] = {
        {"Fx|Distortion|Stereo", 5}, {"Fx|Foo", 2},          {"Spatial", 14}, {"Fx|Analyzer", 0},
        {"Fx|Dynamics", 1},          {"Fx|Filter|Mono", 4},  {"Fx|Delay", 6}, {"Fx|Reverb", 7},
        {"Fx|Modulation", 8},        {"Instrument|Synth", 10}, {"Fx|Generator", 11}, {"", 14},
    };
    for (const Case& c : cases)
    {
        // Set before each creation, because every case reads the product information of a new
        // adapter; the one of the case before is gone by then.
        Config("TestEcho").subCategories = c.subCategories;
        auto adapter = Create("TestEcho");
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->GetProductInfo().GetCategory(), c.category) << c.subCategories;
        EXPECT_STREQ(adapter->GetProductInfo().GetName(), "Test Echo");
        EXPECT_STREQ(adapter->GetProductInfo().GetVersion(), "1.0.0");
    }
    Config("TestEcho").factory2 = false;
    auto adapter = Create("TestEcho");
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->GetProductInfo().GetCategory(), 13);
    EXPECT_STREQ(adapter->GetProductInfo().GetName(), "Test Echo");
    EXPECT_STREQ(adapter->GetProductInfo().GetVendor(), "Tarsk Test");
    EXPECT_STREQ(adapter->GetProductInfo().GetCopyright(), "Tarsk Test");
}

TEST_F(VST3PluginAdapter, StateRoundTripsAndSurvivesAFailingControllerState)
{
    auto& config = Config("TestEcho");
    config.params = {VST3PluginAdapterParam(1, "Gain")};
    // The config stands for the plug-in's live state: Serialize saves the 7 from here and
    // DeSerialize writes the restored value back here. Setting it to 0 in between, and turning the
    // bypass off, shows that both values really come from the saved object.
    config.stateValue = 7;
    auto adapter = Create("TestEcho");
    ASSERT_NE(adapter, nullptr);
    adapter->GetProcessor()->SetBypass(true);

    CMemDataObject state;
    ASSERT_TRUE(adapter->Serialize(state));
    int32_t version = 0;
    EXPECT_TRUE(state.ReadInt("version", version));
    EXPECT_EQ(version, 1);
    EXPECT_TRUE(state.HasValue("bypassed"));
    EXPECT_TRUE(state.HasValue("chunk"));
    EXPECT_TRUE(state.HasValue("controllerChunk"));

    config.stateValue = 0;
    adapter->GetProcessor()->SetBypass(false);
    // Creating the adapter has already made this call, so the restore is measured as one more than
    // the count taken here. Without that call the controller would keep showing the old values.
    const int32_t componentStates = Log("TestEcho").Count("controller.setComponentState");
    ASSERT_TRUE(adapter->DeSerialize(state));
    EXPECT_EQ(config.stateValue, 7);
    EXPECT_TRUE(adapter->GetProcessor()->IsBypassed());
    EXPECT_EQ(Log("TestEcho").Count("controller.setComponentState"), componentStates + 1);

    // A zero-byte chunk changes nothing; the state still counts as complete.
    CMemDataObject empty;
    empty.WriteInt("version", 1);
    empty.WriteBool("bypassed", true);
    empty.WriteData("chunk", "", 0);
    // Taken before the read, as the restore above has already called setState once. An unchanged
    // count shows that the empty chunk is not passed to the plug-in at all, where it might be
    // taken for a state to reset to.
    const int32_t setStates = Log("TestEcho").Count("processor.setState");
    config.stateValue = 3;
    EXPECT_TRUE(adapter->DeSerialize(empty));
    EXPECT_EQ(Log("TestEcho").Count("processor.setState"), setStates);
    EXPECT_EQ(config.stateValue, 3);

    // Without a chunk: false, unless the reader is incremental.
    CMemDataObject partial;
    partial.WriteInt("version", 1);
    partial.WriteBool("bypassed", false);
    EXPECT_FALSE(adapter->DeSerialize(partial));
    EXPECT_TRUE(adapter->DeSerialize(CAdapterIncrementalObject()));

    // A controller whose getState fails: the rest is saved and the answer stays true.
    config.controllerGetStateFails = true;
    // A new object rather than the one saved earlier, which already holds a "controllerChunk" and
    // would hide that none was written this time.
    CMemDataObject withoutController;
    EXPECT_TRUE(adapter->Serialize(withoutController));
    EXPECT_TRUE(withoutController.HasValue("version"));
    EXPECT_TRUE(withoutController.HasValue("bypassed"));
    EXPECT_TRUE(withoutController.HasValue("chunk"));
    EXPECT_FALSE(withoutController.HasValue("controllerChunk"));
}

// The plug-in's ".vstpreset" files are offered to the load-plug-in action's preset commands: one object
// loads and saves them, for the files of this plug-in's class.
TEST_F(VST3PluginAdapter, PresetFilesAreOfferedForLoadingAndSaving)
{
    auto& config = Config("TestEcho");
    config.params = {VST3PluginAdapterParam(1, "Gain")};
    config.stateValue = 11;
    auto adapter = Create("TestEcho");
    ASSERT_NE(adapter, nullptr);
    Tarsk::System::IFileLoader* loader = adapter->GetFileLoader();
    Tarsk::System::IFileSaver* saver = adapter->GetFileSaver();
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(saver, nullptr);
    EXPECT_STREQ(loader->GetFileFilter(), "*.vstpreset");
    EXPECT_STREQ(saver->GetFileFilter(), "*.vstpreset");
    EXPECT_STREQ(loader->GetDefaultFolder(), adapter->GetPresetFile().GetDefaultFolder());

    const std::string path = m_home + "/Warm.vstpreset";
    ASSERT_TRUE(saver->SaveFile(path.c_str()));
    // Cleared between saving and loading, so that the 11 below can only have come out of the file.
    // The failed load after it has to leave that value alone.
    config.stateValue = 0;
    ASSERT_TRUE(loader->LoadFile(path.c_str()));
    EXPECT_EQ(config.stateValue, 11);
    EXPECT_FALSE(loader->LoadFile((m_home + "/missing.vstpreset").c_str()));
    EXPECT_EQ(config.stateValue, 11);
}

TEST_F(VST3PluginAdapter, StateDataReplaysWhatAnAdapterWrote)
{
    Config("TestEcho").stateValue = 11;
    auto adapter = Create("TestEcho");
    ASSERT_NE(adapter, nullptr);
    CMemDataObject written;
    ASSERT_TRUE(adapter->Serialize(written));

    CVST3StateData data;
    ASSERT_TRUE(data.DeSerialize(written));
    // The data object keeps as many values as the adapter wrote, without knowing the plug-in.
    EXPECT_EQ(data.GetData().GetCount(), written.GetCount());
    // The replay goes through a copy, so this also checks that copying takes the values along: the
    // 11 saved by the adapter travels through data, copy and replay back into the plug-in.
    const CVST3StateData copy(data);
    Config("TestEcho").stateValue = 0;
    CMemDataObject replay;
    ASSERT_TRUE(copy.Serialize(replay));
    ASSERT_TRUE(adapter->DeSerialize(replay));
    EXPECT_EQ(Config("TestEcho").stateValue, 11);

    // A reread without a chunk drops the old values and answers false.
    CMemDataObject partial;
    partial.WriteInt("version", 1);
    EXPECT_FALSE(data.DeSerialize(partial));
    // Only "version" is left, so the earlier values were dropped although the answer was false.
    // The incremental reader that follows holds nothing, and yet the count stays 1: an incremental
    // read keeps what is there and does not start from empty.
    EXPECT_EQ(data.GetData().GetCount(), 1);
    EXPECT_TRUE(data.DeSerialize(CAdapterIncrementalObject()));
    EXPECT_EQ(data.GetData().GetCount(), 1);
}

TEST_F(VST3PluginAdapter, HostApplicationNameAndObjects)
{
    CVST3HostApplication host;
    String128 name{};
    ASSERT_EQ(host.getName(name), kResultOk);
    EXPECT_EQ(Tarsk::Audio::VST3Host::UTF16ToUTF8(name), "Varnhold's VST3 Host");

    void* object = nullptr;
    // createInstance takes its ids as writable TUID arrays, so the constant interface ids are
    // copied first. queryInterface below takes them as they are.
    TUID messageId, listId, componentId;
    std::memcpy(messageId, IMessage::iid.bytes, 16);
    std::memcpy(listId, IAttributeList::iid.bytes, 16);
    std::memcpy(componentId, IComponent::iid.bytes, 16);
    ASSERT_EQ(host.createInstance(messageId, messageId, &object), kResultOk);
    ASSERT_NE(object, nullptr);
    // A count of 0 after one release shows that the host hands the object over with exactly one
    // reference, which belongs to the caller.
    EXPECT_EQ(static_cast<IMessage*>(object)->release(), 0u);
    ASSERT_EQ(host.createInstance(listId, listId, &object), kResultOk);
    EXPECT_EQ(static_cast<IAttributeList*>(object)->release(), 0u);
    // A class the host can make, asked for through an interface it does not have. The pointer
    // still holds the address of the released list, so the null below shows that a failed call
    // clears it and leaves no stale address for the plug-in.
    EXPECT_EQ(host.createInstance(messageId, listId, &object), kResultFalse);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(host.createInstance(componentId, componentId, &object), kResultFalse);

    EXPECT_EQ(host.queryInterface(IHostApplication::iid.bytes, &object), kResultOk);
    // Compares with the address of the IHostApplication base, since the caller will use the
    // untyped pointer as exactly that interface.
    EXPECT_EQ(object, static_cast<IHostApplication*>(&host));
    EXPECT_EQ(host.queryInterface(IComponent::iid.bytes, &object), kResultFalse);
    EXPECT_EQ(object, nullptr);
}

TEST_F(VST3PluginAdapter, ProgramsOfTheRootUnitBecomePresets)
{
    struct Case
    {
        int32_t steps;
        std::vector<double> values;
    };
    // A step count of n means n + 1 programs spread evenly over 0 to 1. With 3 steps there are
    // four, and preset 2 gets 2/3; with 0 steps there is one program at 0, and nothing is divided
    // by the step count.
    const Case cases[] = {{3, {0.0, 1.0 / 3, 2.0 / 3, 1.0}}, {0, {0.0}}};
    for (const Case& c : cases)
    {
        ParamSpec program = VST3PluginAdapterParam(7, "Program");
        program.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kCanAutomate;
        program.stepCount = c.steps;
        program.plainMax = c.steps;
        // The program parameter goes first, so that its index is 0 while its id is 7. The checks
        // below use both numbers, and mixing them up would fail.
        Config("TestEcho").params = {program, VST3PluginAdapterParam(1, "Gain")};
        auto adapter = Create("TestEcho");
        ASSERT_NE(adapter, nullptr);
        auto& presets = adapter->GetVST3Presets();
        ASSERT_EQ(presets.GetCount(), static_cast<int32_t>(c.values.size()));
        for (int32_t i = 0; i < presets.GetCount(); ++i)
        {
            EXPECT_NEAR(presets.GetPreset(i).GetValue(), c.values[size_t(i)], 1e-12);
            EXPECT_EQ(presets.GetPreset(i).GetParamId(), 7);
            EXPECT_EQ(std::string(presets.Get(i).GetName()), "Program " + std::to_string(i + 1));
        }

        // Loading sets the controller's value, the mirror and notifies the parameter at index 0.
        auto& params = adapter->GetVST3Processor().GetParamsAdapter();
        ASSERT_EQ(params.GetParamID(0), 7u);
        CAdapterCounter changed;
        params.GetParam(0).GetValueChangedEventProvider()->AddListener(changed);
        const int32_t last = presets.GetCount() - 1;
        // Counted just before the load, so calls made while the adapter was created do not matter.
        const int32_t sets = Log("TestEcho").Count("controller.setParamNormalized");
        presets.Get(last).Load();
        EXPECT_EQ(Log("TestEcho").Count("controller.setParamNormalized"), sets + 1);
        EXPECT_NEAR(adapter->GetController()->getParamNormalized(7), c.values.back(), 1e-12);
        EXPECT_NEAR(params.GetMirrorValue(0), c.values.back(), 1e-12);
        // Exactly one notification per load, also in the case with a single program, whose value
        // is 0.
        EXPECT_EQ(changed.count, 1);
        // The counter is declared after the adapter and so is destroyed before it. Taking it off
        // here keeps the parameter from holding a listener that no longer exists.
        params.GetParam(0).GetValueChangedEventProvider()->RemoveAllListeners(&changed);
    }

    // Without a program-change parameter there are none.
    Config("TestEcho").params = {VST3PluginAdapterParam(1, "Gain")};
    auto adapter = Create("TestEcho");
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->GetPresets().GetCount(), 0);
}

}  // namespace
