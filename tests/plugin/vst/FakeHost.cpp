/*
 * Stands in for a VST host: the effect's callback finds the current host through a static pointer,
 * answers from that host's fields and appends a record of the call. Tests then read the records
 * back by opcode. One mutex guards the list of records, since callbacks may come from a thread
 * other than the test's.
 */
#include "tests/plugin/vst/FakeHost.h"

#include <mutex>

namespace TarskTest
{

namespace
{
std::mutex& CallsLock()
{
    static std::mutex lock;
    return lock;
}
}  // namespace

CFakeHost*& CFakeHost::Current()
{
    static CFakeHost* current = nullptr;
    return current;
}

VstIntPtr CFakeHost::Callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt)
{
    CFakeHost* host = Current();
    // With no host alive, the version question still gets an answer and everything else gets 0.
    if (!host)
        return opcode == audioMasterVersion ? kVstVersion : 0;
    // Returns before the record and the lock are touched; opcodes without a case below get 1 here,
    // but 0 when recorded.
    if (!host->recording)
    {
        if (opcode == audioMasterGetTime)
            return host->giveTimeInfo ? reinterpret_cast<VstIntPtr>(&host->timeInfo) : 0;
        return opcode == audioMasterVersion ? host->version : 1;
    }
    CHostCall call{opcode, index, value, opt, {}, 0, {}};
    VstIntPtr answer = 0;
    switch (opcode)
    {
        case audioMasterVersion:
            answer = host->version;
            break;
        case audioMasterCanDo:
            call.text = ptr ? static_cast<const char*>(ptr) : "";
            answer = call.text == "sendVstTimeInfo" && host->sendsTimeInfo ? 1 : 0;
            break;
        case audioMasterGetTime:
            answer = host->giveTimeInfo ? reinterpret_cast<VstIntPtr>(&host->timeInfo) : 0;
            break;
        case audioMasterProcessEvents:
            if (auto* events = static_cast<VstEvents*>(ptr))
            {
                // Counts every slot, while midi keeps only MIDI events: a note, a sysex and a null
                // slot give 3 and 1.
                call.eventsCount = events->numEvents;
                for (int i = 0; i < events->numEvents; ++i)
                    if (VstEventSlots(events)[i] && VstEventSlots(events)[i]->type == kVstMidiType)
                        call.midi.push_back(*reinterpret_cast<VstMidiEvent*>(VstEventSlots(events)[i]));
            }
            answer = 1;
            break;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterIOChanged:
        case audioMasterSizeWindow:
        case audioMasterWantMidi:
            answer = 1;
            break;
        default:
            break;
    }
    // Taken only once the answer is ready, so the lock covers just the append.
    std::lock_guard<std::mutex> guard(CallsLock());
    host->calls.push_back(std::move(call));
    return answer;
}

int CFakeHost::Count(VstInt32 opcode) const
{
    std::lock_guard<std::mutex> guard(CallsLock());
    int count = 0;
    for (const auto& call : calls)
        count += call.opcode == opcode;
    return count;
}

std::vector<CHostCall> CFakeHost::Calls(VstInt32 opcode) const
{
    std::lock_guard<std::mutex> guard(CallsLock());
    // Matches are copied out, so the caller can walk them unlocked while new calls arrive.
    std::vector<CHostCall> result;
    for (const auto& call : calls)
        if (call.opcode == opcode)
            result.push_back(call);
    return result;
}

}  // namespace TarskTest
