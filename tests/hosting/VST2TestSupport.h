#pragma once
// The test plug-in of the VST 2.4 host tests, reached through its loaded module, and the third-party
// plug-ins the tests load.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

#include "Vst2Fixture.h"
#include "core/Bundle.h"
#include "hosting/vst/VSTPluginAdapter.h"

namespace HostingTest
{

inline Vst2Fixture::State& FixtureState()
{
    static Vst2Fixture::State* state = [] {
        Tarsk::System::BundleRef bundle = Tarsk::System::LoadBundle(TARSK_VST2_FIXTURE);
        auto get = reinterpret_cast<Vst2Fixture::GetStateProc>(
            Tarsk::System::GetBundleFunction(bundle, "Vst2FixtureGetState"));
        // The handle is kept: the module, and the state read here, stay for the whole program.
        return get ? get() : nullptr;
    }();
    return *state;
}

// Starts every test from the default configuration and empty records.
class CVST2FixtureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(&FixtureState(), nullptr);
        FixtureState().Reset();
    }
    Vst2Fixture::State& State() { return FixtureState(); }
    Vst2Fixture::Config& Config() { return FixtureState().config; }

    std::unique_ptr<Tarsk::Audio::VSTHost::CVSTPluginAdapter> Load(int32_t uniqueID = 0)
    {
        return std::unique_ptr<Tarsk::Audio::VSTHost::CVSTPluginAdapter>(
            Tarsk::Audio::VSTHost::CVSTPluginAdapter::LoadFromFile(TARSK_VST2_FIXTURE, uniqueID));
    }
    VstIntPtr CallHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return Tarsk::Audio::VSTHost::CVSTPluginAdapter::HostCallback(State().effect, opcode, index, value, ptr, opt);
    }
};

inline bool HasFile(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

#define TARSK_REQUIRE_PLUGIN(path)                                               \
    do                                                                           \
    {                                                                            \
        if (!HasFile(path))                                                      \
            GTEST_SKIP() << (path) << " is not installed (scripts/install-deps.sh)"; \
    } while (false)

}  // namespace HostingTest
