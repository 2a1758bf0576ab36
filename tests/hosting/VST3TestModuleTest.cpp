// The VST3 test module itself: its bundle folders, exports and factory, so that the host tests stand on a
// module that behaves as a real one.
#include <dlfcn.h>

#include <string>

#include "tests/hosting/VST3TestSupport.h"

namespace
{
using namespace Steinberg;
using VST3TestSupport::CModuleTest;

class VST3TestModuleEntry : public CModuleTest
{
};

// The variant's name appears twice, as the bundle folder and as the library inside it, so both
// must match for a bundle to load.
std::string BundleLibrary(const char* name)
{
    return std::string(TARSK_VST3_TEST_BUNDLES_DIR) + "/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so";
}

TEST_F(VST3TestModuleEntry, BundlesExportTheEntryPointsOfTheirVariant)
{
    struct Case
    {
        const char* name;
        bool entryResult;
        int32 classes;
    };
    // The variants differ in the number of classes the factory offers and in what the entry
    // function returns.
    const Case cases[] = {
        {"TestEcho", true, 2},
        {"TestEchoMulti", true, 4},
        {"TestEchoSingle", true, 1},
        {"TestEchoBadEntry", false, 2},
    };
    for (const Case& c : cases)
    {
        // RTLD_NOW resolves the symbols at once, so a missing one fails here with a dlerror text
        // and not later in a call.
        void* library = dlopen(BundleLibrary(c.name).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << c.name << ": " << dlerror();
        auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(library, kModuleEntryName));
        auto exitFunction = reinterpret_cast<ModuleExitFunc>(dlsym(library, kModuleExitName));
        auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(library, kGetFactoryProcName));
        ASSERT_TRUE(entry && exitFunction && getFactory) << c.name;
        // TestEchoBadEntry reports failure here but still offers a factory with two classes, so
        // the loop treats it like the others.
        EXPECT_EQ(entry(library), c.entryResult) << c.name;
        IPluginFactory* factory = getFactory();
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->countClasses(), c.classes) << c.name;
        EXPECT_TRUE(exitFunction());
        // Comes last, since the factory and the functions looked up above live in the library.
        dlclose(library);
    }
}

TEST_F(VST3TestModuleEntry, FactoryDescribesAndCreatesItsClasses)
{
    IPluginFactory* factory = GetPluginFactory();
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid.bytes, reinterpret_cast<void**>(&factory2)), kResultOk);
    PClassInfo2 info{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
    EXPECT_STREQ(info.category, Vst::kVstAudioEffectClass);
    EXPECT_STREQ(info.name, "Test Echo");
    // Classes are counted from 0, and an index past the last one is refused.
    EXPECT_EQ(factory2->getClassInfo2(2, &info), kInvalidArgument);

    // Starts as a non-null dummy, so the null check below proves that a failed createInstance
    // clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    const IID16 unknownCid{1, 2, 3, 4};
    EXPECT_EQ(factory->createInstance(unknownCid.bytes, Vst::IComponent::iid.bytes, &object), kResultFalse);
    EXPECT_EQ(object, nullptr);

    // The fixture cleared the log before the test, so the counts of 1 below come from this
    // instance alone. It is destroyed before TearDown checks for objects left alive.
    VST3TestSupport::CInstance instance;
    ASSERT_NE(instance.component, nullptr);
    ASSERT_NE(instance.processor, nullptr);
    ASSERT_NE(instance.controller, nullptr);
    EXPECT_EQ(Log().Count("processor.initialize"), 1);
    EXPECT_EQ(Log().Count("controller.initialize"), 1);
}

}  // namespace
