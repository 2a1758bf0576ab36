// MIDI controller settings of parameters, as the preferences and the plug-in's state store them: any
// document is read or refused; what is read lies within the settings' ranges (channel 0 to 16, number 0 to
// 127, a known type and curve, finite ends); written and read into a new setting, it writes the same.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzDocuments.h"
#include "fuzz/FuzzSupport.h"
#include "plugin/MIDICCSetting.h"

using namespace Tarsk::Audio::Plugin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte: an input parameter's setting (automation on by default) or an output's.
    const bool input = data[0] % 2 == 0;
    CMIDICCSetting setting(input);
    if (!TarskFuzz::ReadDocument(reinterpret_cast<const char*>(data + 1), size - 1, setting))
        return 0;
    TARSK_FUZZ_CHECK(setting.GetChannel() >= 0 && setting.GetChannel() <= 16, "a channel in its range");
    TARSK_FUZZ_CHECK(setting.GetNumber() >= 0 && setting.GetNumber() <= 127, "a number in its range");
    TARSK_FUZZ_CHECK(GetMIDICCTypeName(setting.GetType()) != nullptr, "a known type");
    TARSK_FUZZ_CHECK(GetMIDICurveName(setting.GetCurve()) != nullptr, "a known curve");
    TARSK_FUZZ_CHECK(std::isfinite(setting.GetMin()) && std::isfinite(setting.GetMax()), "finite ends");

    bool written = false;
    const std::string document = TarskFuzz::PrintDocument(setting, &written);
    TARSK_FUZZ_CHECK(written && !document.empty(), "a setting writes in full");
    CMIDICCSetting again(input);
    bool read = false;
    TARSK_FUZZ_CHECK(TarskFuzz::ReadDocument(document.data(), document.size(), again, &read) && read,
                     "a written setting reads in full");
    TARSK_FUZZ_CHECK(TarskFuzz::PrintDocument(again) == document, "a setting written and read writes the same");
    return 0;
}
