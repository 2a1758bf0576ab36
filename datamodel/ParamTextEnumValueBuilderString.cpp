/*
 * Lends a descriptor a converter built from a list of names. ApplyText stores the text, numbers
 * the names from the target's minimum and installs the converter, or the fallback when the text is
 * empty. The target's change event then keeps the numbering in step with the minimum, until
 * Disconnect ends the loan.
 */
#include "datamodel/ParamTextEnumValueBuilderString.h"

#include <cmath>

namespace Tarsk::DataModel::Objects
{

CParamTextEnumValueBuilderString::CParamTextEnumValueBuilderString(IParamInfo* target, IParamValueToText* fallback)
    : CCaptureString(""), m_enumToText(nullptr, 0), m_fallback(fallback, true), m_target(target),
      m_targetListener(this, &CParamTextEnumValueBuilderString::OnTargetChanged)
{
    if (!m_target)
        return;
    if (m_fallback.IsSet())
        m_target->SetValueToText(m_fallback.Get(), 0);
    m_target->GetEventProvider()->AddListener(m_targetListener);
}

CParamTextEnumValueBuilderString::~CParamTextEnumValueBuilderString()
{
    Disconnect();
}

int32_t CParamTextEnumValueBuilderString::TargetFirstValue() const
{
    // std::round rounds halves away from zero.
    return static_cast<int32_t>(std::round(m_target->GetMin()));
}

void CParamTextEnumValueBuilderString::ApplyText(const char* text)
{
    CCaptureString::ApplyText(text);
    if (!m_target)
        return;
    const char* current = GetValue();
    // The names are set before the install, because SetValueToText notifies the target's listeners
    // at once.
    m_enumToText.SetNames(current, TargetFirstValue());
    if ((!current || !*current) && m_fallback.IsSet())
        m_target->SetValueToText(m_fallback.Get(), 0);
    else
        m_target->SetValueToText(&m_enumToText, 0);
}

void CParamTextEnumValueBuilderString::OnTargetChanged()
{
    // Installing a converter also leads here; the unchanged first value then ends it.
    const int32_t firstValue = TargetFirstValue();
    if (firstValue != m_enumToText.GetFirstValue())
        m_enumToText.SetNames(GetValue(), firstValue);
}

void CParamTextEnumValueBuilderString::Disconnect()
{
    if (!m_target)
        return;
    IParamInfo* target = m_target;
    m_target = nullptr;
    // The listener goes first: SetValueToText below notifies, and OnTargetChanged would then run
    // on the null m_target.
    target->GetEventProvider()->RemoveAllListeners(&m_targetListener);
    IParamValueToText* used = target->GetValueToText();
    if (used && (used == &m_enumToText || used == m_fallback.Get()))
        target->SetValueToText(used->Clone(), 1);
}

}  // namespace Tarsk::DataModel::Objects
