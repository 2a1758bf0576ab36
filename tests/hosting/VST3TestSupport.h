/*
 * Gives tests a ready plug-in and a clean module around each test. CInstance follows a host's
 * path: it creates the component, initializes it, asks for its processor, then gets the controller
 * either as a separate class or from the component itself, and undoes this in its destructor.
 * CModuleTest resets the configuration and log that the module shares with the tests, and fails a
 * test that leaves module objects alive. An instance must therefore end before the fixture's
 * TearDown runs.
 */
#pragma once
// Creates the VST3 test module's classes through its factory, as a host would, and releases them.
#include <gtest/gtest.h>

#include "hosting/vst3/VST3Interfaces.h"
#include "tests/hosting/vst3module/VST3TestModule.h"

extern "C" Steinberg::IPluginFactory* GetPluginFactory();

namespace VST3TestSupport
{

struct CInstance
{
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

    CInstance()
    {
        using namespace Steinberg;
        IPluginFactory* factory = GetPluginFactory();
        // On failure all three pointers stay null, so tests check them before use and the
        // destructor skips them.
        if (factory->createInstance(VST3TestModule::kProcessorCid.bytes, Vst::IComponent::iid.bytes,
                                    reinterpret_cast<void**>(&component)) != kResultOk)
            return;
        component->initialize(nullptr);
        component->queryInterface(Vst::IAudioProcessor::iid.bytes, reinterpret_cast<void**>(&processor));
        TUID controllerCid;
        // A class id means that the controller is an object of its own, which needs its own
        // initialize call. Otherwise the component is asked for the controller interface and has
        // already been initialized.
        if (component->getControllerClassId(controllerCid) == kResultOk)
        {
            if (factory->createInstance(controllerCid, Vst::IEditController::iid.bytes,
                                        reinterpret_cast<void**>(&controller)) == kResultOk)
                controller->initialize(nullptr);
        }
        else
            component->queryInterface(Vst::IEditController::iid.bytes, reinterpret_cast<void**>(&controller));
    }
    ~CInstance()
    {
        if (controller)
        {
            controller->setComponentHandler(nullptr);
            controller->terminate();
            controller->release();
        }
        if (processor)
            processor->release();
        if (component)
        {
            component->terminate();
            component->release();
        }
    }
    // A copy would release the same references a second time.
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    // Null when there is no controller or when it does not implement IEditDriver.
    VST3TestModule::IEditDriver* GetDriver() const { return dynamic_cast<VST3TestModule::IEditDriver*>(controller); }
};

// Resets the module's configuration and log around each test.
class CModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VST3TestModule::ResetConfig();
        Log().Clear();
    }
    void TearDown() override
    {
        // Locals of the test body are already destroyed here, so a count above zero means a
        // missing release.
        EXPECT_EQ(Log().instances.load(), 0) << "module objects left alive";
        VST3TestModule::ResetConfig();
        Log().Clear();
    }
    static VST3TestModule::CallLog& Log() { return *TarskVST3TestModuleLog(); }
};

}  // namespace VST3TestSupport
