#pragma once

#include "core/EventProvider.h"

namespace Tarsk::CoreUtilities
{

// Keeps a command registered on a provider for the holder's lifetime. The provider must outlive
// the holder; neither the provider nor the command is owned.
class CCallbackHelper
{
public:
    CCallbackHelper(Tarsk::Core::IEventProvider* pProvider, Tarsk::Core::ICommand* pCommand)
        : m_pProvider(pProvider), m_pCommand(pCommand)
    {
        if (m_pProvider)
            m_pProvider->AddListener(m_pCommand);
    }
    virtual ~CCallbackHelper()
    {
        if (m_pProvider)
            m_pProvider->RemoveAllListeners(m_pCommand);
    }

    CCallbackHelper(const CCallbackHelper&) = delete;
    CCallbackHelper& operator=(const CCallbackHelper&) = delete;

private:
    Tarsk::Core::IEventProvider* m_pProvider;
    Tarsk::Core::ICommand* m_pCommand;
};

}  // namespace Tarsk::CoreUtilities
