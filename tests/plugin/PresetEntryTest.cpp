/*
 * Checks what happens when a preset entry is loaded, for entries backed by a file and for those
 * backed by the effect's own list. Loading goes through the manager that owns the entry: the
 * entry's index becomes current and then the values reach the host's parameters. A fixture
 * supplies the temporary folders, the host double and the manager. An entry without an owner has
 * no name unless it was given a path, and loading it does nothing.
 */
#include "plugin/PresetEntry.h"

#include "tests/plugin/PresetsTestSupport.h"

namespace PresetsTest
{
namespace
{

TEST(XMLPresetFile, NameComesFromThePathAlone)
{
    // Only a closing ".preset" is cut off: "Warm.Tone.preset" keeps its first dot, and the dot in
    // the folder "/pre.sets" plays no part. None of these files has to exist.
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/presets/Warm.Tone.preset", "Warm.Tone"},
        {"/presets/Crunch", "Crunch"},
        {"/presets/My Sound.preset", "My Sound"},
        {"/pre.sets/Plain", "Plain"},
        {"Relative.preset", "Relative"},
    };
    for (const Case& c : cases)
    {
        CXMLPresetFile entry;
        entry.SetFile(7, c.path);
        EXPECT_STREQ(entry.GetName(), c.name) << c.path;
        EXPECT_STREQ(entry.GetPath(), c.path);
        EXPECT_EQ(entry.GetIndex(), 7);
    }
    CXMLPresetFile empty;
    EXPECT_STREQ(empty.GetName(), "");
    // -1 stands for an entry that has not been given a place in a list.
    EXPECT_EQ(empty.GetIndex(), -1);
    // Without an owner there is nothing to load into.
    empty.Load();
}

TEST_F(PresetsFixture, FileEntryMakesItsIndexCurrentBeforeTheFileIsRead)
{
    // This single factory file takes index 0, so the user's first preset gets index 1 in the
    // common numbering.
    temp.MakePreset("factory/F.preset", 1);
    temp.MakePreset("user/Lead.preset", 0.5);
    CPresetsManager& manager = Manager();

    // What a listener sees at each notification: the current name and the value applied so far.
    std::vector<std::pair<std::string, double>> seen;
    // The listener refers to local variables, so it is taken off the event again before they go
    // out of scope.
    CLambdaCommand listener([&] { seen.emplace_back(CurrentName(), host.value); });
    manager.GetPresetChangedEvent()->AddListener(listener);
    manager.GetUserPresets().Get(0).Load();
    manager.GetPresetChangedEvent()->RemoveAllListeners(&listener);

    ASSERT_FALSE(seen.empty());
    // At the first notification the name is already "Lead" while the host still has its starting
    // value 0; the last one comes after 0.5 has been applied.
    EXPECT_EQ(seen.front(), std::make_pair(std::string("Lead"), 0.0));
    EXPECT_EQ(seen.back().second, 0.5);
    EXPECT_EQ(manager.GetCurrentPresetIndex(), 1);
    EXPECT_EQ(CurrentPath(), temp.Path() + "/user/Lead.preset");
}

// The effect's own presets: three inputs after "Bypass".
class LegacyPresets : public PresetsFixture
{
protected:
    // Each triple is minimum, maximum and starting value, with Bypass at index 0. A preset's value
    // list starts after it, so its value 0 belongs to input 1.
    LegacyPresets()
        : m_inputs({{0, 1, 0}, {0, 10, 1}, {-5, 5, 0}, {100, 200, 150}})
    {
        const double values[] = {2, 3, 4};
        const double flags[] = {0, 1, 0};
        const double shortList[] = {7};
        // The first argument selects how the list is read: 0 takes the numbers as values, 1 as
        // flags for inputs to randomise, and 5 is a format the loader doesn't know. "Short" has
        // one value for three inputs.
        const DSP::CLegacyPreset presets[] = {
            DSP::CLegacyPreset(0, "Values", nullptr, DSP::CParamsValues(3, values)),
            DSP::CLegacyPreset(1, "Random", nullptr, DSP::CParamsValues(3, flags)),
            DSP::CLegacyPreset(0, "Short", nullptr, DSP::CParamsValues(1, shortList)),
            DSP::CLegacyPreset(5, nullptr, nullptr, DSP::CParamsValues()),
        };
        m_legacy = std::make_unique<DSP::CLegacyPresets>(4, presets);
        // The host gets plain pointers; the fixture owns both the list and the inputs and must
        // keep them alive while presets load.
        host.legacy = m_legacy.get();
        host.inputs = &m_inputs;
        // Factory files are ignored when the effect has presets of its own.
        temp.MakePreset("factory/Ignored.preset");
    }

    void SetAll(double bypass, double a, double b, double c)
    {
        const double values[] = {bypass, a, b, c};
        for (int32_t i = 0; i < 4; ++i)
            m_inputs.Get(i).SetValue(values[i]);
    }

    std::vector<double> Values() const
    {
        return {m_inputs.Value(0), m_inputs.Value(1), m_inputs.Value(2), m_inputs.Value(3)};
    }

    CParamObjects m_inputs;
    std::unique_ptr<DSP::CLegacyPresets> m_legacy;
};

TEST_F(LegacyPresets, FormTheFactoryListInTheEffectsOrder)
{
    IPresets& factory = Manager().GetFactoryPresets();
    ASSERT_EQ(factory.GetCount(), 4);
    EXPECT_STREQ(factory.Get(0).GetName(), "Values");
    EXPECT_STREQ(factory.Get(1).GetName(), "Random");
    EXPECT_STREQ(factory.Get(3).GetName(), "");
    const IPresetsFolder& folder = Manager().GetFactoryPresetsFolder();
    ASSERT_EQ(folder.GetItems().GetCount(), 4);
    // The folder holds indices into the preset list, not presets, and here they run 0, 1, 2, 3.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(folder.GetItems().Get(i), i);
    EXPECT_EQ(folder.GetSubFolders().GetCount(), 0);
}

TEST_F(LegacyPresets, AValuesPresetTurnsBypassOffAndSetsEachInputInAGesture)
{
    CPresetsManager& manager = Manager();
    // Bypass starts at 1 so that switching it off is a real change and shows up as "set0".
    SetAll(1, 0, 0, 150);
    std::vector<std::string> events;
    std::vector<std::unique_ptr<CLambdaCommand>> listeners;
    for (int32_t i = 0; i < 4; ++i)
    {
        DataModel::ICaptureParam& param = m_inputs.Get(i);
        const std::string id = std::to_string(i);
        // id is captured by value because it ends with the loop pass. Each command has its own
        // allocation, so its address, later used to remove it, stays the same while the vector
        // grows.
        listeners.push_back(std::make_unique<CLambdaCommand>([&events, id] { events.push_back("begin" + id); }));
        param.GetBeginCaptureEventProvider()->AddListener(*listeners.back());
        listeners.push_back(std::make_unique<CLambdaCommand>([&events, id] { events.push_back("set" + id); }));
        param.GetValueChangedEventProvider()->AddListener(*listeners.back());
        listeners.push_back(std::make_unique<CLambdaCommand>([&events, id] { events.push_back("end" + id); }));
        param.GetEndCaptureEventProvider()->AddListener(*listeners.back());
    }

    manager.GetFactoryPresets().Get(0).Load();
    // Input 3's value 4 lies below its range; the parameter itself holds it at its minimum.
    EXPECT_EQ(Values(), (std::vector<double>{0, 2, 3, 100}));
    // Bypass is set without a begin or end; each of the other inputs gets a complete gesture
    // before the next one starts.
    EXPECT_EQ(events, (std::vector<std::string>{"set0", "begin1", "set1", "end1", "begin2", "set2", "end2",
                                                 "begin3", "set3", "end3"}));
    EXPECT_EQ(manager.GetCurrentPresetIndex(), 0);
    EXPECT_EQ(CurrentName(), "Values");
    EXPECT_EQ(manager.GetCurrentMIDIBank(), 0);
    // The values come from the effect's list, so no preset was read from a file.
    EXPECT_EQ(host.reads, 0);

    for (int32_t i = 0; i < 4; ++i)
    {
        DataModel::ICaptureParam& param = m_inputs.Get(i);
        // Each of the 12 listeners is removed from all events of each input, which saves tracking
        // where it was added. This has to happen before the listeners are destroyed, as the inputs
        // belong to the fixture and live longer.
        for (auto& listener : listeners)
        {
            param.GetBeginCaptureEventProvider()->RemoveAllListeners(listener.get());
            param.GetValueChangedEventProvider()->RemoveAllListeners(listener.get());
            param.GetEndCaptureEventProvider()->RemoveAllListeners(listener.get());
        }
    }
}

TEST_F(LegacyPresets, MissingValuesReadZero)
{
    SetAll(0, 5, 5, 150);
    Manager().GetFactoryPresets().Get(2).Load();
    // Only input 1 has a value, 7. Inputs 2 and 3 read 0: that fits the range -5 to 5, but is
    // raised to the minimum 100 for input 3.
    EXPECT_EQ(Values(), (std::vector<double>{0, 7, 0, 100}));
}

TEST_F(LegacyPresets, ARandomPresetDrawsOnlyTheFlaggedInputsWithinTheirRange)
{
    for (int round = 0; round < 20; ++round)
    {
        // Reset in each round, so a draw from the round before can't hide an input that wasn't
        // touched.
        SetAll(1, 4, 0, 150);
        Manager().GetFactoryPresets().Get(1).Load();
        const std::vector<double> values = Values();
        EXPECT_EQ(values[0], 0);
        // The flags are 0, 1, 0, so inputs 1 and 3 keep 4 and 150 and only input 2 is drawn. One
        // draw could land in range by luck, hence the 20 rounds.
        EXPECT_EQ(values[1], 4);
        EXPECT_GE(values[2], -5);
        EXPECT_LE(values[2], 5);
        EXPECT_EQ(values[3], 150);
    }
    EXPECT_EQ(CurrentName(), "Random");
}

TEST_F(LegacyPresets, UnknownFormatsOnlyBecomeCurrentAndTurnBypassOff)
{
    SetAll(1, 4, 1, 150);
    Manager().GetFactoryPresets().Get(3).Load();
    // Only Bypass moves, from 1 to 0; the other three keep what SetAll gave them.
    EXPECT_EQ(Values(), (std::vector<double>{0, 4, 1, 150}));
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 3);
}

TEST_F(LegacyPresets, EntriesFollowTheEffectsList)
{
    CPresetsManager& manager = Manager();
    // Before the host's parameter objects are connected a preset only becomes current.
    host.inputs = nullptr;
    manager.GetFactoryPresets().Get(0).Load();
    EXPECT_EQ(manager.GetCurrentPresetIndex(), 0);

    // An entry whose preset has gone from the effect's list is nameless and loads nothing.
    host.inputs = &m_inputs;
    // A list of one has no preset at index 1. The manager still has its four entries, so this
    // shows that an entry looks its preset up when it is used.
    const DSP::CLegacyPresets shorter(1, nullptr);
    host.legacy = &shorter;
    SetAll(1, 4, 1, 150);
    manager.GetFactoryPresets().Get(1).Load();
    EXPECT_STREQ(manager.GetFactoryPresets().Get(1).GetName(), "");
    // Bypass is still 1, so the load stopped before its first step, and the current index stays at
    // 0 from the load above.
    EXPECT_EQ(Values(), (std::vector<double>{1, 4, 1, 150}));
    EXPECT_EQ(manager.GetCurrentPresetIndex(), 0);

    CAudioPluginLegacyPreset orphan;
    EXPECT_STREQ(orphan.GetName(), "");
    orphan.Load();
}

// The default is found by its name and not by its position: "Default" comes second here, so index
// 1 becomes current.
TEST_F(LegacyPresets, TheDefaultIsTheEffectsPresetNamedDefault)
{
    const double values[] = {9, 9, 9};
    const DSP::CLegacyPreset presets[] = {
        DSP::CLegacyPreset(0, "Other", nullptr, DSP::CParamsValues(3)),
        DSP::CLegacyPreset(0, "Default", nullptr, DSP::CParamsValues(3, values)),
    };
    const DSP::CLegacyPresets withDefault(2, presets);
    host.legacy = &withDefault;
    EXPECT_TRUE(Manager().LoadDefaultPreset());
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 1);
    // 9 lies within input 1's range of 0 to 10 and arrives unchanged.
    EXPECT_EQ(m_inputs.Value(1), 9);
    // With a preset of that name present, the host is not asked to reset its parameters.
    EXPECT_EQ(host.resets, 0);
}

}  // namespace
}  // namespace PresetsTest
