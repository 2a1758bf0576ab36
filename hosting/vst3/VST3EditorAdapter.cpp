#include "hosting/vst3/VST3EditorAdapter.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;

CVST3EditorAdapter::CVST3EditorAdapter(IPlugView* view) : m_view(view)
{
    if (m_view)
    {
        m_view->addRef();
        m_view->setFrame(this);
    }
}

CVST3EditorAdapter::~CVST3EditorAdapter() { Detach(); }

bool CVST3EditorAdapter::Open(void* parentView)
{
    if (!m_view || m_view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultOk)
        return false;
    m_parent = parentView;
    ViewRect rect;
    if (m_view->getSize(&rect) == kResultOk)
        SetSize(Core::C2DSize(rect.getWidth(), rect.getHeight()));
    const bool attached = m_view->attached(parentView, kPlatformTypeX11EmbedWindowID) == kResultOk;
    if (m_view->getSize(&rect) == kResultOk)
        SetSize(Core::C2DSize(rect.getWidth(), rect.getHeight()));
    return attached;
}

void CVST3EditorAdapter::Close()
{
    if (m_parent && m_view)
        m_view->removed();
    m_parent = nullptr;
    SetSize(Core::C2DSize(0, 0));
}

void CVST3EditorAdapter::Detach()
{
    Close();
    if (m_view)
    {
        m_view->setFrame(nullptr);
        m_view->release();
        m_view = nullptr;
    }
}

tresult CVST3EditorAdapter::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, IPlugFrame::iid.bytes) || IsSameTUID(iid, FUnknown::iid.bytes))
    {
        *obj = static_cast<IPlugFrame*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult CVST3EditorAdapter::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!newSize || !view || view != m_view)
        return kInvalidArgument;
    SetSize(Core::C2DSize(newSize->getWidth(), newSize->getHeight()));
    return kResultOk;
}

void CVST3EditorAdapter::SetSize(const Core::C2DSize& size)
{
    if (size == m_size)
        return;
    m_size = size;
    m_sizeChanged.Notify();
}

}  // namespace Tarsk::Audio::VST3Host
