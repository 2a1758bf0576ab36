/*
 * Merges the values of several curves or strings into one result and writes it to the targets. The
 * base link calls Update with its updating flag set, passing the source that changed or null for a
 * full update. Setters that alter the merge trigger a full update themselves, unless the link is
 * disabled or modify-only. Curve operands live in the operation only while Update runs.
 */
#include "datamodel/MultipleCaptureObjectLinks.h"

#include <cstring>
#include <string>

#include "datamodel/ValueEquals.h"

namespace Tarsk::DataModel::Objects
{

CMultipleCaptureCurveLink::CMultipleCaptureCurveLink() : m_operation(new Math::CFunctionsSum(true)) {}

CMultipleCaptureCurveLink::~CMultipleCaptureCurveLink() = default;

void CMultipleCaptureCurveLink::SetMuxOperation(const TCurveMuxOperation& operation)
{
    // A copy owns clones of its operands; emptied, it owns what it receives later.
    TCurveMuxOperation* copy = operation.CreateCopy();
    copy->SetCount(0);
    m_operation.reset(copy);
    if (IsEnabled() && !m_modifyOnly)
        GuardedUpdate(nullptr);
}

void CMultipleCaptureCurveLink::Update(const IConstCaptureCurve* changed)
{
    const int32_t count = static_cast<int32_t>(m_sources.size());
    m_operation->SetCount(count);
    // The operation owns its operands, so it gets clones and the sources keep their curves.
    // Operand order is the order in which the sources were added.
    for (int32_t i = 0; i < count; ++i)
        m_operation->SetFunction(i, m_sources[size_t(i)]->source->GetValue().Clone());
    for (size_t i = 0; i < m_targets.size(); ++i)
    {
        ICaptureCurve* target = m_targets[i].target;
        if (!IsSameObject(target, changed))
            target->SetValue(*m_operation);
    }
    // The clones are released only after the last target has been written, because SetValue reads
    // the operation with its operands in place.
    m_operation->SetCount(0);
}

TCurveMuxOperation* CreateCurveMuxOperation(const char* name)
{
    if (!name)
        return nullptr;
    // Only an exact match counts, and the caller owns the returned operation.
    if (std::strcmp(name, "+") == 0)
        return new Math::CFunctionsSum(true);
    if (std::strcmp(name, "-") == 0)
        return new Math::CFunctionsDifference(true);
    if (std::strcmp(name, "*") == 0)
        return new Math::CFunctionsProduct(true);
    if (std::strcmp(name, "/") == 0)
        return new Math::CFunctionsDivision(true);
    return nullptr;
}

CMultipleCaptureStringLink::CMultipleCaptureStringLink() = default;

CMultipleCaptureStringLink::~CMultipleCaptureStringLink() = default;

void CMultipleCaptureStringLink::SetSeparator(const char* separator)
{
    if (!separator)
        separator = "";
    if (StringEquals()(m_separator.GetCString(), separator))
        return;
    m_separator = separator;
    if (IsEnabled() && !m_modifyOnly)
        GuardedUpdate(nullptr);
}

void CMultipleCaptureStringLink::Update(const IConstCaptureString* /*changed*/)
{
    std::string joined;
    for (size_t i = 0; i < m_sources.size(); ++i)
    {
        if (i > 0)
            joined += m_separator.GetCString();
        // A null text adds nothing but keeps its separator: "a", null and "b" joined with "-" give
        // "a--b".
        const char* text = m_sources[i]->source->GetValue();
        if (text)
            joined += text;
    }
    for (size_t i = 0; i < m_targets.size(); ++i)
        m_targets[i].target->SetValue(joined.c_str());
}

}  // namespace Tarsk::DataModel::Objects
