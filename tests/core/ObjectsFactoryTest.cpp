/*
 * Tests a registry that finds a factory by class id plus interface id, the template factories that
 * build concrete types, and the helpers that connect the two. Registration rules are checked on
 * local registries, partly with a factory that merely counts its calls; creation through the free
 * helpers uses the process-wide registry, whose entries outlive the test that added them. Objects
 * travel as void*, so each must be cast back to, and destroyed as, the interface it was requested
 * under.
 */
#include "core/ObjectsFactory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tarsk::Runtime;

namespace
{

class IFactoryShape
{
public:
    static constexpr const char* kTypeId = "{0A1B2C3D-4E5F-4a6b-8C7D-9E0F1A2B3C4D}";
    [[maybe_unused]] static constexpr const char* kTypeName = "IFactoryShape";
    virtual int Corners() const = 0;
    // Deleting through the interface pointer, as the unique_ptr holders below do, needs this to be
    // virtual.
    virtual ~IFactoryShape() {}
};

class IColored
{
public:
    static constexpr const char* kTypeId = "{5D6E7F80-91A2-4b3c-8D4E-5F60718293A4}";
    [[maybe_unused]] static constexpr const char* kTypeName = "IColored";
    virtual ~IColored() {}
};

// Goes up in the constructor and down in the destructor of CFactorySquare. The test that expects
// exactly 1 relies on every other test having released its squares.
int g_nSquaresAlive = 0;

// With two polymorphic bases the interface parts can lie at different addresses inside one object,
// so a void* made for IFactoryShape must not be cast to IColored.
class CFactorySquare : public virtual IFactoryShape, public virtual IColored
{
public:
    static constexpr const char* kTypeId = "{B1C2D3E4-F5A6-4b7c-9D8E-0F1A2B3C4D5E}";
    CFactorySquare() { ++g_nSquaresAlive; }
    ~CFactorySquare() override { --g_nSquaresAlive; }
    int Corners() const override { return 4; }
};

class CTriangle : public virtual IFactoryShape
{
public:
    static constexpr const char* kTypeId = "{C1D2E3F4-A5B6-4c7d-8E9F-0A1B2C3D4E5F}";
    int Corners() const override { return 3; }
};

// Forgets to declare its own id: it would answer its interface's.
class CNoId : public virtual IFactoryShape
{
public:
    int Corners() const override { return 0; }
};

// Counts its calls and answers a fixed object.
class CCountingFactory : public virtual IObjectFactory
{
public:
    // The pointer is handed back as it is and never freed here, so the address of a local int will
    // do.
    explicit CCountingFactory(void* result) : m_pResult(result) {}
    void* CreateObject(const char*, const char*) override
    {
        ++m_nCalls;
        return m_pResult;
    }
    // Uses the one id for both parts and goes through the counting overload, so this call is
    // counted too.
    void* CreateObject(const char* classId) override { return CreateObject(classId, classId); }
    int m_nCalls = 0;
    void* m_pResult;
};

using CSquareShapeFactory = TObjectFactory<CFactorySquare, IFactoryShape>;

}  // namespace

TEST(ObjectsFactory, FirstRegistrationOfAKeyWins)
{
    CObjectsFactory registry;
    int first = 1, second = 2;
    CCountingFactory a(&first), b(&second);

    EXPECT_TRUE(registry.Register(CFactorySquare::kTypeId, IFactoryShape::kTypeId, &a));
    // The refused call leaves the first entry in place: creation below reaches factory a once and
    // b not at all.
    EXPECT_FALSE(registry.Register(CFactorySquare::kTypeId, IFactoryShape::kTypeId, &b));
    EXPECT_TRUE(registry.IsRegistered(CFactorySquare::kTypeId, IFactoryShape::kTypeId));

    EXPECT_EQ(registry.CreateObject(CFactorySquare::kTypeId, IFactoryShape::kTypeId), &first);
    EXPECT_EQ(a.m_nCalls, 1);
    EXPECT_EQ(b.m_nCalls, 0);

    // A null factory is refused and leaves no entry behind.
    EXPECT_FALSE(registry.Register(CFactorySquare::kTypeId, IColored::kTypeId, nullptr));
    EXPECT_FALSE(registry.IsRegistered(CFactorySquare::kTypeId, IColored::kTypeId));
}

TEST(ObjectsFactory, KeysJoinClassAndInterfaceIdsInOrderAndAreCaseSensitive)
{
    CObjectsFactory registry;
    int object = 0;
    CCountingFactory factory(&object);
    ASSERT_TRUE(registry.Register("{AAAA}", "{BBBB}", &factory));

    // The class id comes first in the key, so "{AAAA}-{BBBB}" and "{BBBB}-{AAAA}" are different
    // entries.
    EXPECT_FALSE(registry.IsRegistered("{BBBB}", "{AAAA}"));
    EXPECT_FALSE(registry.IsRegistered("{aaaa}", "{BBBB}"));
    EXPECT_FALSE(registry.IsRegistered("{AAAA}", "{bbbb}"));
    // One factory may serve several keys; the lower-case class id makes this a new one.
    EXPECT_TRUE(registry.Register("{aaaa}", "{BBBB}", &factory));

    // A null id contributes nothing to the key: "-" followed by the other id.
    EXPECT_TRUE(registry.Register(nullptr, "{CCCC}", &factory));
    // Null and empty ids build the same key, "-{CCCC}", so an entry made with one is found with
    // the other.
    EXPECT_TRUE(registry.IsRegistered("", "{CCCC}"));
    EXPECT_EQ(registry.CreateObject(nullptr, "{DDDD}"), nullptr);
    EXPECT_EQ(registry.CreateObject("{unknown}", "{BBBB}"), nullptr);
}

TEST(ObjectsFactory, TemplateFactoryCreatesOnlyForItsExactIds)
{
    CSquareShapeFactory& factory = CSquareShapeFactory::GetInstance();
    EXPECT_EQ(&factory, &CSquareShapeFactory::GetInstance());

    void* created = factory.CreateObject(CFactorySquare::kTypeId, IFactoryShape::kTypeId);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(static_cast<IFactoryShape*>(created)->Corners(), 4);
    EXPECT_EQ(g_nSquaresAlive, 1);

    // A mismatched interface id is refused without touching the object, which is why the next call
    // can still destroy it.
    EXPECT_FALSE(factory.DestroyObject(IColored::kTypeId, created));
    EXPECT_TRUE(factory.DestroyObject(IFactoryShape::kTypeId, created));
    EXPECT_EQ(g_nSquaresAlive, 0);
    // Destroying null under the right interface id counts as success.
    EXPECT_TRUE(factory.DestroyObject(IFactoryShape::kTypeId, nullptr));

    // Mixed case is part of the id.
    EXPECT_EQ(factory.CreateObject("{b1c2d3e4-f5a6-4b7c-9d8e-0f1a2b3c4d5e}", IFactoryShape::kTypeId), nullptr);
    EXPECT_EQ(factory.CreateObject(CFactorySquare::kTypeId, IColored::kTypeId), nullptr);
    EXPECT_EQ(factory.CreateObject(nullptr, IFactoryShape::kTypeId), nullptr);
    // With a single id the class is requested as its own interface, which is not the pair this
    // factory serves.
    EXPECT_EQ(factory.CreateObject(CFactorySquare::kTypeId), nullptr);
}

TEST(ObjectsFactory, ProcessRegistryCreatesRegisteredPairs)
{
    CObjectsFactory local;
    const bool first = RegisterObjectType<CFactorySquare, IFactoryShape>(local);
    const bool second = RegisterObjectType<CFactorySquare, IFactoryShape>(local);
    // The only id found through CNoId is the one inherited from IFactoryShape, so registration is
    // refused; otherwise the class would be filed under its interface's id.
    const bool withoutOwnId = RegisterObjectType<CNoId, IFactoryShape>(local);
    // Naming this static member instantiates it, and its initializer does the registering. That is
    // how CTriangle can be created further down without any explicit registration call.
    const bool atLoad = TStaticFactory<CTriangle, IFactoryShape>::registered;
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(withoutOwnId);
    EXPECT_TRUE(atLoad);

    // The result is ignored because the process-wide registry may already hold this pair, for
    // example when the tests are repeated in one process.
    RegisterObjectType<CFactorySquare, IFactoryShape>();
    EXPECT_TRUE(IsObjectTypeRegistered(CFactorySquare::kTypeId, IFactoryShape::kTypeId));
    EXPECT_FALSE(IsObjectTypeRegistered(CFactorySquare::kTypeId, IColored::kTypeId));

    std::unique_ptr<IFactoryShape> a(CreateObjectAs<IFactoryShape>(CFactorySquare::kTypeId));
    std::unique_ptr<IFactoryShape> b(static_cast<IFactoryShape*>(CreateObjectOfType(CFactorySquare::kTypeId, IFactoryShape::kTypeId)));
    ASSERT_TRUE(a && b);
    // Both helpers lead to the same registered factory, yet each call builds a separate object.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->Corners(), 4);

    std::unique_ptr<IFactoryShape> t(CreateObjectAs<IFactoryShape>(CTriangle::kTypeId));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Corners(), 3);

    // Creation from a class id alone needs the class paired with itself.
    EXPECT_EQ(CObjectsFactory::GetInstance().CreateObject(CFactorySquare::kTypeId), nullptr);
    // CFactorySquare does implement IColored, but only registered pairs count, and this one was
    // never registered.
    EXPECT_EQ(CreateObjectAs<IColored>(CFactorySquare::kTypeId), nullptr);
}

TEST(ObjectsFactory, PlainValuesAreRegisteredWithTheRegistry)
{
    CObjectsFactory& registry = CObjectsFactory::GetInstance();
    IObjectFactory& doubles = TObjectFactory<double, double>::GetInstance();
    struct Case
    {
        const char* id;
        size_t size;
    };
    const Case cases[] = {
        {"{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}", sizeof(float)},
        {"{78341601-E4A6-4c98-88F4-79B2619C9AE1}", sizeof(double)},
        {"{48317915-FFB3-43b3-BE98-21A9441D79C3}", sizeof(char)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(IsObjectTypeRegistered(c.id, c.id));
        // The pair is already taken, so the double factory must be turned away; otherwise the
        // float and char ids would start producing doubles.
        EXPECT_FALSE(registry.Register(c.id, c.id, &doubles));
    }

    // Each plain type is registered with its id in both positions, so the one-argument form finds
    // it.
    float* f = static_cast<float*>(registry.CreateObject(cases[0].id));
    double* d = static_cast<double*>(registry.CreateObject(cases[1].id));
    char* ch = static_cast<char*>(registry.CreateObject(cases[2].id));
    ASSERT_TRUE(f && d && ch);
    EXPECT_EQ(*f, 0.0f);
    EXPECT_EQ(*d, 0.0);
    EXPECT_EQ(*ch, 0);
    using CFloatFactory = TObjectFactory<float, float>;
    using CDoubleFactory = TObjectFactory<double, double>;
    using CCharFactory = TObjectFactory<char, char>;
    // A void* does not carry its type, so each value has to go back to the factory of the type
    // that created it.
    EXPECT_TRUE(CFloatFactory::GetInstance().DestroyObject(cases[0].id, f));
    EXPECT_TRUE(CDoubleFactory::GetInstance().DestroyObject(cases[1].id, d));
    EXPECT_TRUE(CCharFactory::GetInstance().DestroyObject(cases[2].id, ch));
}

TEST(TypeInfo, RecordsAnswerNameAndIdOnce)
{
    const IRTTypeInfo& info = TTypeInfo<IFactoryShape>::GetInstance();
    // There is one record per type, so callers can compare records by address.
    EXPECT_EQ(&info, &TTypeInfo<IFactoryShape>::GetInstance());
    EXPECT_STREQ(info.GetName(), "IFactoryShape");
    EXPECT_STREQ(info.GetId(), IFactoryShape::kTypeId);
}
