// The probe's editor: a green field with a magenta block, drawn with cairo; after its first idle calls it
// grows, asking its host for the new size.
#include "DistrhoUI.hpp"

START_NAMESPACE_DISTRHO

class CProbeUI : public UI
{
public:
    CProbeUI() : UI(kProbeWidth, kProbeHeight) {}

protected:
    void parameterChanged(uint32_t, float) override {}

    void uiIdle() override
    {
        if (++m_idles == kProbeIdlesBeforeGrowing)
            setSize(kProbeWideWidth, kProbeWideHeight);
    }

    void onDisplay() override
    {
        cairo_t* cr = static_cast<const CairoGraphicsContext&>(getGraphicsContext()).handle;
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0xC0 / 255.0, 0x40 / 255.0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0xE0 / 255.0, 0x10 / 255.0, 0xA0 / 255.0);
        cairo_rectangle(cr, 40, 40, 80, 60);
        cairo_fill(cr);
    }

private:
    int m_idles = 0;
};

UI* createUI() { return new CProbeUI(); }

END_NAMESPACE_DISTRHO
