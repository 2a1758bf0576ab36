/*
 * Backs a read-only parameter with a constant function; the constructor puts an owned 0 in place
 * of null, so GetValue needs no check.
 */
#include "datamodel/ConstantToCaptureParamAdapter.h"

#include "math/Constant.h"

namespace Tarsk::DataModel::Objects
{

CConstantToCaptureParamAdapter::CConstantToCaptureParamAdapter(const Math::IConstant* constant, int32_t ownership)
{
    if (constant)
        m_constant.Set(constant, ownership != 0);
    else
        m_constant.Set(new Math::CConstant(0.0), true);
}

CConstantToCaptureParamAdapter::~CConstantToCaptureParamAdapter() = default;

}  // namespace Tarsk::DataModel::Objects
