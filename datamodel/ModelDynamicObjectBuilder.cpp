/*
 * Builds the dynamic objects through which generic code reaches a model value or an object group
 * by interface id. A build method tests for null, creates the matching serializer and hands both
 * to one shared template that fills the read-only entries. A writable build runs the read-only
 * build first, with room reserved, and then appends its own entries; the create methods only
 * forward to the builds. Group serializers keep plain pointers to the group and the policy, so
 * both must stay alive while the dynamic object is in use.
 */
#include "datamodel/ModelDynamicObjectBuilder.h"

#include "core/Ownership.h"
#include "datamodel/ObjectsGroup.h"

namespace Tarsk::DataModel
{

namespace
{

using Runtime::CDynamicObject;

// Object, event, descriptor and writer take the four read-only entries; the writable interface and
// the reader under its two ids take the other three. Keep these counts in step with the Register
// calls below, because the dynamic object is sized from them.
constexpr int32_t kConstEntries = 4;
constexpr int32_t kWritableEntries = 3;

// An owned entry goes in through a TOwnership holder that takes over the object, while a borrowed
// one must be kept alive by someone else. When one object is registered under several ids, at most
// one entry may own it, or it would be deleted twice.
template <class TInterface>
void Register(CDynamicObject& dynamicObject, TInterface* object, bool owned, const char* interfaceId)
{
    if (owned)
        dynamicObject.AddInterface(new Core::TOwnership<TInterface>(object, owned), interfaceId);
    else
        dynamicObject.AddBorrowedInterface<TInterface>(object, interfaceId);
}

// The read-only entries shared by every kind; the descriptor and the event are the object's own.
template <class TConstObject>
CDynamicObject* BuildConst(TConstObject* object, bool owned, int32_t extraEntries,
                           Serialization::IValueSerialize* serializer)
{
    // With two extra entries a read-only object is sized 4 + 2 = 6; a writable one arrives here
    // with 2 + 3 = 5 and is sized 9.
    auto* dynamicObject = new CDynamicObject(kConstEntries + extraEntries);
    Register<TConstObject>(*dynamicObject, object, owned, TConstObject::kTypeId);
    Register<Core::IValueChangedEventProvider>(*dynamicObject, object, false, Core::IValueChangedEventProvider::kTypeId);
    const IConstObjectInfo& info = object->GetInfo();
    // The cast only satisfies Register, which takes a non-const pointer. The descriptor is reached
    // through the object, so it is borrowed and must not be used after the object is gone.
    Register<IConstObjectInfo>(*dynamicObject, const_cast<IConstObjectInfo*>(&info), false, IConstObjectInfo::kTypeId);
    // Owned even when the object is borrowed, because the serializer was created for this dynamic
    // object alone.
    Register<Serialization::IValueSerialize>(*dynamicObject, serializer, true, Serialization::kIValueSerializeId);
    return dynamicObject;
}

template <class TObject>
void AddWritable(CDynamicObject& dynamicObject, TObject* object, Serialization::IValueSerializable* deserializer)
{
    Register<TObject>(dynamicObject, object, false, TObject::kTypeId);
    // One reader serves both ids, and only this first registration owns it.
    Register<Serialization::IValueSerializable>(dynamicObject, deserializer, true, Serialization::kIValueSerializableId);
    Register<Serialization::IValueDeSerialize>(dynamicObject, deserializer, false, Serialization::kIValueDeSerializeId);
}

template <class TConstObject, template <class> class TSerializer>
CDynamicObject* BuildConstCapture(TConstObject* object, bool owned, int32_t extraEntries)
{
    // The test has to come before BuildConst, which calls GetInfo on the object without checking
    // it.
    if (!object)
        return nullptr;
    return BuildConst<TConstObject>(object, owned, extraEntries, new TSerializer<TConstObject>(object));
}

}  // namespace

// Defines the four methods of one value kind. Serializer is the name of a class template, but
// DeSerializer is a whole expression pasted into the writable build, so it can use that method's
// object parameter and the builder's members, and it is evaluated only after the null test and the
// read-only build. The null test is repeated there because the result of the read-only build is
// dereferenced.
#define TARSK_VALUE_KIND(Kind, Serializer, DeSerializer)                                                         \
    CDynamicObject* CModelDynamicObjectBuilder::BuildConst##Kind##DynamicObject(IConstCapture##Kind* object,    \
                                                                                 bool owned, int32_t extra) const \
    {                                                                                                            \
        return BuildConstCapture<IConstCapture##Kind, Serializer>(object, owned, extra);                        \
    }                                                                                                            \
    CDynamicObject* CModelDynamicObjectBuilder::Build##Kind##DynamicObject(ICapture##Kind* object, bool owned,   \
                                                                           int32_t extra) const                  \
    {                                                                                                            \
        if (!object)                                                                                             \
            return nullptr;                                                                                      \
        CDynamicObject* dynamicObject =                                                                          \
            BuildConstCapture<IConstCapture##Kind, Serializer>(object, owned, extra + kWritableEntries);         \
        AddWritable<ICapture##Kind>(*dynamicObject, object, DeSerializer);                                       \
        return dynamicObject;                                                                                    \
    }                                                                                                            \
    Runtime::IDynamicObject* CModelDynamicObjectBuilder::CreateConst##Kind##DynamicObject(                      \
        IConstCapture##Kind* object, bool owned, int32_t extra) const                                            \
    {                                                                                                            \
        return BuildConst##Kind##DynamicObject(object, owned, extra);                                            \
    }                                                                                                            \
    Runtime::IDynamicObject* CModelDynamicObjectBuilder::Create##Kind##DynamicObject(ICapture##Kind* object,    \
                                                                                     bool owned, int32_t extra)  \
        const                                                                                                    \
    {                                                                                                            \
        return Build##Kind##DynamicObject(object, owned, extra);                                                 \
    }

// Curves and surfaces pass a null observer. A writable custom property asks the provider for a new
// observer on each build, and passes null when the builder has no provider.
TARSK_VALUE_KIND(Param, ModelValueSerializer, new ModelValueDeSerializer<ICaptureParam>(object))
TARSK_VALUE_KIND(String, ModelValueSerializer, new ModelValueDeSerializer<ICaptureString>(object))
TARSK_VALUE_KIND(Curve, ModelTypedValueSerializer, new ModelTypedValueDeSerializer<ICaptureCurve>(object, nullptr))
TARSK_VALUE_KIND(Surface, ModelTypedValueSerializer,
                 new ModelTypedValueDeSerializer<ICaptureSurface>(object, nullptr))
TARSK_VALUE_KIND(CustomProperty, ModelTypedValueSerializer,
                 new ModelTypedValueDeSerializer<ICaptureCustomProperty>(
                     object, m_observerProvider ? m_observerProvider->CreateValueObserver() : nullptr))

#undef TARSK_VALUE_KIND

CDynamicObject* CModelDynamicObjectBuilder::BuildConstObjectsGroupDynamicObject(IConstObjectsGroup* group, bool owned,
                                                                                int32_t extraEntries) const
{
    if (!group)
        return nullptr;
    return BuildConst<IConstObjectsGroup>(group, owned, extraEntries,
                                          new CObjectsGroupContentValueSerializer(group, m_policy));
}

CDynamicObject* CModelDynamicObjectBuilder::BuildObjectsGroupDynamicObject(IObjectsGroup* group, bool owned,
                                                                           int32_t extraEntries) const
{
    if (!group)
        return nullptr;
    // The group is passed on as its read-only interface, with the writable entries reserved up
    // front: without extras the size is 4 + 3 = 7.
    CDynamicObject* dynamicObject = BuildConstObjectsGroupDynamicObject(group, owned, extraEntries + kWritableEntries);
    AddWritable<IObjectsGroup>(*dynamicObject, group, new CObjectsGroupContentValueDeSerializer(group, m_policy));
    return dynamicObject;
}

Runtime::IDynamicObject* CModelDynamicObjectBuilder::CreateConstObjectsGroupDynamicObject(IConstObjectsGroup* group,
                                                                                          bool owned,
                                                                                          int32_t extraEntries) const
{
    return BuildConstObjectsGroupDynamicObject(group, owned, extraEntries);
}

Runtime::IDynamicObject* CModelDynamicObjectBuilder::CreateObjectsGroupDynamicObject(IObjectsGroup* group, bool owned,
                                                                                     int32_t extraEntries) const
{
    return BuildObjectsGroupDynamicObject(group, owned, extraEntries);
}

}  // namespace Tarsk::DataModel
