/*
 * Passes the host's editor calls to a borrowed user interface and tells the wrapper, when the
 * effect is one, which thread they arrive on and whether the editor is open. The open flag ties
 * the calls together: it is set only after the interface has opened, and idle work and window
 * resizing depend on it. Interface and wrapper may each be null.
 */
#include "plugin/vst/VSTPlugEditor.h"

#include "plugin/vst/VSTPlug.h"

namespace TarskExt::VSTPlugin
{

namespace
{
VstInt16 ToRectCoordinate(int32_t value)
{
    // ERect holds 16-bit coordinates, so 40000 becomes 32767 instead of wrapping negative.
    return VstInt16(value < 0 ? 0 : (value > 32767 ? 32767 : value));
}
}  // namespace

VSTPlugEditor::VSTPlugEditor(AudioEffectX* effect, Tarsk::Audio::Plugin::IPluginGUI* userInterface)
    : AEffEditor(effect),
      m_userInterface(userInterface),
      m_plug(effect),
      m_vstPlug(dynamic_cast<CVSTPlug*>(effect)),
      m_sizeListener(this, &VSTPlugEditor::OnGUISizeChanged)
{
    if (m_userInterface)
        m_userInterface->GetSizeChangedEvent()->AddListener(m_sizeListener);
}

VSTPlugEditor::~VSTPlugEditor()
{
    if (m_userInterface)
    {
        // The listener is a member, so the event must drop it before this object is gone.
        Tarsk::Core::ICommand* listener = &m_sizeListener;
        m_userInterface->GetSizeChangedEvent()->RemoveListener(listener, false);
    }
    m_userInterface = nullptr;
    m_standbyView = nullptr;
}

bool VSTPlugEditor::getRect(ERect** rect)
{
    if (!rect)
        return false;
    if (m_vstPlug)
        m_vstPlug->GetHostNotifier().NoteGUIThread();
    if (!m_open && m_standbyView)
        open(m_standbyView);
    int32_t width = 0, height = 0;
    GetGUISize(width, height);
    // ERect runs top, left, bottom, right: an 800 by 600 interface gives {0, 0, 600, 800}.
    m_rect = ERect{0, 0, ToRectCoordinate(height), ToRectCoordinate(width)};
    *rect = &m_rect;
    return true;
}

bool VSTPlugEditor::open(void* ptr)
{
    if (m_vstPlug)
        m_vstPlug->GetHostNotifier().NoteGUIThread();
    if (m_userInterface)
    {
        // An interface that could not open in the host's window leaves the editor closed.
        if (!m_userInterface->Open(ptr))
            return false;
        m_userInterface->SetVisible(true);
    }
    m_systemWindow = ptr;
    m_open = true;
    if (m_vstPlug)
        m_vstPlug->GetHostNotifier().SetEditorOpen(true);
    return true;
}

void VSTPlugEditor::close()
{
    if (m_userInterface)
        m_userInterface->Close();
    m_open = false;
    if (m_vstPlug)
        m_vstPlug->GetHostNotifier().SetEditorOpen(false);
}

void VSTPlugEditor::idle()
{
    if (m_open && m_userInterface)
        m_userInterface->Idle();
    // The flag is read again after Idle, so an editor closed while events were pumped reports
    // nothing.
    if (m_open && m_vstPlug)
    {
        m_vstPlug->GetHostNotifier().NoteGUIThread();
        m_vstPlug->GetHostNotifier().NoteEditorIdle();
        m_vstPlug->ReportPendingAutomation();
    }
}

void VSTPlugEditor::GetGUISize(int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
    if (m_userInterface)
        m_userInterface->GetSize(width, height);
}

void VSTPlugEditor::OnGUISizeChanged()
{
    // During a first open the flag is still false, so a size change raised inside Open requests no
    // resize.
    if (!m_open || !m_userInterface || !m_plug)
        return;
    int32_t width = 0, height = 0;
    GetGUISize(width, height);
    m_plug->sizeWindow(width, height);
}

}  // namespace TarskExt::VSTPlugin
