// The preset arrows go on from the preset the user loaded last, however it was loaded: a preset file of
// the presets list chosen with "Load..." is that preset of the list.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

namespace E2E
{
namespace PresetArrows
{

std::string PresetName(CHost& host)
{
    const std::string chunk = host.GetChunk();
    const size_t at = chunk.find("progName=\"");
    return at == std::string::npos ? std::string() : chunk.substr(at + 10, chunk.find('"', at + 10) - at - 10);
}

TEST_P(EditorE2E, TheArrowsGoOnFromAPresetFileLoadedFromTheList)
{
    // Drive holds, by name: Crunch, Mid Push, Warm Drive.
    const std::string crunch = std::string(ModulePath(Variant()));
    const std::string file = crunch.substr(0, crunch.rfind(".so")) + " data/Presets/Drive/Crunch.preset";
    SWindowInfo dialog;
    ASSERT_TRUE(ChooseMainMenuItem({"Presets", "Load..."}));
    ASSERT_TRUE(WaitForWindow([](const SWindowInfo& w) { return !w.overrideRedirect; }, dialog));
    ASSERT_TRUE(WaitForKeys(dialog.window));
    Screen().Type(file);
    Screen().TapKey(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return PresetName(Host()) == "Crunch"; })) << file;

    const struct
    {
        const char* arrow;
        const char* then;
    } steps[] = {{"NextPreset", "Mid Push"}, {"PreviousPreset", "Crunch"}};
    for (const auto& step : steps)
    {
        Screen().Click(AtAction(step.arrow));
        EXPECT_TRUE(WaitUntil([&] { return PresetName(Host()) == step.then; }, 5000))
            << step.arrow << " goes to " << step.then << ", not " << PresetName(Host());
    }
}

}  // namespace PresetArrows
}  // namespace E2E
