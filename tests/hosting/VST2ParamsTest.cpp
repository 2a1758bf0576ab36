// The hosted plug-in's parameters as model parameters: values, automation through the host callback, edit
// gestures, names and display texts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VST2TestSupport.h"

namespace HostingTest
{
namespace
{

using namespace Vst2Fixture;
using Tarsk::Audio::VSTHost::CVSTHostParamAdapter;

// Counts its calls instead of setting a flag, so that a change notified twice fails a test just as
// a missed one does.
struct CParamsCountingCommand : public virtual Tarsk::Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

class VST2ParamsTest : public CVST2FixtureTest
{
protected:
    void SetUp() override
    {
        CVST2FixtureTest::SetUp();
        m_adapter = Load();
        ASSERT_NE(m_adapter, nullptr);
        // Loading already calls the plug-in for names, labels and pins; the records are emptied so
        // that the tests see their own calls alone.
        State().setParams.clear();
        State().opcodes.clear();
    }
    void TearDown() override
    {
        m_adapter.reset();
    }
    // The default is index 1 rather than 0, so that code which loses the index and falls back to
    // the first parameter fails.
    Tarsk::DataModel::ICaptureParam& Param(int32_t index = 1)
    {
        return m_adapter->GetProcessor()->GetParams().Get(index);
    }

    std::unique_ptr<Tarsk::Audio::VSTHost::CVSTPluginAdapter> m_adapter;
};

TEST_F(VST2ParamsTest, SettingAValueSendsItAndNotifiesOnceThroughAutomation)
{
    // Written straight into the fixture's record, without a call of the plug-in, so that 0.5 below
    // is a real change from 0.25.
    State().params[1] = 0.25f;
    CParamsCountingCommand changed;
    Param().GetValueChangedEventProvider()->AddListener(changed);

    Param().SetValue(0.5);
    ASSERT_EQ(State().setParams.size(), 1u);
    EXPECT_EQ(State().setParams[0].first, 1);
    EXPECT_EQ(State().setParams[0].second, 0.5f);
    EXPECT_EQ(changed.count, 1);
    EXPECT_DOUBLE_EQ(Param().GetValue(), 0.5);

    // The same value again, also when it only equals in single precision.
    Param().SetValue(0.5);
    // The sum differs from 0.5 as a double, but neighbouring floats are about 6e-8 apart there, so
    // it rounds to 0.5f, the value the plug-in already has. Nothing may be sent or notified for
    // it.
    Param().SetValue(0.5 + 1e-12);
    EXPECT_EQ(State().setParams.size(), 1u);
    EXPECT_EQ(changed.count, 1);
}

TEST_F(VST2ParamsTest, AutomationOfThePluginNotifiesTheParameterOfItsIndex)
{
    CParamsCountingCommand first, second;
    Param(0).GetValueChangedEventProvider()->AddListener(first);
    Param(1).GetValueChangedEventProvider()->AddListener(second);
    CallHost(audioMasterAutomate, 1, 0, nullptr, 0.75f);
    CallHost(audioMasterAutomate, 7, 0, nullptr, 0.75f);   // out of range: ignored
    CallHost(audioMasterAutomate, -1, 0, nullptr, 0.75f);  // out of range: ignored
    // Also rules out clamping: an index of -1 pulled into range would have reached this parameter.
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(second.count, 1);
}

TEST_F(VST2ParamsTest, GesturesOpenAndCloseOnce)
{
    CParamsCountingCommand begins, ends;
    Param().GetBeginCaptureEventProvider()->AddListener(begins);
    Param().GetEndCaptureEventProvider()->AddListener(ends);

    Param().BeginCapture();
    // A second begin inside an open gesture, and below a second end after it closed, raise no
    // event; hence one of each.
    Param().BeginCapture();
    EXPECT_TRUE(Param().IsCaptured());
    Param().EndCapture();
    Param().EndCapture();
    EXPECT_FALSE(Param().IsCaptured());
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(ends.count, 1);
    EXPECT_TRUE(State().opcodes.empty()) << "the plug-in is not called for gestures";

    // Gestures of the plug-in's own editor.
    CallHost(audioMasterBeginEdit, 1);
    EXPECT_TRUE(Param().IsCaptured());
    CallHost(audioMasterEndEdit, 1);
    EXPECT_FALSE(Param().IsCaptured());
    // The counters run on from the first half: one gesture of the host and one of the plug-in's
    // editor make two.
    EXPECT_EQ(begins.count, 2);
    EXPECT_EQ(ends.count, 2);
}

TEST_F(VST2ParamsTest, DescriptorAndTexts)
{
    const auto& info = Param().GetInfo();
    EXPECT_STREQ(info.GetName(), "Param 1");
    EXPECT_STREQ(info.GetUnit(), "dB");
    EXPECT_STREQ(info.GetComment(), "");
    EXPECT_EQ(info.GetType(), 2u);
    EXPECT_EQ(info.GetMin(), 0.0);
    EXPECT_EQ(info.GetDefault(), 0.0);
    EXPECT_EQ(info.GetMax(), 1.0);
    EXPECT_EQ(info.GetMetadata(), nullptr);

    // The plug-in can only display the value it currently has. So 0.25 gets the plug-in's own text
    // "v0.250", while the other two values are formatted with two decimals: 0.123 becomes "0.12".
    State().params[1] = 0.25f;
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {{0.25, "v0.250"}, {0.123, "0.12"}, {1.0, "1.00"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        char* text = nullptr;
        info.GetValueToText()->ValueToText(&text, c.value);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        // ValueToText hands over an array made with new[], which the caller frees.
        delete[] text;
    }
    double value = 0;
    EXPECT_TRUE(info.GetValueToText()->TextToValue("0.75", &value));
    EXPECT_DOUBLE_EQ(value, 0.75);
    EXPECT_FALSE(info.GetValueToText()->TextToValue("loud", &value));
}

TEST_F(VST2ParamsTest, RawValuesAndOutOfRangeIndexesOfTheProcessor)
{
    CParamsCountingCommand changed;
    Param().GetValueChangedEventProvider()->AddListener(changed);
    // Unlike SetValue of the parameter, this path sends an equal value again and notifies no
    // listener. Valid indexes are 0 to 2, so 3 is the first one past the end, and two of the four
    // calls arrive.
    m_adapter->GetProcessor()->SetParamValue(1, 0.25);
    m_adapter->GetProcessor()->SetParamValue(1, 0.25);
    m_adapter->GetProcessor()->SetParamValue(3, 0.5);
    m_adapter->GetProcessor()->SetParamValue(-1, 0.5);
    ASSERT_EQ(State().setParams.size(), 2u) << "no comparison, and nothing out of range";
    EXPECT_EQ(changed.count, 0);
}

}  // namespace
}  // namespace HostingTest
