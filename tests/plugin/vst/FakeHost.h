#pragma once
// A C-level host for the tests: one callback that records every call it receives and answers the few
// questions an effect asks (version, capabilities, time information).

#include <string>
#include <vector>

#include "plugin/vst/VSTInterface.h"

namespace TarskTest
{

struct CHostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    std::string text;  // audioMasterCanDo's question
    int eventsCount;   // audioMasterProcessEvents
    std::vector<VstMidiEvent> midi;
};

struct CFakeHost
{
    VstIntPtr version = kVstVersion;
    bool sendsTimeInfo = true;
    VstTimeInfo timeInfo{};
    bool giveTimeInfo = true;
    // Off: calls are answered but not recorded (recording allocates).
    bool recording = true;
    std::vector<CHostCall> calls;

    // The host the callback answers for; the tests run one at a time.
    static CFakeHost*& Current();
    static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);

    CFakeHost() { Current() = this; }
    ~CFakeHost()
    {
        if (Current() == this)
            Current() = nullptr;
    }
    int Count(VstInt32 opcode) const;
    std::vector<CHostCall> Calls(VstInt32 opcode) const;
};

}  // namespace TarskTest
