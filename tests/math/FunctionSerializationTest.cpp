// Registration, stored forms and the reading rules of the function objects.

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Base64.h"
#include "core/EmptyDataObject.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "core/XmlDataObject.h"
#include "math/BinaryFunctionComposition.h"
#include "math/BinaryFunctionProxy.h"
#include "math/BinaryFunctionsCombination.h"
#include "math/Constant.h"
#include "math/ConstantComposition.h"
#include "math/FunctionProxy.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/MathObjectTypes.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"
#include "tests/core/SerializationTestSupport.h"

namespace
{

using namespace Tarsk::Math;
using namespace Tarsk::Serialization;
using SerializationTest::CFlaggedReadStream;

// Checks how function objects are registered, written to XML and read back, including damaged or
// partial input. Values travel from an object through a type serializer into an XML document,
// usually on through its printed text, and back into a new or existing object that is compared by
// type id, value and pointer identity. Two reading modes run through the tests: a complete stream
// resets what it lacks to a default and reports failure, while an incremental one normally keeps
// it. Ownership is the other thread, since shared instances such as GetSquare() must never be
// changed or deleted by a reader.
class MathSerialization : public ::testing::Test
{
protected:
    // GoogleTest runs this once before the first test of the suite. Reading a typed member creates
    // its object from the registry by the stored type id, so the tests below depend on this having
    // succeeded.
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterMathObjectTypes()); }
};

std::string Print(CXmlDataObject& xml)
{
    // PrintToString hands over a new character array through the reference, which the caller must
    // release with delete[]. A null result becomes an empty string, so a failed print shows up as
    // a mismatch and not as a crash.
    char* text = nullptr;
    EXPECT_TRUE(xml.PrintToString(text));
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

std::string ContentName(const char* typeId)
{
    // The name of a content element is the Base64 form of "content" followed by the type id. That
    // is 7 + 38 = 45 bytes, a multiple of three, so the 60 characters end without '=' padding,
    // which an XML name could not contain.
    const std::string content = std::string("content") + typeId;
    char* encoded = EncodeBase64(content.data(), content.size());
    std::string result = encoded;
    delete[] encoded;
    return result;
}

// Writes a function object as the typed member "f" of a new document.
template <class T>
void WriteMember(CXmlDataObject& xml, const char* name, const T* object)
{
    CTypeSerializer writer(object);
    // A failed ASSERT leaves just this helper; the calling test goes on and would then fail on its
    // own comparisons.
    ASSERT_TRUE(xml.WriteObject(name, writer));
}

// Reads a typed member into a new object (null when nothing could be read).
template <class TInterface>
std::unique_ptr<TInterface> ReadMember(const IReadDataStream& stream, const char* name)
{
    // Starting from null makes the reader create an object from the stored type. With an existing
    // object it could read into that one instead.
    TInterface* object = nullptr;
    TRuntimeDeSerializer<TInterface> reader(&object);
    if (!stream.ReadObject(name, reader))
    {
        // A failed read may still have left an object behind, so it is deleted here; deleting null
        // does nothing.
        delete object;
        return nullptr;
    }
    return std::unique_ptr<TInterface>(object);
}

// A document holding the given object's own values at its root, as a reader of that object sees them.
template <class T>
void WriteContent(CXmlDataObject& xml, const T& object)
{
    // No typed wrapper is written here: there is no isNull or type attribute, and a composition's
    // "functions" element stands directly under the root. DeSerialize of the object itself expects
    // this layout, while ReadMember expects the wrapped one.
    ASSERT_TRUE(object.Serialize(xml));
}

struct SRegisteredClass
{
    // Both ids are kept as plain pointers. interfaceId has to be one of the three pointers taken
    // at the top of the test, because it is later compared by address and not by text.
    const char* classId;
    const char* interfaceId;
};

TEST_F(MathSerialization, EveryClassIsRegisteredOnceUnderItsInterfaceAndCreatesAWorkingObject)
{
    const char* F = IFunction::kTypeId;
    const char* B = IBinaryFunction::kTypeId;
    const char* C = IConstant::kTypeId;
    // The ids are spelled out rather than taken from kTypeId, so changing the id of a class fails
    // here. Stored documents name their classes by these ids and would become unreadable. A newly
    // added class goes unnoticed by this test until it gets a row.
    const SRegisteredClass classes[] = {
        {"{83A9F6B1-2360-44f2-9EA2-C0A75A47A554}", F}, {"{69196412-EAD8-45aa-B0F6-BD128B2E5E8E}", F},
        {"{F31A0DDB-1670-420a-AA0B-4AED41271DBC}", F}, {"{9BA5267D-D300-4315-8C25-BDF46423F139}", F},
        {"{40211AEA-B310-4254-BE94-B7E5B99CE707}", F}, {"{7367BBAB-A156-48b9-A512-4F1912C56839}", F},
        {"{FB1F81BF-F8E7-40ba-8EBE-403988A2E994}", F}, {"{94E073D9-BACD-49be-B08C-A70980F5E84E}", F},
        {"{8D0E0F88-5C79-4f48-AD24-1C6BE1A8904B}", F}, {"{10DF14BD-357A-4458-905B-369AD2FD8B21}", F},
        {"{47C095AC-4502-4b60-97D3-B3D3F3A7A87A}", F}, {"{716AB1B3-FEA8-4dec-B3EA-99B1CCDF852D}", F},
        {"{F9CA1474-22AE-400b-AFC8-D9A077738A81}", F}, {"{7F4CF089-3DF2-40e4-83F3-736603B40160}", F},
        {"{9C5BC273-DBD2-4900-B2C7-BAA8A4284487}", F}, {"{18C4A2D7-BD79-486a-B12E-B21F32FBBF0F}", F},
        {"{F6D3F1CB-9FC7-414e-A0EF-A5D60928AC52}", F}, {"{8D84EA0E-1D78-4169-96A2-A6C37A8ACD46}", F},
        {"{50F1B4E0-13CD-42b1-AD49-4D63F0CF2432}", F}, {"{4E0F4888-B561-4e5a-9563-315B667D1E18}", F},
        {"{83C7C189-D7BB-4b92-899F-892D82545E44}", F}, {"{07429AE8-D018-4df8-B2F3-C9534773818F}", F},
        {"{37350F24-0D6A-43ac-BAF2-EC78838DA237}", F}, {"{D40F8690-718C-4618-8C0F-0557C0DE4093}", F},
        {"{BC7532AE-67AC-4498-9173-B49FBADBBCD8}", F}, {"{D5FB4F0A-614D-422e-877F-87FB9894ADCB}", F},
        {"{7D162F87-5903-4052-9DE6-1A40211A5812}", F}, {"{709DCE8B-8C2B-44c4-AF00-EF02D7F53121}", F},
        {"{FA439331-DF20-4e00-8922-1FEEE83F9B39}", F}, {"{C6B18AB7-10C4-46c3-975E-91255060ECA9}", F},
        {"{B8280134-87FF-44ae-809E-1B645160B214}", F}, {"{F95377FF-6828-4a2d-8CB9-2A63C47EA65D}", F},
        {"{3D5E106B-C306-476c-8817-24E755168A5C}", F}, {"{41B8F3B2-540C-4c85-B874-FFA435C71129}", F},
        {"{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}", F},
        {"{9038848C-7E52-4f6e-AE4A-ED90434DA85A}", B}, {"{B48E24EF-CB0D-4bc6-B55E-370474A89CE7}", B},
        {"{95C6E20A-3D3C-4087-AE9E-33900A0BE55C}", B}, {"{A5E6BA89-DBC5-4659-BCAB-6CAD11C0FDB3}", B},
        {"{B32E9916-D75D-4a9f-B240-C07B49A87E16}", B}, {"{6CD1764A-CCA1-4872-B522-E5D286388A08}", B},
        {"{F9BD87B6-6B43-4678-BF35-84EB34DC47C2}", B}, {"{B5669294-5F80-4c67-B405-5D4B61363532}", B},
        {"{5300A115-1DD0-4694-B21A-6D6E1232AF8A}", B}, {"{9704DD1D-629D-45ea-AB62-D54657D47EC9}", B},
        {"{63B8D979-D152-438a-87B6-B48231AA2B6E}", B}, {"{BA4B3571-18B4-41af-90BE-C43889CFB186}", B},
        {"{A8DC6D2E-36B4-4c13-859A-A79594E40ABA}", B}, {"{AEE0F237-8EEC-43fc-B440-EFA3DC05AA2E}", B},
        {"{7C4EE5B2-03D0-4d5c-A040-35E565535C0A}", B}, {"{1840E00F-B2A7-46e7-B48B-79ECC2E61AEA}", B},
        {"{CB069C1A-0CF5-46e2-B43F-E0DDDCDC739F}", B}, {"{31547569-62DE-4f2d-817B-E272ACD7E188}", B},
        {"{531FD5C1-F795-41af-8E20-BB3B4C1DAEA4}", B}, {"{665E9CCB-3130-40d1-A010-CF45501EF826}", B},
        {"{5B8476AC-CC3B-4cd5-9F3B-3AB71CE7E2D0}", B}, {"{D21815E0-885C-4996-B493-90E08E953055}", B},
        {"{D9BEEC6F-C530-46c7-A19C-FF009E5E2C26}", B}, {"{3F409A8F-20F5-4531-80DA-99441215C125}", B},
        {"{A8FBFEF4-0FFE-41a6-83AC-D8B94B84AABF}", B},
        {"{8794ACBA-1CC8-4ab8-902F-3A2C352E66CE}", C}, {"{83F37E7C-0ABF-4083-9F35-DD6310CC0951}", C},
        {"{5145420A-1DCF-449e-8AC4-0006CF96D0F2}", C},
    };

    // A second registration of the whole library registers nothing new in a registry that has it all.
    Tarsk::Runtime::CObjectsFactory local;
    ASSERT_TRUE(RegisterMathObjectTypes(local));
    // Serves just as a different factory address to offer for a pair that is already taken; its
    // methods need no real behaviour.
    class CNullFactory : public Tarsk::Runtime::IObjectFactory
    {
    public:
        void* CreateObject(const char*, const char*) override { return nullptr; }
        void* CreateObject(const char*) override { return nullptr; }
    } other;

    for (const SRegisteredClass& c : classes)
    {
        SCOPED_TRACE(c.classId);
        EXPECT_TRUE(Tarsk::Runtime::IsObjectTypeRegistered(c.classId, c.interfaceId));
        EXPECT_TRUE(local.IsRegistered(c.classId, c.interfaceId));
        EXPECT_FALSE(local.Register(c.classId, c.interfaceId, &other));  // the first factory stays
        for (const char* otherInterface : {F, B, C})
        {
            // Comparing addresses is enough, as both sides come from F, B and C. It skips the one
            // interface under which the class should be found.
            if (otherInterface != c.interfaceId)
            {
                EXPECT_FALSE(local.IsRegistered(c.classId, otherInterface));
            }
        }
        EXPECT_EQ(local.CreateObject(c.classId), nullptr);  // not paired with itself

        // The object comes back as void*, so no pointer adjustment can happen in the casts below.
        // It must be cast to exactly the interface it was requested as, which is why the branches
        // follow interfaceId.
        void* created = Tarsk::Runtime::CreateObjectOfType(c.classId, c.interfaceId);
        ASSERT_NE(created, nullptr);
        if (c.interfaceId == F)
        {
            std::unique_ptr<IFunction> f(static_cast<IFunction*>(created));
            EXPECT_STREQ(f->GetTypeId(), c.classId);
            // The result is ignored: the call shows that a default-made object can be evaluated
            // before anything was set or read into it.
            f->Evaluate(0.5);
            std::unique_ptr<IFunction> clone(f->Clone());
            EXPECT_STREQ(clone->GetTypeId(), c.classId);
        }
        else if (c.interfaceId == B)
        {
            std::unique_ptr<IBinaryFunction> f(static_cast<IBinaryFunction*>(created));
            EXPECT_STREQ(f->GetTypeId(), c.classId);
            f->Evaluate(0.5, 2.0);
            std::unique_ptr<IBinaryFunction> clone(f->Clone());
            EXPECT_STREQ(clone->GetTypeId(), c.classId);
        }
        else
        {
            std::unique_ptr<IConstant> f(static_cast<IConstant*>(created));
            EXPECT_STREQ(f->GetTypeId(), c.classId);
            // A default constant holds 0.0, the same value a complete read without data falls back
            // to.
            EXPECT_EQ(f->Evaluate(), 0.0);
            std::unique_ptr<IConstant> clone(f->Clone());
            EXPECT_STREQ(clone->GetTypeId(), c.classId);
        }
    }
    EXPECT_TRUE(RegisterMathObjectTypes());  // calling it again is harmless

    // Factory defaults as documented.
    std::unique_ptr<IFunction> combination(Tarsk::Runtime::CreateObjectAs<IFunction>(CFunctionsCombination::kTypeId));
    // With Identity for both operands and Average to combine them, 4.0 gives (4 + 4) / 2 = 4.
    EXPECT_EQ(combination->Evaluate(4.0), 4.0);
    std::unique_ptr<IBinaryFunction> surface(Tarsk::Runtime::CreateObjectAs<IBinaryFunction>(CBinaryFunctionsCombination::kTypeId));
    // The average of the two arguments: (1 + 4) / 2 = 2.5.
    EXPECT_EQ(surface->Evaluate(1.0, 4.0), 2.5);
    std::unique_ptr<IBinaryFunction> composition(
        Tarsk::Runtime::CreateObjectAs<IBinaryFunction>(CBinaryFunctionComposition::kTypeId));
    EXPECT_EQ(composition->Evaluate(1.0, 4.0), 2.5);
    // A factory answers only its own pair.
    using CConstantFactory = Tarsk::Runtime::TObjectFactory<CConstant, IConstant>;
    EXPECT_EQ(CConstantFactory::GetInstance().CreateObject(CConstant::kTypeId, IFunction::kTypeId), nullptr);
}

TEST_F(MathSerialization, ConstantFunctionStoredAsTypedObjectPrintsCompactlyAndReadsBack)
{
    CXmlDataObject xml("Root");
    CConstantFunction constant(2.5);
    WriteMember<IFunction>(xml, "c", &constant);
    // The content name is a literal here and not built with ContentName, so the naming rule is
    // pinned independently of that helper. The test also fixes the attribute order and the short
    // form "2.5" of the number.
    EXPECT_EQ(Print(xml),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><c isNull=\"0\" "
              "type=\"{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}\">"
              "<Y29udGVudHs3MkUyRTQ3NS01MjQ4LTQxY2ItQkJFMi05RTFGMUU0QkFGMzB9 value=\"2.5\"/></c></Root>");

    const std::string text = Print(xml);
    // Reading starts from the printed text in a second document, so nothing can survive merely
    // because it was still in the memory of the first one.
    CXmlDataObject reread("Root");
    ASSERT_TRUE(reread.Parse(text.c_str(), text.size()));
    std::unique_ptr<IFunction> back = ReadMember<IFunction>(reread, "c");
    ASSERT_NE(back, nullptr);
    // The interface has no access to the stored number, and evaluating alone would not prove the
    // class. The cast confirms that the concrete type was recreated.
    auto* value = dynamic_cast<CConstantFunction*>(back.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), 2.5);
}

TEST_F(MathSerialization, OperatorObjectStoresOnlyItsType)
{
    CXmlDataObject xml("Root");
    WriteMember<IBinaryFunction>(xml, "f", GetPower());
    // An operator has no values of its own, so its content element is written empty. The element
    // is still present, and the type attribute alone decides what is created on reading.
    const std::string expected = std::string("<Root><f isNull=\"0\" type=\"") + GetPower()->GetTypeId() + "\"><" +
                                 ContentName(GetPower()->GetTypeId()) + "/></f></Root>";
    EXPECT_EQ(SerializationTest::PrintBody(xml), expected);

    std::unique_ptr<IBinaryFunction> back = ReadMember<IBinaryFunction>(xml, "f");
    ASSERT_NE(back, nullptr);
    // Reading must give a new object. The unique_ptr deletes it, which would destroy the shared
    // instance if that one had been handed out.
    EXPECT_NE(back.get(), GetPower());
    EXPECT_STREQ(back->GetTypeId(), GetPower()->GetTypeId());
    // 2 to the power of 3 is 8, while swapped arguments would give 9, so the order of the operands
    // is checked as well.
    EXPECT_EQ(back->Evaluate(2.0, 3.0), 8.0);
}

// Every class written as a typed object and read back into nothing gives an equal function.
TEST_F(MathSerialization, EveryCompositeRoundTripsThroughXml)
{
    // The flag true makes the aggregate the owner of its entries. That is why entries must be new
    // objects or clones: a shared instance put in here would be deleted together with the product.
    auto product = std::make_unique<CFunctionsProduct>(true);
    product->SetCount(3);
    product->SetFunction(0, new CConstantFunction(2.0));
    product->SetFunction(2, GetSin()->Clone());  // entry 1 stays null
    auto composition = std::make_unique<CFunctionsComposition>(2, true);
    composition->SetFunction(0, GetNormExp2()->Clone());
    // This inner combination borrows its shared operands while the outer composition owns the
    // combination itself. Ownership is thus set level by level, and a borrowed operand has to be
    // written just like an owned one.
    composition->SetFunction(1, new CFunctionsCombination(GetSquare(), GetIdentity(), GetDifference(), false));

    std::vector<std::unique_ptr<IFunction>> curves;
    curves.emplace_back(std::move(product));
    curves.emplace_back(std::move(composition));
    curves.emplace_back(new CFunctionProxy(new CConstantFunction(-3.25), true));
    curves.emplace_back(
        new CFunctionsCombination(GetCos()->Clone(), new CConstantFunction(0.5), GetMax()->Clone(), true));

    std::vector<std::unique_ptr<IBinaryFunction>> surfaces;
    surfaces.emplace_back(new CBinaryFunctionComposition(GetExp(), GetModulo(), false));
    surfaces.emplace_back(new CBinaryFunctionProxy(new CConstantBinaryFunction(7.0), true));
    surfaces.emplace_back(new CBinaryFunctionsCombination(GetX()->Clone(), new CConstantBinaryFunction(1.5),
                                                          GetPower()->Clone(), true));

    // The expected values are 3 squared = 9 and 6 / 2 = 3. Both are exact in a double, so the
    // comparison at the end can use plain equality.
    std::vector<std::unique_ptr<IConstant>> constants;
    constants.emplace_back(new CConstantComposition(GetSquare()->Clone(), new CConstant(3.0), true));
    constants.emplace_back(new CConstantsCombination(new CConstant(6.0), new CConstant(2.0), GetDivision()->Clone(),
                                                     true));

    // All the objects share one document, each under its own name made of a kind and an index,
    // such as "curve0". The reading loops must build the names in the same way.
    CXmlDataObject xml("Root");
    for (size_t i = 0; i < curves.size(); ++i)
        WriteMember<IFunction>(xml, ("curve" + std::to_string(i)).c_str(), curves[i].get());
    for (size_t i = 0; i < surfaces.size(); ++i)
        WriteMember<IBinaryFunction>(xml, ("surface" + std::to_string(i)).c_str(), surfaces[i].get());
    for (size_t i = 0; i < constants.size(); ++i)
        WriteMember<IConstant>(xml, ("constant" + std::to_string(i)).c_str(), constants[i].get());
    const std::string text = Print(xml);
    CXmlDataObject reread("Root");
    ASSERT_TRUE(reread.Parse(text.c_str(), text.size()));

    for (size_t i = 0; i < curves.size(); ++i)
    {
        std::unique_ptr<IFunction> back = ReadMember<IFunction>(reread, ("curve" + std::to_string(i)).c_str());
        ASSERT_NE(back, nullptr) << i;
        EXPECT_STREQ(back->GetTypeId(), curves[i]->GetTypeId());
        // The originals serve as the reference, so no expected numbers are repeated here.
        // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place.
        for (double x : {-0.75, 0.0, 0.4, 2.0})
            EXPECT_DOUBLE_EQ(back->Evaluate(x), curves[i]->Evaluate(x)) << i << " at " << x;
    }
    for (size_t i = 0; i < surfaces.size(); ++i)
    {
        std::unique_ptr<IBinaryFunction> back =
            ReadMember<IBinaryFunction>(reread, ("surface" + std::to_string(i)).c_str());
        ASSERT_NE(back, nullptr) << i;
        EXPECT_STREQ(back->GetTypeId(), surfaces[i]->GetTypeId());
        // The points stay at zero or above because the last surface raises x to 1.5. A negative
        // base has no real result there, and a NaN would compare unequal even after a perfect
        // read.
        for (double x : {0.0, 0.5, 3.0})
            EXPECT_DOUBLE_EQ(back->Evaluate(x, 2.0), surfaces[i]->Evaluate(x, 2.0)) << i << " at " << x;
    }
    for (size_t i = 0; i < constants.size(); ++i)
    {
        std::unique_ptr<IConstant> back = ReadMember<IConstant>(reread, ("constant" + std::to_string(i)).c_str());
        ASSERT_NE(back, nullptr) << i;
        EXPECT_EQ(back->Evaluate(), constants[i]->Evaluate()) << i;
    }
}

TEST_F(MathSerialization, AggregateListLayout)
{
    // Created as borrowing, so the shared instances can be entries directly. Slot 1 is never set
    // and stays null.
    CFunctionsComposition composition(3, false);
    composition.SetFunction(0, GetSquare());
    composition.SetFunction(2, GetNegate());
    CXmlDataObject xml("Root");
    WriteContent(xml, composition);
    const std::string square = GetSquare()->GetTypeId();
    const std::string negate = GetNegate()->GetTypeId();
    // The list stores its length in itemCount and numbers its entries from item0. A null entry
    // keeps its place with isNull="1" and has neither type nor content, so the entries after it do
    // not move up.
    EXPECT_EQ(SerializationTest::PrintBody(xml),
              "<Root><functions itemCount=\"3\">"
              "<item0 isNull=\"0\" type=\"" + square + "\"><" + ContentName(square.c_str()) + "/></item0>"
              "<item1 isNull=\"1\"/>"
              "<item2 isNull=\"0\" type=\"" + negate + "\"><" + ContentName(negate.c_str()) + "/></item2>"
              "</functions></Root>");

    // Read into a composition that held other entries: the stored null comes back as null.
    CFunctionsComposition back(2, true);
    // These old entries are clones because the composition owns them; the read has to free them
    // when it replaces them.
    back.SetFunction(0, GetExp()->Clone());
    back.SetFunction(1, GetLog()->Clone());
    // A stored null is a valid entry of an aggregate and the read succeeds. For an operand of a
    // combination the same null counts as lost data on a complete stream.
    EXPECT_TRUE(back.DeSerialize(xml));
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_TRUE(back.IsOwned());
    EXPECT_STREQ(back.GetFunction(0)->GetTypeId(), square.c_str());
    EXPECT_EQ(back.GetFunction(1), nullptr);
    EXPECT_STREQ(back.GetFunction(2)->GetTypeId(), negate.c_str());
    // Entry 0 is applied first and a null entry passes its input on: 3 is squared to 9, then
    // negated to -9. The reverse order would give 9.
    EXPECT_EQ(back.Evaluate(3.0), -9.0);
}

TEST_F(MathSerialization, DefaultCombinationReadFromAnEmptyCompleteStream)
{
    CFunctionsCombination combination;
    // The argument tells whether the stream is incremental. With false it claims to be complete,
    // so each missing member counts as a loss.
    CEmptyDataObject empty(false);
    EXPECT_FALSE(combination.DeSerialize(empty));
    EXPECT_TRUE(combination.IsOwned());
    // The combination owns its fallback operands, so they must be new objects of the default types
    // and not the shared instances, which its destructor would otherwise delete. Hence the
    // pointers must differ while the type ids agree.
    EXPECT_NE(combination.GetFunc1(), GetIdentity());
    EXPECT_NE(combination.GetFunc2(), GetIdentity());
    EXPECT_NE(combination.GetCombineFunction(), GetAverage());
    EXPECT_STREQ(combination.GetFunc1()->GetTypeId(), GetIdentity()->GetTypeId());
    EXPECT_STREQ(combination.GetFunc2()->GetTypeId(), GetIdentity()->GetTypeId());
    EXPECT_STREQ(combination.GetCombineFunction()->GetTypeId(), GetAverage()->GetTypeId());
    EXPECT_EQ(combination.Evaluate(1.75), 1.75);

    // From an incremental stream that holds nothing everything stays, now as owned clones.
    CFunctionsCombination borrowing(GetSquare(), GetNegate(), GetSum(), false);
    CEmptyDataObject nothing(true);
    // Missing data is normal for an incremental stream, so the result is true. The borrowed
    // functions are still cloned, and the value stays 9 + (-3) = 6.
    EXPECT_TRUE(borrowing.DeSerialize(nothing));
    EXPECT_TRUE(borrowing.IsOwned());
    EXPECT_NE(borrowing.GetFunc1(), GetSquare());
    EXPECT_EQ(borrowing.Evaluate(3.0), 6.0);
}

TEST_F(MathSerialization, BorrowingCombinationReadsIncrementallyIntoClones)
{
    // Borrowed operands with values, so that a change to them would show.
    CConstantFunction borrowed1(1.0), borrowed2(2.0);
    CFunctionsCombination combination(&borrowed1, &borrowed2, GetDifference(), false);

    CXmlDataObject xml("Root");
    CConstantFunction stored(9.0);
    // Having the same type as the borrowed operand is the critical case: the values would fit into
    // the existing object, so a reader that ignored ownership would overwrite the caller's
    // constant.
    WriteMember<IFunction>(xml, "func2", &stored);  // the same type as the borrowed func2
    // The wrapper presents the same document as an incremental stream, so the missing func1 and
    // combineFunction keep their functions.
    CFlaggedReadStream incremental(xml, true);
    EXPECT_TRUE(combination.DeSerialize(incremental));

    EXPECT_TRUE(combination.IsOwned());
    EXPECT_NE(combination.GetFunc1(), &borrowed1);
    EXPECT_NE(combination.GetFunc2(), &borrowed2);
    EXPECT_NE(combination.GetCombineFunction(), GetDifference());
    // func1 keeps its 1.0 through the clone and func2 takes the stored 9.0; the kept Difference
    // gives 1 - 9 = -8.
    EXPECT_EQ(combination.Evaluate(0.0), 1.0 - 9.0);
    EXPECT_EQ(borrowed1.GetValue(), 1.0);
    EXPECT_EQ(borrowed2.GetValue(), 2.0);
    EXPECT_EQ(GetDifference()->Evaluate(5.0, 1.0), 4.0);
}

TEST_F(MathSerialization, StoredNullOperandIsAFailedRead)
{
    CXmlDataObject xml("Root");
    WriteMember<IFunction>(xml, "func1", GetSquare());
    WriteMember<IFunction>(xml, "func2", static_cast<const IFunction*>(nullptr));
    WriteMember<IBinaryFunction>(xml, "combineFunction", GetSum());
    // Makes sure that the document really contains a null entry. If the member were simply absent,
    // the cases below would test something else.
    EXPECT_NE(SerializationTest::PrintBody(xml).find("<func2 isNull=\"1\"/>"), std::string::npos);

    {
        // Incremental: func2 keeps its object (an owned clone of the borrowed one).
        CConstantFunction borrowed(5.0);
        CFunctionsCombination combination(GetIdentity(), &borrowed, GetDifference(), false);
        CFlaggedReadStream incremental(xml, true);
        EXPECT_TRUE(combination.DeSerialize(incremental));
        EXPECT_NE(combination.GetFunc2(), &borrowed);
        // func1 and the combine function are replaced by the stored Square and Sum, and only func2
        // keeps its 5: 9 + 5 = 14. Had Difference stayed, the result would be 4.
        EXPECT_EQ(combination.Evaluate(3.0), 9.0 + 5.0);
    }
    {
        // Complete: func2 becomes a new Identity and the read reports the loss.
        CFunctionsCombination combination;
        EXPECT_FALSE(combination.DeSerialize(xml));
        EXPECT_NE(combination.GetFunc2(), GetIdentity());
        EXPECT_STREQ(combination.GetFunc2()->GetTypeId(), GetIdentity()->GetTypeId());
        // The replacement Identity contributes 3 itself, so Square and Sum from the document give
        // 9 + 3 = 12.
        EXPECT_EQ(combination.Evaluate(3.0), 9.0 + 3.0);
    }
    {
        // A factory-made surface combination with func1 stored null gets a new Average of its own.
        CXmlDataObject surfaceXml("Root");
        WriteMember<IBinaryFunction>(surfaceXml, "func1", static_cast<const IBinaryFunction*>(nullptr));
        WriteMember<IBinaryFunction>(surfaceXml, "func2", GetX());
        WriteMember<IBinaryFunction>(surfaceXml, "combineFunction", GetSum());
        // Held by a raw pointer so that it can be destroyed before the last check. The shared
        // Average must still work after that.
        auto* combination = new CBinaryFunctionsCombination;
        EXPECT_FALSE(combination->DeSerialize(surfaceXml));
        EXPECT_TRUE(combination->IsOwned());
        EXPECT_NE(combination->GetFunc1(), GetAverage());
        EXPECT_STREQ(combination->GetFunc1()->GetTypeId(), GetAverage()->GetTypeId());
        // The new Average gives (2 + 4) / 2 = 3, X gives the first argument 2, and the stored Sum
        // adds them to 5.
        EXPECT_EQ(combination->Evaluate(2.0, 4.0), 3.0 + 2.0);
        delete combination;
        EXPECT_EQ(GetAverage()->Evaluate(2.0, 4.0), 3.0);
    }
}

TEST_F(MathSerialization, HolderReadsOwnedObjectsInPlaceAndNeverChangesBorrowedOnes)
{
    CXmlDataObject xml("Root");
    CConstantFunction stored(4.0);
    WriteMember<IFunction>(xml, "value", &stored);

    // Owned and of the stored type: read in place.
    CFunctionProxy owning(new CConstantFunction(1.0), true);
    // The address is remembered because the value alone cannot tell an object read in place from
    // one that was replaced.
    const IFunction* before = owning.GetFunction();
    EXPECT_TRUE(owning.DeSerialize(xml));
    EXPECT_EQ(owning.GetFunction(), before);
    EXPECT_EQ(owning.Evaluate(0.0), 4.0);

    // Owned, another type: replaced (ASan reports the old one if it leaked).
    CFunctionProxy replacing(GetSquare()->Clone(), true);
    EXPECT_TRUE(replacing.DeSerialize(xml));
    EXPECT_EQ(replacing.Evaluate(0.0), 4.0);
    EXPECT_TRUE(replacing.IsOwned());

    // Borrowed and of the stored type: a new object, the borrowed one untouched.
    CConstantFunction borrowed(1.0);
    CFunctionProxy borrowing(&borrowed, false);
    EXPECT_TRUE(borrowing.DeSerialize(xml));
    // The type would have allowed reading in place, but ownership decides first: the proxy moves
    // to an object of its own and leaves the caller's constant at 1.0.
    EXPECT_NE(borrowing.GetFunction(), &borrowed);
    EXPECT_TRUE(borrowing.IsOwned());
    EXPECT_EQ(borrowing.Evaluate(0.0), 4.0);
    EXPECT_EQ(borrowed.GetValue(), 1.0);

    // Borrowed, incremental data without a type: a clone takes the stored values.
    CXmlDataObject untyped("Root");
    // Writes just a content element, without the isNull and type attributes that CTypeSerializer
    // adds. A reader can use such data only if it already has an object to fill.
    struct CUntypedValue : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& stream) const override
        {
            CConstantFunction values(6.5);
            return stream.WriteObject("content", values);  // the plain content name is accepted too
        }
    } untypedValue;
    ASSERT_TRUE(untyped.WriteObject("value", untypedValue));
    CFunctionProxy borrowingAgain(&borrowed, false);
    CFlaggedReadStream incremental(untyped, true);
    EXPECT_TRUE(borrowingAgain.DeSerialize(incremental));
    EXPECT_NE(borrowingAgain.GetFunction(), &borrowed);
    EXPECT_EQ(borrowingAgain.Evaluate(0.0), 6.5);
    EXPECT_EQ(borrowed.GetValue(), 1.0);
    // The same data on a complete stream lacks the type: the proxy falls back to Identity.
    CFunctionProxy complete(new CConstantFunction(1.0), true);
    EXPECT_FALSE(complete.DeSerialize(untyped));
    // This proxy falls back to the shared Identity itself, which it then borrows, so the pointers
    // are equal. CFunctionsCombination differs: it creates new default operands that it owns.
    EXPECT_EQ(complete.GetFunction(), GetIdentity());
}

TEST_F(MathSerialization, ProxyWithStoredNullOrUnknownType)
{
    CXmlDataObject nullXml("Root");
    WriteMember<IFunction>(nullXml, "value", static_cast<const IFunction*>(nullptr));

    CFunctionProxy keeping(new CConstantFunction(3.0), true);
    CFlaggedReadStream incremental(nullXml, true);
    EXPECT_TRUE(keeping.DeSerialize(incremental));
    EXPECT_EQ(keeping.Evaluate(0.0), 3.0);

    CFunctionProxy falling(new CConstantFunction(3.0), true);
    EXPECT_FALSE(falling.DeSerialize(nullXml));
    EXPECT_EQ(falling.GetFunction(), GetIdentity());
    // Ownership must be dropped together with the old function. If the flag stayed true, the proxy
    // would delete the shared Identity in its destructor.
    EXPECT_FALSE(falling.IsOwned());

    // The document is well formed and parses; just the creation of the object fails, because no
    // class is registered under this id.
    const char* unknownType = "<Root><value isNull=\"0\" type=\"{00000000-0000-0000-0000-000000000000}\"/></Root>";
    CXmlDataObject unknown("Root");
    ASSERT_TRUE(unknown.Parse(unknownType, std::strlen(unknownType)));
    CFunctionProxy proxy(GetSquare()->Clone(), true);
    EXPECT_FALSE(proxy.DeSerialize(unknown));
    EXPECT_EQ(proxy.GetFunction(), GetIdentity());
    CFunctionProxy undoProxy(GetSquare()->Clone(), true);
    CFlaggedReadStream undo(unknown, true);
    EXPECT_TRUE(undoProxy.DeSerialize(undo));
    EXPECT_EQ(undoProxy.Evaluate(3.0), 9.0);

    // A known class created as the wrong interface is unknown too.
    const char* wrongInterface =
        "<Root><value isNull=\"0\" type=\"{9038848C-7E52-4f6e-AE4A-ED90434DA85A}\"/></Root>";
    CXmlDataObject wrong("Root");
    ASSERT_TRUE(wrong.Parse(wrongInterface, std::strlen(wrongInterface)));
    CFunctionProxy mismatched(GetSquare()->Clone(), true);
    EXPECT_FALSE(mismatched.DeSerialize(wrong));
    EXPECT_EQ(mismatched.GetFunction(), GetIdentity());
}

TEST_F(MathSerialization, AggregateReadResizesAndFreesWhatItDrops)
{
    CFunctionsComposition stored(3, false);
    stored.SetFunction(0, GetSquare());
    stored.SetFunction(1, GetNegate());
    stored.SetFunction(2, GetAbs());
    CXmlDataObject xml("Root");
    WriteContent(xml, stored);

    // Longer than the stored list: entries 0 to 2 are replaced and 3 and 4 dropped. As owned
    // objects, the old constants must be freed on the way.
    CFunctionsComposition longer(5, true);
    for (int i = 0; i < 5; ++i)
        longer.SetFunction(i, new CConstantFunction(i));
    EXPECT_TRUE(longer.DeSerialize(xml));
    EXPECT_EQ(longer.GetCount(), 3);
    // -3 is squared to 9, negated to -9 and made positive again to 9. A leftover constant entry
    // would show, since it ignores its input.
    EXPECT_EQ(longer.Evaluate(-3.0), 9.0);

    CFunctionsComposition shorter(1, false);
    shorter.SetFunction(0, GetExp());
    EXPECT_TRUE(shorter.DeSerialize(xml));
    EXPECT_EQ(shorter.GetCount(), 3);
    EXPECT_TRUE(shorter.IsOwned());
    EXPECT_NE(shorter.GetFunction(0), GetSquare());
    EXPECT_EQ(shorter.Evaluate(-3.0), 9.0);
    // The aggregate borrowed this shared function before the read replaced it, so it must have
    // been let go without being deleted.
    EXPECT_EQ(GetExp()->Evaluate(0.0), 1.0);

    // Missing list: a complete stream empties the aggregate, an incremental one keeps it.
    CEmptyDataObject empty(false), nothing(true);
    CFunctionsSum sum(true);
    sum.SetCount(2);
    sum.SetFunction(0, new CConstantFunction(1.0));
    sum.SetFunction(1, new CConstantFunction(2.0));
    // The incremental read has to come first, while there are still entries to keep: 1 + 2 = 3.
    // The complete read afterwards removes them, and an empty sum gives 0.
    EXPECT_TRUE(sum.DeSerialize(nothing));
    EXPECT_EQ(sum.Evaluate(0.0), 3.0);
    EXPECT_FALSE(sum.DeSerialize(empty));
    EXPECT_EQ(sum.GetCount(), 0);
    EXPECT_EQ(sum.Evaluate(0.0), 0.0);

    // A borrowing aggregate read incrementally works on clones of its entries.
    CConstantFunction borrowed(2.0);
    CFunctionsSum borrowing(false);
    borrowing.SetCount(1);
    borrowing.SetFunction(0, &borrowed);
    EXPECT_TRUE(borrowing.DeSerialize(nothing));
    EXPECT_TRUE(borrowing.IsOwned());
    EXPECT_NE(borrowing.GetFunction(0), &borrowed);
}

TEST_F(MathSerialization, CorruptAggregateDataIsRefusedWithoutHarm)
{
    struct SCase
    {
        const char* name;
        const char* xml;
    };
    // The counts test the length before any entry is read: a negative one and one with no entries
    // behind it. In the last two cases the count fits but entry 0 cannot be created.
    const SCase cases[] = {
        {"negative count", "<Root><functions itemCount=\"-4\"/></Root>"},
        {"count far beyond the data", "<Root><functions itemCount=\"2000000000\"/></Root>"},
        {"unknown entry type",
         "<Root><functions itemCount=\"1\"><item0 isNull=\"0\" type=\"{bogus}\"/></functions></Root>"},
        {"entry without type", "<Root><functions itemCount=\"1\"><item0 isNull=\"0\"/></functions></Root>"},
    };
    for (const SCase& c : cases)
    {
        CXmlDataObject xml("Root");
        ASSERT_TRUE(xml.Parse(c.xml, std::strlen(c.xml))) << c.name;
        CFunctionsComposition composition(1, true);
        composition.SetFunction(0, GetSquare()->Clone());
        EXPECT_FALSE(composition.DeSerialize(xml)) << c.name;
        // One unreadable entry empties the whole aggregate instead of leaving a gap, and a
        // composition without entries returns its input, so 3 stays 3.
        EXPECT_EQ(composition.GetCount(), 0) << c.name;
        EXPECT_EQ(composition.Evaluate(3.0), 3.0) << c.name;

        // An undo step with the same data leaves the composition as it was.
        CFunctionsComposition kept(1, true);
        kept.SetFunction(0, GetSquare()->Clone());
        CFlaggedReadStream incremental(xml, true);
        EXPECT_TRUE(kept.DeSerialize(incremental)) << c.name;
        // The count is only bounded, not fixed at 1. The value must still be 9, so an additional
        // entry may be there only if it does not alter the result, as with a null slot.
        EXPECT_LE(kept.GetCount(), 2) << c.name;
        EXPECT_EQ(kept.Evaluate(3.0), 9.0) << c.name;
    }
}

TEST_F(MathSerialization, ConstantsAndCompositionsFallBackToTheirDefaults)
{
    CEmptyDataObject empty(false), nothing(true);

    CConstant seven(7.0);
    // For each object the incremental read runs before the complete one, since the complete read
    // replaces the values that the first check expects to be kept.
    EXPECT_TRUE(seven.DeSerialize(nothing));
    EXPECT_EQ(seven.Evaluate(), 7.0);
    EXPECT_FALSE(seven.DeSerialize(empty));
    EXPECT_EQ(seven.Evaluate(), 0.0);

    CConstantComposition squareOfThree(GetSquare()->Clone(), new CConstant(3.0), true);
    EXPECT_FALSE(squareOfThree.DeSerialize(nothing));  // true only when both members were read
    EXPECT_EQ(squareOfThree.Evaluate(), 9.0);
    EXPECT_FALSE(squareOfThree.DeSerialize(empty));
    EXPECT_EQ(squareOfThree.GetFunction(), GetIdentity());
    // The constant falls back to 0 and the function to Identity, so the result is 0 instead of 9.
    EXPECT_EQ(squareOfThree.Evaluate(), 0.0);

    // Only "constFunction" in an undo step: the function stays, the constant is read, the result false.
    CXmlDataObject onlyConstant("Root");
    CConstant five(5.0);
    WriteMember<IConstant>(onlyConstant, "constFunction", &five);
    CConstantComposition composition(GetSquare()->Clone(), new CConstant(3.0), true);
    CFlaggedReadStream incremental(onlyConstant, true);
    // A false result does not mean that nothing changed here. The constant was taken over, and the
    // kept Square turns the new 5 into 25.
    EXPECT_FALSE(composition.DeSerialize(incremental));
    EXPECT_EQ(composition.Evaluate(), 25.0);

    CBinaryFunctionComposition surface(GetNegate()->Clone(), GetProduct()->Clone(), true);
    // Unlike CConstantComposition, this class reports success when an incremental stream has
    // neither member. A caller cannot treat the two results alike.
    EXPECT_TRUE(surface.DeSerialize(nothing));
    EXPECT_EQ(surface.Evaluate(2.0, 3.0), -6.0);
    EXPECT_FALSE(surface.DeSerialize(empty));
    EXPECT_EQ(surface.GetFunction(), GetIdentity());
    EXPECT_EQ(surface.GetBinaryFunction(), GetAverage());
    // Identity of the average of 2 and 3 gives 2.5, where the kept functions gave -(2 * 3) = -6
    // before.
    EXPECT_EQ(surface.Evaluate(2.0, 3.0), 2.5);

    CBinaryFunctionProxy proxy(GetMin()->Clone(), true);
    EXPECT_TRUE(proxy.DeSerialize(nothing));
    EXPECT_EQ(proxy.Evaluate(2.0, 3.0), 2.0);
    EXPECT_FALSE(proxy.DeSerialize(empty));
    EXPECT_EQ(proxy.GetFunction(), GetAverage());

    CConstantsCombination constants(new CConstant(6.0), new CConstant(2.0), GetDivision()->Clone(), true);
    EXPECT_FALSE(constants.DeSerialize(empty));
    // Both constants are reset to 0 and the division gives way to Average, so the result is (0 +
    // 0) / 2 = 0 instead of 6 / 2 = 3.
    EXPECT_EQ(constants.Evaluate(), 0.0);
    EXPECT_STREQ(constants.GetCombineFunction()->GetTypeId(), GetAverage()->GetTypeId());
}

}  // namespace
