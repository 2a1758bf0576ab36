// The preset's modified mark means "changed by the user since the preset was loaded": loading a preset,
// undoing back to it and a host's restore of an unchanged state leave it clear, and the state the host
// saves says the same.

#include "tests/e2e/E2EFixture.h"

namespace E2E
{
namespace
{

bool SavesModified(const std::string& chunk)
{
    return chunk.find("changedSincePresetLoaded=\"1\"") != std::string::npos;
}

// The editor with its modified mark as it shows unlit.
class ModifiedMarkE2E : public EditorE2E
{
protected:
    void SetUp() override
    {
        EditorE2E::SetUp();
        if (HasFatalFailure())
            return;
        m_mark = Layout().Indicator("Preset Modified");
        ASSERT_FALSE(m_mark.IsEmpty()) << "the skin shows the modified mark";
        ASSERT_TRUE(WaitSettled());
        m_clear = Screen().GrabEditor(m_mark);
    }

    // Whether the mark shows lit (or not) once the editor has settled, and the state the host saves says
    // the same.
    bool MarkShows(bool lit)
    {
        return WaitUntil([&] { return (Screen().GrabEditor(m_mark) != m_clear) == lit; }) && WaitSettled() &&
               (Screen().GrabEditor(m_mark) != m_clear) == lit && SavesModified(Host().GetChunk()) == lit;
    }

private:
    SRect m_mark;
    std::vector<uint32_t> m_clear;
};

INSTANTIATE_TEST_SUITE_P(Modules, ModifiedMarkE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

TEST_P(ModifiedMarkE2E, TheModifiedMarkShowsTheUsersChangesSinceThePresetWasLoaded)
{
    const auto markShows = [&](bool lit) { return MarkShows(lit); };
    ASSERT_FALSE(SavesModified(Host().GetChunk()));

    // Loading another preset changes values, not the mark.
    const float gainBefore = HostValue(Param::kInGain);
    const std::string stateBefore = Host().GetChunk();
    Screen().Click(AtAction("NextPreset"));
    ASSERT_TRUE(WaitUntil([&] { return Host().GetChunk() != stateBefore; })) << "another preset is loaded";
    EXPECT_TRUE(markShows(false)) << "a preset just loaded is not modified";
    EXPECT_FALSE(SavesModified(Host().GetChunk()));
    const std::string loaded = Host().GetChunk();

    // The user turns a knob: the mark lights, and the host's project says so.
    const SPoint gain = At(Param::kInGain);
    Screen().Drag(gain, SPoint{gain.x, gain.y - 20});
    ASSERT_TRUE(WaitUntil([&] { return HostValue(Param::kInGain) != gainBefore; }));
    EXPECT_TRUE(markShows(true)) << "a change by the user shows";
    EXPECT_TRUE(SavesModified(Host().GetChunk()));

    // Undo back to the loaded preset: clear again.
    Screen().Click(AtAction("Undo"));
    EXPECT_TRUE(markShows(false)) << "undone to the loaded preset";
    EXPECT_FALSE(SavesModified(Host().GetChunk()));

    // A change, then the host restores the state it saved of the unchanged preset: clear.
    Screen().Drag(gain, SPoint{gain.x, gain.y + 20});
    ASSERT_TRUE(markShows(true));
    ASSERT_TRUE(Host().SetChunk(loaded));
    EXPECT_TRUE(markShows(false)) << "restored by the host";
    EXPECT_FALSE(SavesModified(Host().GetChunk()));
    SavePicture(Screen().GetEditorWindow(), "editor-after-restore");
}

// The mark is part of each undo step: undo and redo bring it back with the values, and a fresh instance
// undone from a loaded preset to its defaults is the unchanged "Default" again.
TEST_P(ModifiedMarkE2E, UndoAndRedoBringTheModifiedMarkBackWithTheValues)
{
    const auto markShows = [&](bool lit) { return MarkShows(lit); };
    const auto presetName = [&]
    {
        const std::string chunk = Host().GetChunk();
        const size_t at = chunk.find("progName=\"");
        return at == std::string::npos ? std::string() : chunk.substr(at + 10, chunk.find('"', at + 10) - at - 10);
    };
    const std::string defaults = presetName();

    // A fresh instance loads a preset, then the user undoes it: the defaults, unchanged.
    const std::string fresh = Host().GetChunk();
    Screen().Click(AtAction("NextPreset"));
    ASSERT_TRUE(WaitUntil([&] { return Host().GetChunk() != fresh; })) << "another preset is loaded";
    ASSERT_TRUE(WaitSettled());
    const std::string loaded = presetName();
    Screen().Click(AtAction("Undo"));
    ASSERT_TRUE(WaitUntil([&] { return presetName() == defaults; })) << "undone to " << defaults;
    EXPECT_TRUE(markShows(false)) << "the defaults as they were are not modified";
    Screen().Click(AtAction("Redo"));
    ASSERT_TRUE(WaitUntil([&] { return presetName() == loaded; }));
    EXPECT_TRUE(markShows(false)) << "the loaded preset as it was loaded";

    // The user turns a knob (mark on), undoes it (off), redoes it (on again).
    const float before = HostValue(Param::kInGain);
    const SPoint gain = At(Param::kInGain);
    Host().ClearCalls();
    Screen().Drag(gain, SPoint{gain.x, gain.y - 20});
    // The value the drag ends on, once the gesture is over.
    ASSERT_TRUE(WaitUntil([&] { return !Host().CallsOf(audioMasterEndEdit, Param::kInGain).empty(); }));
    ASSERT_TRUE(WaitSettled());
    const float turned = HostValue(Param::kInGain);
    ASSERT_NE(turned, before);
    EXPECT_TRUE(markShows(true)) << "turned by the user";
    Screen().Click(AtAction("Undo"));
    ASSERT_TRUE(WaitUntil([&] { return HostValue(Param::kInGain) == before; })) << HostValue(Param::kInGain);
    EXPECT_TRUE(markShows(false)) << "undone to the loaded preset";
    Screen().Click(AtAction("Redo"));
    ASSERT_TRUE(WaitUntil([&] { return HostValue(Param::kInGain) == turned; }))
        << HostValue(Param::kInGain) << " is not " << turned;
    EXPECT_TRUE(markShows(true)) << "redone: off the preset again";
    SavePicture(Screen().GetEditorWindow(), "editor-redone-mark");
}

}  // namespace
}  // namespace E2E
