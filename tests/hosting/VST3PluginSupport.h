#pragma once
// The VST3 test module's bundles installed into a temporary "~/.vst3" for tests that load modules from disk,
// and the configuration and call log of each installed copy.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "core/MemDataObject.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "tests/hosting/vst3module/VST3TestModule.h"

namespace VST3PluginSupport
{

// A plug-in state as an adapter writes it, with the test module's component state carrying a value.
inline Tarsk::Audio::VST3Host::CVST3StateData MakeState(int32_t value)
{
    Tarsk::Serialization::CMemDataObject flat;
    flat.WriteInt("version", 1);
    flat.WriteBool("bypassed", false);
    char chunk[8] = {'T', 'S', 'T', 'M'};
    std::memcpy(chunk + 4, &value, 4);
    flat.WriteData("chunk", chunk, sizeof(chunk));
    Tarsk::Audio::VST3Host::CVST3StateData state;
    state.DeSerialize(flat);
    return state;
}

// The component-state value inside a stored plug-in state, or -1.
inline int32_t StoredValue(const Tarsk::Serialization::CMemDataObject& document, const char* key)
{
    Tarsk::Audio::VST3Host::CVST3StateData state;
    if (!document.ReadObject(key, state))
        return -1;
    void* data = nullptr;
    uint64_t size = 0;
    if (!state.GetData().ReadAllocatedData("chunk", data, size))
        return -1;
    int32_t value = -1;
    if (size == 8)
        std::memcpy(&value, static_cast<char*>(data) + 4, 4);
    delete[] static_cast<unsigned char*>(data);
    return value;
}

class CInstalledModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarsk-vst3-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        if (const char* home = getenv("HOME"))
            m_savedHome = home;
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        std::filesystem::create_directories(Folder());
        for (const char* name : {"TestEcho", "TestEchoMulti", "TestEchoSingle", "TestEchoBadEntry"})
        {
            std::filesystem::copy(std::string(TARSK_VST3_TEST_BUNDLES_DIR) + "/" + name + ".vst3",
                                  Folder() + "/" + name + ".vst3", std::filesystem::copy_options::recursive);
            // Held for the whole test, so that the host's loads share this copy and its log (a host gives
            // its modules back, which would otherwise unload them between its loads).
            m_libraries[name] = dlopen(Library(name).c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(m_libraries[name], nullptr) << dlerror();
        }
    }
    void TearDown() override
    {
        for (auto& entry : m_libraries)
            dlclose(entry.second);
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
        if (!m_savedHome.empty())
            setenv("HOME", m_savedHome.c_str(), 1);
    }

    std::string Folder() const { return m_home + "/.vst3"; }
    // The installed bundle folder of a variant.
    std::string Bundle(const char* name) const { return Folder() + "/" + name + ".vst3"; }
    std::string Library(const char* name) const
    {
        return Bundle(name) + "/Contents/x86_64-linux/" + name + ".so";
    }
    // The installed copy's own configuration and log (the same loaded copy that the host loads).
    VST3TestModule::Config& Config(const char* name) { return *Lookup<VST3TestModule::Config* (*)()>(name, "TarskVST3TestModuleConfig")(); }
    VST3TestModule::CallLog& Log(const char* name) { return *Lookup<VST3TestModule::CallLog* (*)()>(name, "TarskVST3TestModuleLog")(); }

    std::string m_home;

private:
    template <class TFunction>
    TFunction Lookup(const char* name, const char* symbol)
    {
        void* library = m_libraries[name];
        EXPECT_NE(library, nullptr) << name;
        return reinterpret_cast<TFunction>(dlsym(library, symbol));
    }

    std::string m_savedHome;
    std::map<std::string, void*> m_libraries;
};

}  // namespace VST3PluginSupport
