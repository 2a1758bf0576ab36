#pragma once
// What a plug-in's main unit hands to the host wrapper: the effect, its user interface, the output
// refresh rate, the product and package information and the plug-in options. The wrapper's plug-in core
// takes over the processor and the user interface and copies everything else it keeps.

#include <cstdint>

namespace Tarsk::Audio::DSP
{
class IFilter;
class IConstFilterProductInfo;
}  // namespace Tarsk::Audio::DSP

namespace Tarsk::Audio::Plugin
{

class IPackageInfo;
class IPluginGUI;
class IPluginStateModel;

// Travels as one block from the description to the core and on to the user interface and the models.
struct SAudioPluginOptions
{
    // Off: states written to chunks and preset files are empty documents.
    bool serializeState = true;
    int32_t undoHistoryDepth = 128;
    // Carried along; nothing acts on them.
    bool flagA = false;
    bool flagB = true;
    bool flagC = false;
    bool flagD = false;
    // On: input custom-property values are released by the user interface's idle command instead of the
    // core's own timer.
    bool customPropertiesFromIdle = false;
    // On: pending MIDI program changes are applied by the user interface's idle command instead of the
    // core's own 50 ms timer.
    bool programChangesFromIdle = false;

    bool operator==(const SAudioPluginOptions& other) const = default;
};

struct AudioPluginDescription
{
    // Created with new; owned by the plug-in core from the wrapper's construction on.
    DSP::IFilter* processor = nullptr;
    // Created with new; none means no editor. Owned by the plug-in core like the processor.
    IPluginGUI* userInterface = nullptr;
    // Hz.
    double outputRefreshRate = 50.0;
    // Not owned; the core keeps a copy.
    const DSP::IConstFilterProductInfo* productInfo = nullptr;
    // Not owned; the core keeps a copy.
    const IPackageInfo* packageInfo = nullptr;
    SAudioPluginOptions options;
    // Creates the model the core owns beside the effect (with new); none gives the empty model. The main
    // unit names the model class here, since this layer lies below the models' engine.
    IPluginStateModel* (*createPluginModel)() = nullptr;
};

}  // namespace Tarsk::Audio::Plugin
