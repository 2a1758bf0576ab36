/*
 * Presents each parameter of a VST plug-in as a model parameter that keeps no value of its own:
 * reads and writes go through the guarded calls. The collection builds one adapter per index, has
 * it read its names and links it back to itself. A change or capture started on the host side is
 * sent to the host callback, which finds the same adapter again and fires its event, so listeners
 * hear both sides along one path. Whether a parameter may be steered is asked once, for all of
 * them together.
 */
#include "hosting/vst/VSTHostParams.h"

#include <cstring>
#include <utility>

#include "datamodel/ParamValueHelpers.h"
#include "hosting/HostedText.h"

namespace Tarsk::Audio::VSTHost
{

CVSTHostParamAdapter::CVSTParamInfoAdapter::CVSTParamInfoAdapter(const CVSTHostParamAdapter& owner) : m_owner(owner)
{
}

void CVSTHostParamAdapter::CVSTParamInfoAdapter::RefreshNames()
{
    const CVSTEffectCalls& calls = m_owner.GetCalls();
    if (!calls.GetEffect())
        return;
    PluginHost::CHostedText buffer;
    calls.Dispatch(effGetParamName, m_owner.GetIndex(), 0, buffer.Get());
    m_name = buffer.Read(255).c_str();
    // Emptied between the two questions, so that a plug-in that writes no label does not get its
    // name as the unit.
    buffer.Clear();
    calls.Dispatch(effGetParamLabel, m_owner.GetIndex(), 0, buffer.Get());
    m_unit = buffer.Read(255).c_str();
}

void CVSTHostParamAdapter::CVSTParamInfoAdapter::ValueToText(char** text, double value) const
{
    if (!text)
        return;
    *text = nullptr;
    const CVSTEffectCalls& calls = m_owner.GetCalls();
    if (!calls.GetEffect())
        return;
    const int32_t index = m_owner.GetIndex();
    // effGetParamDisplay takes no value and describes only the current one, hence the comparison.
    // It is made in single precision, as the plug-in answers floats: 0.1 as a double would not
    // equal its 0.1f.
    if (!calls.IsRefused() && static_cast<float>(value) == calls.GetParameter(index))
    {
        PluginHost::CHostedText buffer;
        calls.Dispatch(effGetParamDisplay, index, 0, buffer.Get());
        const std::string display = buffer.Read(255);
        if (!display.empty())
        {
            *text = new char[display.size() + 1];
            std::memcpy(*text, display.c_str(), display.size() + 1);
            return;
        }
    }
    DataModel::Objects::FormatParamValue(text, GetType(), value);
}

bool CVSTHostParamAdapter::CVSTParamInfoAdapter::TextToValue(const char* text, double* value) const
{
    return DataModel::Objects::ParseParamValue(text, value, GetType());
}

DataModel::Objects::IParamValueToText* CVSTHostParamAdapter::CVSTParamInfoAdapter::Clone() const
{
    auto* copy = new CVSTParamInfoAdapter(m_owner);
    copy->m_name = m_name;
    copy->m_unit = m_unit;
    return copy;
}

CVSTHostParamAdapter::CVSTHostParamAdapter(int32_t index, const CVSTEffectCalls& calls,
                                           audioMasterCallback hostCallback)
    : m_index(index), m_calls(calls), m_hostCallback(hostCallback), m_info(*this)
{
}

double CVSTHostParamAdapter::GetValue() const
{
    return static_cast<double>(m_calls.GetParameter(m_index));
}

void CVSTHostParamAdapter::SetValue(double value)
{
    if (!m_calls.GetEffect() || m_calls.IsRefused())
        return;
    const float f = static_cast<float>(value);
    if (f == m_calls.GetParameter(m_index))
        return;
    m_calls.SetParameter(m_index, f);
    // Listeners are told by way of the callback, which looks up this index and calls
    // OnPluginAutomate; nothing is notified here directly.
    if (m_hostCallback)
        m_hostCallback(m_calls.GetEffect(), audioMasterAutomate, m_index, 0, nullptr, f);
}

void CVSTHostParamAdapter::BeginCapture()
{
    if (m_captured)
        return;
    // Set before the callback, which comes back into OnPluginBeginEdit and fires the event.
    m_captured = true;
    if (m_hostCallback)
        m_hostCallback(m_calls.GetEffect(), audioMasterBeginEdit, m_index, 0, nullptr, 0.0f);
}

void CVSTHostParamAdapter::EndCapture()
{
    if (!m_captured)
        return;
    m_captured = false;
    if (m_hostCallback)
        m_hostCallback(m_calls.GetEffect(), audioMasterEndEdit, m_index, 0, nullptr, 0.0f);
}

void CVSTHostParamAdapter::OnPluginBeginEdit()
{
    m_captured = true;
    m_beginCapture.Notify();
}

void CVSTHostParamAdapter::OnPluginEndEdit()
{
    m_captured = false;
    m_endCapture.Notify();
}

void CVSTHostParamAdapter::SetRawValue(double value)
{
    m_calls.SetParameter(m_index, static_cast<float>(value));
}

CVSTHostParamsAdapter::CVSTHostParamsAdapter(const CVSTEffectCalls& calls, audioMasterCallback hostCallback)
{
    const AEffect* effect = calls.GetEffect();
    const int32_t count = effect && effect->numParams > 0 ? effect->numParams : 0;
    m_params.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        m_params.push_back(std::make_unique<CVSTHostParamAdapter>(i, calls, hostCallback));
        m_params.back()->GetInfoAdapter().RefreshNames();
        m_params.back()->SetCollection(this);
    }
}

void CVSTHostParamsAdapter::AskAutomatable() const
{
    std::vector<bool> answers(m_params.size(), false);
    bool answered = false;
    for (size_t i = 0; i < m_params.size(); ++i)
    {
        answers[i] = m_params[i]->GetCalls().Dispatch(effCanBeAutomated, int32_t(i)) != 0;
        answered = answered || answers[i];
    }
    // Answers 0, 1, 0 are stored and leave only parameter 1 to the user; 0, 0, 0 is dropped, and
    // the empty list makes IsUserSettable say yes to all.
    if (answered)
        m_automatable = std::move(answers);
}

bool CVSTHostParamsAdapter::IsUserSettable(int32_t index) const
{
    // Callers that arrive together wait for one round of questions, so the list is not read while
    // it is being filled.
    std::call_once(m_automatableAsked, &CVSTHostParamsAdapter::AskAutomatable, this);
    if (index < 0 || size_t(index) >= m_automatable.size())
        return true;
    return m_automatable[size_t(index)];
}

bool CVSTHostParamAdapter::IsUserSettable() const
{
    return !m_collection || m_collection->IsUserSettable(m_index);
}

CVSTHostParamAdapter* CVSTHostParamsAdapter::GetAdapter(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_params[size_t(index)].get();
}

}  // namespace Tarsk::Audio::VSTHost
