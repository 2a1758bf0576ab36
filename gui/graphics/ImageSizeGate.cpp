/*
 * Decides whether a decoder may go ahead with a picture size and remembers the answer. A first
 * request must match the header, lie within the size bounds and pass the caller's check if there
 * is one; the first failure stores its message.
 */
#include "gui/graphics/ImageSizeGate.h"

namespace Tarsk::Graphics
{

namespace
{

std::string SizeText(int64_t width, int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

// Also withdraws a permission already given, so a bound found after Allow succeeded still refuses
// the image.
bool CImageSizeGate::Refuse(const std::string& problem)
{
    m_allowed = false;
    m_refused = true;
    m_problem = problem;
    return false;
}

bool CImageSizeGate::Allow(int64_t width, int64_t height)
{
    if (m_asked)
    {
        // A decoder asks once; a second size never replaces the one checked.
        if (m_allowed && (width != int64_t(m_width) || height != int64_t(m_height)))
            return Refuse("its decoder read a second size, " + SizeText(width, height) + ", after " +
                          SizeText(m_width, m_height));
        return m_allowed;
    }
    // Set before the tests, so a request that fails stays refused when repeated.
    m_asked = true;
    // Compared before narrowing: cast to 32 bits first, 4294967396 would turn into 100.
    if (width != m_header.width || height != m_header.height)
        return Refuse("its header reads " + SizeText(m_header.width, m_header.height) + " where its decoder reads " +
                      SizeText(width, height));
    if (!IsDecodableImageSize(width, height))
        return Refuse("the image is " + SizeText(width, height) + ", more than one image may have");
    std::string problem;
    if (m_check && !m_check->AllowImage(m_path.c_str(), int32_t(width), int32_t(height), problem))
    {
        m_refusedByCheck = true;
        return Refuse(problem.empty() ? "the image's " + SizeText(width, height) + " are not allowed here" : problem);
    }
    m_allowed = true;
    m_width = int32_t(width);
    m_height = int32_t(height);
    return true;
}

}  // namespace Tarsk::Graphics
