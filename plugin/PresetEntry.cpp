/*
 * Applies a preset picked from a list. A file entry hands its path to the manager, which reads the
 * file; a built-in entry finds its preset through the manager's host and writes the input objects
 * itself. Both make their index current first, which can notify listeners, so the steps after that
 * use local copies and not the entry's members.
 */
#include "plugin/PresetEntry.h"

#include <cmath>

#include "core/Random.h"
#include "plugin/PluginDrivenChange.h"
#include "plugin/PresetsManager.h"

namespace Tarsk::Audio::Plugin
{

void CXMLPresetFile::SetFile(int32_t index, const char* path)
{
    m_index = index;
    m_path = path;
    // For "/u/Warm.Lead.preset" the name is "Warm.Lead".
    m_name.Adopt(m_path.CreateFileNameWithoutExtension());
}

void CXMLPresetFile::Load()
{
    if (!m_owner)
        return;
    // Copies first: a listener of the preset-changed event may rescan the list that holds this entry.
    CPresetsManager* owner = m_owner;
    const System::CFilePath path(m_path);
    owner->SetCurrentPresetIndex(m_index);
    owner->LoadPresetFile(path.GetPath());
}

namespace
{

// Null covers a missing owner, a negative index, an effect without presets and an index past the
// end, so callers need one test only.
const DSP::ILegacyPreset* FindLegacyPreset(CPresetsManager* owner, int32_t index)
{
    if (!owner || index < 0)
        return nullptr;
    const DSP::ILegacyPresets* presets = owner->GetHost().GetLegacyPresets();
    if (!presets || index >= presets->GetCount())
        return nullptr;
    return &presets->GetPreset(index);
}

// Values past the end of a preset's list read 0.
double GetLegacyValue(const DSP::ILegacyPreset& preset, int32_t index)
{
    const DSP::IConstParamsValues& values = preset.GetValues();
    return index >= 0 && index < values.GetCount() ? values.GetValue(index) : 0.0;
}

void SetInGesture(DataModel::ICaptureParam& param, double value)
{
    param.BeginCapture();
    param.SetValue(value);
    param.EndCapture();
}

}  // namespace

const char* CAudioPluginLegacyPreset::GetName() const
{
    const DSP::ILegacyPreset* preset = FindLegacyPreset(m_owner, m_index);
    const char* name = preset ? preset->GetName() : nullptr;
    return name ? name : "";
}

void CAudioPluginLegacyPreset::Load()
{
    const DSP::ILegacyPreset* preset = FindLegacyPreset(m_owner, m_index);
    if (!preset)
        return;
    CPresetsManager* owner = m_owner;
    owner->SetCurrentPresetIndex(m_index);
    // The preset's values are the plug-in's own, never the user's automation.
    const CPluginDrivenChange restoring(CPluginDrivenChange::EKind::kRestore);

    // The index is already current here: without inputs the preset is selected but no value
    // changes.
    IInputParamObjects* inputs = owner->GetHost().GetInputParamObjects();
    if (!inputs || inputs->GetCount() == 0)
        return;
    inputs->Get(0).SetValue(0.0);

    const int32_t count = inputs->GetCount();
    switch (preset->GetFormat())
    {
    case kValuesPreset:
        // Input 0 is skipped, hence the shift by one: with a count of 4, inputs 1 to 3 take values
        // 0 to 2. If the preset holds just two values, input 3 is set to 0.
        for (int32_t i = 1; i < count; ++i)
            SetInGesture(inputs->Get(i), GetLegacyValue(*preset, i - 1));
        break;
    case kRandomPreset:
    {
        // The preset's values only say which inputs are drawn.
        Core::CRandomGenerator random;
        random.Seed();
        for (int32_t i = 1; i < count; ++i)
        {
            const double flag = GetLegacyValue(*preset, i - 1);
            // NaN compares unequal to 0, so without its own test it would count as a request to
            // draw.
            if (flag == 0.0 || std::isnan(flag))
                continue;
            DataModel::ICaptureParam& param = inputs->Get(i);
            const DataModel::Objects::IConstParamInfo& info = param.GetInfo();
            SetInGesture(param, random.UniformDouble(info.GetMin(), info.GetMax()));
        }
        break;
    }
    // An unknown format leaves the effect's inputs as they were, though the index and bypass have
    // changed by now.
    default:
        break;
    }
}

CAudioPluginLegacyPresets::CAudioPluginLegacyPresets(CPresetsManager& owner)
{
    const DSP::ILegacyPresets* presets = owner.GetHost().GetLegacyPresets();
    const int32_t count = presets ? presets->GetCount() : 0;
    if (count <= 0)
        return;
    // The items must exist before the loop assigns to them by position.
    SetCount(count, true);
    for (int32_t i = 0; i < count; ++i)
        GetItem(i) = CAudioPluginLegacyPreset(&owner, i);
}

}  // namespace Tarsk::Audio::Plugin
