#include "datamodel/StoredCodeLoads.h"

namespace Tarsk::DataModel
{

namespace
{

// A plain pointer, so that no thread registers anything for its end.
thread_local CStoredCodeLoads::CScope* t_pInnermost = nullptr;

}  // namespace

CStoredCodeLoads::CScope::CScope(bool allowed) : m_pOuter(t_pInnermost), m_bAllowed(allowed)
{
    t_pInnermost = this;
}

CStoredCodeLoads::CScope::~CScope()
{
    t_pInnermost = m_pOuter;
}

bool CStoredCodeLoads::MayLoad()
{
    CScope* scope = t_pInnermost;
    if (!scope || scope->m_bAllowed)
        return true;
    ++scope->m_refused;
    return false;
}

int32_t CStoredCodeLoads::GetRefusedCount()
{
    return t_pInnermost ? t_pInnermost->m_refused : 0;
}

}  // namespace Tarsk::DataModel
