// The mapping's thread rules, in a program of its own under the thread sanitizer: the hosted plug-in's
// thread reports gestures and values while the user-interface thread rebuilds the mapping, switches learn
// mode and runs what was posted.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "LoadPluginActionSupport.h"
#include "VST2TestSupport.h"
#include "hosting/LoadAudioPluginMapping.h"
#include "hosting/vst/VSTPluginPropertyValue.h"

namespace
{

using namespace Tarsk;
using namespace HostingTest;
using Audio::PluginHost::CLoadAudioPluginAction;

class MappingThreadsTest : public CVST2FixtureTest
{
};

TEST_F(MappingThreadsTest, APluginThreadAndMappingRebuildsDoNotRace)
{
    Config().numParams = 10;
    CLoadPluginSkin skin;
    std::string controls;
    for (int32_t j = 0; j < 4; ++j)
    {
        const std::string id = "c" + std::to_string(j);
        skin.AddParam(id.c_str(), 0, 100, 0);
        controls += (j ? ";" : "") + id;
    }
    skin.model.ExposeProperty("mapping", new DataModel::Objects::CCaptureCustomProperty, nullptr, 1);
    ASSERT_TRUE(skin.BuildFull("param_mapping_property_id=\"mapping\" mapping_parameters_ids=\"" + controls + "\""));
    CLoadAudioPluginAction* action = skin.Action();
    ASSERT_NE(action, nullptr);
    CQueueInvoker invoker;
    CModelLookup lookup(skin.model, &invoker);
    ASSERT_TRUE(action->Connect(lookup));
    {
        Audio::VSTHost::CVSTPluginPropertyValue value;
        action->SetupNewValue(value);
        ASSERT_TRUE(value.LoadPlugin(TARSK_VST2_FIXTURE, 0));
        skin.Assign(value);
    }
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread plugin([&] {
        for (int i = 0; !stop.load(); ++i)
        {
            const int32_t index = i % 3;
            CallHost(audioMasterBeginEdit, index);
            CallHost(audioMasterAutomate, index, 0, nullptr, 0.5f);
            CallHost(audioMasterEndEdit, index);
            rounds.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round)
    {
        action->ToggleParamMapping(round % 3);
        if (round % 50 == 0)
            action->ToggleLearnMode();
        invoker.RunPosted();
        // Each rebuild overlaps some of the plug-in's events.
        while (rounds.load() < round)
            std::this_thread::yield();
    }
    stop = true;
    plugin.join();
    invoker.RunPosted();
    EXPECT_GT(rounds.load(), 0);
    action->Disconnect();
    invoker.RunPosted();
}

}  // namespace
