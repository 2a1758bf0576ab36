// A plug-in module whose factory data folder holds a plug-in model document, driven through the VST 2.4
// binary interface: the model's state travels in the chunk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugin/PluginTestSupport.h"
#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"

using namespace Tarsk::Tools;

namespace
{

std::string ChunkText(const std::vector<char>& chunk)
{
    return std::string(chunk.begin(), chunk.end());
}

TEST(VSTModuleModels, AModelDocumentBesideTheModuleTravelsInTheChunkToASecondInstance)
{
    // A copy of the stereo module with a data folder of its own.
    const std::filesystem::path folder = Tarsk::PluginTests::MakeTempFolder("model-module");
    const std::filesystem::path modulePath = folder / "VH Fulminor VST.so";
    std::filesystem::copy_file(TARSK_VST_STEREO_MODULE, modulePath);
    std::filesystem::create_directories(folder / "VH Fulminor VST data" / "Model");
    std::ofstream(folder / "VH Fulminor VST data" / "Model" / "model.model")
        << "<MODEL id=\"plugin\"><PARAM_LINK from=\"dsp.input1\" to=\"dsp.input2\"/></MODEL>";

    CVSTModule module;
    std::string error;
    ASSERT_TRUE(module.Load(modulePath.c_str(), &error, true)) << error;
    std::vector<char> chunk;
    {
        CVSTHostEffect first;
        ASSERT_TRUE(first.Create(module.GetEntry(), &error)) << error;
        chunk = first.GetChunk(false);
        EXPECT_NE(std::string::npos, ChunkText(chunk).find("<model><plugin><state")) << ChunkText(chunk);
    }
    {
        CVSTHostEffect second;
        ASSERT_TRUE(second.Create(module.GetEntry(), &error)) << error;
        EXPECT_NE(0, second.SetChunk(chunk.data(), static_cast<int32_t>(chunk.size()), false));
        EXPECT_EQ(ChunkText(chunk), ChunkText(second.GetChunk(false)));
    }

    // The module without a document keeps an empty model object.
    CVSTModule plain;
    ASSERT_TRUE(plain.Load(TARSK_VST_STEREO_MODULE, &error, true)) << error;
    CVSTHostEffect bare;
    ASSERT_TRUE(bare.Create(plain.GetEntry(), &error)) << error;
    EXPECT_EQ(std::string::npos, ChunkText(bare.GetChunk(false)).find("<plugin>"));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
