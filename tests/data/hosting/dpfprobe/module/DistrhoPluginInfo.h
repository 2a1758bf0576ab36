#pragma once
// The probe instrument's identity and abilities, as DPF reads them.
#define DISTRHO_PLUGIN_BRAND "Tarsk Tests"
#define DISTRHO_PLUGIN_NAME "Tarsk DPF Probe"
#define DISTRHO_PLUGIN_URI "urn:tarsk:tests:dpf-probe"
#define DISTRHO_PLUGIN_BRAND_ID Trsk
#define DISTRHO_PLUGIN_UNIQUE_ID TPrb
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 1
#define DISTRHO_UI_USER_RESIZABLE 0
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Instrument|Synth"

// Parameters: the offset added to every output sample (automatable), then two outputs the instrument
// reports: the sample rate it runs at and the number of notes it holds.
enum
{
    kProbeOffset = 0,
    kProbeSampleRate,
    kProbeHeldNotes,
    kProbeParamCount
};
// The editor's size, and the size it takes after that many idle calls.
enum
{
    kProbeWidth = 320,
    kProbeHeight = 200,
    kProbeWideWidth = 400,
    kProbeWideHeight = 260,
    kProbeIdlesBeforeGrowing = 40
};
