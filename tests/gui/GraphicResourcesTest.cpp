/*
 * Checks how the image cache answers repeated requests: one decode shared by several handles,
 * failures kept until a full purge, masks made from pictures, and size checks put to the caller.
 * WriteImage puts small PNG files in the picture folder, a fresh CGraphicResourcesManager in each
 * cache test loads them, and Word or the raw pixel pointer shows what came out. Several tests
 * create or delete the file between two requests, so the second answer tells whether the cache or
 * the disk was used. The last two tests work on the process-wide CResourcesManager instead.
 */
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/ResourcesManager.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/GraphicResourcesManager.h"
#include "gui/graphics/ImageFile.h"
#include "gui/graphics/PixelAccess.h"
#include "tests/gui/GraphicsTestSupport.h"

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;

namespace
{

// Writes a PNG of that size in one colour (alpha 255 unless given), with an optional different pixel.
std::string WriteImage(const char* name, int w, int h, CRGBColor color, bool transparentCorner = false)
{
    CDIBBitmap bitmap(w, h, 32);
    std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            access->SetPixel(C2DPoint(x, y), color);
    // Done after the fill, which would otherwise paint over it. Index 0 is pixel (0, 0), the one
    // pixel the alpha tests below expect to differ.
    if (transparentCorner)
        static_cast<uint32_t*>(bitmap.GetPixels())[0] = 0x40404040u;  // alpha 64, premultiplied grey
    const std::string path = TarskTest::GetPictureFolder() + "/" + name;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns a string.
    EXPECT_TRUE(SaveImageFile(&bitmap, path.c_str()));
    return path;
}

// Reads one pixel as a 32-bit word with alpha in the top byte, then red, green and blue. The
// stride is applied before the cast, so padding at the end of a row is skipped correctly. The
// bitmap must have 32 bits per pixel and the point must lie inside it, as nothing is checked here.
uint32_t Word(const IBitmap& bitmap, int x, int y)
{
    const TNativeBitmap context = bitmap.GetNativeBitmap();
    return reinterpret_cast<const uint32_t*>(context->GetPixels() + y * context->GetStride())[x];
}

}  // namespace

TEST(GraphicResourcesTest, BitmapsAreDecodedOnceAndShared)
{
    CGraphicResourcesManager cache;
    const std::string path = WriteImage("cached.png", 3, 2, CRGBColor(10, 20, 30));
    // Starts as true so that the false expected below can come only from GetBitmap writing it.
    bool hasAlpha = true;
    std::unique_ptr<ISharedBitmap> first(cache.GetBitmap(path.c_str(), &hasAlpha));
    ASSERT_TRUE(first);
    EXPECT_FALSE(hasAlpha);
    // With the file gone, a second decode could not succeed, so the next request has to be served
    // from the cache.
    std::remove(path.c_str());
    std::unique_ptr<ISharedBitmap> second(cache.GetBitmap(path.c_str()));
    ASSERT_TRUE(second) << "the second request does not read the file";
    EXPECT_EQ(second->GetPixels(), first->GetPixels());
    // One reference for each of the two handles and one for the cache itself.
    EXPECT_EQ(first->GetRefCount(), 3);
    first.reset();
    // A partial purge drops an entry once the cache is its last holder. Here the second handle
    // still holds the picture, so the entry stays until that handle is reset too.
    cache.Purge(false);
    EXPECT_EQ(cache.GetImageEntriesCount(), 1) << "still held by one caller";
    second.reset();
    cache.Purge(false);
    EXPECT_EQ(cache.GetImageEntriesCount(), 0);
    EXPECT_EQ(cache.GetBitmap(path.c_str()), nullptr) << "purged and the file is gone";
    EXPECT_EQ(cache.GetBitmap(""), nullptr);
    EXPECT_EQ(cache.GetBitmap(nullptr), nullptr);
}

TEST(GraphicResourcesTest, FailuresAreRememberedUntilAFullPurge)
{
    CGraphicResourcesManager cache;
    const std::string path = TarskTest::GetPictureFolder() + "/late.png";
    // The picture folder may be one that is kept between runs, so a file left by an earlier run
    // has to go first.
    std::remove(path.c_str());
    EXPECT_EQ(cache.GetBitmap(path.c_str()), nullptr);
    // The file is valid from here on, so the null results that follow come from the remembered
    // failure and not from the disk.
    WriteImage("late.png", 2, 2, CRGBColor(1, 1, 1));
    EXPECT_EQ(cache.GetBitmap(path.c_str()), nullptr) << "the failure is cached";
    cache.Purge(false);
    EXPECT_EQ(cache.GetBitmap(path.c_str()), nullptr) << "a partial purge keeps failures";
    cache.Purge(true);
    std::unique_ptr<ISharedBitmap> found(cache.GetBitmap(path.c_str()));
    EXPECT_TRUE(found);
}

TEST(GraphicResourcesTest, KeysArePathsAsGiven)
{
    CGraphicResourcesManager cache;
    const std::string folder = TarskTest::GetPictureFolder();
    // Written before the chdir, since the folder may itself be a relative path.
    WriteImage("relative.png", 2, 2, CRGBColor(1, 2, 3));
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::unique_ptr<ISharedBitmap> a(cache.GetBitmap("relative.png"));
    std::unique_ptr<ISharedBitmap> b(cache.GetBitmap("./relative.png"));
    // The working folder belongs to the whole process. It is put back before the pointers are
    // asserted, so that a failed load cannot leave later tests in the wrong folder.
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // Both spellings name the same file, but the key is the text of the path, so each gets its own
    // decode and its own entry.
    EXPECT_NE(a->GetPixels(), b->GetPixels());
    EXPECT_EQ(cache.GetImageEntriesCount(), 2);
}

TEST(GraphicResourcesTest, MasksAndAlphaMasks)
{
    CGraphicResourcesManager cache;
    const std::string image = WriteImage("masked-image.png", 4, 4, CRGBColor(200, 100, 50));
    const std::string mask = WriteImage("small-mask.png", 2, 2, CRGBColor(255, 255, 255));
    bool hasAlpha = false;
    std::unique_ptr<ISharedBitmap> masked(cache.GetMaskedImage(image.c_str(), mask.c_str(), &hasAlpha));
    ASSERT_TRUE(masked);
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(masked->GetSize(), C2DSize(4, 4));
    // 200, 100 and 50 are C8, 64 and 32 in hex, under a full alpha of FF. The white mask lets the
    // pixel through unchanged.
    EXPECT_EQ(Word(*masked, 1, 1), 0xFFC86432u);
    // The 2 x 2 mask is laid at the top left and is not stretched over the 4 x 4 image: columns
    // and rows 0 and 1 are kept, and the rest becomes zero.
    EXPECT_EQ(Word(*masked, 2, 1), 0u) << "outside the mask: fully transparent";
    EXPECT_EQ(Word(*masked, 3, 3), 0u);
    std::unique_ptr<ISharedBitmap> again(cache.GetMaskedImage(image.c_str(), mask.c_str()));
    EXPECT_EQ(again->GetPixels(), masked->GetPixels());

    // A mask that cannot be loaded leaves the image whole and opaque, while a missing image gives
    // null even with a good mask.
    std::unique_ptr<ISharedBitmap> plain(cache.GetMaskedImage(image.c_str(), "missing-mask.png", &hasAlpha));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(hasAlpha);
    EXPECT_EQ(Word(*plain, 3, 3), 0xFFC86432u);
    EXPECT_EQ(cache.GetMaskedImage("missing.png", mask.c_str()), nullptr);

    std::unique_ptr<ISharedBitmap> grey(cache.GetMaskBitmap(image.c_str()));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->GetBitsPerPixel(), 8);
    // Grey is (red + 2 * green + blue) / 4 in whole numbers: 200 + 2 * 100 + 50 = 450, and 450 >>
    // 2 = 112.
    EXPECT_EQ(static_cast<const uint8_t*>(grey->GetPixels())[0], (200 + 200 + 50) >> 2);

    // Earlier steps may have added mask entries, so the counts below are compared with this one
    // and not with zero.
    const int masksBefore = cache.GetMaskEntriesCount();
    EXPECT_EQ(cache.GetAlphaMask(image.c_str()), nullptr) << "an opaque image has no alpha mask";
    EXPECT_EQ(cache.GetMaskEntriesCount(), masksBefore);
    const std::string translucent = WriteImage("translucent.png", 3, 3, CRGBColor(9, 9, 9), true);
    std::unique_ptr<ISharedBitmap> alpha(cache.GetAlphaMask(translucent.c_str()));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetBitsPerPixel(), 8);
    const uint8_t* levels = static_cast<const uint8_t*>(alpha->GetPixels());
    // The corner written as 0x40404040 has alpha 0x40 = 64; its neighbour has the default 255.
    EXPECT_EQ(levels[0], 64);
    EXPECT_EQ(levels[1], 255);
    EXPECT_EQ(cache.GetMaskEntriesCount(), masksBefore + 1);
}

namespace
{

// Allows pictures of up to a number of pixels, counting what it is asked.
class CCountingCheck final : public IImageSizeCheck
{
public:
    explicit CCountingCheck(int64_t allowed) : m_allowed(allowed) {}
    bool AllowImage(const char*, int32_t width, int32_t height, std::string& problem) override
    {
        ++asked;
        // Widened before multiplying, so that large dimensions do not overflow 32 bits.
        lastPixels = int64_t(width) * height;
        // The limit is inclusive: 30 pixels pass a limit of 30 and fail one of 29.
        if (lastPixels <= m_allowed)
            return true;
        problem = "no room";
        return false;
    }
    int asked = 0;
    int64_t lastPixels = 0;

private:
    int64_t m_allowed;
};

}  // namespace

// A picture kept from before is asked of every caller's check with its size, as a decode would be, for the
// file and for each mask made from it; a refusal is that caller's alone (the picture stays for the next), and a
// file that failed keeps its reason without being read again.
TEST(GraphicResourcesTest, ChecksAreAskedForKeptPicturesAndFailuresKeepTheirReason)
{
    CGraphicResourcesManager cache;
    const std::string path = WriteImage("checked.png", 6, 5, CRGBColor(10, 20, 30), true);
    CCountingCheck roomy(1000);
    // Filled beforehand to show that a successful load clears the text.
    std::string problem = "old";
    std::unique_ptr<ISharedBitmap> first(cache.GetBitmap(path.c_str(), nullptr, &roomy, &problem));
    ASSERT_TRUE(first);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(roomy.asked, 1);
    EXPECT_EQ(roomy.lastPixels, 30);

    // One pixel less than the 6 * 5 = 30 of the picture, so this caller is refused although the
    // picture is already in the cache.
    CCountingCheck cramped(29);
    EXPECT_EQ(cache.GetBitmap(path.c_str(), nullptr, &cramped, &problem), nullptr);
    EXPECT_EQ(problem, "no room");
    EXPECT_EQ(cramped.asked, 1);
    EXPECT_EQ(cache.GetAlphaMask(path.c_str(), &cramped), nullptr) << "a mask of a picture refused is refused";
    EXPECT_EQ(cache.GetMaskedImage(path.c_str(), path.c_str(), nullptr, &cramped), nullptr);
    std::unique_ptr<ISharedBitmap> again(cache.GetBitmap(path.c_str(), nullptr, &roomy));
    ASSERT_TRUE(again) << "the refusal was not kept";
    EXPECT_EQ(again->GetPixels(), first->GetPixels());
    std::unique_ptr<ISharedBitmap> mask(cache.GetAlphaMask(path.c_str(), &roomy));
    EXPECT_TRUE(mask);
    // Three requests carried this check: the first load, the repeated load and the alpha mask.
    // Each asked it once, whether or not the picture was already decoded.
    EXPECT_EQ(roomy.asked, 3);

    // Refused by the check before it was ever decoded: the next caller decodes it.
    const std::string other = WriteImage("checked-later.png", 7, 7, CRGBColor(1, 2, 3));
    // 7 * 7 = 49 pixels exceed the limit of 29. Unlike a decoding failure, this refusal must not
    // be remembered against the path.
    EXPECT_EQ(cache.GetBitmap(other.c_str(), nullptr, &cramped, &problem), nullptr);
    EXPECT_EQ(problem, "no room");
    std::unique_ptr<ISharedBitmap> later(cache.GetBitmap(other.c_str(), nullptr, &roomy));
    EXPECT_TRUE(later);

    const std::string broken = TarskTest::GetPictureFolder() + "/broken-checked.png";
    // A PNG signature with no valid chunks after it, so the file looks like a picture but cannot
    // be decoded. The temporary stream closes at the end of the statement, which puts the bytes on
    // disk before the load.
    std::ofstream(broken, std::ios::binary) << "\x89PNG\r\n\x1a\n but nothing more";
    EXPECT_EQ(cache.GetBitmap(broken.c_str(), nullptr, &roomy, &problem), nullptr);
    const std::string reason = problem;
    EXPECT_FALSE(reason.empty());
    std::remove(broken.c_str());
    EXPECT_EQ(cache.GetBitmap(broken.c_str(), nullptr, &roomy, &problem), nullptr);
    EXPECT_EQ(problem, reason) << "the failure is kept with its reason, the file not read again";
}

TEST(ResourcesManagerTest, OneInstanceWithTheFontManager)
{
    Tarsk::GUI::CResourcesManager& manager = Tarsk::GUI::CResourcesManager::GetInstance();
    EXPECT_EQ(&manager, &Tarsk::GUI::CResourcesManager::GetInstance());
    EXPECT_EQ(manager.GetFontManager(), GetFontManager());
    // The instance outlives this test, so a full purge also empties what other tests in the
    // process left in it.
    manager.Purge(true);
}

TEST(ResourcesManagerTest, CursorsFromTheFacadeNoneFromFiles)
{
    Tarsk::GUI::CResourcesManager& manager = Tarsk::GUI::CResourcesManager::GetInstance();
    std::unique_ptr<Tarsk::GUI::CCursor> resize(manager.CreateStandardCursor(Tarsk::GUI::kCursorSizeV));
    ASSERT_TRUE(resize);
    EXPECT_NE(resize->GetNativeCursor(), nullptr);
    std::unique_ptr<Tarsk::GUI::ICursor> clone(resize->Clone());
    // A clone shares the native cursor and raises the common count to 2; destroying the clone
    // brings it back to 1.
    EXPECT_EQ(clone->GetNativeCursor(), resize->GetNativeCursor());
    EXPECT_EQ(resize->GetRefCount(), 2);
    clone.reset();
    EXPECT_EQ(resize->GetRefCount(), 1);
    resize->SetNativeCursor(nullptr);
    EXPECT_EQ(resize->GetNativeCursor(), nullptr);
    const std::string image = WriteImage("cursor.png", 16, 16, CRGBColor(0, 0, 0));
    // The image exists and is valid, yet the result is null: making cursors from files is expected
    // to give nothing, just as for a null path.
    EXPECT_EQ(manager.CreateCursorFromFile(image.c_str()), nullptr);
    EXPECT_EQ(manager.CreateCursorFromFile(nullptr), nullptr);
}
