// The configuration of the VST3 fixture plug-in, read from the environment variable TARSK_VST3_FIXTURE when
// the module is loaded, so that a host started as a separate process loads a plug-in declaring what its test
// chose. Words separated by spaces, each a name and a value:
//   inputs=2,2          channels of each audio input bus (none: "inputs=")
//   outputs=2           channels of each audio output bus
//   latency=N           samples of latency (an unsigned 32-bit number)
//   arrangements=all    every arrangement is accepted (else only the buses' own)
//   throw=CALL          that call throws (see Config::throwFrom)
//   long-texts=1        every text it writes is a kilobyte long, past its field (see Config::longTexts)
//   state=N             the value its component state holds before it is given one
// Unknown words are ignored; a missing variable leaves the module's defaults (one stereo bus each way).
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/hosting/vst3module/VST3TestModule.h"

namespace VST3TestModule
{
namespace
{

std::vector<int32_t> ChannelList(const std::string& text)
{
    std::vector<int32_t> channels;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        if (!item.empty())
            channels.push_back(static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10)));
    return channels;
}

}  // namespace

void ReadEnvironmentConfig(Config& config)
{
    const char* text = std::getenv("TARSK_VST3_FIXTURE");
    if (!text)
        return;
    // No controller parameters: the plug-in is about its audio side.
    config.subCategories = "Fx";
    std::stringstream words(text);
    std::string word;
    while (words >> word)
    {
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        if (name == "inputs")
            config.inputBuses = ChannelList(value);
        else if (name == "outputs")
            config.outputBuses = ChannelList(value);
        else if (name == "latency")
            config.latency = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (name == "arrangements")
            config.arrangements = value == "all" ? ArrangementPolicy::AcceptAll : ArrangementPolicy::AcceptOwnOnly;
        else if (name == "throw")
            config.throwFrom = value;
        else if (name == "long-texts")
            config.longTexts = value == "1";
        else if (name == "state")
            config.stateValue = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
    }
}

}  // namespace VST3TestModule
