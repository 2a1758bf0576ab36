#include "SkinEngine/OpenUrlCommand.h"

#include "core/SystemUtilities.h"

bool COpenUrlFunctionWrapperCommand::Open() const
{
    if (!m_text)
        return false;
    return Tarsk::System::OpenWithApplication(m_text->GetValue(), nullptr);
}
