/*
 * Tests an aggregate filter, through a filter chain, that drives a list of sub-filters as one
 * filter. Building comes first: a filter is added, and the mapping, enabling and fixed-value calls
 * that follow apply to that latest item. Initialize then prepares the items, SetInputs spreads the
 * aggregate's inputs over them, and the update calls gather their parameters and curves back. The
 * probe filters record what reached them, so the tests compare both sides of each mapping. Most
 * probes live on the stack and are added with false, which leaves them with the caller, while a
 * filter made with new is handed over with true.
 */
#include "dsp/AggregateFilter.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dsp/FilterChain.h"
#include "tests/dsp/CompositeTestFilters.h"

using namespace Tarsk::Audio::DSP;
using Tarsk::DataModel::Objects::CCurveInfo;
using Tarsk::DataModel::Objects::CParamInfo;
using TarskDspTest::CProbeFilter;
using TarskDspTest::InitConfig;
using TarskDspTest::MakeBlock;
using TarskDspTest::MakeStreams;

namespace
{

class CMetadata : public virtual Tarsk::Runtime::IClonableNamedObjectsFactory
{
public:
    void* CreateObject(const char*, const char*, Tarsk::System::IThreadInvoker*) const override { return nullptr; }
    bool ReleaseObject(void*, const char*) const override { return false; }
    Tarsk::Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    IClonableNamedObjectsFactory* Clone() const override { return new CMetadata; }
};

// Formats a value through the descriptor's own converter. The converter hands back an array that
// the caller must release with delete[], so the text is copied into the string first. A null
// result becomes an empty string.
std::string Text(const Tarsk::DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// An input set for the aggregate with every value at its default, then the given values, flagged.
struct CInputs
{
    explicit CInputs(IFilter& filter) { properties.SetDefaults(filter); }
    // Returns the object itself so that calls can be chained in one expression. The temporary
    // lives until the end of that full expression, so its properties stay valid during the
    // SetInputs call they are passed to.
    CInputs& Set(int32_t index, double value)
    {
        properties.SetParam(index, value);
        return *this;
    }
    // Clears the flags of the defaults and of earlier Set calls but keeps the values, so it
    // belongs at the end of a chain.
    CInputs& Unflag()
    {
        properties.ClearChangeFlags();
        return *this;
    }
    CFilterProperties properties;
};

}  // namespace

TEST(AggregateFilter, BuilderOperationsNeedAnItem)
{
    CFilterChain chain(4);
    const CParamInfo param(2, "Own", "", "", nullptr, 0, 1, 0);
    const CCurveInfo curve("Own curve", "");
    // With no item to attach to, each of these calls must report -1 and leave no input or output
    // behind, as the counts further down confirm.
    EXPECT_EQ(-1, chain.AddFilterEnableParam("On", true));
    EXPECT_EQ(-1, chain.MapInputParam(0));
    EXPECT_EQ(-1, chain.MapInputParam(0, &param));
    EXPECT_EQ(-1, chain.MapInputParam(0, "In ", nullptr, nullptr));
    EXPECT_EQ(-1, chain.MapInputParams("In "));
    EXPECT_EQ(-1, chain.SetFilterParamValue(0, 1));
    EXPECT_EQ(-1, chain.MapOutputParam(0));
    EXPECT_EQ(-1, chain.MapOutputParams());
    EXPECT_EQ(-1, chain.MapPrivateOutputParam(0));
    EXPECT_EQ(-1, chain.MapPrivateOutputParams("x"));
    EXPECT_EQ(-1, chain.MapOutputCurve(0));
    EXPECT_EQ(-1, chain.MapOutputCurves());
    // These two return nothing, so only the counts can show that they had no effect; a null filter
    // must not become an item.
    chain.BindFilterEnableParam(0);
    chain.AddFilter(nullptr, true);
    EXPECT_EQ(0, chain.GetItemsCount());
    EXPECT_EQ(0, chain.GetInputParamsInfo().GetCount());
    EXPECT_EQ(0, chain.GetOutputParamsInfo().GetCount());

    // Own inputs and curves need no item.
    EXPECT_EQ(0, chain.AddInputParam(param));
    EXPECT_STREQ("Own", chain.GetInputParamsInfo().Get(0).GetName());
    // The chain keeps its own copy of the descriptor. The cast brings both addresses to the same
    // interface type so that they can be compared.
    EXPECT_NE(static_cast<const Tarsk::DataModel::Objects::IConstParamInfo*>(&param), &chain.GetInputParamsInfo().Get(0));
    EXPECT_EQ(0, chain.AddOutputCurve(curve));
    // A new own curve starts dirty, so a reader fetches it at least once, and its value is the
    // default function held by the chain's descriptor.
    EXPECT_TRUE(chain.GetOutputCurvesDirtyFlags().Get(0).IsDirty());
    EXPECT_EQ(&chain.GetOutputCurvesInfo().Get(0).GetDefaultFunction(), &chain.GetOutputCurves().GetValue(0));
    // Later own curves never move the earlier ones' descriptors, which their values point into.
    for (int32_t i = 1; i < 8; ++i)
        EXPECT_EQ(i, chain.AddOutputCurve(curve));
    EXPECT_EQ(0.0, chain.GetOutputCurves().GetValue(0).Evaluate(1));

    // Life-cycle calls without items only store their own state.
    chain.Initialize(InitConfig(), 44100);
    chain.SetInputs(CInputs(chain).properties);
    chain.SetBypass(true);
    EXPECT_TRUE(chain.IsBypassed());
    chain.Reset();
    chain.Terminate();
    EXPECT_EQ(0, chain.GetTailSize());
}

TEST(AggregateFilter, PrefixedInputsAreNamedCopies)
{
    CProbeFilter probe;
    CFilterChain chain(2);
    chain.AddFilter(&probe, false);
    // The result is the index of the last input made, so two mapped parameters give 1, not 2.
    EXPECT_EQ(1, chain.MapInputParams("In "));
    ASSERT_EQ(2, chain.GetInputParamsInfo().GetCount());
    EXPECT_STREQ("In Amount", chain.GetInputParamsInfo().Get(0).GetName());
    EXPECT_STREQ("In Level", chain.GetInputParamsInfo().Get(1).GetName());
    EXPECT_STREQ("dB", chain.GetInputParamsInfo().Get(1).GetUnit());
    // The prefix goes on the chain's copy only; the probe's own descriptor keeps its name.
    EXPECT_STREQ("Amount", probe.GetInputParamsInfo().Get(0).GetName());

    // No prefix, suffix or metadata: the sub-filter's own descriptors.
    CFilterChain direct(1);
    direct.AddFilter(&probe, false);
    EXPECT_EQ(1, direct.MapInputParams());
    EXPECT_EQ(&probe.GetInputParamsInfo().Get(0), &direct.GetInputParamsInfo().Get(0));
    EXPECT_EQ(&probe.GetInputParamsInfo().Get(1), &direct.GetInputParamsInfo().Get(1));

    // A suffix, an empty prefix (still a copy) and metadata (a clone of it).
    CFilterChain named(1);
    named.AddFilter(&probe, false);
    CMetadata metadata;
    // Inputs are numbered in the order of the calls, not by parameter: input 0 is the level,
    // inputs 1 and 2 are both the amount.
    EXPECT_EQ(0, named.MapInputParam(1, nullptr, " (dB)", nullptr));
    EXPECT_EQ(1, named.MapInputParam(0, "", nullptr, nullptr));
    EXPECT_EQ(2, named.MapInputParam(0, nullptr, nullptr, &metadata));
    EXPECT_STREQ("Level (dB)", named.GetInputParamsInfo().Get(0).GetName());
    EXPECT_STREQ("Amount", named.GetInputParamsInfo().Get(1).GetName());
    EXPECT_NE(&probe.GetInputParamsInfo().Get(0), &named.GetInputParamsInfo().Get(1));
    ASSERT_NE(nullptr, named.GetInputParamsInfo().Get(2).GetMetadata());
    EXPECT_NE(&metadata, named.GetInputParamsInfo().Get(2).GetMetadata());
    // The earlier input of a re-mapped parameter stays, driving nothing.
    EXPECT_EQ(2, named.GetItem(0).paramMappers[0].inputIndex);

    // Parameter indices just past the end and below zero are refused, and the input count stays at
    // 3.
    EXPECT_EQ(-1, named.MapInputParam(2, "In ", nullptr, nullptr));
    EXPECT_EQ(-1, named.MapInputParam(-1, "In ", nullptr, nullptr));
    EXPECT_EQ(3, named.GetInputParamsInfo().GetCount());
}

TEST(AggregateFilter, EnableParameterSwitchesItsItem)
{
    CProbeFilter first, second;
    CFilterChain chain(2);
    chain.AddFilter(&first, false);
    const int32_t on = chain.AddFilterEnableParam("First On", true);
    EXPECT_EQ(0, on);
    // An item takes one enable parameter; a second attempt returns -1 and adds no input.
    EXPECT_EQ(-1, chain.AddFilterEnableParam("Again", true));
    // There is no input 5, so the binding is ignored and the item keeps input 0 as its switch.
    chain.BindFilterEnableParam(5);
    EXPECT_EQ(0, chain.GetItem(0).enableParamIndex);
    EXPECT_EQ(1, chain.GetInputParamsInfo().GetCount());
    chain.AddFilter(&second, false);
    // The call applies to the filter added last, so this input switches the second probe and
    // leaves the first one's switch alone.
    EXPECT_EQ(1, chain.AddFilterEnableParam("Second On", false));

    const auto& enable = chain.GetInputParamsInfo().Get(on);
    EXPECT_STREQ("First On", enable.GetName());
    EXPECT_EQ(0u, enable.GetType());
    EXPECT_EQ(0.0, enable.GetMin());
    EXPECT_EQ(1.0, enable.GetMax());
    EXPECT_EQ(1.0, enable.GetDefault());
    EXPECT_EQ(0.0, chain.GetInputParamsInfo().Get(1).GetDefault());
    // The text changes at 0.5, the same threshold that decides the switching below.
    EXPECT_EQ("Off", Text(enable, 0));
    EXPECT_EQ("Off", Text(enable, 0.49));
    EXPECT_EQ("On", Text(enable, 0.5));
    EXPECT_EQ("On", Text(enable, 1));

    // Initializing applies the defaults, so each switch takes its declared state before any inputs
    // are sent.
    chain.Initialize(InitConfig(64), 44100);
    ASSERT_NE(nullptr, chain.GetItem(0).bypassManager);
    EXPECT_EQ(20.0, chain.GetItem(0).bypassManager->GetRampTime());
    EXPECT_FALSE(first.IsBypassed());
    EXPECT_TRUE(second.IsBypassed());  // off by default
    // The values test both sides of the threshold and both ends of the range. They alternate
    // between off and on, so each step has to change the state left by the one before.
    struct Case
    {
        double value;
        bool bypassed;
    } cases[] = {{0.49, true}, {0.5, false}, {0.0, true}, {1.0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        chain.SetInputs(CInputs(chain).Set(on, c.value).properties);
        // The item's flag, its bypass manager and the sub-filter itself must agree after each
        // change.
        EXPECT_EQ(c.bypassed, chain.GetItem(0).bypassed);
        EXPECT_EQ(c.bypassed, !chain.GetItem(0).bypassManager->IsEnabled());
        EXPECT_EQ(c.bypassed, first.IsBypassed());
    }
}

TEST(AggregateFilter, BoundEnableInputWithItsOwnRule)
{
    CProbeFilter first, second;
    CFilterChain chain(2);
    chain.AddFilter(&first, false);
    // The returned input index is what allows one input to be bound again as a switch.
    const int32_t mode = chain.MapInputParam(1);  // "Level" also drives both items' switches
    // This rule replaces the usual threshold: only exactly 4 turns the first item on. The second
    // item is bound without a rule and turns on from 0.5.
    chain.BindFilterEnableParam(mode, [](double value) { return value == 4; });
    chain.AddFilter(&second, false);
    chain.BindFilterEnableParam(mode);
    chain.Initialize(InitConfig(64), 44100);
    // Sharing an input does not mean sharing a manager, since the two items can be in different
    // states at the same time.
    ASSERT_NE(chain.GetItem(0).bypassManager, chain.GetItem(1).bypassManager);

    // At 4 both rules hold, at 3 only the threshold does, and at 0.2 neither, so the items switch
    // independently. The level still reaches the first probe as an ordinary parameter.
    chain.SetInputs(CInputs(chain).Set(mode, 4).properties);
    EXPECT_FALSE(first.IsBypassed());
    EXPECT_FALSE(second.IsBypassed());
    EXPECT_EQ(4, first.level);
    chain.SetInputs(CInputs(chain).Set(mode, 3).properties);
    EXPECT_TRUE(first.IsBypassed());
    EXPECT_FALSE(second.IsBypassed());
    chain.SetInputs(CInputs(chain).Set(mode, 0.2).properties);
    EXPECT_TRUE(first.IsBypassed());
    EXPECT_TRUE(second.IsBypassed());
}

TEST(AggregateFilter, AggregateBypassOverridesEveryItem)
{
    // One probe gets an enable input and the other none, since the aggregate's bypass has to reach
    // both kinds of item.
    CProbeFilter switched, plain;
    CFilterChain chain(2);
    chain.AddFilter(&switched, false);
    chain.AddFilterEnableParam("On", true);
    chain.AddFilter(&plain, false);
    chain.Initialize(InitConfig(64), 44100);

    chain.SetBypass(true);
    EXPECT_TRUE(switched.IsBypassed());
    EXPECT_TRUE(plain.IsBypassed());
    chain.SetInputs(CInputs(chain).properties);  // enable says on; the aggregate's bypass wins
    // The manager is held off by the aggregate while the item's own flag still says on. Keeping
    // the two apart lets the item return to its own state once the aggregate's bypass ends.
    EXPECT_FALSE(chain.GetItem(0).bypassManager->IsEnabled());
    EXPECT_FALSE(chain.GetItem(0).bypassed);

    chain.SetBypass(false);
    // Inputs are sent again before the checks, so these results cover the two calls together and
    // not SetBypass alone.
    chain.SetInputs(CInputs(chain).properties);
    EXPECT_TRUE(chain.GetItem(0).bypassManager->IsEnabled());
    EXPECT_FALSE(switched.IsBypassed());
    EXPECT_FALSE(plain.IsBypassed());
}

TEST(AggregateFilter, FixedAndMappedParameterValues)
{
    CProbeFilter probe;
    CFilterChain chain(1);
    chain.AddFilter(&probe, false);
    const int32_t amount = chain.MapInputParam(0);
    // Here 0 means accepted, whichever parameter was named; -1 is the answer for parameter 2,
    // which the probe does not have.
    EXPECT_EQ(0, chain.SetFilterParamValue(1, 7));   // "Level" stays fixed
    EXPECT_EQ(0, chain.SetFilterParamValue(0, 0.9));  // mapped: the input's value wins
    EXPECT_EQ(-1, chain.SetFilterParamValue(2, 1));

    // The amount comes out as 0.5, the default of the mapped input, and not as the 0.9 fixed
    // above.
    chain.Initialize(InitConfig(), 44100);  // defaults: the fixed value goes out flagged
    EXPECT_EQ(7, probe.level);
    EXPECT_EQ(0.5, probe.amount);
    EXPECT_TRUE(probe.lastFlags[1]);

    chain.SetInputs(CInputs(chain).Set(amount, 0.25).properties);
    EXPECT_EQ(0.25, probe.amount);
    EXPECT_TRUE(probe.lastFlags[0]);
    EXPECT_FALSE(probe.lastFlags[1]);  // sent again, but no longer flagged

    chain.SetInputs(CInputs(chain).Set(amount, 0.3).Unflag().properties);
    EXPECT_FALSE(probe.lastFlags[0]);  // a mapped input that did not change arrives unflagged

    chain.Initialize(InitConfig(-1, false), 44100);
    const double before = probe.amount;
    // The 0.3 sent before arrived unflagged, and the amount still reads 0.25, so the probe did not
    // take it up.
    EXPECT_EQ(0.25, before);  // without defaults the values stay
    chain.SetInputs(CInputs(chain).Unflag().properties);
    EXPECT_TRUE(probe.lastFlags[1]);  // but fixed values are re-sent, flagged
}

TEST(AggregateFilter, VariationsReachOnlySubFiltersWhoseInputsMove)
{
    CProbeFilter first, second;
    CFilterChain chain(2);
    chain.AddFilter(&first, false);
    chain.MapInputParam(0);
    chain.AddFilter(&second, false);
    // Both items map their parameter 0, which becomes input 0 for the first probe and input 1 for
    // the second.
    chain.MapInputParam(0);
    chain.Initialize(InitConfig(16), 44100);

    CFilterPropertiesVariations variations;
    // The order matters: the current values are sent and settled first, so the only movement left
    // to compute is input 1 going to 0.9. That is why the first probe must see no variation
    // record.
    variations.Reset(chain, 1);
    chain.SetInputs(variations.GetCurrentProperties());
    variations.ApplyPendingChanges();
    variations.GetNext().SetParam(1, 0.9);
    variations.ComputeVariations(16);
    CDynamicAudioStreams in = MakeStreams(2, 16, 1), out = MakeStreams(2, 16);
    CProcessBlock block = MakeBlock(&in, &out, 16);
    // The block holds only a pointer, so the variations must stay alive until processing is done.
    block.variations = &variations;
    chain.Process(block);
    EXPECT_EQ(0, first.lastVariationRecords);
    EXPECT_EQ(1, second.lastVariationRecords);
    EXPECT_DOUBLE_EQ(0.9, second.amount);
    EXPECT_DOUBLE_EQ(0.5, first.amount);
}

TEST(AggregateFilter, OutputsAreGatheredFromSubFilters)
{
    CProbeFilter probe;
    CFilterChain chain(1);
    chain.AddFilter(&probe, false);
    chain.MapInputParams();
    EXPECT_EQ(0, chain.MapOutputParams("A "));
    EXPECT_EQ(0, chain.MapPrivateOutputParams());
    // Updating here leaves the probe's curve dirty before the chain knows about it, so the mapping
    // has to pick up a change that is already pending.
    probe.amount = 0.5;  // the probe's curve changes before it is mapped
    probe.UpdateOutputObjects();
    EXPECT_EQ(0, chain.MapOutputCurves());
    const CCurveInfo own("Own", "");
    EXPECT_EQ(1, chain.AddOutputCurve(own));

    EXPECT_STREQ("A Peak", chain.GetOutputParamsInfo().Get(0).GetName());
    // Without a prefix the chain exposes the probe's own descriptors, so the addresses match.
    EXPECT_EQ(&probe.GetPrivateOutputParamsInfo().Get(0), &chain.GetPrivateOutputParamsInfo().Get(0));
    EXPECT_EQ(&probe.GetOutputCurvesInfo().Get(0), &chain.GetOutputCurvesInfo().Get(0));
    // Mapping moves the pending mark: the chain's flag is now dirty and the probe's is cleared, so
    // the change is reported once.
    EXPECT_TRUE(chain.GetOutputCurvesDirtyFlags().Get(0).IsDirty());
    EXPECT_FALSE(probe.GetOutputCurvesDirtyFlags().Get(0).IsDirty());

    chain.Initialize(InitConfig(), 44100);
    // The probe shows its amount as the public output and its level as the private one, so 0.75
    // and -3 should come back through the chain.
    chain.SetInputs(CInputs(chain).Set(0, 0.75).Set(1, -3).properties);
    chain.UpdateOutputs();
    EXPECT_EQ(0.75, chain.GetOutputParamsValues().GetValue(0));
    EXPECT_EQ(-3, chain.GetPrivateOutputParamsValues().GetValue(0));

    IDirtyFlags& flags = chain.GetOutputCurvesDirtyFlags();
    // Both flags are cleared first, so that a dirty flag after the update can only come from that
    // update.
    flags.Get(0).Clear();
    flags.Get(1).Clear();
    chain.UpdateOutputObjects();
    EXPECT_TRUE(flags.Get(0).IsDirty());
    EXPECT_FALSE(probe.GetOutputCurvesDirtyFlags().Get(0).IsDirty());
    EXPECT_EQ(0.75, chain.GetOutputCurves().GetValue(0).Evaluate(0));
    EXPECT_FALSE(flags.Get(1).IsDirty());
    EXPECT_EQ(&chain.GetOutputCurvesInfo().Get(1).GetDefaultFunction(), &chain.GetOutputCurves().GetValue(1));
    // Nothing has changed since the last update, so a second one must not mark the curve again.
    flags.Get(0).Clear();
    chain.UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());

    // The composite's own curve object replaces the default; the aggregate never replaces it.
    const Tarsk::Math::CConstantFunction mine(3);
    // The chain keeps the address and not a copy, so the object has to outlive any reading of the
    // curve through the chain.
    chain.SetOwnOutputCurve(1, &mine);
    chain.SetOwnOutputCurve(0, &mine);  // a mapped curve is not the composite's to replace
    chain.UpdateOutputObjects();
    EXPECT_EQ(&mine, &chain.GetOutputCurves().GetValue(1));
    EXPECT_NE(&mine, &chain.GetOutputCurves().GetValue(0));
}

TEST(AggregateFilter, AddingBeyondTheReservedRoomKeepsTheCallersFilters)
{
    CProbeFilter probes[3];
    // Room is reserved for one item and three are added, so the item list has to grow twice. The
    // probes sit on the stack, and growing must neither delete nor replace them.
    CFilterChain chain(1);
    for (CProbeFilter& probe : probes)
    {
        chain.AddFilter(&probe, false);
        chain.MapInputParam(1);
    }
    ASSERT_EQ(3, chain.GetItemsCount());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(&probes[i], chain.GetItem(i).GetFilter());
    chain.Initialize(InitConfig(), 44100);
    // Each item mapped its level in turn, so inputs 0, 1 and 2 must still reach probes 0, 1 and 2
    // after the growth.
    chain.SetInputs(CInputs(chain).Set(0, 1).Set(1, 2).Set(2, 3).properties);
    EXPECT_EQ(1, probes[0].level);
    EXPECT_EQ(2, probes[1].level);
    EXPECT_EQ(3, probes[2].level);
}

TEST(AggregateFilter, CopiesReferToTheirOwnSubFilters)
{
    CProbeFilter probe;
    // Held by pointer so that the source chain can be destroyed while its copy lives on.
    auto chain = std::make_unique<CFilterChain>(2);
    chain->AddFilter(&probe, false);
    // The inputs are, in order, the switch, a renamed copy of the amount, and the probe's own
    // level descriptor. The last two are copied by different rules, which the checks below tell
    // apart.
    chain->AddFilterEnableParam("On", true);
    chain->MapInputParam(0, "In ", nullptr, nullptr);
    chain->MapInputParam(1);
    chain->MapOutputParams();
    chain->MapOutputCurves();
    chain->AddOutputCurve(CCurveInfo("Own", ""));
    // This filter is handed over to the chain, so the copy has to cover both an owned and a
    // borrowed sub-filter.
    chain->AddFilter(new CProbeFilter, true);
    chain->Initialize(InitConfig(32), 44100);

    std::unique_ptr<IFilter> copy(chain->Clone());
    auto* clone = dynamic_cast<CFilterChain*>(copy.get());
    ASSERT_NE(nullptr, clone);
    ASSERT_EQ(2, clone->GetItemsCount());
    IFilter* cloned = clone->GetItem(0).GetFilter();
    // Even a sub-filter borrowed from the caller is cloned, otherwise both chains would drive the
    // same probe.
    EXPECT_NE(&probe, cloned);
    // Directly mapped descriptors must point into the cloned sub-filter, while renamed ones belong
    // to the clone itself. A pointer kept from the source would dangle once the source is
    // destroyed.
    EXPECT_EQ(&cloned->GetInputParamsInfo().Get(1), &clone->GetInputParamsInfo().Get(2));
    EXPECT_NE(&chain->GetInputParamsInfo().Get(1), &clone->GetInputParamsInfo().Get(1));
    EXPECT_STREQ("In Amount", clone->GetInputParamsInfo().Get(1).GetName());
    // Curve values follow the same split: the mapped curve leads to the cloned sub-filter, and the
    // own curve to the default function in the clone's own descriptor.
    EXPECT_EQ(&cloned->GetOutputCurves().GetValue(0), &clone->GetOutputCurves().GetValue(0));
    EXPECT_EQ(&clone->GetOutputCurvesInfo().Get(1).GetDefaultFunction(), &clone->GetOutputCurves().GetValue(1));
    EXPECT_NE(chain->GetItem(0).bypassManager.get(), clone->GetItem(0).bypassManager.get());

    // The copy is usable on its own once the source is gone, and switches only its own sub-filter.
    chain.reset();
    clone->Initialize(InitConfig(32), 44100);
    // The original probe is only borrowed, so it outlives its chain. Its call count is taken here
    // to show that switching the clone does not touch it.
    const int bypassCalls = probe.bypassCalls;
    // Input 0 turns the clone's first item off and input 1 sets its amount to 0.25.
    clone->SetInputs(CInputs(*clone).Set(0, 0).Set(1, 0.25).properties);
    EXPECT_EQ(bypassCalls, probe.bypassCalls);
    EXPECT_FALSE(probe.IsBypassed());
    EXPECT_TRUE(dynamic_cast<CProbeFilter*>(cloned)->IsBypassed());
    EXPECT_EQ(0.25, dynamic_cast<CProbeFilter*>(cloned)->amount);
    // Running a whole cycle after the source is gone exercises the pointers the copy relies on.
    CDynamicAudioStreams in = MakeStreams(2, 32, 1), out = MakeStreams(2, 32);
    clone->Process(MakeBlock(&in, &out, 32));
    clone->UpdateOutputs();
    clone->UpdateOutputObjects();
    EXPECT_EQ(0.25, clone->GetOutputParamsValues().GetValue(0));
}

TEST(AggregateFilter, InitializeFitsEachSubFilterToItsConfigurations)
{
    CProbeFilter probe;
    // The order of these calls sets the indices checked below: mono is 0 and stereo is 1.
    probe.GetProcessInfoList().AddIOConfiguration(CIOConfiguration(1, 1, "Mono"));
    probe.GetProcessInfoList().AddIOConfiguration(CIOConfiguration(2, 2, "Stereo"));
    CFilterChain chain(1);
    chain.AddFilter(&probe, false);
    // Before any initialization the chain already reports two inputs and two outputs, the counts
    // it falls back on later.
    EXPECT_EQ(2, chain.GetProcessInfo().GetInputsInfo().GetCount());
    EXPECT_EQ(2, chain.GetProcessInfo().GetOutputsInfo().GetCount());

    CFilterInitConfig config = InitConfig();
    // Asking for one channel each way must lead the probe to its mono configuration, index 0, even
    // though the chain's own layout is stereo.
    config.inputsCount = 1;
    config.outputsCount = 1;
    chain.Initialize(config, 44100);
    EXPECT_EQ(1, chain.GetInputsCount());
    EXPECT_EQ(0, probe.GetCurrentConfigurationIndex());
    EXPECT_EQ(1, probe.GetInputsCount());

    // Initializing again must also move the probe back from mono to stereo, so the earlier choice
    // does not stick.
    chain.Initialize(InitConfig(), 44100);  // unset counts: the chain's own configuration
    EXPECT_EQ(2, chain.GetInputsCount());
    EXPECT_EQ(1, probe.GetCurrentConfigurationIndex());
    EXPECT_EQ(2, probe.GetOutputsCount());
}
