// A hosted VST3 plug-in's parameters as model parameters, and the component handler through which the
// plug-in reports its edits, against the VST3 test module.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "core/Command.h"
#include "hosting/vst3/VST3ComponentHandler.h"
#include "hosting/vst3/VST3HostParams.h"
#include "tests/hosting/VST3TestSupport.h"

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using Tarsk::Audio::VST3Host::CVST3ComponentHandler;
using Tarsk::Audio::VST3Host::CVST3HostParamAdapter;
using Tarsk::Audio::VST3Host::CVST3HostParamsAdapter;
using VST3TestModule::ParamSpec;

class CHostParamsCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    std::atomic<int> count{0};
};

// Counts the three notifications of one parameter for as long as it lives.
struct CParamListener
{
    // Keeps a reference to the parameter and uses it again in the destructor, so the adapter that
    // owns the parameter must outlive the listener. The tests declare the listener after the
    // adapter, which destroys it first.
    explicit CParamListener(CVST3HostParamAdapter& param) : m_param(param)
    {
        param.GetValueChangedEventProvider()->AddListener(changed);
        param.GetBeginCaptureEventProvider()->AddListener(begun);
        param.GetEndCaptureEventProvider()->AddListener(ended);
    }
    ~CParamListener()
    {
        m_param.GetValueChangedEventProvider()->RemoveAllListeners(&changed);
        m_param.GetBeginCaptureEventProvider()->RemoveAllListeners(&begun);
        m_param.GetEndCaptureEventProvider()->RemoveAllListeners(&ended);
    }
    CHostParamsCounter changed, begun, ended;

private:
    CVST3HostParamAdapter& m_param;
};

ParamSpec VST3HostParamsParam(ParamID id, const char* title, int32_t flags, int32_t steps = 0, double min = 0, double max = 1)
{
    ParamSpec p;
    p.id = id;
    p.title = title;
    p.units = "dB";
    p.flags = flags;
    p.stepCount = steps;
    p.plainMin = min;
    p.plainMax = max;
    // The default is normalized, so its plain value depends on the range: 0.25 is 2.5 for 0 to 10,
    // and -6 for -12 to 12.
    p.defaultNormalized = 0.25;
    return p;
}

constexpr int32_t kHostParamsAuto = ParameterInfo::kCanAutomate;

class VST3HostParams : public VST3TestSupport::CModuleTest
{
protected:
    // Five parameters of which 0 and 3 are automatable.
    void UseFiveParams()
    {
        // The ids start at 10 so that no id equals an index, and a mix-up of the two shows. This
        // has to run before the plug-in instance is created.
        VST3TestModule::GetConfig().params = {VST3HostParamsParam(10, "Drive", kHostParamsAuto, 0, -24, 24), VST3HostParamsParam(11, "Mode", 0, 4),
                                              VST3HostParamsParam(12, "Hidden", 0), VST3HostParamsParam(13, "Mix", kHostParamsAuto, 1),
                                              VST3HostParamsParam(14, "Tone", 0)};
    }
};

TEST_F(VST3HostParams, ObjectsReachTheLastAutomatableParameter)
{
    UseFiveParams();
    VST3TestSupport::CInstance plugin;
    CVST3HostParamsAdapter params(plugin.controller);
    // Objects run from index 0 to the last automatable parameter, index 3. That makes four
    // although only two are automatable, and keeps an object's index equal to the controller's.
    ASSERT_EQ(params.GetCount(), 4);
    ASSERT_EQ(params.GetControllerParamCount(), 5);
    EXPECT_EQ(params.IndexOfAutomatable(10), 0);
    // Id 11 does have an object, at index 1, but it is not automatable, so this lookup refuses it.
    // IndexOf below has no such condition and even finds index 4, which has no object.
    EXPECT_EQ(params.IndexOfAutomatable(11), -1);
    EXPECT_EQ(params.IndexOfAutomatable(13), 3);
    EXPECT_EQ(params.IndexOf(14), 4);
    EXPECT_EQ(params.GetParamID(4), 14u);
    // The mirror holds normalized values and starts from the parameter's default.
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(2), 0.25);

    // Parameter 4 has no object, but its edits reach the mirror that the processor reads.
    CVST3ComponentHandler* handler = new CVST3ComponentHandler(&params);
    EXPECT_EQ(handler->performEdit(14, 0.9), kResultOk);
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(4), 0.9);
    // The handler points at the adapter, a local of this test, so the link is cut before the
    // handler's reference is given up.
    handler->Clear();
    handler->release();
}

TEST_F(VST3HostParams, UnreadableParametersKeepNoIdAndNoEntry)
{
    UseFiveParams();
    VST3TestModule::GetConfig().params[1].infoFails = true;
    VST3TestModule::GetConfig().params[3].infoFails = true;  // the last automatable one: 0 is then the last
    VST3TestSupport::CInstance plugin;
    CVST3HostParamsAdapter params(plugin.controller);
    EXPECT_EQ(params.GetCount(), 1);
    // An unreadable parameter keeps its slot under a reserved id, so the indices after it do not
    // shift. Its real id, 11, is then found nowhere.
    EXPECT_EQ(params.GetParamID(1), CVST3HostParamsAdapter::kUnreadableID);
    EXPECT_EQ(params.IndexOf(11), -1);
    // Without readable information there is no default to copy, so the mirror has 0 here and not
    // 0.25.
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(1), 0.0);
    params.OnPluginPerformEdit(11, 0.7);  // unknown: nothing changes
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(1), 0.0);

    // A null controller is accepted and gives an adapter without parameters.
    CVST3HostParamsAdapter none(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(none.GetControllerParamCount(), 0);
}

TEST_F(VST3HostParams, DescriptorFollowsTheController)
{
    struct Case
    {
        int32_t steps;
        uint32_t type;
    };
    // The step count picks the type: exactly one step gives 0, more than one gives 1, and zero or
    // a negative count gives 2.
    const Case cases[] = {{1, 0}, {4, 1}, {0, 2}, {-3, 2}};
    for (const Case& c : cases)
    {
        // The title ends in a character of two UTF-8 bytes. VST3 carries titles as UTF-16, so a
        // conversion that went byte by byte would not bring it back unchanged.
        VST3TestModule::GetConfig().params = {VST3HostParamsParam(5, "Gain\xC3\xA9", kHostParamsAuto, c.steps, -12, 12)};
        VST3TestSupport::CInstance plugin;
        CVST3HostParamsAdapter params(plugin.controller);
        ASSERT_EQ(params.GetCount(), 1);
        const auto& info = params.Get(0).GetInfo();
        EXPECT_EQ(info.GetType(), c.type) << c.steps;
        EXPECT_STREQ(info.GetName(), "Gain\xC3\xA9");
        EXPECT_STREQ(info.GetComment(), "Gain\xC3\xA9");
        EXPECT_STREQ(info.GetUnit(), "dB");
        EXPECT_DOUBLE_EQ(info.GetMin(), -12);
        EXPECT_DOUBLE_EQ(info.GetMax(), 12);
        // A normalized 0.25 across the range of 24 is 6 above the minimum: -12 + 6 = -6.
        EXPECT_DOUBLE_EQ(info.GetDefault(), -6);
        // Positions are linear over the range: (0 + 12) / 24 = 0.5, and back, 0.75 * 24 - 12 = 6.
        EXPECT_DOUBLE_EQ(info.GetPositionMapper()->ValueToPosition(0), 0.5);
        EXPECT_DOUBLE_EQ(info.GetPositionMapper()->PositionToValue(0.75), 6);
    }
}

TEST_F(VST3HostParams, TextsComeFromThePluginOrTheDefaultFormat)
{
    VST3TestModule::GetConfig().params = {VST3HostParamsParam(1, "Drive", kHostParamsAuto, 0, 0, 10), VST3HostParamsParam(2, "Mix", kHostParamsAuto, 0, 0, 10)};
    VST3TestModule::GetConfig().params[1].stringFails = true;
    VST3TestSupport::CInstance plugin;
    CVST3HostParamsAdapter params(plugin.controller);
    auto* toText = params.Get(0).GetInfo().GetValueToText();
    char* text = nullptr;
    toText->ValueToText(&text, 2.5);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "2.5 dB");
    // ValueToText allocates the text with new[] and the caller owns it, so each result is deleted
    // before the pointer is used again.
    delete[] text;

    params.Get(1).GetInfo().GetValueToText()->ValueToText(&text, 2.5);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "2.50");  // the plug-in failed: the framework's real format
    delete[] text;

    double value = 0;
    EXPECT_TRUE(toText->TextToValue("7.5", &value));
    EXPECT_DOUBLE_EQ(value, 7.5);
    EXPECT_FALSE(toText->TextToValue("loud", &value));
    // The clone is a separate object that the caller owns, and it must still reach the plug-in for
    // its text.
    std::unique_ptr<Tarsk::DataModel::Objects::IParamValueToText> clone(toText->Clone());
    clone->ValueToText(&text, 1);
    EXPECT_STREQ(text, "1.0 dB");
    delete[] text;

    // Detached from the controller, every conversion gives nothing.
    params.Detach();
    // The converter outlives the detachment. The pointer still holds the old, deleted address, so
    // the null afterwards shows that the call wrote it.
    toText->ValueToText(&text, 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(toText->TextToValue("1", &value));
    EXPECT_DOUBLE_EQ(params.Get(0).GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(params.Get(0).GetInfo().GetMax(), 0.0);
    params.Get(0).SetValue(3);
    params.GetParam(0).SetRawValue(3);
    // Covers the whole test: neither the two sets after Detach nor any of the conversions before
    // it wrote to the controller.
    EXPECT_EQ(Log().Count("controller.setParamNormalized"), 0);
}

TEST_F(VST3HostParams, HostSetsSendAndNotifyOnlyRealChanges)
{
    VST3TestModule::GetConfig().params = {VST3HostParamsParam(1, "Drive", kHostParamsAuto, 0, 0, 10)};
    VST3TestSupport::CInstance plugin;
    CVST3HostParamsAdapter params(plugin.controller);
    CVST3HostParamAdapter& drive = params.GetParam(0);
    CParamListener listener(drive);
    EXPECT_DOUBLE_EQ(drive.GetValue(), 2.5);

    // 2.5 is the default of 0.25 on the range 0 to 10. Setting it again is dropped before it
    // reaches the listeners or the controller.
    drive.SetValue(2.5);  // the current value
    EXPECT_EQ(listener.changed.count, 0);
    EXPECT_EQ(Log().Count("controller.setParamNormalized"), 0);

    drive.SetValue(5);
    EXPECT_EQ(listener.changed.count, 1);
    EXPECT_EQ(Log().Count("controller.setParamNormalized"), 1);
    EXPECT_DOUBLE_EQ(drive.GetValue(), 5);
    // The plain 5 is stored normalized, as 5 / 10.
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(0), 0.5);

    // The raw set writes without comparing or notifying.
    drive.SetRawValue(5);
    drive.SetRawValue(10);
    EXPECT_EQ(listener.changed.count, 1);
    // One call came from SetValue and two from the raw sets, the first of which repeated the
    // current 5 and was sent all the same.
    EXPECT_EQ(Log().Count("controller.setParamNormalized"), 3);
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(0), 1.0);
}

TEST_F(VST3HostParams, PluginGesturesBecomeCapturesAndValueChanges)
{
    VST3TestModule::GetConfig().params = {VST3HostParamsParam(1, "Drive", kHostParamsAuto), VST3HostParamsParam(2, "Fixed", 0)};
    VST3TestSupport::CInstance plugin;
    CVST3HostParamsAdapter params(plugin.controller);
    auto* handler = new CVST3ComponentHandler(&params);
    // The controller takes its own reference to the handler, in addition to the one from new.
    ASSERT_EQ(plugin.controller->setComponentHandler(handler), kResultOk);
    CParamListener listener(params.GetParam(0));

    // One gesture with two values: a begin, two edits and an end, which the listener sees as 1, 2
    // and 1. The mirror keeps the last value, 0.6.
    plugin.GetDriver()->Edit(1, {0.3, 0.6});
    EXPECT_EQ(listener.begun.count, 1);
    EXPECT_EQ(listener.changed.count, 2);
    EXPECT_EQ(listener.ended.count, 1);
    EXPECT_FALSE(params.GetParam(0).IsCaptured());
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(0), 0.6);

    // Gestures on a parameter without an object notify nothing but still update the mirror.
    plugin.GetDriver()->Edit(2, {0.8});
    EXPECT_EQ(listener.changed.count, 2);
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(1), 0.8);

    // After the host has let go, late edits answer and change nothing.
    handler->Clear();
    EXPECT_EQ(handler->beginEdit(1), kResultOk);
    EXPECT_EQ(handler->performEdit(1, 0.1), kResultOk);
    EXPECT_EQ(handler->endEdit(1), kResultOk);
    EXPECT_DOUBLE_EQ(params.GetMirrorValue(0), 0.6);
    EXPECT_EQ(listener.begun.count, 1);
    EXPECT_EQ(listener.changed.count, 2);
    handler->release();  // the controller still holds its own reference until it lets go
}

TEST_F(VST3HostParams, HandlerAnswersItsInterfacesAndIgnoresTheRest)
{
    // A handler without parameters is valid, and performEdit below has to cope with it.
    auto* handler = new CVST3ComponentHandler(nullptr);
    struct Case
    {
        const char* name;
        const char* iid;
        tresult result;
    };
    // The last two are real VST3 interfaces that this object does not implement, so asking for
    // them must fail.
    const Case cases[] = {
        {"FUnknown", FUnknown::iid.bytes, kResultOk},
        {"IComponentHandler", IComponentHandler::iid.bytes, kResultOk},
        {"IComponentHandler2", IComponentHandler2::iid.bytes, kResultOk},
        {"IUnitHandler", IUnitHandler::iid.bytes, kResultOk},
        {"IEditController", IEditController::iid.bytes, kNoInterface},
        {"IPlugFrame", IPlugFrame::iid.bytes, kNoInterface},
    };
    for (const Case& c : cases)
    {
        // Starts from a pointer that is neither null nor valid, so both outcomes must overwrite
        // it: success with an object, failure with null.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(handler->queryInterface(c.iid, &object), c.result) << c.name;
        if (c.result == kResultOk)
        {
            ASSERT_NE(object, nullptr) << c.name;
            // The query added a reference to the initial one, so giving it back leaves exactly
            // one. A query that forgot to count would return 0 here.
            EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 1u) << c.name;
        }
        else
            EXPECT_EQ(object, nullptr) << c.name;
    }
    // This is the one request that is declined. The other notifications are acknowledged with
    // success.
    EXPECT_EQ(handler->requestOpenEditor("editor"), kNotImplemented);
    EXPECT_EQ(handler->restartComponent(kLatencyChanged), kResultOk);
    EXPECT_EQ(handler->setDirty(1), kResultOk);
    EXPECT_EQ(handler->startGroupEdit(), kResultOk);
    EXPECT_EQ(handler->finishGroupEdit(), kResultOk);
    EXPECT_EQ(handler->notifyUnitSelection(0), kResultOk);
    EXPECT_EQ(handler->performEdit(3, 0.5), kResultOk);  // no parameters: only an answer
    // Every query above has been balanced, so the count goes from 1 to 2 and back down to 0. The
    // handler must not be used after the last release.
    EXPECT_EQ(handler->addRef(), 2u);
    EXPECT_EQ(handler->release(), 1u);
    EXPECT_EQ(handler->release(), 0u);
}

}  // namespace
