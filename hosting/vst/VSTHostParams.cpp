#include "hosting/vst/VSTHostParams.h"

#include <cstring>
#include <utility>

#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::Audio::VSTHost
{

void CVSTTextBuffer::Clear()
{
    std::memset(m_text, 0, sizeof(m_text));
}

const char* CVSTTextBuffer::Read(int32_t maxLength)
{
    if (maxLength < 0 || maxLength >= kSize)
        maxLength = kSize - 1;
    m_text[maxLength] = 0;
    m_text[kSize - 1] = 0;
    return m_text;
}

CVSTHostParamAdapter::CVSTParamInfoAdapter::CVSTParamInfoAdapter(const CVSTHostParamAdapter& owner) : m_owner(owner)
{
}

void CVSTHostParamAdapter::CVSTParamInfoAdapter::RefreshNames()
{
    AEffect* effect = m_owner.GetEffect();
    if (!effect)
        return;
    CVSTTextBuffer buffer;
    effect->dispatcher(effect, effGetParamName, m_owner.GetIndex(), 0, buffer.Get(), 0.0f);
    m_name = buffer.Read(255);
    buffer.Clear();
    effect->dispatcher(effect, effGetParamLabel, m_owner.GetIndex(), 0, buffer.Get(), 0.0f);
    m_unit = buffer.Read(255);
}

void CVSTHostParamAdapter::CVSTParamInfoAdapter::ValueToText(char** text, double value) const
{
    if (!text)
        return;
    *text = nullptr;
    AEffect* effect = m_owner.GetEffect();
    if (!effect)
        return;
    const int32_t index = m_owner.GetIndex();
    if (static_cast<float>(value) == effect->getParameter(effect, index))
    {
        CVSTTextBuffer buffer;
        effect->dispatcher(effect, effGetParamDisplay, index, 0, buffer.Get(), 0.0f);
        const char* display = buffer.Read(255);
        if (display[0])
        {
            const size_t length = std::strlen(display);
            *text = new char[length + 1];
            std::memcpy(*text, display, length + 1);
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

CVSTHostParamAdapter::CVSTHostParamAdapter(int32_t index, AEffect* effect, audioMasterCallback hostCallback)
    : m_index(index), m_effect(effect), m_hostCallback(hostCallback), m_info(*this)
{
}

double CVSTHostParamAdapter::GetValue() const
{
    if (!m_effect)
        return 0.0;
    return static_cast<double>(m_effect->getParameter(m_effect, m_index));
}

void CVSTHostParamAdapter::SetValue(double value)
{
    if (!m_effect)
        return;
    const float f = static_cast<float>(value);
    if (f == m_effect->getParameter(m_effect, m_index))
        return;
    m_effect->setParameter(m_effect, m_index, f);
    if (m_hostCallback)
        m_hostCallback(m_effect, audioMasterAutomate, m_index, 0, nullptr, f);
}

void CVSTHostParamAdapter::BeginCapture()
{
    if (m_captured)
        return;
    m_captured = true;
    if (m_hostCallback)
        m_hostCallback(m_effect, audioMasterBeginEdit, m_index, 0, nullptr, 0.0f);
}

void CVSTHostParamAdapter::EndCapture()
{
    if (!m_captured)
        return;
    m_captured = false;
    if (m_hostCallback)
        m_hostCallback(m_effect, audioMasterEndEdit, m_index, 0, nullptr, 0.0f);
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
    if (m_effect)
        m_effect->setParameter(m_effect, m_index, static_cast<float>(value));
}

CVSTHostParamsAdapter::CVSTHostParamsAdapter(AEffect* effect, audioMasterCallback hostCallback)
{
    const int32_t count = effect && effect->numParams > 0 ? effect->numParams : 0;
    m_params.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        m_params.push_back(std::make_unique<CVSTHostParamAdapter>(i, effect, hostCallback));
        m_params.back()->GetInfoAdapter().RefreshNames();
        m_params.back()->SetCollection(this);
    }
}

void CVSTHostParamsAdapter::AskAutomatable() const
{
    std::vector<bool> answers(m_params.size(), false);
    bool answered = false;
    for (size_t i = 0; i < m_params.size(); ++i)
        if (AEffect* effect = m_params[i]->GetEffect())
        {
            answers[i] = effect->dispatcher(effect, effCanBeAutomated, int32_t(i), 0, nullptr, 0.0f) != 0;
            answered = answered || answers[i];
        }
    if (answered)
        m_automatable = std::move(answers);
}

bool CVSTHostParamsAdapter::IsUserSettable(int32_t index) const
{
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
