// JPEG files through libjpeg, from bytes read once: the size libjpeg read from the header is asked from the
// gate before anything is decoded, a progressive file's coefficients and scans are bounded, and every error
// ends the decoding through the library's long jump.

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "gui/graphics/ImageDecoders.h"
#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

namespace
{

struct SJpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    int32_t maxScans = 0;
    // Why the decoding ended early, and whether a bound ended it (rather than the file's data).
    std::string reason;
    bool refused = false;
};

void OnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<SJpegError*>(info->err);
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    error->reason = text;
    longjmp(error->jump, 1);
}

// Warnings (a repeated scan among them) are no reason to print anything from a host's process.
void OnJpegMessage(j_common_ptr, int) {}

// Called between the scans of a progressive file: past the allowed number the decoding ends.
void OnJpegProgress(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    auto* error = reinterpret_cast<SJpegError*>(info->err);
    if (decompress->input_scan_number > error->maxScans)
    {
        error->reason = "a progressive JPEG of more than " + std::to_string(error->maxScans) + " scans";
        error->refused = true;
        longjmp(error->jump, 1);
    }
}

// Everything the decoding allocates, kept outside the function that calls setjmp so that a long jump
// skips no destructor and loses no pointer.
struct SJpegRead
{
    jpeg_decompress_struct info;
    SJpegError error;
    jpeg_progress_mgr progress;
    CImageSizeGate* gate = nullptr;
    TNativeBitmap context = nullptr;
    JSAMPARRAY row = nullptr;  // CMYK files only: one row of four samples a pixel
};

// Bytes of the coefficients a multi-scan file keeps for the whole image.
int64_t CoefficientBytes(const jpeg_decompress_struct& info)
{
    int64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i)
    {
        const jpeg_component_info& component = info.comp_info[i];
        const int64_t h = component.h_samp_factor;
        const int64_t v = component.v_samp_factor;
        const int64_t width = (int64_t(component.width_in_blocks) + h - 1) / h * h;
        const int64_t height = (int64_t(component.height_in_blocks) + v - 1) / v * v;
        bytes += width * height * int64_t(sizeof(JBLOCK));
    }
    return bytes;
}

uint32_t CmykPixel(const JSAMPLE* p, bool inverted)
{
    // Adobe's files store the inks inverted.
    uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted)
    {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    const uint32_t r = (c * k + 127) / 255;
    const uint32_t g = (m * k + 127) / 255;
    const uint32_t b = (y * k + 127) / 255;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

bool ReadJpeg(SJpegRead* read, const std::string& bytes)
{
    read->info.err = jpeg_std_error(&read->error.manager);
    read->error.manager.error_exit = OnJpegError;
    read->error.manager.emit_message = OnJpegMessage;
    if (setjmp(read->error.jump))
        return false;
    jpeg_create_decompress(&read->info);
    jpeg_mem_src(&read->info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (jpeg_read_header(&read->info, TRUE) != JPEG_HEADER_OK)
        return false;
    jpeg_decompress_struct& info = read->info;
    // libjpeg's own size, before anything of that size is allocated.
    if (!read->gate->Allow(info.image_width, info.image_height))
        return false;
    if (jpeg_has_multiple_scans(&info) &&
        (CoefficientBytes(info) > kMaxJpegCoefficientBytes || int64_t(bytes.size()) > kMaxProgressiveJpegBytes))
    {
        read->error.reason = "a progressive JPEG beyond the coefficients or the bytes such a file may have";
        read->error.refused = true;
        return false;
    }
    read->error.maxScans = MaxJpegScans(int32_t(info.image_width), int32_t(info.image_height));
    read->progress.progress_monitor = OnJpegProgress;
    info.progress = &read->progress;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4)
        return false;
    read->context = CreateNativeBitmapContext(int32_t(info.output_width), int32_t(info.output_height), 32);
    if (!read->context)
        return false;
    if (cmyk)
        read->row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * 4, 1);
    while (info.output_scanline < info.output_height)
    {
        uint8_t* target = read->context->GetPixels() + size_t(info.output_scanline) * read->context->GetStride();
        if (!cmyk)
        {
            JSAMPROW row = target;
            jpeg_read_scanlines(&info, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&info, read->row, 1);
        uint32_t* words = reinterpret_cast<uint32_t*>(target);
        for (JDIMENSION x = 0; x < info.output_width; ++x)
            words[x] = CmykPixel(read->row[0] + size_t(x) * 4, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

TNativeBitmap DecodeJpegBytes(const std::string& bytes, CImageSizeGate& gate)
{
    auto* read = new SJpegRead();
    read->gate = &gate;
    const bool ok = ReadJpeg(read, bytes);
    jpeg_destroy_decompress(&read->info);
    TNativeBitmap context = read->context;
    if (!ok && read->error.refused)
        gate.Refuse(read->error.reason);
    else if (!ok && !read->error.reason.empty())
        gate.SetProblem("the JPEG image cannot be decoded: " + read->error.reason);
    delete read;
    if (ok)
        return context;
    ReleaseNativeBitmapContext(context);
    return nullptr;
}

}  // namespace Tarsk::Graphics
