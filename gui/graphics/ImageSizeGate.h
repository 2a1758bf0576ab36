#pragma once
// The size one decode may allocate, asked by the decoder itself once it has read the file's header and before
// it allocates the picture: the size must be the one the header reader found (a decoder reading another
// header than the one checked is refused), within the bounds of one image, and allowed by the caller's check.
// The decode then hands on a picture of exactly that size (DecodeImageFile makes sure of it).

#include <cstdint>
#include <string>

#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

class CImageSizeGate
{
public:
    CImageSizeGate(const char* filePath, const SImageFileInfo& header, IImageSizeCheck* check)
        : m_path(filePath ? filePath : ""), m_header(header), m_check(check)
    {
    }

    // The decoder's own size, in whatever width of integer the decoder keeps it; false refuses the image (the
    // decoder stops before allocating), GetProblem saying why. Asked again, only the same size passes.
    bool Allow(int64_t width, int64_t height);

    // A bound the decoder found beside the size (a TIFF's coding as libtiff read it, a JPEG's scans): the image
    // is refused as the gate refuses one. Always false.
    bool Refuse(const std::string& problem);

    bool WasAllowed() const { return m_allowed; }
    // Refused by a bound or the check, as opposed to a file the decoder could not read.
    bool IsRefused() const { return m_refused; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const SImageFileInfo& GetHeader() const { return m_header; }
    const std::string& GetProblem() const { return m_problem; }
    bool IsRefusedByCheck() const { return m_refusedByCheck; }
    // For decoders that fail on the file's data (a broken file): why, unless a reason is known already.
    void SetProblem(const std::string& problem)
    {
        if (m_problem.empty())
            m_problem = problem;
    }

private:
    std::string m_path;
    SImageFileInfo m_header;
    IImageSizeCheck* m_check;
    bool m_asked = false;
    bool m_allowed = false;
    bool m_refused = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::string m_problem;
    bool m_refusedByCheck = false;
};

}  // namespace Tarsk::Graphics
