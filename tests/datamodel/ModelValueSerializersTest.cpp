/*
 * Checks how capture values are wrapped in dynamic objects, then written to data streams and read
 * back. The builder registers a value's interfaces in the wrapper under their ids, and the
 * serialize functions work on the wrapper, without knowing the concrete class. Reads depend on the
 * stream: a complete document resets an absent value to its default and reports failure, while an
 * incremental view keeps it and reports success. The value types have to be registered before the
 * first read, which the fixture does once for the suite.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/DataStreamAttribute.h"
#include "core/MemDataObject.h"
#include "core/TypeSerializer.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/DataModelObjectTypes.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MetaDataValueSerializer.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/ObjectsGroup.h"
#include "math/Constant.h"
#include "math/MathObjectTypes.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using namespace Tarsk::Serialization;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CTestXmlDocument;

namespace
{

class ModelValueSerializersTest : public ::testing::Test
{
protected:
    // A stored curve names its function by a type id, and a read has to create the function from
    // that id, so registration comes before all tests.
    static void SetUpTestSuite()
    {
        Math::RegisterMathObjectTypes();
        RegisterDataModelObjectTypes();
    }

    CModelDynamicObjectBuilder m_builder;
};

// Writes a nested object with the given writer callback.
template <class TFunction>
class CLambdaWriter : public virtual ISerialize
{
public:
    // Keeps a copy of the callback, but what a lambda captured by reference is not copied and must
    // outlive the writer.
    explicit CLambdaWriter(TFunction function) : m_function(function) {}
    bool Serialize(IWriteDataStream& stream) const override { return m_function(stream); }

private:
    TFunction m_function;
};

// Deduces the type of the lambda, which cannot be written out as a template argument.
template <class TFunction>
CLambdaWriter<TFunction> MakeWriter(TFunction function)
{
    return CLambdaWriter<TFunction>(function);
}

// A parameter with range [0, 1] and default 0.5.
void SetUnitRange(CCaptureParam& param)
{
    // The minimum is not set here: the range relies on a new descriptor starting at 0.
    param.GetInfo().SetMax(1);
    param.GetInfo().SetDefault(0.5);
}

}  // namespace

TEST_F(ModelValueSerializersTest, BuilderRegistersEveryFaceOfAWritableKind)
{
    auto* param = new CCaptureParam;
    // Passing true hands the parameter to the dynamic object, so it has to come from new and must
    // not be deleted here.
    std::unique_ptr<Runtime::CDynamicObject> object(m_builder.BuildParamDynamicObject(param, true));
    ASSERT_TRUE(object);
    // The seven are the const and the writable parameter, the change event provider, the object
    // info, and the serialize, de-serialize and serializable interfaces.
    EXPECT_EQ(object->GetInterfacesCount(), 7);

    // With several base classes, one object has different addresses for different interfaces. Each
    // expected pointer is therefore cast to the very interface that is looked up.
    EXPECT_EQ(object->GetInterface(IConstCaptureParam::kTypeId), static_cast<IConstCaptureParam*>(param));
    EXPECT_EQ(object->GetInterface(ICaptureParam::kTypeId), static_cast<ICaptureParam*>(param));
    EXPECT_EQ(object->GetInterface(Core::IValueChangedEventProvider::kTypeId),
              static_cast<Core::IValueChangedEventProvider*>(param));
    EXPECT_EQ(object->GetInterface(IConstObjectInfo::kTypeId), &param->GetObjectInfo());
    EXPECT_NE(object->GetInterface(kIValueSerializeId), nullptr);
    auto* serializable = static_cast<IValueSerializable*>(object->GetInterface(kIValueSerializableId));
    ASSERT_NE(serializable, nullptr);
    // Both ids lead to one helper object: the de-serialize pointer is the matching base of the
    // serializable one.
    EXPECT_EQ(object->GetInterface(kIValueDeSerializeId), static_cast<IValueDeSerialize*>(serializable));
    EXPECT_STREQ(GetCaptureValueTypeInfo(object.get()), "IConstCaptureParam");
    // The dynamic object owns the parameter: the sanitizer reports a leak otherwise.
}

// A read-only wrapper can still be saved but not loaded. Of the seven interfaces of a writable
// kind, the writable value, de-serialize and serializable ones are left out, which leaves four.
TEST_F(ModelValueSerializersTest, ReadOnlyKindsOfferNoWritingFaces)
{
    CCaptureString text("x");
    // The text is a local, so ownership must be false; with true the wrapper would delete an
    // object on the stack.
    std::unique_ptr<Runtime::CDynamicObject> object(m_builder.BuildConstStringDynamicObject(&text, false));
    EXPECT_EQ(object->GetInterfacesCount(), 4);
    EXPECT_NE(object->GetInterface(kIValueSerializeId), nullptr);
    EXPECT_EQ(object->GetInterface(ICaptureString::kTypeId), nullptr);
    EXPECT_EQ(object->GetInterface(kIValueDeSerializeId), nullptr);
    EXPECT_EQ(object->GetInterface(kIValueSerializableId), nullptr);
    // Without a value there is nothing to wrap, and the builder returns null instead of an empty
    // object.
    EXPECT_EQ(m_builder.BuildParamDynamicObject(nullptr, true), nullptr);
}

TEST_F(ModelValueSerializersTest, TypeInfoNamesEachKind)
{
    CCaptureParam param;
    CCaptureString text;
    CCaptureCurve curve;
    CCaptureSurface surface;
    CCaptureCustomProperty property;
    CObjectsGroup group;
    struct SCase
    {
        Runtime::IDynamicObject* object;
        const char* name;
    };
    // Const and writable wrappers are mixed on purpose: the reported name is that of the const
    // interface in both cases.
    const SCase cases[] = {
        {m_builder.CreateConstParamDynamicObject(&param, false), "IConstCaptureParam"},
        {m_builder.CreateStringDynamicObject(&text, false), "IConstCaptureString"},
        {m_builder.CreateCurveDynamicObject(&curve, false), "IConstCaptureCurve"},
        {m_builder.CreateConstSurfaceDynamicObject(&surface, false), "IConstCaptureSurface"},
        {m_builder.CreateCustomPropertyDynamicObject(&property, false), "IConstCaptureCustomProperty"},
        {m_builder.CreateObjectsGroupDynamicObject(&group, false), "IConstObjectsGroup"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_STREQ(GetCaptureValueTypeInfo(c.object), c.name);
        // Frees just the wrapper, since the values are locals. The check above is an EXPECT, so a
        // mismatch does not leave the loop before the remaining wrappers are freed.
        delete c.object;
    }
    EXPECT_EQ(GetCaptureValueTypeInfo(nullptr), nullptr);

    // The first kind in the fixed order wins.
    Runtime::CDynamicObject both;
    // The group is added first and the string is still reported, so the order of adding does not
    // decide.
    both.AddInterface(new Core::TOwnership<IConstObjectsGroup>(&group, false), IConstObjectsGroup::kTypeId);
    both.AddInterface(new Core::TOwnership<IConstCaptureString>(&text, false), IConstCaptureString::kTypeId);
    EXPECT_STREQ(GetCaptureValueTypeInfo(&both), "IConstCaptureString");
}

TEST_F(ModelValueSerializersTest, ValuesRoundTripThroughXml)
{
    CCaptureParam gain;
    SetUnitRange(gain);
    gain.SetValue(0.25);
    CCaptureString name("a <b>");
    CCaptureCurve curve(new Math::CConstantFunction(3), 1);
    CCaptureCustomProperty property;

    Runtime::CDynamicObjectsDictionary objects;
    // The two flags concern different objects: false leaves the value with the local variable,
    // true gives the new wrapper to the dictionary. The values are declared before the dictionary
    // and so outlive the wrappers that point to them.
    objects.Add("gain", m_builder.CreateParamDynamicObject(&gain, false), true);
    objects.Add("name", m_builder.CreateStringDynamicObject(&name, false), true);
    objects.Add("curve", m_builder.CreateCurveDynamicObject(&curve, false), true);
    objects.Add("property", m_builder.CreateCustomPropertyDynamicObject(&property, false), true);

    CTestXmlDocument document;
    ASSERT_TRUE(SerializeObjectsGroupWithMetaData(document, objects, nullptr));
    const std::string text = document.Print();
    // The saved text holds plain values as attributes, with markup characters escaped, and a
    // function by its type id.
    EXPECT_NE(text.find("gain=\"0.25\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"a &lt;b&gt;\""), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("type=\"") + Math::CConstantFunction::kTypeId + "\""), std::string::npos) << text;

    // Every value that is compared by content later is moved away from what was saved, so a read
    // that did nothing would be noticed.
    gain.SetValue(1);
    name.SetValue("other");
    curve.SetValue(Math::CConstantFunction(0));
    // Attached after the overwrite above, so the count of 1 comes from the read alone: loading
    // replaces the function with a single notification.
    CEventCounter curveChanged(curve.GetValueChangedEventProvider());

    // Parsing the printed text into a second document makes sure the values travel through the
    // text and not through state left in the first one.
    CTestXmlDocument loaded;
    ASSERT_TRUE(loaded.ParseText(text));
    EXPECT_TRUE(DeSerializeObjectsGroupWithMetaData(loaded, objects, nullptr));
    EXPECT_EQ(gain.GetValue(), 0.25);
    EXPECT_STREQ(name.GetValue(), "a <b>");
    EXPECT_STREQ(curve.GetValue().GetTypeId(), Math::CConstantFunction::kTypeId);
    EXPECT_EQ(curve.GetValue().Evaluate(0), 3);
    EXPECT_EQ(curveChanged.count, 1);
    EXPECT_STREQ(property.GetValue().GetTypeId(), CEmptyDynamicPropertyValue::kTypeId);
}

TEST_F(ModelValueSerializersTest, AbsentValuesFollowTheStreamKind)
{
    // An empty document: every value is absent.
    struct SCase
    {
        bool incremental;
        bool expectedResult;
        double expectedGain;
        const char* expectedName;
    };
    const SCase cases[] = {
        {true, true, 0.75, "kept"},     // incremental: kept, read counts as done
        {false, false, 0.5, "default"}, // complete: back to the defaults, read fails
    };
    for (const SCase& c : cases)
    {
        CCaptureParam gain;
        SetUnitRange(gain);
        // The start values 0.75 and "kept" differ from the defaults 0.5 and "default", so keeping
        // and resetting cannot be mistaken for each other.
        gain.SetValue(0.75);
        CCaptureString name("kept");
        name.GetInfo().SetDefaultValue("default");
        std::unique_ptr<Runtime::IDynamicObject> gainObject(m_builder.CreateParamDynamicObject(&gain, false));
        std::unique_ptr<Runtime::IDynamicObject> nameObject(m_builder.CreateStringDynamicObject(&name, false));

        CTestXmlDocument document;
        auto view = document.IncrementalView();
        // The cast gives both branches one type, so the reference binds to the existing view or
        // document. The view is a local of the loop body and lives as long as the reference.
        const IReadDataStream& stream = c.incremental ? static_cast<const IReadDataStream&>(view) : document;
        EXPECT_EQ(DeSerializeValueWithMetaData(stream, "gain", gainObject.get(), nullptr), c.expectedResult);
        EXPECT_EQ(DeSerializeValueWithMetaData(stream, "name", nameObject.get(), nullptr), c.expectedResult);
        EXPECT_EQ(gain.GetValue(), c.expectedGain) << "incremental " << c.incremental;
        EXPECT_STREQ(name.GetValue(), c.expectedName);
    }
}

// A stored parameter value goes through the descriptor: clamped, snapped for integers, and one that is no
// number leaves the parameter as it was.
TEST_F(ModelValueSerializersTest, StoredParameterValuesGoThroughTheDescriptor)
{
    struct SCase
    {
        const char* stored;
        uint32_t type;
        double expected;
    };
    // "1000" is clamped to 1 and "-3" to 0, while "nan" and both infinities are refused and leave
    // 0.75; infinity is not clamped. "abc" cannot be read as a number at all and ends at the
    // default 0.5, as an absent value does on a complete stream. For the other types "0.6" snaps
    // to 1 and "0.4" to 0.
    const SCase cases[] = {
        {"1000", kParamTypeReal, 1.0},    {"-3", kParamTypeReal, 0.0},     {"0.3", kParamTypeReal, 0.3},
        {"nan", kParamTypeReal, 0.75},    {"inf", kParamTypeReal, 0.75},   {"-inf", kParamTypeReal, 0.75},
        {"abc", kParamTypeReal, 0.5},     {"0.6", kParamTypeInteger, 1.0}, {"0.4", kParamTypeBoolean, 0.0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        CCaptureParam gain;
        SetUnitRange(gain);
        // The type is set before the value is written, so the start value already passes through
        // the descriptor used for the read.
        gain.GetInfo().SetType(c.type);
        gain.SetValue(0.75);
        std::unique_ptr<Runtime::IDynamicObject> object(m_builder.CreateParamDynamicObject(&gain, false));
        CTestXmlDocument document;
        const std::string text = std::string("<R gain=\"") + c.stored + "\"/>";
        ASSERT_TRUE(document.ParseText(text));
        DeSerializeValueWithMetaData(document, "gain", object.get(), nullptr);
        EXPECT_EQ(gain.GetValue(), c.expected);
    }
}

TEST_F(ModelValueSerializersTest, CurveStoredAsNullGetsTheDefaultFunction)
{
    struct SCase
    {
        bool incremental;
        double expected;  // value of the curve afterwards
    };
    // A curve marked as null is present, so both reads succeed, unlike those of an absent value.
    // The complete stream puts the default function in place and gives 9; the incremental one
    // keeps the held function and gives 3.
    const SCase cases[] = {{false, 9}, {true, 3}};
    for (const SCase& c : cases)
    {
        CCaptureCurve curve(new Math::CConstantFunction(3), 1);
        curve.GetInfo().SetDefaultFunction(Math::CConstantFunction(9));
        std::unique_ptr<Runtime::IDynamicObject> object(m_builder.CreateCurveDynamicObject(&curve, false));

        CTestXmlDocument document;
        ASSERT_TRUE(document.ParseText("<Preset><curve isNull=\"1\"/></Preset>"));
        auto view = document.IncrementalView();
        const IReadDataStream& stream = c.incremental ? static_cast<const IReadDataStream&>(view) : document;
        EXPECT_TRUE(DeSerializeValueWithMetaData(stream, "curve", object.get(), nullptr));
        EXPECT_EQ(curve.GetValue().Evaluate(0), c.expected) << "incremental " << c.incremental;
    }
}

TEST_F(ModelValueSerializersTest, IncrementalContentWithoutTypeChangesACopy)
{
    auto* original = new Math::CConstantFunction(3);
    const Math::IFunction* originalAddress = original;  // the object itself is freed by the read
    // The curve takes over the function, so from here on the test must not delete it.
    CCaptureCurve curve(original, 1);
    std::unique_ptr<Runtime::IDynamicObject> object(m_builder.CreateCurveDynamicObject(&curve, false));

    // Only the content's "value", without "isNull" and "type".
    CTestXmlDocument document;
    auto content = MakeWriter([](IWriteDataStream& stream) { return stream.WriteDouble("value", 7); });
    // The name of the content element is derived from the type id. As the stream carries no type,
    // the read can find this element only by taking the type from the function the curve holds.
    const std::string contentName = GetTypeContentName(Math::CConstantFunction::kTypeId);
    // Captures the content writer and its name by reference, so both must still exist when the
    // document calls this writer below.
    auto curveWriter = MakeWriter([&](IWriteDataStream& stream) { return stream.WriteObject(contentName.c_str(), content); });
    ASSERT_TRUE(document.WriteObject("curve", curveWriter));

    auto view = document.IncrementalView();
    EXPECT_TRUE(DeSerializeValueWithMetaData(view, "curve", object.get(), nullptr));
    // The value comes from the stream even though neither a null flag nor a type was stored.
    EXPECT_EQ(curve.GetValue().Evaluate(0), 7);
    // The old address is compared but never followed. A copy has to be made while its source is
    // alive, so the two cannot share an address.
    EXPECT_NE(&curve.GetValue(), originalAddress);  // the held object was replaced, not changed in place
}

TEST_F(ModelValueSerializersTest, UnknownStoredTypeFailsAndResetsOnACompleteStream)
{
    CCaptureCurve curve(new Math::CConstantFunction(3), 1);
    curve.GetInfo().SetDefaultFunction(Math::CConstantFunction(9));
    std::unique_ptr<Runtime::IDynamicObject> object(m_builder.CreateCurveDynamicObject(&curve, false));

    CTestXmlDocument document;
    ASSERT_TRUE(document.ParseText("<Preset><curve isNull=\"0\" type=\"{00000000-0000-0000-0000-000000000000}\"/></Preset>"));
    // A failed read still changes the curve: it does not keep 3 but falls back to the default 9. A
    // caller that gets false cannot assume that the old value is still there.
    EXPECT_FALSE(DeSerializeValueWithMetaData(document, "curve", object.get(), nullptr));
    EXPECT_EQ(curve.GetValue().Evaluate(0), 9);
}

namespace
{

// Records what the de-serializer passes on. The count of deletions is kept outside, by reference,
// because it is checked after the observer itself is gone.
class CRecordingObserver : public virtual IDynamicPropertyValueObserver
{
public:
    explicit CRecordingObserver(int& deleted) : m_deleted(deleted) {}
    ~CRecordingObserver() override { ++m_deleted; }
    void SetObjectInfo(const IConstCustomPropertyInfo& info) override { infoName = info.GetName(); }
    // Keeps a bare pointer without owning the value; the test compares it with null and does not
    // follow it.
    void Execute(IDynamicPropertyValue* value) override { created = value; }

    std::string infoName;
    IDynamicPropertyValue* created = nullptr;

private:
    int& m_deleted;
};

// Hands each new observer to its caller, which has to delete it. The provider must outlive its
// observers, since their destructors write to its counter.
class CObserverProvider : public virtual IDynamicPropertyValueObserverProvider
{
public:
    IDynamicPropertyValueObserver* CreateValueObserver() override
    {
        last = new CRecordingObserver(deleted);
        return last;
    }

    // A borrowed pointer: valid until the wrapper that received the observer is destroyed, so it
    // must not be used after that.
    CRecordingObserver* last = nullptr;
    int deleted = 0;
};

}  // namespace

TEST_F(ModelValueSerializersTest, CustomPropertyObserverSeesDescriptorAndNewValues)
{
    CObserverProvider provider;
    CModelDynamicObjectBuilder builder(nullptr, &provider);
    CCaptureCustomProperty property;
    property.GetInfo().SetName("Prop");
    {
        // The inner scope ends the life of the wrapper before the test does, so that the deletion
        // can be counted afterwards.
        std::unique_ptr<Runtime::IDynamicObject> object(builder.CreateCustomPropertyDynamicObject(&property, false));
        // The observer is requested while the wrapper is built, before anything is read.
        ASSERT_NE(provider.last, nullptr);

        CTestXmlDocument document;
        ASSERT_TRUE(SerializeValueWithMetaData(document, "prop", object.get(), nullptr));
        // By the end of this read the observer has been given both the descriptor, with the name
        // "Prop", and the newly created value.
        EXPECT_TRUE(DeSerializeValueWithMetaData(document, "prop", object.get(), nullptr));
        EXPECT_EQ(provider.last->infoName, "Prop");
        EXPECT_NE(provider.last->created, nullptr);
    }
    EXPECT_EQ(provider.deleted, 1);  // the de-serializer owns its observer
}

TEST_F(ModelValueSerializersTest, GroupIsOneValueHoldingItsMembers)
{
    CCaptureParam a;
    SetUnitRange(a);
    a.SetValue(1);
    CCaptureParam b;
    SetUnitRange(b);
    b.SetValue(0.25);
    std::unique_ptr<Runtime::IDynamicObject> aObject(m_builder.CreateParamDynamicObject(&a, false));
    std::unique_ptr<Runtime::IDynamicObject> bObject(m_builder.CreateParamDynamicObject(&b, false));
    CObjectsGroup group;  // let go of its members before they die
    // The group gets bare pointers and the unique_ptrs stay the owners. As the group is declared
    // after them, it is destroyed first.
    group.AddObject("a", aObject.get());
    group.AddObject("b", bObject.get());
    std::unique_ptr<Runtime::IDynamicObject> groupObject(
        m_builder.CreateObjectsGroupDynamicObject(&group, false));

    CTestXmlDocument document;
    ASSERT_TRUE(SerializeValueWithMetaData(document, "grp", groupObject.get(), nullptr));
    const std::string body = document.PrintBody();
    // Either order of the attributes is accepted, so the test does not rely on the order in which
    // a group walks through its members.
    EXPECT_TRUE(body == "<Preset><grp a=\"1\" b=\"0.25\"/></Preset>" ||
                body == "<Preset><grp b=\"0.25\" a=\"1\"/></Preset>")
        << body;

    // Zero differs from the saved 1 and 0.25 and from the default 0.5, so only a real read can
    // bring the saved values back.
    a.SetValue(0);
    b.SetValue(0);
    EXPECT_TRUE(DeSerializeValueWithMetaData(document, "grp", groupObject.get(), nullptr));
    EXPECT_EQ(a.GetValue(), 1);
    EXPECT_EQ(b.GetValue(), 0.25);

    // Absent group: members kept on an incremental stream, reset on a complete one.
    CTestXmlDocument empty;
    auto view = empty.IncrementalView();
    // This read has to come before the one on the complete stream, because that one overwrites the
    // members with their defaults. Here the group counts as read and "a" stays 1.
    EXPECT_TRUE(DeSerializeValueWithMetaData(view, "grp", groupObject.get(), nullptr));
    EXPECT_EQ(a.GetValue(), 1);
    // The reset passes through the group to its members: both go to 0.5, and the result is false.
    EXPECT_FALSE(DeSerializeValueWithMetaData(empty, "grp", groupObject.get(), nullptr));
    EXPECT_EQ(a.GetValue(), 0.5);
    EXPECT_EQ(b.GetValue(), 0.5);
}

TEST_F(ModelValueSerializersTest, ObjectWithoutSerializerFailsButGroupGoesOn)
{
    CCaptureParam a;
    SetUnitRange(a);
    a.SetValue(1);
    Runtime::CDynamicObjectsDictionary objects;
    // This object has no interfaces, so there is nothing that could write or read it.
    objects.Add("plain", new Runtime::CDynamicObject, true);
    objects.Add("a", m_builder.CreateParamDynamicObject(&a, false), true);

    CMemDataObject stream;
    // One failing member makes the whole result false, but the others are still handled: "a" is in
    // the stream with 1. A false result thus does not mean that nothing was written.
    EXPECT_FALSE(SerializeObjectsGroupWithMetaData(stream, objects, nullptr));
    double written = 0;
    EXPECT_TRUE(stream.ReadDouble("a", written));
    EXPECT_EQ(written, 1);

    a.SetValue(0);
    // Reading follows the same rule: the call reports failure because of "plain" and still
    // restores "a" from 0 to 1.
    EXPECT_FALSE(DeSerializeObjectsGroupWithMetaData(stream, objects, nullptr));
    EXPECT_EQ(a.GetValue(), 1);
}
