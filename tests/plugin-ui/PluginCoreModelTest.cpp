/*
 * Checks that a parameter value held by the plug-in model travels inside the core's saved state.
 * One core gets the value 7, its state is written to an XML object, and a second core reads that
 * object and must show 7 too. A bare state then has to return the second core to the default of 1.
 * The parameter is created, set and read through the models' thread, and each such call waits for
 * its result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ModelTestSupport.h"
#include "StereoCoreFixture.h"
#include "core/XmlDataObject.h"
#include "datamodel/CaptureObjects.h"
#include "plugin-ui/AudioPluginModel.h"

namespace PublicationTest
{
namespace
{

constexpr const char* kDocument = "<MODEL id=\"plugin\"><PARAM_LINK from=\"dsp.input1\" to=\"dsp.input2\"/></MODEL>";

// The stereo core's plug-in model with a persistent parameter "amount" added on the models' thread.
struct SCoreWithModel
{
    // If the core has no model of the expected class, amount stays null, so a test asserts on the
    // pointers before it calls Set or Get.
    SCoreWithModel() : stereo(kDocument)
    {
        model = dynamic_cast<CAudioPluginModel*>(&stereo.core->GetPluginModel());
        if (!model || !model->GetPluginModel())
            return;
        ModelTest::RunOn(*model->GetModelThread(), [this] {
            amount = new DataModel::Objects::CCaptureParam();
            amount->GetInfo().SetMax(10.0);
            amount->GetInfo().SetDefault(1.0);
            amount->SetValue(1.0);
            model->GetPluginModel()->ExposeParam("amount", amount, nullptr, 1);
            model->GetPluginModel()->AddPersistentObject("amount", nullptr, true);
        });
    }
    void Set(double value)
    {
        // RunOn waits for the work, so the lambda can capture the local argument by reference.
        ModelTest::RunOn(*model->GetModelThread(), [&] { amount->SetValue(value); });
    }
    double Get()
    {
        double value = 0.0;
        ModelTest::RunOn(*model->GetModelThread(), [&] { value = amount->GetValue(); });
        return value;
    }

    SStereoCore stereo;
    CAudioPluginModel* model = nullptr;
    DataModel::Objects::CCaptureParam* amount = nullptr;
};

TEST(PluginCoreModel, TheCoresStateCarriesThePluginModelToAnotherCore)
{
    SCoreWithModel first;
    ASSERT_NE(nullptr, first.model) << "the description names the model class";
    ASSERT_NE(nullptr, first.model->GetPluginModel());
    ASSERT_NE(nullptr, first.amount);
    EXPECT_NE(nullptr, first.model->GetPluginModel()->GetObjects().Find("dsp.input1"));

    // This listener is declared after the core and so is destroyed before it; it has to be taken
    // off the event before the test ends.
    CCountingCommand changed;
    first.stereo.core->GetChangeEvent()->AddListener(&changed);
    first.Set(7.0);
    EXPECT_GE(changed.count, 1) << "a persistent change of the model is a change of the plug-in state";
    first.stereo.core->GetChangeEvent()->RemoveAllListeners(&changed);

    Serialization::CXmlDataObject state("Preset");
    ASSERT_TRUE(first.stereo.core->Serialize(state));
    char* text = nullptr;
    ASSERT_TRUE(state.PrintToString(text));
    // PrintToString hands over an array that the caller frees with delete[], so the text is copied
    // first.
    const std::string printed = text;
    delete[] text;
    EXPECT_NE(std::string::npos, printed.find("<model><plugin>")) << printed;

    SCoreWithModel second;
    ASSERT_NE(nullptr, second.amount);
    EXPECT_NE(first.model->GetPluginModel(), second.model->GetPluginModel()) << "one plug-in model per core";
    EXPECT_EQ(first.model->GetModelThread(), second.model->GetModelThread()) << "one thread for all";
    // The second core starts at 1, which shows that the 7 read below comes from the state and not
    // from something the two cores share.
    EXPECT_EQ(1.0, second.Get());
    ASSERT_TRUE(second.stereo.core->DeSerialize(state));
    EXPECT_EQ(7.0, second.Get());
    EXPECT_TRUE(second.model->IsEnabled()) << "awake again after the state was read";

    // A complete state without the model's value brings the model back to its defaults.
    Serialization::CXmlDataObject bare("Preset");
    // The 9 is the length of the text in characters.
    ASSERT_TRUE(bare.Parse("<Preset/>", 9));
    second.stereo.core->DeSerialize(bare);
    EXPECT_EQ(1.0, second.Get());
}

}  // namespace
}  // namespace PublicationTest
