#pragma once
// A VST 2.4 module driven as a host drives it, through its binary interface only: loaded with dlopen and
// every instance created through its entry point and dispatcher. Used for the plug-in's own modules and for
// the third-party reference plug-ins that benchmarks compare against in the same run.

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/vst/VSTInterface.h"

namespace TarskBench
{

constexpr int32_t kPluginBlockFrames = 512;
constexpr float kPluginSampleRate = 48000.0f;

// Answers what a plain host answers; reference plug-ins ask for the rate and block size.
inline VstIntPtr PluginHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return VstIntPtr(kPluginSampleRate);
        case audioMasterGetBlockSize:
            return kPluginBlockFrames;
        default:
            return 0;
    }
}

class CPluginModule
{
public:
    explicit CPluginModule(const std::string& path)
    {
        if (path.empty())
            return;
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return;
        m_entry = reinterpret_cast<VSTPluginMainProc>(dlsym(m_handle, "VSTPluginMain"));
        if (!m_entry)
            m_entry = reinterpret_cast<VSTPluginMainProc>(dlsym(m_handle, "main"));
    }
    ~CPluginModule()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    CPluginModule(const CPluginModule&) = delete;
    CPluginModule& operator=(const CPluginModule&) = delete;

    bool IsLoaded() const { return m_entry != nullptr; }

    // Entry point, effOpen, sample rate, block size, effMainsChanged(1).
    AEffect* CreateOpenResume() const
    {
        if (!m_entry)
            return nullptr;
        AEffect* effect = m_entry(PluginHostCallback);
        if (!effect || effect->magic != kEffectMagic)
            return nullptr;
        Dispatch(effect, effOpen);
        Dispatch(effect, effSetSampleRate, 0, 0, nullptr, kPluginSampleRate);
        Dispatch(effect, effSetBlockSize, 0, kPluginBlockFrames);
        Dispatch(effect, effMainsChanged, 0, 1);
        return effect;
    }

    static void Close(AEffect* effect)
    {
        Dispatch(effect, effMainsChanged, 0, 0);
        Dispatch(effect, effClose);
    }

    static VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                              void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

private:
    void* m_handle = nullptr;
    VSTPluginMainProc m_entry = nullptr;
};

#ifdef TARSK_VST_STEREO_MODULE
// The plug-in's own stereo module, loaded once per run; TARSK_BENCH_MODULE names another build of it (an
// older one, to compare with in turns).
inline CPluginModule& StereoModule()
{
    static CPluginModule module([] {
        if (const char* path = std::getenv("TARSK_BENCH_MODULE"))
            return std::string(path);
        return std::string(TARSK_VST_STEREO_MODULE);
    }());
    return module;
}
#endif

// The stereo compressor the effect at its defaults is compared with: Debian's LSP build (installed by
// scripts/install-deps.sh), or the module named by TARSK_BENCH_COMPRESSOR.
inline CPluginModule& ReferenceCompressorModule()
{
    static CPluginModule module([] {
        if (const char* path = std::getenv("TARSK_BENCH_COMPRESSOR"))
            return std::string(path);
        return std::string("/usr/lib/vst/lsp-plugins/compressor-stereo.so");
    }());
    return module;
}

}  // namespace TarskBench
