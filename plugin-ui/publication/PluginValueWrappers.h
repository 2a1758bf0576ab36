#pragma once
// The value wrappers through which the plug-in shows values that are not model objects as parameters: its
// audio figures (sample rate, block size, channel and bus counts), the pause switches of its timer proxies,
// and the fields of its MIDI control settings and of the last CC message received.
//
// A wrapper whose source changes on another thread (the audio figures, the CC settings) relays that change
// on that thread; its own events are therefore thread-safe providers, since the timer proxy in front of it
// attaches and detaches its listener on the user-interface thread meanwhile.

#include <cstdint>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/DestroyAdapter.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CaptureObjectWrapper.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/Value.h"
#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCSetting.h"

namespace Tarsk::Audio::Plugin
{

using IConstParamWrapper =
    DataModel::TIConstCaptureObjectWrapper<double, DataModel::Objects::IConstParamInfo>;
using IParamWrapper = DataModel::TICaptureObjectWrapper<double, DataModel::Objects::IConstParamInfo>;

// Read-only figures of the plug-in ("dsp.sample_rate", "dsp.connected_inputs_count", ...).
using CConstDoubleValueWrapper =
    DataModel::TConstCaptureValueWrapper<Core::TIConstValue<double>, DataModel::Objects::IConstParamInfo,
                                         DataModel::Objects::CParamInfo, double, System::CMTEventProvider>;
using CConstIntValueWrapper =
    DataModel::TConstCaptureValueWrapper<Core::TIConstValue<int32_t>, DataModel::Objects::IConstParamInfo,
                                         DataModel::Objects::CParamInfo, int32_t, System::CMTEventProvider>;

// The pause switch of a timer proxy: reads 1 while the proxy is paused; any value but 0 pauses it.
template <class TProxy>
using TPauseSwitchWrapper =
    DataModel::TCaptureValueWrapper<TProxy, DataModel::Objects::IConstParamInfo,
                                    DataModel::Objects::CParamInfo, bool, bool, Core::CEventProvider>;
using CParamProxyPauseSwitch = TPauseSwitchWrapper<DataModel::Objects::CCaptureParamTimerProxy>;
using CConstParamProxyPauseSwitch = TPauseSwitchWrapper<DataModel::Objects::CConstCaptureParamTimerProxy>;
// Curves, strings, surfaces and custom properties, read-only or writable.
template <class V, class IConstInfo>
using TObjectProxyPauseSwitch = TPauseSwitchWrapper<DataModel::TConstCaptureObjectTimerProxy<V, IConstInfo>>;

// The last CC message's channel and controller number; its source is the message's timer proxy, which
// notifies on the user-interface thread only.
using CMIDIMessageIntWrapper =
    DataModel::TConstCaptureValueWrapper<IConstMIDICCMessage, DataModel::Objects::IConstParamInfo,
                                         DataModel::Objects::CParamInfo, int32_t, Core::CEventProvider>;

// The fields of one CC setting: channel and controller number, minimum and maximum, the enable switch.
using CMIDICCSettingIntWrapper =
    DataModel::TCaptureValueWrapper<IMIDICCSetting, DataModel::Objects::IConstParamInfo,
                                    DataModel::Objects::CParamInfo, int32_t, int32_t,
                                    System::CMTEventProvider>;
using CMIDICCSettingDoubleWrapper =
    DataModel::TCaptureValueWrapper<IMIDICCSetting, DataModel::Objects::IConstParamInfo,
                                    DataModel::Objects::CParamInfo, double, double, System::CMTEventProvider>;
using CMIDICCSettingBoolWrapper =
    DataModel::TCaptureValueWrapper<IMIDICCSetting, DataModel::Objects::IConstParamInfo,
                                    DataModel::Objects::CParamInfo, bool, bool, System::CMTEventProvider>;

}  // namespace Tarsk::Audio::Plugin
