// What deciding an address for the desktop's opener costs the thread that asks (a skin's action runs on the
// host's editor thread): the check and the address built again from its parts, for the longest addresses
// allowed (8 192 characters): a mail to 100 recipients with every field, its subject and body fully
// percent-encoded; the same with a field given twice at its end (refused only there); a web address of
// 8 192 characters with dot segments; one whose path, query and fragment are percent-encoded UTF-8 text
// throughout (every character decoded and looked at), and the same ending in a format character (refused only
// there). Reported: the time of one check and the bytes it hands on.

#include <benchmark/benchmark.h>

#include <string>

#include "core/DesktopAddress.h"

namespace
{

std::string LongestMail(bool repeated)
{
    std::string text = "mailto:";
    for (int i = 0; i < 100; ++i)
        text.append(i ? "," : "").append("someone.").append(std::to_string(i)).append("@example.org");
    text += "?cc=a@example.org&bcc=b@example.org&subject=";
    while (text.size() < 5000)
        text += "%C3%A9";
    text += "&body=";
    while (text.size() < 8150)
        text += "%0D%0A";
    if (repeated)
        text += "&Subject=x";
    return text;
}

std::string LongestWeb()
{
    std::string text = "https://example.org";
    while (text.size() < 8000)
        text += "/a/./b/../c";
    return text + "?q=%20#top";
}

// Encoded letters with accents in every part after the host; an encoded right-to-left override last when
// refused.
std::string LongestEncodedWeb(bool refused)
{
    std::string text = "https://example.org/";
    while (text.size() < 3000)
        text += "%C3%A9";
    text += "?q=";
    while (text.size() < 6000)
        text += "%C3%A9";
    text += "#";
    while (text.size() < 8170)
        text += "%C3%A9";
    return refused ? text + "%E2%80%AE" : text;
}

void CheckAddress(benchmark::State& state, const std::string& text, Tarsk::System::EDesktopAddress expected)
{
    std::string handed;
    std::string refusal;
    for (auto _ : state)
    {
        const auto kind = Tarsk::System::CheckDesktopAddress(text.c_str(), handed, refusal);
        if (kind != expected)
            state.SkipWithError("unexpected kind");
        benchmark::DoNotOptimize(handed.data());
    }
    state.counters["length"] = double(text.size());
    state.counters["handed"] = double(handed.size());
}

void BM_DesktopAddress_LongestMail(benchmark::State& state)
{
    CheckAddress(state, LongestMail(false), Tarsk::System::EDesktopAddress::kMail);
}
BENCHMARK(BM_DesktopAddress_LongestMail)->Unit(benchmark::kMicrosecond);

void BM_DesktopAddress_LongestMailRepeatedField(benchmark::State& state)
{
    CheckAddress(state, LongestMail(true), Tarsk::System::EDesktopAddress::kRefused);
}
BENCHMARK(BM_DesktopAddress_LongestMailRepeatedField)->Unit(benchmark::kMicrosecond);

void BM_DesktopAddress_LongestWeb(benchmark::State& state)
{
    CheckAddress(state, LongestWeb(), Tarsk::System::EDesktopAddress::kWeb);
}
BENCHMARK(BM_DesktopAddress_LongestWeb)->Unit(benchmark::kMicrosecond);

void BM_DesktopAddress_LongestEncodedWeb(benchmark::State& state)
{
    CheckAddress(state, LongestEncodedWeb(false), Tarsk::System::EDesktopAddress::kWeb);
}
BENCHMARK(BM_DesktopAddress_LongestEncodedWeb)->Unit(benchmark::kMicrosecond);

void BM_DesktopAddress_LongestEncodedWebFormatCharacterLast(benchmark::State& state)
{
    CheckAddress(state, LongestEncodedWeb(true), Tarsk::System::EDesktopAddress::kRefused);
}
BENCHMARK(BM_DesktopAddress_LongestEncodedWebFormatCharacterLast)->Unit(benchmark::kMicrosecond);

}  // namespace
