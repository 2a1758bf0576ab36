// The stored values of hosted plug-ins' slots (VST 2.4, VST3 and Audio Unit property values), read from
// the document a project or preset holds. The first byte chooses the kind, the rest is the document. A
// value reads or refuses any document without loading anything from outside the plug-in folders (here:
// none holds a plug-in the documents can name); what it then writes reads back into a new value that
// writes the same document.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzDocuments.h"
#include "fuzz/FuzzSupport.h"
#include "hosting/au/AUPluginPropertyValue.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"

using namespace Tarsk;

namespace
{

std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> NewValue(uint8_t kind)
{
    switch (kind % 3)
    {
        case 0: return std::make_unique<Audio::VSTHost::CVSTPluginPropertyValue>();
        case 1: return std::make_unique<Audio::VST3Host::CVST3PluginPropertyValue>();
        default: return std::make_unique<Audio::AUHost::CAUPluginPropertyValue>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The user's plug-in folders are scratch folders; no list of extra folders.
    const std::string& home = TarskFuzz::ScratchFolder();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    unsetenv("VST_PATH");
    unsetenv("VST3_PATH");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto value = NewValue(data[0]);
    if (!TarskFuzz::ReadDocument(reinterpret_cast<const char*>(data + 1), size - 1, *value))
        return 0;
    const std::string written = TarskFuzz::PrintDocument(*value);
    TARSK_FUZZ_CHECK(!written.empty(), "a value writes a document");
    const auto again = NewValue(data[0]);
    TARSK_FUZZ_CHECK(TarskFuzz::ReadDocument(written.data(), written.size(), *again), "the document parses");
    TARSK_FUZZ_CHECK(TarskFuzz::PrintDocument(*again) == written, "a value written and read back writes the same");
    return 0;
}
