#pragma once
// The programs of a hosted VST3 plug-in's root unit as presets: each selects its program through the
// plug-in's program-change parameter.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/CharString.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst3/VST3ComponentHandler.h"
#include "plugin/PresetEntry.h"

namespace Tarsk::Audio::VST3Host
{

class CVST3Preset : public virtual Plugin::IPreset
{
public:
    CVST3Preset(int32_t paramId, double value, Steinberg::Vst::IEditController* controller,
                CVST3ComponentHandler* handler, const char* name, PluginHost::CHostedPluginGuard& guard)
        : m_paramId(paramId),
          m_value(value),
          m_controller(controller),
          m_handler(handler),
          m_name(name),
          m_guard(guard)
    {
    }

    const char* GetName() const override { return m_name.GetCString(); }
    // Sets the controller's value, then reports it through the component handler, which updates the value
    // mirror (the processor receives the change with its next block) and notifies the parameter.
    void Load() override;

    int32_t GetParamId() const { return m_paramId; }
    double GetValue() const { return m_value; }

private:
    int32_t m_paramId;
    double m_value;
    Steinberg::Vst::IEditController* m_controller;  // borrowed
    CVST3ComponentHandler* m_handler;               // borrowed
    Core::CCharString m_name;
    PluginHost::CHostedPluginGuard& m_guard;
};

class CVST3Presets : public virtual Plugin::IPresets
{
public:
    int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
    const Plugin::IPreset& Get(int32_t index) const override { return *m_items[size_t(index)]; }
    Plugin::IPreset& Get(int32_t index) override { return *m_items[size_t(index)]; }
    CVST3Preset& GetPreset(int32_t index) { return *m_items[size_t(index)]; }

    // The programs of the root unit's program list; none without a program-change parameter of the root
    // unit, without unit information or without a root program list. Built while the plug-in is created
    // (what it throws refuses it there); the presets call it through the guard.
    void Build(Steinberg::Vst::IEditController* controller, CVST3ComponentHandler* handler,
               PluginHost::CHostedPluginGuard& guard);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<CVST3Preset>> m_items;
};

}  // namespace Tarsk::Audio::VST3Host
