/*
 * Passes host calls on to the borrowed interface; with a null one the size reads 0 by 0, Open
 * fails and Close does nothing.
 */
#include "plugin/PluginEditor.h"

#include "plugin/PluginGUI.h"

namespace Tarsk::Audio::Plugin
{

Core::C2DSize CPluginEditor::GetSize() const
{
    int32_t width = 0;
    int32_t height = 0;
    if (m_userInterface)
        m_userInterface->GetSize(width, height);
    return Core::C2DSize(width, height);
}

Core::IEventProvider& CPluginEditor::GetSizeChangedEvent() const
{
    // A missing interface and an interface that returns null both end at the fallback, so the
    // returned reference is valid either way.
    Core::IEventProvider* event = m_userInterface ? m_userInterface->GetSizeChangedEvent() : nullptr;
    return event ? *event : m_noSizeEvent;
}

bool CPluginEditor::Open(void* parentView)
{
    if (!parentView || !m_userInterface)
        return false;
    m_userInterface->Open(parentView);
    m_userInterface->SetVisible(true);
    return true;
}

void CPluginEditor::Close()
{
    if (m_userInterface)
        m_userInterface->Close();
}

}  // namespace Tarsk::Audio::Plugin
