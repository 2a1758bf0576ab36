#include "hosting/vst/VSTEditorAdapter.h"

#include "core/AutoreleasePool.h"

namespace Tarsk::Audio::VSTHost
{

CVSTEditorAdapter::CVSTEditorAdapter(const CVSTEffectCalls& calls) : m_calls(calls), m_size(0, 0) {}

CVSTEditorAdapter::~CVSTEditorAdapter()
{
    Close();
}

void CVSTEditorAdapter::SetSize(const Core::C2DSize& size)
{
    // A rectangle of the plug-in is untrusted: a negative extent is no size.
    if (size.width < 0 || size.height < 0)
        return;
    if (size.width == m_size.width && size.height == m_size.height)
        return;
    m_size = size;
    m_sizeChanged.Notify();
}

void CVSTEditorAdapter::ReadRect()
{
    ERect* rect = nullptr;
    m_calls.Dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect)
        return;
    const int32_t width = int32_t(rect->right) - int32_t(rect->left);
    const int32_t height = int32_t(rect->bottom) - int32_t(rect->top);
    if (width <= 0 || height <= 0)
        return;
    SetSize(Core::C2DSize(width, height));
}

bool CVSTEditorAdapter::Open(void* parentView)
{
    [[maybe_unused]] System::COSXAutoreleasePool pool;
    Close();
    if (!m_calls.GetEffect() || m_calls.IsRefused())
        return false;
    ReadRect();
    m_parentView = parentView;
    m_open = true;
    m_calls.Dispatch(effEditOpen, 0, 0, parentView);
    ReadRect();
    // A plug-in that threw while it opened is closed again (its window may exist in part).
    if (m_calls.IsRefused())
    {
        Close();
        return false;
    }
    return true;
}

void CVSTEditorAdapter::Close()
{
    [[maybe_unused]] System::COSXAutoreleasePool pool;
    // Tracked apart from the parent, so that an editor opened in a null parent is still closed.
    if (m_open)
    {
        m_calls.DispatchToRelease(effEditClose);
        m_parentView = nullptr;
        m_open = false;
    }
    SetSize(Core::C2DSize(0, 0));
}

void CVSTEditorAdapter::Idle()
{
    if (m_calls.IsRefused())
        return;
    m_calls.Dispatch(effIdle);
    m_calls.Dispatch(effEditIdle);
    if (m_pollsSize)
        ReadRect();
}

}  // namespace Tarsk::Audio::VSTHost
