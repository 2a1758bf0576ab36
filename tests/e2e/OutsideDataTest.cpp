// Outside data of any size costs the host nothing: a state whose preset name is megabytes long, given while
// the editor is open, shows in the preset field exactly as the name cut to a file name's length, and the
// editor goes on answering.

#include "tests/e2e/E2EFixture.h"

namespace E2E
{
namespace
{

// The state with its preset name replaced.
std::string WithPresetName(std::string chunk, const std::string& name)
{
    const std::string key = "progName=\"";
    const size_t start = chunk.find(key);
    if (start == std::string::npos)
        return std::string();
    const size_t end = chunk.find('"', start + key.size());
    chunk.replace(start + key.size(), end - start - key.size(), name);
    return chunk;
}

TEST_P(EditorE2E, AStateWithAPresetNameOfMegabytesShowsItCutAndTheEditorAnswers)
{
    const SRect field = Layout().ActionButton("OpenPresetsMenu");
    ASSERT_FALSE(field.IsEmpty()) << "the skin shows the preset field";
    ASSERT_TRUE(WaitSettled());
    const std::string ordinary = Host().GetChunk();
    ASSERT_FALSE(WithPresetName(ordinary, "x").empty()) << "the state names its preset";

    // The name as it is kept: 255 bytes. Its first letters differ from the ordinary name's.
    std::string kept;
    while (kept.size() < 255)
        kept += "Wide ";
    kept.resize(255);
    std::string huge;
    while (huge.size() < (size_t(2) << 20))
        huge += "Wide ";
    ASSERT_TRUE(Host().SetChunk(WithPresetName(ordinary, kept)));
    ASSERT_TRUE(WaitSettled());
    const std::vector<uint32_t> keptPixels = Screen().GrabEditor(field);
    ASSERT_TRUE(Host().SetChunk(ordinary));
    ASSERT_TRUE(WaitUntil([&] { return Screen().GrabEditor(field) != keptPixels; })) << "the ordinary name shows";

    ASSERT_TRUE(Host().SetChunk(WithPresetName(ordinary, huge)));
    EXPECT_TRUE(GUIResponds()) << "the editor answers at once";
    EXPECT_TRUE(WaitUntil([&] { return Screen().GrabEditor(field) == keptPixels; }))
        << "the long name shows as its first 255 bytes";
    EXPECT_NE(Host().GetChunk().find("progName=\"" + kept + "\""), std::string::npos) << "and is kept so";
    SavePicture(Screen().GetEditorWindow(), "editor-after-overlong-name");
}

}  // namespace
}  // namespace E2E
