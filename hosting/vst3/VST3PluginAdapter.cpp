/*
 * Loads VST3 modules on Linux, lists their audio effect classes, and creates, saves, restores and
 * tears down one hosted plug-in. Create loads the module and collects every reference in
 * CCreationParts, so that a failure at any point can be undone, then hands the lasting ones to an
 * adapter and calls Open, which connects component and controller and builds the processor,
 * component handler, editor and presets. Once open, the adapter passes its calls into the
 * plug-in's state through m_guard; after a throw the guard is refused, and saving and restoring
 * answer false. Interface pointers lead into the module's code, so each teardown path releases
 * them before the module's exit function runs.
 */
#include "hosting/vst3/VST3PluginAdapter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "hosting/HostedPluginFailure.h"
#include "hosting/HostedPluginLimits.h"
#include "hosting/HostedText.h"

namespace
{
using namespace Steinberg;

// queryInterface adds a reference to what it hands out, so the caller owns the result and must
// release it. Null means either that there was no object or that it lacks the interface.
template <class T>
T* Query(FUnknown* object)
{
    void* result = nullptr;
    if (!object || object->queryInterface(T::iid.bytes, &result) != kResultOk)
        return nullptr;
    return static_cast<T*>(result);
}

// When release throws, the pointer is not cleared here; code that may come back to the same
// pointer has to null it itself, as CCreationParts::GiveBack does.
template <class T>
void ReleaseAndClear(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

// The classes of a factory that are looked at: a module declaring more is not read further.
int32 CountClasses(IPluginFactory* factory)
{
    // A negative count passes through unchanged, and the loops that count up to it then do
    // nothing.
    return std::min<int32>(factory->countClasses(), Tarsk::Audio::PluginHost::kMaxModuleClasses);
}

// A fixed-size text field that a plug-in may have left unterminated, read within the field.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return Tarsk::Audio::PluginHost::ReadHostedField(field);
}

}  // namespace

tresult CVST3HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, FUnknown::iid.bytes) || IsSameTUID(iid, Vst::IHostApplication::iid.bytes))
    {
        // The pointer handed out counts as a new reference, which the caller releases.
        addRef();
        *obj = static_cast<Vst::IHostApplication*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

tresult CVST3HostApplication::getName(Vst::String128 name)
{
    if (!name)
        return kInvalidArgument;
    // 128 is the capacity of a String128 in 16-bit units.
    Tarsk::Audio::VST3Host::UTF8ToUTF16(kName, name, 128);
    return kResultOk;
}

// The plug-in gets its messages and attribute lists from here. Class and interface id must name
// the same one of the two types; any other pair leaves *obj null and answers kResultFalse. The new
// object goes out with the reference it was created with, so the plug-in is the one to release it.
tresult CVST3HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kResultFalse;
    if (IsSameTUID(cid, Vst::IMessage::iid.bytes) && IsSameTUID(iid, Vst::IMessage::iid.bytes))
    {
        *obj = static_cast<Vst::IMessage*>(new Vst::HostMessage());
        return kResultOk;
    }
    if (IsSameTUID(cid, Vst::IAttributeList::iid.bytes) && IsSameTUID(iid, Vst::IAttributeList::iid.bytes))
    {
        *obj = static_cast<Vst::IAttributeList*>(new Vst::HostAttributeList());
        return kResultOk;
    }
    return kResultFalse;
}

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// These names are the stored format, shared by CVST3StateData and the adapter's Serialize and
// DeSerialize: changing one makes states saved earlier lose that value.
constexpr const char* kVersionKey = "version";
constexpr const char* kBypassedKey = "bypassed";
constexpr const char* kChunkKey = "chunk";
constexpr const char* kControllerChunkKey = "controllerChunk";

// A stored block of raw data, freed when it goes.
struct CReadBlock
{
    void* data = nullptr;
    uint64_t size = 0;
    // The block is freed as an array of unsigned char, so it has to hold memory allocated that
    // way. A struct is used for one key and then dropped.
    ~CReadBlock() { delete[] static_cast<unsigned char*>(data); }
    bool Read(const Serialization::IReadDataStream& stream, const char* name)
    {
        return stream.ReadAllocatedData(name, data, size);
    }
};

// Our reference to a stream handed to the plug-in, given back however the call ends.
struct CStreamReference
{
    // Takes over the reference the stream was created with and adds none. A plug-in that keeps the
    // stream must hold a reference of its own.
    explicit CStreamReference(MemoryStream* created) : stream(created) {}
    CStreamReference(const CStreamReference&) = delete;
    CStreamReference& operator=(const CStreamReference&) = delete;
    ~CStreamReference() { stream->release(); }
    MemoryStream* stream;
};

// The state a part of the plug-in (component or controller) gives, under the name, through the guard
// (`call` names it); false when it gives none, or throws.
template <class TPart>
bool WritePartState(Serialization::IWriteDataStream& stream, const char* name, TPart* part,
                    PluginHost::CHostedPluginGuard& guard, const char* call)
{
    // The result is false both when the part gave nothing and when the write failed. Without
    // kResultOk the key is not written at all, so a reader finds it missing rather than empty.
    CStreamReference state(new MemoryStream());
    const tresult answer = guard.Ask(call, kResultFalse, [&] { return part->getState(state.stream); });
    return answer == kResultOk &&
           stream.WriteData(name, state.stream->getData(), static_cast<uint64_t>(state.stream->getSize()));
}

// Connects the controller and the component with each other, or disconnects them.
void ConnectParts(IEditController* controller, IComponent* component, bool connected)
{
    // Both sides must offer a connection point; with one alone nothing is connected. The two
    // queried references are given back at the end, as the connection itself is the parts' own
    // affair.
    IConnectionPoint* controllerPoint = Query<IConnectionPoint>(controller);
    IConnectionPoint* componentPoint = Query<IConnectionPoint>(component);
    if (controllerPoint && componentPoint)
    {
        if (connected)
        {
            controllerPoint->connect(componentPoint);
            componentPoint->connect(controllerPoint);
        }
        else
        {
            controllerPoint->disconnect(componentPoint);
            componentPoint->disconnect(controllerPoint);
        }
    }
    ReleaseAndClear(controllerPoint);
    ReleaseAndClear(componentPoint);
}

}  // namespace

// Turns a bundle folder into the library inside it and returns any other path, even one that does
// not exist, as it came. "/vst/Gain.vst3/" loses its slash, gives the name "Gain.vst3", then
// "Gain", and so "/vst/Gain.vst3/Contents/x86_64-linux/Gain.so". Whether that library exists is
// left for the load to find out.
Core::CCharString GetVST3ModuleLibrary(const char* path)
{
    if (!path || !*path)
        return Core::CCharString();
    struct stat info{};
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return Core::CCharString(path);
    std::string folder = path;
    // Without the trimming, the text after the last slash would be empty. The size test keeps the
    // root "/" from being emptied.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // For a path without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // text is the name.
    std::string name = folder.substr(folder.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place begins the name rather than an extension, so such a name is kept whole.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return Core::CCharString((folder + "/Contents/x86_64-linux/" + name + ".so").c_str());
}

// The way back from GetVST3ModuleLibrary, for names that agree:
// "/vst/Gain.vst3/Contents/x86_64-linux/Gain.so" gives "/vst/Gain.vst3". With "Other.so" in that
// folder the text is returned unchanged, because loading the bundle would open Gain.so instead.
// Null gives an empty text.
std::string GetVST3BundleOfLibrary(const char* path)
{
    const std::string text = path ? path : "";
    const std::string inside = "/Contents/x86_64-linux/";
    const size_t contents = text.rfind(inside);
    if (contents == std::string::npos)
        return text;
    const std::string bundle = text.substr(0, contents);
    const std::string library = text.substr(contents + inside.size());
    const std::string bundleName = bundle.substr(bundle.find_last_of('/') + 1);
    const std::string extension = ".vst3";
    // A folder called just ".vst3" has no name before the extension and is not taken for a bundle.
    // The size test also keeps the subtraction in the compare from wrapping.
    if (bundleName.size() <= extension.size() ||
        bundleName.compare(bundleName.size() - extension.size(), extension.size(), extension) != 0)
        return text;
    const std::string name = bundleName.substr(0, bundleName.size() - extension.size());
    return library == name + ".so" ? bundle : text;
}

// The returned module and *entered answer different questions: a module whose entry function
// declined is still returned, with *entered false. The caller must then not use it, but still has
// to pass it to ReleaseVST3Module.
System::BundleRef LoadVST3Module(const char* path, bool* entered)
{
    if (entered)
        *entered = false;
    const Core::CCharString library = GetVST3ModuleLibrary(path);
    System::BundleRef module = System::LoadBundle(library.GetCString());
    if (!module)
        return nullptr;
    auto entry = reinterpret_cast<ModuleEntryFunc>(System::GetBundleFunction(module, kModuleEntryName));
    // A library without an entry function counts as entered.
    const bool ok = !entry || entry(module);
    if (entered)
        *entered = ok;
    return module;
}

// Calls the module's exit function, if it has one, while its code is still loaded, and then drops
// the handle. Objects obtained from the module must have been released before this.
void ReleaseVST3Module(System::BundleRef module)
{
    if (!module)
        return;
    if (auto exitFunction = reinterpret_cast<ModuleExitFunc>(System::GetBundleFunction(module, kModuleExitName)))
        exitFunction();
    System::ReleaseCFObject(module);
}

// The first row whose prefix matches decides, so the bare "Fx" has to stay last: it would match
// every "Fx|" text. "Fx|Reverb|Stereo" gives 7, "Instrument|Synth" gives 10, "Fx|EQ" reaches the
// last row and gives 2, and a text that matches no row, or null, gives 14.
int32_t VST3CategoryOfSubcategories(const char* subCategories)
{
    struct Row
    {
        const char* prefix;
        int32_t category;
    };
    static const Row rows[] = {{"Fx|Analyzer", 0},   {"Fx|Dynamics", 1}, {"Fx|Filter", 4},
                               {"Fx|Distortion", 5}, {"Fx|Delay", 6},    {"Fx|Reverb", 7},
                               {"Fx|Modulation", 8}, {"Instrument", 10}, {"Fx|Generator", 11},
                               {"Fx", 2}};
    const char* text = subCategories ? subCategories : "";
    for (const Row& row : rows)
        if (std::strncmp(text, row.prefix, std::strlen(row.prefix)) == 0)
            return row.category;
    return 14;
}

// ---- state data

bool CVST3StateData::Serialize(Serialization::IWriteDataStream& stream) const { return m_data.WriteAllTo(stream); }

// Copies the known keys into m_data. In an incremental stream a missing key leaves the held value
// alone; in a full one it removes it, so nothing of an earlier state lingers. A full stream
// without version, bypass or chunk answers false, though m_data has been changed by then.
bool CVST3StateData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    int32_t version = 0;
    bool hasVersion = stream.ReadInt(kVersionKey, version);
    if (hasVersion)
        m_data.WriteInt(kVersionKey, version);
    else if (!incremental)
        m_data.RemoveValue(kVersionKey);
    bool bypassed = false;
    const bool hasBypassed = stream.ReadBool(kBypassedKey, bypassed);
    if (hasBypassed)
        m_data.WriteBool(kBypassedKey, bypassed);
    else if (!incremental)
        m_data.RemoveValue(kBypassedKey);
    bool hasChunk = false;
    for (const char* key : {kChunkKey, kControllerChunkKey})
    {
        // A fresh block for each key, so the memory of one is freed before the next is read.
        CReadBlock block;
        const bool read = block.Read(stream, key);
        if (read)
            m_data.WriteData(key, block.data, block.size);
        else if (!incremental)
            m_data.RemoveValue(key);
        // The controller chunk is optional and has no part in the result.
        if (key == kChunkKey)
            hasChunk = read;
    }
    return (hasVersion && hasBypassed && hasChunk) || incremental;
}

// ---- shell iterator

void CVST3PluginAdapter::CVST3ShellIterator::Reset()
{
    // The factory's code lies in the module, so it is released first. Clearing m_loadTried
    // afterwards lets First load the module anew.
    ReleaseAndClear(m_factory);
    ReleaseVST3Module(m_module);
    m_module = nullptr;
    m_loadTried = false;
    m_index = -1;
}

// Loads the module on first use and then moves to the first effect class. On any early return
// m_index stays at -1, which stands for no current class.
void CVST3PluginAdapter::CVST3ShellIterator::First()
{
    m_index = -1;
    if (!m_module)
    {
        if (m_loadTried)
            return;
        // Set before the attempt, so a library that does not load is not tried again by a later
        // First until Reset.
        m_loadTried = true;
        bool entered = false;
        m_module = LoadVST3Module(m_path.GetCString(), &entered);
        if (!entered)
            return;
    }
    if (!m_module)
        return;
    auto getFactory = reinterpret_cast<GetFactoryProc>(System::GetBundleFunction(m_module, kGetFactoryProcName));
    if (!getFactory)
        return;
    // The factory is kept between passes; asking again would take another reference with nobody to
    // release it.
    if (!m_factory)
        m_factory = getFactory();
    if (!m_factory)
        return;
    Next();
}

void CVST3PluginAdapter::CVST3ShellIterator::Next()
{
    // The next index is worked out before m_index is cleared. With effects at 1 and 3 among four
    // classes, First stops at 1, Next goes to 3, and the Next after that ends at -1. A further
    // call would start again from 0.
    const int32_t start = m_index + 1;
    m_index = -1;
    if (!m_factory)
        return;
    const int32 count = CountClasses(m_factory);
    PluginHost::THostedRecord<PClassInfo> info;
    for (int32 i = start; i < count; ++i)
    {
        // The record is reused, so it is cleared lest a field the plug-in leaves unwritten show
        // the previous class.
        info.Clear();
        if (m_factory->getClassInfo(i, &info.Get()) == kResultOk &&
            FieldText(info->category) == kVstAudioEffectClass)
        {
            m_info = info.Get();
            m_index = i;
            return;
        }
    }
}

// Gives the id and name of each effect class found, and an empty list when the module cannot be
// loaded. A throw halfway drops the classes already found as well.
VST3ClassList CVST3PluginAdapter::ListPlugins(const char* path)
{
    VST3ClassList list;
    CVST3ShellIterator iterator(path);
    // A module that throws while it is listed offers nothing.
    if (!PluginHost::RunHostedStep([&] {
            for (iterator.First(); !iterator.IsDone(); iterator.Next())
            {
                const PClassInfo& info = iterator.GetClassInfo();
                list.push_back({FUID(info.cid), FieldText(info.name).c_str()});
            }
        }))
        list.clear();
    // Unloading also runs the plug-in's code, so it has its own step: a throw here neither escapes
    // nor costs the finished list.
    PluginHost::RunHostedStep([&] { iterator.Reset(); });
    return list;
}

// ---- creation

namespace
{

// What the creation of an adapter holds until the adapter takes it over; whatever is left is given back in
// reverse order, each part even when the plug-in throws from an earlier one.
struct CCreationParts
{
    System::BundleRef module = nullptr;
    IPluginFactory* factory = nullptr;
    IPluginFactory2* factory2 = nullptr;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    CVST3HostApplication* hostApplication = nullptr;
    // These flags tell whether terminate is owed. They are separate from the pointers because a
    // part can exist without having been asked to initialise.
    bool componentInitialized = false;
    bool controllerInitialized = false;

    CCreationParts() = default;
    CCreationParts(const CCreationParts&) = delete;
    CCreationParts& operator=(const CCreationParts&) = delete;
    ~CCreationParts() { GiveBack(); }
    // Before an adapter that took the module over goes: the module's code must outlive these references.
    void GiveBack()
    {
        using PluginHost::RunHostedStep;
        if (controllerInitialized)
            RunHostedStep([this] { controller->terminate(); });
        controllerInitialized = false;
        RunHostedStep([this] { ReleaseAndClear(controller); });
        RunHostedStep([this] { ReleaseAndClear(processor); });
        if (componentInitialized)
            RunHostedStep([this] { component->terminate(); });
        componentInitialized = false;
        RunHostedStep([this] { ReleaseAndClear(component); });
        RunHostedStep([this] { ReleaseAndClear(factory2); });
        RunHostedStep([this] { ReleaseAndClear(factory); });
        // A release that threw left its pointer set. Clearing them all makes a second GiveBack,
        // such as the destructor's after Create's own call, do nothing.
        controller = nullptr;
        processor = nullptr;
        component = nullptr;
        factory2 = nullptr;
        factory = nullptr;
        // The plug-in was given this object in initialize and may use it until it is terminated
        // and released, so it goes after those steps.
        delete hostApplication;
        hostApplication = nullptr;
        RunHostedStep([this] { ReleaseVST3Module(module); });
        module = nullptr;
    }
};

// The class's product information from the factory.
DSP::CFilterProductInfo DescribeClass(IPluginFactory* factory, IPluginFactory2* factory2, const FUID& classId)
{
    DSP::CFilterProductInfo productInfo("", "", "", "", "", CVST3PluginAdapter::kNotClassifiedCategory, "");
    const int32 classCount = CountClasses(factory);
    // The newer class record carries vendor, version and subcategories for each class. When the
    // factory lacks it, or it does not list the class, the search falls through to the older
    // record below.
    if (factory2)
    {
        PluginHost::THostedRecord<PClassInfo2> answer;
        for (int32 i = 0; i < classCount; ++i)
        {
            answer.Clear();
            const PClassInfo2& info = answer.Get();
            // The call on the left fills the record that info refers to, so the id comparison must
            // stay to its right.
            if (factory2->getClassInfo2(i, &answer.Get()) != kResultOk || FUID(info.cid) != classId)
                continue;
            const std::string vendor = FieldText(info.vendor);
            productInfo.SetName(FieldText(info.name).c_str());
            productInfo.SetVendor(vendor.c_str());
            productInfo.SetCopyright(vendor.c_str());
            productInfo.SetVersion(FieldText(info.version).c_str());
            productInfo.SetCategory(VST3CategoryOfSubcategories(FieldText(info.subCategories).c_str()));
            return productInfo;
        }
    }
    // The older record supplies the name here, and the vendor comes from the factory as a whole;
    // version and category keep their starting values.
    PluginHost::THostedRecord<PClassInfo> answer;
    for (int32 i = 0; i < classCount; ++i)
    {
        answer.Clear();
        if (factory->getClassInfo(i, &answer.Get()) == kResultOk && FUID(answer->cid) == classId)
        {
            productInfo.SetName(FieldText(answer->name).c_str());
            break;
        }
    }
    PluginHost::THostedRecord<PFactoryInfo> factoryInfo;
    if (factory->getFactoryInfo(&factoryInfo.Get()) == kResultOk)
    {
        const std::string vendor = FieldText(factoryInfo->vendor);
        productInfo.SetVendor(vendor.c_str());
        productInfo.SetCopyright(vendor.c_str());
    }
    return productInfo;
}

// The edit controller of an initialised component: the component itself, the class it names, or the last
// controller class of the factory.
IEditController* FindController(IPluginFactory* factory, IComponent* component)
{
    // A plug-in made of one object answers here, and no second object is created. The caller owns
    // a reference to whatever is returned, and null means that the plug-in runs without a
    // controller.
    IEditController* controller = Query<IEditController>(component);
    void* object = nullptr;
    if (!controller)
    {
        TUID controllerId;
        if (component->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, IEditController::iid.bytes, &object) == kResultOk && object)
            controller = static_cast<IEditController*>(object);
    }
    if (controller)
        return controller;
    // Each controller class is created in turn, and a later success replaces and releases the
    // earlier one. With such classes at 2 and 5, the one at 5 is kept; if 5 cannot be created, 2
    // stays.
    const int32 classCount = CountClasses(factory);
    PluginHost::THostedRecord<PClassInfo> info;
    for (int32 i = 0; i < classCount; ++i)
    {
        info.Clear();
        if (factory->getClassInfo(i, &info.Get()) != kResultOk ||
            FieldText(info->category) != kVstComponentControllerClass)
            continue;
        // Reset so that a factory answering success without writing the pointer cannot pass off
        // the previous object as a new one.
        object = nullptr;
        if (factory->createInstance(info->cid, IEditController::iid.bytes, &object) == kResultOk && object)
        {
            ReleaseAndClear(controller);
            controller = static_cast<IEditController*>(object);
        }
    }
    return controller;
}

}  // namespace

// Returns an adapter the caller owns, or null. refusal receives a message for the user and failure
// the bare text of a throw. Both stay empty when the module, factory, class or processor is simply
// not to be had or initialize declines, so the null result, not the text, is the test for failure.
CVST3PluginAdapter* CVST3PluginAdapter::Create(const char* path, const FUID& classId, std::string* refusal,
                                               std::string* failure)
{
    if (refusal)
        refusal->clear();
    if (failure)
        failure->clear();
    std::string thrown;
    // Declared outside the lambda so that the parts gathered so far survive a throw and can be
    // given back afterwards.
    CCreationParts parts;
    CVST3PluginAdapter* adapter = nullptr;
    std::string why;
    auto create = [&] {
        bool entered = false;
        parts.module = LoadVST3Module(path, &entered);
        if (!parts.module || !entered)
            return;
        auto getFactory =
            reinterpret_cast<GetFactoryProc>(System::GetBundleFunction(parts.module, kGetFactoryProcName));
        parts.factory = getFactory ? getFactory() : nullptr;
        if (!parts.factory)
            return;
        void* object = nullptr;
        if (parts.factory->createInstance(classId.toTUID(), IComponent::iid.bytes, &object) != kResultOk || !object)
            return;
        parts.component = static_cast<IComponent*>(object);
        parts.processor = Query<IAudioProcessor>(parts.component);
        if (!parts.processor)
            return;
        parts.factory2 = Query<IPluginFactory2>(parts.factory);
        const DSP::CFilterProductInfo productInfo = DescribeClass(parts.factory, parts.factory2, classId);

        parts.hostApplication = new CVST3HostApplication();
        // Terminated once it was asked to initialise, whatever it answered.
        parts.componentInitialized = true;
        if (parts.component->initialize(parts.hostApplication) != kResultOk)
            return;
        parts.controller = FindController(parts.factory, parts.component);
        if (parts.controller)
        {
            parts.controllerInitialized = true;
            parts.controller->initialize(parts.hostApplication);
        }

        // The adapter takes over the module, the host application and the terminations.
        adapter = new CVST3PluginAdapter(parts.module, parts.component, parts.controller, parts.hostApplication,
                                         classId, productInfo);
        // Done straight after the constructor and before Open, which may throw: from here the
        // adapter's destructor terminates and unloads, and leaving these set would do it twice. If
        // the constructor itself throws, the parts still own everything.
        parts.module = nullptr;
        parts.hostApplication = nullptr;
        parts.componentInitialized = parts.controllerInitialized = false;
        adapter->Open(parts.processor);
        why = adapter->m_processor->GetRefusal();
        // A call through the guard threw: it was refused there.
        if (why.empty() && adapter->m_guard.IsRefused())
        {
            thrown = adapter->m_guard.GetFailure();
            why = PluginHost::DescribePluginFailure(adapter->m_productInfo.GetName(), thrown, false);
        }
    };
    bool returned = true;
    try
    {
        create();
    }
    catch (...)
    {
        returned = false;
        thrown = PluginHost::HostedExceptionText();
    }
    if (!returned)
    {
        // The plug-in threw (or what it declared could not be allocated): it is given back like a refused one.
        why = thrown.empty() ? std::string("The plug-in failed while it was loaded.")
                             : PluginHost::DescribePluginFailure("The plug-in", thrown, false);
        if (thrown.empty())
            thrown = "it failed while it was loaded";
    }
    // After a success this drops the factory and the references from creation; the adapter lives
    // on with those its constructor added.
    parts.GiveBack();
    if (!why.empty() && adapter)
    {
        delete adapter;
        adapter = nullptr;
    }
    if (refusal)
        *refusal = why;
    if (failure)
        *failure = thrown;
    return adapter;
}

// Adds its own references to the component and controller, since the caller keeps and later
// releases its own. The component must not be null; the controller may be.
CVST3PluginAdapter::CVST3PluginAdapter(System::BundleRef module, IComponent* component,
                                       IEditController* controller, CVST3HostApplication* hostApplication,
                                       const FUID& classId, const DSP::CFilterProductInfo& productInfo)
    : m_module(module),
      m_component(component),
      m_controller(controller),
      m_hostApplication(hostApplication),
      m_classId(classId),
      m_presetFile(classId, component, controller, &m_guard)
{
    m_component->addRef();
    if (m_controller)
        m_controller->addRef();
    m_productInfo.Assign(productInfo);
    m_presetFile.SetPluginName(m_productInfo.GetName());
}

// Must be called once, after the constructor. Much of it calls the plug-in directly, without the
// guard, so a throw travels up to Create, which deletes the half-open adapter.
void CVST3PluginAdapter::Open(IAudioProcessor* processor)
{
    if (m_controller)
    {
        ConnectParts(m_controller, m_component, true);
        // Brings the controller into line with the component's present values. getState leaves the
        // stream position at the end of what it wrote, so without the seek the controller would
        // read nothing.
        CStreamReference state(new MemoryStream());
        if (m_component->getState(state.stream) == kResultOk &&
            state.stream->seek(0, IBStream::kIBSeekSet, nullptr) == kResultOk)
            m_controller->setComponentState(state.stream);
    }
    m_processor = new CVST3AudioProcessor(processor, m_component, m_controller, true, &m_guard);
    // Refused for what it declares: nothing more is asked of it.
    if (!m_processor->GetRefusal().empty())
        return;
    if (m_controller)
    {
        // The handler refers to the parameters inside m_processor, so the processor has to exist
        // first; the destructor likewise clears the handler before deleting the processor.
        m_componentHandler = new CVST3ComponentHandler(&m_processor->GetParamsAdapter());
        m_controller->setComponentHandler(m_componentHandler);
        if (IEditController2* controller2 = Query<IEditController2>(m_controller))
        {
            controller2->setKnobMode(2);  // linear
            controller2->release();
        }
        if (IPlugView* view = m_controller->createView("editor"))
        {
            try
            {
                // A view that cannot be embedded in an X11 window gets no editor adapter. The
                // reference from createView is given back on this path, on the normal one and
                // after a throw.
                if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultOk)
                    m_editor = new CVST3EditorAdapter(view, GetVST3RunLoopService(), &m_guard);
            }
            catch (...)
            {
                view->release();
                throw;
            }
            view->release();
        }
    }
    m_presets.Build(m_controller, m_componentHandler, m_guard);
}

// Undoes Open and then the creation. The links between the parts are cut first, while both still
// live; then the processor is closed, the editor detached, the controller and component
// terminated, and the module unloaded.
CVST3PluginAdapter::~CVST3PluginAdapter()
{
    // Each part is let go even when the plug-in throws from an earlier one (it may be here because it threw,
    // refused by its guard).
    PluginHost::CHostedPluginGuard& guard = m_guard;
    if (m_controller)
        guard.RunToRelease("IConnectionPoint::disconnect",
                           [this] { ConnectParts(m_controller, m_component, false); });
    m_presetFile.Clear();
    m_presets.Clear();
    if (m_processor)
        m_processor->Close();
    if (m_editor)
        guard.RunToRelease("IPlugView::removed", [this] { m_editor->Detach(); });
    if (m_componentHandler)
        m_componentHandler->Clear();
    if (m_controller)
    {
        // The controller lets go of the handler before it is terminated, and well before the
        // handler is released below.
        guard.RunToRelease("IEditController::setComponentHandler",
                           [this] { m_controller->setComponentHandler(nullptr); });
        guard.RunToRelease("IEditController::terminate", [this] { m_controller->terminate(); });
        guard.RunToRelease("release", [this] { ReleaseAndClear(m_controller); });
    }
    guard.RunToRelease("IComponent::terminate", [this] { m_component->terminate(); });
    guard.RunToRelease("release", [this] { ReleaseAndClear(m_component); });
    // The module's code goes last among the plug-in's parts: nothing of it may run after its exit.
    ReleaseAndClear(m_componentHandler);
    guard.RunToRelease("release", [this] { ReleaseAndClear(m_editor); });
    delete m_processor;
    // Kept until here because both parts received it in initialize and may call it up to their
    // last release.
    delete m_hostApplication;
    guard.RunToRelease("ModuleExit", [this] { ReleaseVST3Module(m_module); });
}

// ---- state

bool CVST3PluginAdapter::Serialize(Serialization::IWriteDataStream& stream) const
{
    // A const method that still records why it failed, in m_stateFailure. On false the stream may
    // already hold the version, the bypass flag or a chunk, so the caller must not treat it as a
    // complete state.
    m_stateFailure.clear();
    PluginHost::CHostedPluginGuard& guard = m_guard;
    if (guard.IsRefused())
    {
        m_stateFailure = guard.GetFailure();
        return false;
    }
    bool ok = stream.WriteInt(kVersionKey, kStateVersion);
    // The write stands left of && so that it takes place even when the version could not be
    // written.
    ok = stream.WriteBool(kBypassedKey, m_processor->IsBypassed()) && ok;
    const bool component = WritePartState(stream, kChunkKey, m_component, guard, "IComponent::getState");
    // A controller without a state of its own writes none.
    if (m_controller && !guard.IsRefused())
        WritePartState(stream, kControllerChunkKey, m_controller, guard, "IEditController::getState");
    // A controller that merely has no state is passed over, but one that threw has refused the
    // guard, and the whole save fails.
    if (guard.IsRefused())
    {
        m_stateFailure = guard.GetFailure();
        return false;
    }
    if (!component)
    {
        m_stateFailure = "it answered no state (in IComponent::getState)";
        return false;
    }
    return ok;
}

// Applies each value as it is read, so a false result does not mean that nothing changed. A
// missing bypass flag leaves the current one in force.
bool CVST3PluginAdapter::DeSerialize(const Serialization::IReadDataStream& stream)
{
    int32_t version = 0;
    const bool hasVersion = stream.ReadInt(kVersionKey, version);
    bool bypassed = false;
    const bool hasBypassed = stream.ReadBool(kBypassedKey, bypassed);
    if (hasBypassed)
        m_processor->SetBypass(bypassed);
    CReadBlock chunk;
    const bool hasChunk = chunk.Read(stream, kChunkKey);
    // An empty block, or one above the memory stream's limit, is not handed on; the limit also
    // keeps the cast to TSize in range. hasChunk still counts such a block as present.
    if (hasChunk && chunk.size > 0 && chunk.size <= uint64_t(kMaxMemoryStreamSize))
    {
        // The stream reads the block's memory without copying it, so chunk must be declared before
        // it and outlive it.
        CStreamReference state(new MemoryStream(chunk.data, static_cast<TSize>(chunk.size)));
        m_guard.Run("IComponent::setState", [&] { m_component->setState(state.stream); });
        // The component has read the stream to some point, so it is rewound before the controller
        // reads the same bytes.
        if (m_controller && state.stream->seek(0, IBStream::kIBSeekSet, nullptr) == kResultOk)
            m_guard.Run("IEditController::setComponentState",
                        [&] { m_controller->setComponentState(state.stream); });
    }
    // The controller's own state comes after the component's, so that setComponentState does not
    // overwrite what it restores.
    if (m_controller)
    {
        CReadBlock controllerChunk;
        if (controllerChunk.Read(stream, kControllerChunkKey) && controllerChunk.size > 0 &&
            controllerChunk.size <= uint64_t(kMaxMemoryStreamSize))
        {
            CStreamReference state(new MemoryStream(controllerChunk.data, static_cast<TSize>(controllerChunk.size)));
            m_guard.Run("IEditController::setState", [&] { m_controller->setState(state.stream); });
        }
    }
    // A plug-in that threw while it took its state is refused: the state is not its own.
    if (m_guard.IsRefused())
        return false;
    return (hasVersion && hasBypassed && hasChunk) || stream.IsIncremental();
}

}  // namespace Tarsk::Audio::VST3Host
