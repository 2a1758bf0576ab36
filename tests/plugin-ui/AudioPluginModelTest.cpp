/*
 * Exercises the object that loads a plugin's own, shared and global model documents, keeps their
 * persistent values and runs them on a common message thread. SModels sets up a temporary folder
 * with a record pointing at it; a test copies fixtures in first and then calls Connect, which
 * loads what it finds. Parameters are made, changed and read on the models' thread through RunOn.
 * The tests then follow the values into a preset stream, into the global model's file in the
 * preferences folder, and across several instances that share one model and one thread, down to
 * the release of both.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "PublicationTestSupport.h"
#include "core/EmptyDataObject.h"
#include "core/XmlDataObject.h"
#include "datamodel/CaptureObjects.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin/AudioPluginDataPath.h"

namespace PublicationTest
{
namespace
{

using ModelTest::CTempFolder;
using ModelTest::RunOn;

// The three model documents and the preferences folder below one temporary folder.
class CModelPaths : public CAudioPluginFilePathsBase
{
public:
    // These are paths and no more. A document exists after SModels::Document has copied a fixture
    // to its path, so a test chooses which of the three models can load.
    explicit CModelPaths(const std::string& root)
    {
        m_modelFile = (root + "/data/Model/model.model").c_str();
        m_sharedModelFile = (root + "/data/Model/shared.model").c_str();
        m_globalModelFile = (root + "/data/Model/global.model").c_str();
        m_preferencesFolder = (root + "/prefs/").c_str();
    }
};

struct SModels
{
    // The record keeps the address of paths, so an SModels must stay where it is and outlive the
    // models connected to it. The tests declare it before the model for that reason.
    SModels() : paths(folder.Path()) { source.record.m_dataPaths = &paths; }

    void Document(const char* fixture, const char* name)
    {
        // The fixture supplies the content and the target name decides the role: model.model,
        // shared.model or global.model.
        folder.CopyFixture(fixture, std::string("data/Model/") + name);
    }
    // A persistent parameter added to a model on the models' thread.
    static DataModel::Objects::CCaptureParam* AddPersistentParam(CAudioPluginModel& owner,
                                                                 AppEngine::ISkinModel& model, const char* id)
    {
        DataModel::Objects::CCaptureParam* param = nullptr;
        // The pointer is written through a reference on the other thread and returned right after,
        // so this depends on RunOn waiting until the work is done.
        RunOn(*owner.GetModelThread(), [&] {
            param = new DataModel::Objects::CCaptureParam();
            param->GetInfo().SetMax(10.0);
            // The default of 1 is what a reset brings back. The tests tell a reset from a kept
            // value by it.
            param->GetInfo().SetDefault(1.0);
            // Set before the parameter is exposed, so the model does not see it as a persistent
            // change and the listeners' counts start from zero.
            param->SetValue(1.0);
            model.ExposeParam(id, param, nullptr, 1);
            model.AddPersistentObject(id, nullptr, true);
        });
        return param;
    }
    static void Set(CAudioPluginModel& owner, DataModel::Objects::CCaptureParam* param, double value)
    {
        RunOn(*owner.GetModelThread(), [&] { param->SetValue(value); });
    }
    static double Get(CAudioPluginModel& owner, DataModel::Objects::CCaptureParam* param)
    {
        double value = 0.0;
        RunOn(*owner.GetModelThread(), [&] { value = param->GetValue(); });
        return value;
    }

    // The order matters: paths is built from the folder's path in the constructor, and source is
    // given the address of paths.
    CTempFolder folder;
    CModelPaths paths;
    CTestRecord source;
};

TEST(AudioPluginModel, WithoutDocumentsThereIsNoModelAndTheStateIsUntouched)
{
    SModels f;
    CAudioPluginModel model;
    model.Connect(&f.source.record);
    EXPECT_EQ(nullptr, model.GetPluginModel());
    EXPECT_EQ(nullptr, model.GetSharedModel());
    EXPECT_EQ(nullptr, model.GetGlobalModel());
    EXPECT_EQ(nullptr, model.GetModelThread()) << "no document, no thread";

    Serialization::CXmlDataObject document("Preset");
    EXPECT_TRUE(model.Serialize(document));
    // PrintToString hands over a buffer that the caller releases with delete[].
    char* text = nullptr;
    ASSERT_TRUE(document.PrintToString(text));
    // Without a model the preset must not even contain an empty entry for one.
    EXPECT_EQ(nullptr, strstr(text, "model")) << text;
    delete[] text;
    EXPECT_TRUE(model.DeSerialize(document));
    // Every state chunk a host gives switches the model off and on around the read.
    model.Enable(false);
    model.Enable(true);
    EXPECT_EQ(nullptr, model.GetModelThread()) << "a state read without a document starts no thread";

    EXPECT_TRUE(model.IsEnabled());
    model.Enable(false);
    EXPECT_TRUE(model.IsEnabled()) << "nothing to put to sleep";
    model.Connect(nullptr);
}

TEST(AudioPluginModel, TwoInstancesShareOneSharedModelUntilTheLastLetsGo)
{
    SModels f;
    f.Document("shared.model", "shared.model");
    // The count is shared by the whole process, so the checks compare with its value at the start
    // and not with fixed numbers.
    const int32_t before = CAudioPluginModel::GetSharedModelsCount();
    auto first = std::make_unique<CAudioPluginModel>();
    auto second = std::make_unique<CAudioPluginModel>();
    first->Connect(&f.source.record);
    second->Connect(&f.source.record);
    ASSERT_NE(nullptr, first->GetSharedModel());
    EXPECT_EQ(first->GetSharedModel(), second->GetSharedModel());
    EXPECT_EQ(first->GetModelThread(), second->GetModelThread());
    EXPECT_EQ(before + 1, CAudioPluginModel::GetSharedModelsCount());

    // The shared model's persistent changes reach every instance.
    CCountingCommand heard;
    // The listener hangs on the second instance and the parameter is added through it as well; one
    // change of the shared model must arrive there exactly once.
    second->GetPersistentValueChangedEvent()->AddListener(&heard);
    auto* value = SModels::AddPersistentParam(*second, *second->GetSharedModel(), "volume");
    SModels::Set(*second, value, 4.0);
    EXPECT_EQ(1, heard.count);

    // Releasing one holder must leave the model, its values and the count alone, since the second
    // instance still uses them.
    first.reset();
    ASSERT_NE(nullptr, second->GetSharedModel());
    EXPECT_EQ(before + 1, CAudioPluginModel::GetSharedModelsCount());
    EXPECT_EQ(4.0, SModels::Get(*second, value)) << "the second instance's model lives on";
    // The listener is a local declared after the instance, so it has to be taken off before it
    // goes out of scope.
    second->GetPersistentValueChangedEvent()->RemoveAllListeners(&heard);
    second.reset();
    EXPECT_EQ(before, CAudioPluginModel::GetSharedModelsCount());
    EXPECT_EQ(0, System::TSharedMessageLoopHolder::GetReferenceCount());
}

TEST(AudioPluginModel, InstancesOnTwoThreadsShareOneModelThread)
{
    constexpr int kRounds = 20;
    std::barrier<> meet(2);
    // Each thread fills its own row, and the rows are compared after the join, so the array needs
    // no lock.
    System::CMessageLoopThread* seen[2][kRounds] = {};
    auto run = [&](int side) {
        for (int round = 0; round < kRounds; ++round)
        {
            auto model = std::make_unique<CAudioPluginModel>();
            // Nothing is connected here. The thread is asked for after IsEnabled and is expected
            // to be there in each round.
            EXPECT_TRUE(model->IsEnabled());
            seen[side][round] = model->GetModelThread();
            // Each pointer is recorded before this meeting and neither model goes away until both
            // threads have reached it. Both entries of a round therefore come from holders that
            // were alive together. After the second meeting the models are released and made again
            // in no fixed order, so a release on one thread can overlap a creation on the other.
            meet.arrive_and_wait();  // both hold the thread here
            meet.arrive_and_wait();
        }
    };
    std::thread other(run, 1);
    run(0);
    other.join();
    for (int round = 0; round < kRounds; ++round)
    {
        EXPECT_NE(nullptr, seen[0][round]);
        EXPECT_EQ(seen[0][round], seen[1][round]) << round;
    }
    EXPECT_EQ(0, System::TSharedMessageLoopHolder::GetReferenceCount()) << "deleted once the last one went";
}

// The global model's state file: its name, its value name, and one write per persistent change.
TEST(AudioPluginModel, TheGlobalModelKeepsItsValuesInAFileOfThePreferencesFolder)
{
    struct SCase
    {
        const char* fixture;
        const char* file;
        const char* valueName;
    };
    // A model without a name takes the document's file name with .xml added, and a plain name such
    // as N is used itself. A name that would lead out of the folder falls back to the document's
    // name for the file, but the value inside keeps the real name.
    for (const SCase& c : {SCase{"empty.model", "global.model.xml", "global.model"},
                           SCase{"named-n.model", "N.xml", "N"},
                           SCase{"named-escape.model", "global.model.xml", "../escape"}})
    {
        SCOPED_TRACE(c.fixture);
        SModels f;
        f.Document(c.fixture, "global.model");
        CAudioPluginModel model;
        model.Connect(&f.source.record);
        ASSERT_NE(nullptr, model.GetGlobalModel());
        EXPECT_EQ(nullptr, model.GetPluginModel());
        const std::string file = f.folder.Path() + "/prefs/" + c.file;
        auto* value = SModels::AddPersistentParam(model, *model.GetGlobalModel(), "volume");
        EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written before a change";

        SModels::Set(model, value, 3.0);
        ASSERT_TRUE(std::filesystem::exists(file));
        const std::string text = ModelTest::ReadFile(file);
        EXPECT_EQ(0u, text.find("<?xml")) << text;
        EXPECT_NE(std::string::npos, text.find("<Global>")) << text;
        // The name is encoded because one like ../escape cannot stand as an XML element name.
        EXPECT_NE(std::string::npos, text.find("<" + Serialization::EncodeXmlName(c.valueName))) << text;
        std::error_code ignored;
        // With the file gone, its existence tells whether a later step wrote it: setting 3 again
        // must not bring it back, setting 5 must.
        std::filesystem::remove(file, ignored);
        SModels::Set(model, value, 3.0);
        EXPECT_FALSE(std::filesystem::exists(file)) << "no change, no write";
        SModels::Set(model, value, 5.0);
        EXPECT_TRUE(std::filesystem::exists(file)) << "the next change writes again";
        std::vector<std::string> prefs;
        for (const auto& entry : std::filesystem::directory_iterator(f.folder.Path() + "/prefs"))
            prefs.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{c.file}, prefs) << "one file, inside the folder";
        // This is where ../escape would have landed when resolved from the preferences folder.
        EXPECT_FALSE(std::filesystem::exists(f.folder.Path() + "/escape.xml"));
        model.Connect(nullptr);
        EXPECT_EQ(nullptr, model.GetGlobalModel());
    }
}

TEST(AudioPluginModel, AGlobalModelReadsItsStateFileWhenCreated)
{
    CTempFolder folder;
    // The model is given the address of the timers, so they are declared first and destroyed after
    // it.
    TarskTest::CManualTimerProvider timers;
    AppEngine::CSkinModel model(&timers, nullptr, nullptr, nullptr);
    model.SetName("N");
    auto* volume = new DataModel::Objects::CCaptureParam();
    volume->GetInfo().SetMax(10.0);
    model.ExposeParam("volume", volume, nullptr, 1);
    model.AddPersistentObject("volume", nullptr, true);
    model.Enable(true);
    const std::string file = folder.Path() + "/N.xml";
    {
        // While this helper lives, the change to 6 reaches the file. It is gone when the value is
        // set to 2, so the file still holds 6 for the next helper.
        CGlobalModelAutoLoadSaveUtility saver(model, file.c_str());
        EXPECT_STREQ("N", saver.GetValueName());
        volume->SetValue(6.0);
    }
    volume->SetValue(2.0);
    auto* loader = new CGlobalModelAutoLoadSaveUtility(model, file.c_str());
    // The model takes ownership of the loader, which is why nothing here deletes it. The value was
    // already read back to 6 when the loader was constructed.
    model.AddOwnedObject(loader);
    EXPECT_EQ(6.0, volume->GetValue());
}

TEST(AudioPluginModel, StateFileNamesStayInsideThePreferencesFolder)
{
    CTempFolder folder;
    const std::string prefs = folder.Path() + "/";
    // Only the last part of this path matters for the result: the fallback is global.model.xml in
    // the preferences folder, not next to the document.
    const std::string document = folder.Path() + "/data/global.model";
    struct SCase
    {
        const char* name;
        const char* file;
    };
    for (const SCase& c : {SCase{"N", "N.xml"}, SCase{"", "global.model.xml"}, SCase{"../escape", "global.model.xml"},
                           SCase{"a/b", "global.model.xml"}, SCase{".", "global.model.xml"},
                           SCase{"..", "global.model.xml"}, SCase{"/etc/passwd", "global.model.xml"}})
        EXPECT_EQ(prefs + c.file, GlobalModelStateFilePath(prefs.c_str(), c.name, document.c_str())) << c.name;
    // Without a preferences folder there is no path at all, rather than one relative to the
    // working folder.
    EXPECT_EQ("", GlobalModelStateFilePath("", "N", document.c_str()));
}

TEST(AudioPluginModel, ThePluginModelStateTravelsUnderTheModelsName)
{
    SModels f;
    f.Document("plugin.model", "model.model");
    f.Document("shared.model", "shared.model");
    CAudioPluginModel model;
    CCountingCommand persistent;
    // Listening starts before Connect, so the event provider must exist without any model and pass
    // on the changes of models loaded later.
    model.GetPersistentValueChangedEvent()->AddListener(&persistent);
    model.Connect(&f.source.record);
    ASSERT_NE(nullptr, model.GetPluginModel());
    ASSERT_NE(nullptr, model.GetSharedModel());
    EXPECT_TRUE(model.IsEnabled());
    auto* value = SModels::AddPersistentParam(model, *model.GetPluginModel(), "amount");
    SModels::Set(model, value, 8.0);
    EXPECT_GE(persistent.count, 1);

    Serialization::CXmlDataObject saved("Preset");
    EXPECT_TRUE(model.Serialize(saved));
    char* text = nullptr;
    ASSERT_TRUE(saved.PrintToString(text));
    EXPECT_NE(nullptr, strstr(text, "<plugin")) << text;
    delete[] text;

    // Moves the value away from the saved 8, so the check after the read can pass only if the read
    // restored it.
    SModels::Set(model, value, 2.0);
    EXPECT_TRUE(model.DeSerialize(saved));
    EXPECT_EQ(8.0, SModels::Get(model, value));

    // Without the model's value: a partial stream keeps the state, a complete one resets it.
    Serialization::CEmptyDataObject partial(true, nullptr);
    EXPECT_TRUE(model.DeSerialize(partial));
    EXPECT_EQ(8.0, SModels::Get(model, value));
    Serialization::CXmlDataObject complete("Preset");
    EXPECT_TRUE(model.DeSerialize(complete));
    EXPECT_EQ(1.0, SModels::Get(model, value));

    // With a loaded document the model can be put to sleep, whereas without one IsEnabled stays
    // true.
    model.Enable(false);
    EXPECT_FALSE(model.IsEnabled());
    model.Enable(true);
    EXPECT_TRUE(model.IsEnabled());
    model.GetPersistentValueChangedEvent()->RemoveAllListeners(&persistent);
}

TEST(AudioPluginModel, ADocumentWhoseLoadingLogsAnErrorIsDroppedAndASecondConnectionReloads)
{
    SModels f;
    f.Document("unknown-link.model", "model.model");
    CAudioPluginModel model;
    model.Connect(&f.source.record);
    EXPECT_EQ(nullptr, model.GetPluginModel());
    EXPECT_TRUE(model.IsEnabled());

    // Overwrites the faulty document at the same path. Connecting with the same record again must
    // read the disk anew and not stay with the earlier failure.
    f.Document("empty.model", "model.model");
    model.Connect(&f.source.record);
    const AppEngine::ISkinModel* first = model.GetPluginModel();
    EXPECT_NE(nullptr, first);
    // The first pointer may no longer be used after this call. It is not compared with the new one
    // either, because a new object can be placed at the address of the old.
    model.Connect(&f.source.record);
    EXPECT_NE(nullptr, model.GetPluginModel()) << "replaced by a new one";
    model.Connect(nullptr);
    EXPECT_EQ(nullptr, model.GetPluginModel());
}

}  // namespace
}  // namespace PublicationTest
