/*
 * Writes small PNG files into a scratch folder and checks which of them ReadImageAndMasks turns
 * into an image and which into a mouse mask. The tests put a file path into named attributes, call
 * the handler and tell from the bitmap size which file was used. The return value is checked
 * separately because it reports transparency, not success. The fixture makes the folder and files
 * before a test body runs and deletes them afterwards.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/MemMessageLog.h"
#include "core/NamedAttributes.h"
#include "gui/graphics/Bitmap.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;

namespace
{

// A PNG of one colour; with alpha below 1 the file carries an alpha channel.
void WritePng(const std::string& path, int width, int height, double grey, double alpha = 1.0)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(alpha < 1.0 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, grey, grey, grey, alpha);
    // SOURCE stores the colour and alpha as given instead of blending them with what the surface
    // already holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

class ImageAndMasks : public ::testing::Test
{
protected:
    ImageAndMasks()
    {
        // The counter separates the fixtures of one process and the process id separates test runs
        // going on at the same time, so no two share a folder.
        static int s_next = 0;
        m_folder = std::filesystem::temp_directory_path() /
                   ("tarsk-image-masks-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
        std::filesystem::create_directories(m_folder);
        m_parser.AddAllowedFolder(m_folder.string().c_str());
        // Sizes tell the files apart.
        WritePng(File("masked.png"), 10, 6, 0.5);
        WritePng(File("masked_mask.png"), 10, 6, 0.25);
        // 3x3 differs from the 10x6 of the image, so a mouse mask of that size can only have come
        // from this file.
        WritePng(File("masked_mouse_mask.png"), 3, 3, 1.0);
        WritePng(File("alpha.png"), 8, 4, 0.5, 0.5);
        WritePng(File("opaque.png"), 5, 5, 0.5);
        // There is no plain framed.png: the part has to be found without the file the attribute
        // names.
        WritePng(File("framed_top.png"), 7, 2, 0.5);
        WritePng(File("framed_top_mask.png"), 7, 2, 0.5);
    }
    ~ImageAndMasks() override
    {
        // The overload with an error code reports a failed removal through it, so no filesystem
        // error is thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string File(const char* name) const { return (m_folder / name).string(); }

    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    // Takes pointers to the log and the parser, so it is declared after both and destroyed before
    // them.
    CSkinUIElementsHandler m_handler{&m_log, &m_parser, nullptr, nullptr, nullptr};
    std::filesystem::path m_folder;
};

TEST_F(ImageAndMasks, MasksAreFoundBySuffixAndHonourTheIgnoreFlags)
{
    // Stands for "no bitmap" in the table; a null result is mapped to it below, so one comparison
    // covers both presence and size.
    const Core::C2DSize none(-1, -1);
    struct
    {
        const char* image;
        const char* extra;  // name=value, or null
        bool transparent;
        Core::C2DSize imageSize;
        Core::C2DSize mouseMaskSize;
    } const kCases[] = {
        // The image mask makes an opaque file transparent; the mouse mask has a file of its own.
        {"masked.png", nullptr, true, {10, 6}, {3, 3}},
        {"masked.png", "ignore_mask_file", false, {10, 6}, {3, 3}},
        // The image's own alpha would be the mouse mask: an opaque file has none.
        {"masked.png", "ignore_mouse_mask_file", true, {10, 6}, none},
        {"masked.png", "ignore_mask_files", false, {10, 6}, none},
        {"alpha.png", nullptr, true, {8, 4}, {8, 4}},
        {"opaque.png", nullptr, false, {5, 5}, none},
        {"missing.png", nullptr, false, none, none},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(std::string(test.image) + " " + (test.extra ? test.extra : ""));
        Containers::CNamedAttributes attributes;
        attributes.SetValue("image", File(test.image).c_str());
        if (test.extra)
            attributes.SetValue(test.extra, "true");
        std::unique_ptr<Graphics::ISharedBitmap> image;
        std::unique_ptr<Graphics::ISharedBitmap> mouseMask;
        // False does not mean that loading failed: opaque.png gives false together with a 5x5
        // image, while missing.png gives false with none.
        EXPECT_EQ(m_handler.ReadImageAndMasks(attributes, {"image"}, image, mouseMask), test.transparent);
        EXPECT_EQ(image ? image->GetSize() : none, test.imageSize);
        EXPECT_EQ(mouseMask ? mouseMask->GetSize() : none, test.mouseMaskSize);
    }
}

TEST_F(ImageAndMasks, APartIsDerivedFromTheImageAttributeAndAbsentOtherwise)
{
    Containers::CNamedAttributes attributes;
    // The suffix goes before the extension: framed.png with "_top" leads to framed_top.png.
    attributes.SetValue("image", File("framed.png").c_str());
    std::unique_ptr<Graphics::ISharedBitmap> image;
    std::unique_ptr<Graphics::ISharedBitmap> mouseMask;
    // framed_top.png with its mask, which also serves the mouse; nothing for the bottom.
    EXPECT_TRUE(m_handler.ReadImageAndMasks(attributes, {"image", "_top"}, image, mouseMask));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize(), Core::C2DSize(7, 2));
    ASSERT_NE(mouseMask, nullptr);
    EXPECT_EQ(mouseMask->GetSize(), Core::C2DSize(7, 2));
    // Both pointers still hold the 7x2 bitmaps of the call before, so the null checks also show
    // that the call resets its outputs when it finds nothing.
    EXPECT_FALSE(m_handler.ReadImageAndMasks(attributes, {"image", "_bottom"}, image, mouseMask));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(mouseMask, nullptr);
    // A part's own attribute wins.
    attributes.SetValue("image_bottom", File("opaque.png").c_str());
    // The attribute name is the base name plus the suffix, "image_bottom". The result is false
    // because opaque.png has no mask file and no alpha.
    EXPECT_FALSE(m_handler.ReadImageAndMasks(attributes, {"image", "_bottom"}, image, mouseMask));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize(), Core::C2DSize(5, 5));
    // Nothing logged for absent or unreadable images.
    EXPECT_EQ(m_log.GetRecords().GetSize(), 0);
}

}  // namespace
