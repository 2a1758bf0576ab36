#pragma once
// The host's component handler, given to a hosted plug-in's controller: edits and gestures reported by the
// plug-in reach the parameters collection; everything else is answered and ignored. The plug-in may call it
// from any thread and may keep it after the host has let go of the plug-in, so it takes no lock and answers
// calls after Clear without doing anything.
#include <atomic>

#include "hosting/vst3/VST3HostParams.h"
#include "hosting/vst3/VST3Utilities.h"

namespace Tarsk::Audio::VST3Host
{

class CVST3ComponentHandler : public Steinberg::Vst::IComponentHandler,
                              public Steinberg::Vst::IUnitHandler,
                              public Steinberg::Vst::IComponentHandler2,
                              public VST3FUnknown
{
public:
    // The parameters are borrowed; the reference count starts at 1 (the creator's).
    explicit CVST3ComponentHandler(CVST3HostParamsAdapter* params) : m_params(params) {}

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS

    Steinberg::tresult beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult notifyUnitSelection(Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
    Steinberg::tresult notifyProgramListChange(Steinberg::Vst::ProgramListID, Steinberg::int32) override
    {
        return Steinberg::kResultOk;
    }

    Steinberg::tresult setDirty(Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult finishGroupEdit() override { return Steinberg::kResultOk; }

    // Forgets the parameters; later calls only answer.
    void Clear() { m_params.store(nullptr); }

private:
    CVST3HostParamAdapter* FindAutomatable(Steinberg::Vst::ParamID id) const;

    std::atomic<CVST3HostParamsAdapter*> m_params;
};

}  // namespace Tarsk::Audio::VST3Host
