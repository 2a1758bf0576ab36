#include "hosting/vst/VSTEditorAdapter.h"

#include "core/AutoreleasePool.h"

namespace Tarsk::Audio::VSTHost
{

CVSTEditorAdapter::CVSTEditorAdapter(AEffect* effect) : m_effect(effect), m_size(0, 0) {}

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
    if (!m_effect)
        return;
    ERect* rect = nullptr;
    m_effect->dispatcher(m_effect, effEditGetRect, 0, 0, &rect, 0.0f);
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
    if (!m_effect)
        return false;
    ReadRect();
    m_parentView = parentView;
    m_open = true;
    m_effect->dispatcher(m_effect, effEditOpen, 0, 0, parentView, 0.0f);
    ReadRect();
    return true;
}

void CVSTEditorAdapter::Close()
{
    [[maybe_unused]] System::COSXAutoreleasePool pool;
    // Tracked apart from the parent, so that an editor opened in a null parent is still closed.
    if (m_open)
    {
        if (m_effect)
            m_effect->dispatcher(m_effect, effEditClose, 0, 0, nullptr, 0.0f);
        m_parentView = nullptr;
        m_open = false;
    }
    SetSize(Core::C2DSize(0, 0));
}

void CVSTEditorAdapter::Idle()
{
    if (!m_effect)
        return;
    m_effect->dispatcher(m_effect, effIdle, 0, 0, nullptr, 0.0f);
    m_effect->dispatcher(m_effect, effEditIdle, 0, 0, nullptr, 0.0f);
    if (m_pollsSize)
        ReadRect();
}

}  // namespace Tarsk::Audio::VSTHost
