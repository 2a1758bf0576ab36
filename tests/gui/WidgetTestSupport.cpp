#include <gtest/gtest.h>

#include "tests/gui/WidgetTestSupport.h"

#include <cairo.h>
#include <unistd.h>

#include <string>

#include "gui/x11/X11EventLoop.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xutil.h>

namespace WidgetTest
{

bool CLoggingKeyboardTarget::WantsKey(const Tarsk::GUI::IKeyEvent& event)
{
    for (int32_t code : wanted)
        if (code == event.GetKeyCode())
            return true;
    return false;
}

void CLoggingKeyboardTarget::OnKeyDown(const Tarsk::GUI::IKeyEvent& event)
{
    log.push_back("down " + std::to_string(event.GetKeyCode()));
}

void CLoggingKeyboardTarget::OnKeyUp(const Tarsk::GUI::IKeyEvent& event)
{
    log.push_back("up " + std::to_string(event.GetKeyCode()));
}

CShowWidget::~CShowWidget()
{
    // The view goes before the graphics it shows.
    DestroyNative();
}

Tarsk::GUI::IMouseTarget* CShowWidget::GetMouseTarget()
{
    return pMouse ? static_cast<Tarsk::GUI::IMouseTarget*>(pMouse) : CCustomWidget::GetMouseTarget();
}

Tarsk::GUI::IKeyboardTarget* CShowWidget::GetKeyboardTarget()
{
    return pKeyboard ? static_cast<Tarsk::GUI::IKeyboardTarget*>(pKeyboard) : CCustomWidget::GetKeyboardTarget();
}

void CShowWidget::OnFrameChanged()
{
    CCustomWidget::OnFrameChanged();
    if (m_pGraphics)
        m_pGraphics->SetSize(GetSize());
}

bool PumpUntil(const std::function<bool()>& condition, int32_t passes)
{
    Tarsk::GUI::CX11EventLoop& loop = Tarsk::GUI::CX11EventLoop::Get();
    for (int32_t i = 0; i < passes; ++i)
    {
        if (loop.GetDisplay())
            XSync(loop.GetDisplay(), False);
        loop.RunPending();
        if (condition())
            return true;
        usleep(2000);
    }
    return condition();
}

void Pump(int32_t passes)
{
    int32_t n = 0;
    PumpUntil([&n, passes] { return ++n >= passes; }, passes);
}

SPixel ReadPixel(Display* pDisplay, unsigned long window, int x, int y)
{
    SPixel pixel;
    XImage* pImage = XGetImage(pDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!pImage)
        return pixel;
    const unsigned long value = XGetPixel(pImage, 0, 0);
    pixel.r = int((value >> 16) & 0xFF);
    pixel.g = int((value >> 8) & 0xFF);
    pixel.b = int(value & 0xFF);
    XDestroyImage(pImage);
    return pixel;
}

void SavePicture(Display* pDisplay, unsigned long window, const char* name)
{
    const char* folder = TarskTest::GetPngOutputFolder();
    XWindowAttributes attributes;
    if (!folder || !XGetWindowAttributes(pDisplay, window, &attributes))
        return;
    XImage* pImage =
        XGetImage(pDisplay, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!pImage)
        return;
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(pSurface));
    const int stride = cairo_image_surface_get_stride(pSurface) / 4;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            data[y * stride + x] = uint32_t(XGetPixel(pImage, x, y) & 0xFFFFFF);
    cairo_surface_mark_dirty(pSurface);
    cairo_surface_write_to_png(pSurface, (std::string(folder) + "/" + name + ".png").c_str());
    cairo_surface_destroy(pSurface);
    XDestroyImage(pImage);
}

}  // namespace WidgetTest
