// Pictures of a plug-in's editor for the user manual: the module is loaded as a host loads it, its editor
// opened inside a window of our own on the X display named by DISPLAY (fulminor/factory/render-editor-pictures.sh
// starts a private Xvfb for it), idled until every pixel is painted, and the window's pixels written as a PNG
// to look at and a one-page PDF for the manual.
//
// Usage: tarsk-editor-picture <module.so> <output path without extension> [--preset <file.preset>]
//                             [--set <name>=<normalized value>]... [--play]
//
// --preset loads a preset file as a host loads a state chunk; --set sets a parameter as a host automates it;
// --play feeds a test signal (a low note with its harmonics over soft noise) while the editor is idled, so
// that meters and spectra show what they do with sound. Without --play nothing random is drawn: the same
// build gives the same picture.
//
// This program stands in for a host, like the offline host beside it: the window it opens the editor in and
// the read-back of the pixels are the host's side of the editor interface, not part of the plug-in.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"

using namespace Tarsk::Tools;

namespace
{

// A colour no skin uses for a whole pixel: what is still this colour is not painted yet.
constexpr unsigned long kUnpaintedColour = 0xFF00FF;

long CountUnpaintedPixels(XImage* image, int width, int height)
{
    long count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += (XGetPixel(image, x, y) & 0xFFFFFF) == kUnpaintedColour;
    return count;
}

// The window's pixels as a cairo image, or null. The caller destroys it.
cairo_surface_t* ReadWindow(Display* display, Window window, int width, int height, long* unpainted)
{
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    *unpainted = CountUnpaintedPixels(image, width, height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x)
            row[x] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return surface;
}

// The picture as a one-page PDF at its pixel size as 96 dots per inch; groff scales it to the width the manual
// gives. Written by hand rather than by cairo's PDF surface: groff's PDF driver reads only plain PDF objects,
// and cairo puts comments inside them.
bool WritePdf(cairo_surface_t* picture, int width, int height, const std::string& path)
{
    std::string pixels;
    pixels.reserve(size_t(width) * size_t(height) * 3);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x)
        {
            pixels += char((row[x] >> 16) & 0xFF);
            pixels += char((row[x] >> 8) & 0xFF);
            pixels += char(row[x] & 0xFF);
        }
    }
    uLongf packedSize = compressBound(uLong(pixels.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(pixels.data()), uLong(pixels.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    char size[64];
    char placement[96];
    std::snprintf(size, sizeof(size), "%.2f %.2f", width * 0.75, height * 0.75);
    std::snprintf(placement, sizeof(placement), "%.2f 0 0 %.2f 0 0", width * 0.75, height * 0.75);
    const std::string content = std::string("q ") + placement + " cm /Im0 Do Q\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ") + size +
            "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
            std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
            std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
    std::string document = "%PDF-1.4\n";
    std::string offsets;
    int number = 0;
    for (const std::string& object : objects)
    {
        char offset[32];
        std::snprintf(offset, sizeof(offset), "%010zu 00000 n \n", document.size());
        offsets += offset;
        document += std::to_string(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const size_t xref = document.size();
    document += "xref\n0 " + std::to_string(number + 1) + "\n0000000000 65535 f \n" + offsets;
    document += "trailer\n<< /Size " + std::to_string(number + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";

    // Written beside the old picture and renamed over it, so that a failed run leaves the old one whole.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(document.data(), 1, document.size(), file) == document.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tarsk-editor-picture: %s\n", message.c_str());
    return 1;
}

struct SOptions
{
    std::string preset;
    std::vector<std::pair<std::string, float>> settings;
    bool play = false;
};

// The test signal of --play, block by block: a 110 Hz note with decaying harmonics and soft noise, at about
// -10 dBFS, the same on every channel.
class CTestSignal
{
public:
    explicit CTestSignal(double sampleRate) : m_sampleRate(sampleRate) {}

    void Fill(std::vector<std::vector<float>>& channels, int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            double sample = 0;
            for (int harmonic = 1; harmonic <= 12; ++harmonic)
                sample += 0.18 / harmonic * std::sin(2.0 * 3.14159265358979323846 * 110.0 * harmonic * m_time);
            m_noise = m_noise * 1664525u + 1013904223u;
            sample += 0.02 * (double(m_noise >> 8) / double(1u << 24) - 0.5);
            m_time += 1.0 / m_sampleRate;
            for (std::vector<float>& channel : channels)
                channel[size_t(i)] = float(sample);
        }
    }

private:
    double m_sampleRate;
    double m_time = 0;
    uint32_t m_noise = 1;
};

// Loads a preset file into the effect as a state chunk (the file's text with its terminating zero).
bool LoadPreset(CVSTHostEffect& effect, const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof())
    {
        error = "could not read " + path;
        return false;
    }
    if (text.empty() || text.size() > (64u << 20))
    {
        error = path + " is no preset file";
        return false;
    }
    text.push_back('\0');
    if (effect.SetChunk(text.data(), int32_t(text.size())) != 1)
    {
        error = "the effect refused " + path;
        return false;
    }
    return true;
}

int RenderEditor(Display* display, const char* modulePath, const std::string& output, const SOptions& options)
{
    CVSTModule module;
    std::string error;
    if (!module.Load(modulePath, &error, true))
        return Fail(error);
    CVSTHostEffect effect;
    if (!effect.Create(module.GetEntry(), &error))
        return Fail(error);
    if (!(effect.GetFlags() & effFlagsHasEditor))
        return Fail(std::string(modulePath) + " has no editor");
    if (!options.preset.empty() && !LoadPreset(effect, options.preset, error))
        return Fail(error);
    for (const auto& [name, value] : options.settings)
    {
        const int32_t index = effect.FindParameter(name);
        if (index < 0)
            return Fail(std::string(modulePath) + " has no parameter \"" + name + "\"");
        effect.SetParameter(index, value);
    }
    constexpr int32_t kBlock = 512;
    std::vector<std::vector<float>> inputs(size_t(effect.GetNumInputs()), std::vector<float>(kBlock));
    std::vector<std::vector<float>> outputs(size_t(effect.GetNumOutputs()), std::vector<float>(kBlock));
    std::vector<float*> inputPointers, outputPointers;
    for (std::vector<float>& channel : inputs)
        inputPointers.push_back(channel.data());
    for (std::vector<float>& channel : outputs)
        outputPointers.push_back(channel.data());
    CTestSignal signal(effect.GetSampleRate());
    // About as much sound as plays in real time between two idle calls.
    auto play = [&](int32_t blocks) {
        if (!options.play)
            return;
        for (int32_t b = 0; b < blocks; ++b)
        {
            signal.Fill(inputs, kBlock);
            effect.ProcessReplacing(inputPointers.data(), outputPointers.data(), kBlock);
        }
    };
    if (options.play)
    {
        effect.SetBlockSize(kBlock);
        effect.Resume();
    }
    ERect* rect = nullptr;
    if (effect.Dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect || rect->right <= rect->left ||
        rect->bottom <= rect->top)
        return Fail("the editor reports no size");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                            unsigned(height), 0, 0, kUnpaintedColour);
    XMapWindow(display, host);
    XSync(display, False);
    if (effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(host)) != 1)
        return Fail("the editor did not open");

    // Idle as a host does until the editor has painted all of itself; bounded, a slow machine only waits longer.
    cairo_surface_t* picture = nullptr;
    long unpainted = -1;
    for (int attempt = 0; attempt < 1000 && unpainted != 0; ++attempt)
    {
        play(1);
        effect.Dispatch(effEditIdle);
        XSync(display, False);
        if (picture)
            cairo_surface_destroy(picture);
        picture = ReadWindow(display, host, width, height, &unpainted);
        if (unpainted != 0)
            usleep(10000);
    }
    // More idle rounds: meters and displays settle on their values. Without sound the plug-in applies new
    // settings to its displays once it has seen no audio for a moment, as it does in a stopped host.
    for (int i = 0; i < (options.play ? 60 : 100) && unpainted == 0; ++i)
    {
        play(2);
        effect.Dispatch(effEditIdle);
        usleep(20000);
    }
    if (unpainted == 0)
    {
        XSync(display, False);
        cairo_surface_destroy(picture);
        picture = ReadWindow(display, host, width, height, &unpainted);
    }
    effect.Dispatch(effEditClose);
    if (options.play)
        effect.Suspend();
    effect.Close();
    XDestroyWindow(display, host);
    XSync(display, False);

    if (!picture)
        return Fail("the editor's window could not be read");
    int result = 0;
    if (unpainted != 0)
        result = Fail("the editor left " + std::to_string(unpainted) + " pixels unpainted");
    else if (cairo_surface_write_to_png(picture, (output + ".png").c_str()) != CAIRO_STATUS_SUCCESS)
        result = Fail("could not write " + output + ".png");
    else if (!WritePdf(picture, width, height, output + ".pdf"))
        result = Fail("could not write " + output + ".pdf");
    cairo_surface_destroy(picture);
    if (result == 0)
        std::printf("%s: %dx%d editor written to %s.png and .pdf\n", modulePath, width, height, output.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* const usage = "usage: tarsk-editor-picture <module.so> <output path without extension> "
                              "[--preset <file.preset>] [--set <name>=<normalized value>]... [--play]";
    if (argc < 3)
        return Fail(usage);
    SOptions options;
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--play")
            options.play = true;
        else if (option == "--preset" && i + 1 < argc)
            options.preset = argv[++i];
        else if (option == "--set" && i + 1 < argc)
        {
            const std::string setting = argv[++i];
            const size_t equals = setting.rfind('=');
            char* end = nullptr;
            const double value = equals == std::string::npos ? -1 : std::strtod(setting.c_str() + equals + 1, &end);
            if (equals == std::string::npos || equals == 0 || !end || *end != '\0' || !(value >= 0 && value <= 1))
                return Fail("--set takes <name>=<value from 0 to 1>, not \"" + setting + "\"");
            options.settings.emplace_back(setting.substr(0, equals), float(value));
        }
        else
            return Fail(usage);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return Fail("no X display (set DISPLAY, or run fulminor/factory/render-editor-pictures.sh)");
    const int result = RenderEditor(display, argv[1], argv[2], options);
    XCloseDisplay(display);
    return result;
}
