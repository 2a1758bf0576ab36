/*
 * Publishes the stereo core's record into a model, then destroys the model and goes on using the
 * core. The inner block bounds the model's life: within it, published objects are looked up by
 * name and values are passed both ways between skin and host. The listener count of one host
 * parameter, taken before and after the block, shows whether the model let go of what it had
 * attached to.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PublicationTestSupport.h"
#include "StereoCoreFixture.h"

namespace PublicationTest
{
namespace
{

TEST(PluginCorePublication, TheStereoCoresRecordIsPublishedAndOutlivesTheModel)
{
    SStereoCore stereo;
    const IPluginGUIConnections& record = stereo.core->GetGUIConnections();
    Core::IEventProvider* driveEvent = stereo.inputs.At(1).GetValueChangedEventProvider();
    const int32_t listenersBefore = ListenersOf(driveEvent);
    {
        SModelFixture f;
        f.ExposePluginObjectsInto(record, nullptr, false);
        DataModel::ICaptureParam* bypass = f.Param("dsp.input0");
        ASSERT_NE(nullptr, bypass);
        EXPECT_STREQ("Bypass", bypass->GetInfo().GetName());
        // Indices run from 0 to 88, so 88 is the last of 89 inputs and 89 must not be found.
        EXPECT_NE(nullptr, f.Find("dsp.input88"));
        EXPECT_NE(nullptr, f.Find("dsp.input88.paused"));
        EXPECT_EQ(nullptr, f.Find("dsp.input89"));
        EXPECT_NE(nullptr, f.Find("midi.input88.cc"));
        EXPECT_STREQ("Bypass Enabled", f.Param("midi.input0.enabled")->GetInfo().GetName());
        EXPECT_EQ(48000.0, f.ConstParam("dsp.sample_rate")->GetValue());
        EXPECT_EQ(256.0, f.ConstParam("dsp.max_block_size")->GetValue());
        EXPECT_EQ(4.0, f.ConstParam("dsp.connected_inputs_count")->GetInfo().GetMax());

        // An edit in the skin reaches the host parameter at once; a host change shows at the next tick.
        DataModel::ICaptureParam* drive = f.Param("dsp.input1");
        const DataModel::Objects::IConstParamInfo& driveInfo = drive->GetInfo();
        // The maximum is written from the skin side and the minimum from the host side, so a stale
        // value can't pass for a fresh one.
        const double target = driveInfo.GetMax();
        drive->SetValue(target);
        EXPECT_EQ(target, stereo.inputs.At(1).GetValue());
        stereo.inputs.At(1).SetValue(driveInfo.GetMin());
        // The host already holds the minimum here, but the model still shows the maximum until the
        // timers advance by 50.
        EXPECT_EQ(target, drive->GetValue());
        f.timers.Advance(50);
        EXPECT_EQ(driveInfo.GetMin(), drive->GetValue());
        EXPECT_GT(ListenersOf(driveEvent), listenersBefore);
    }
    // The model took everything with it; the core's objects are still there and work.
    EXPECT_EQ(listenersBefore, ListenersOf(driveEvent));
    stereo.inputs.At(1).SetValue(stereo.inputs.At(1).GetInfo().GetDefault());
    stereo.core->GetMIDIController().GetInputSettings().Get(88).SetNumber(20);
    EXPECT_EQ(20, stereo.core->GetMIDIController().GetInputSettings().Get(88).GetNumber());
}

}  // namespace
}  // namespace PublicationTest
