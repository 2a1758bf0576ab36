#pragma once
// Wraps model objects in dynamic objects that register their faces by interface id: the capture
// interface, the value-changed event, the descriptor and the value serializers. Generic code (object
// groups, metadata, exports, the clipboard, cross-thread proxies) finds them there.
//
// Read-only kinds register, in this order: the read-only capture interface (owned as the caller says), the
// value-changed event provider, the descriptor and a value writer as IValueSerialize (owned). Writable
// kinds add the writable capture interface (not owned: the read-only entry owns the object), a value
// reader as IValueSerializable (owned) and the same reader as IValueDeSerialize.

#include <cstdint>

#include "core/DynamicObject.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ModelValueSerializers.h"

namespace Tarsk::DataModel
{

class IConstObjectsGroup;
class IObjectsGroup;
class IDataModelPersistencyPolicy;

// Hands out one observer of custom-property values per writable custom property.
class IDynamicPropertyValueObserverProvider
{
public:
    // A new observer owned by the caller, or null.
    virtual IDynamicPropertyValueObserver* CreateValueObserver() = 0;
    virtual ~IDynamicPropertyValueObserverProvider() {}
};

class CModelDynamicObjectBuilder
{
public:
    // Both borrowed, both may be null. The policy goes to the content serializers of object groups.
    explicit CModelDynamicObjectBuilder(const IDataModelPersistencyPolicy* policy = nullptr,
                                        IDynamicPropertyValueObserverProvider* observerProvider = nullptr)
        : m_policy(policy), m_observerProvider(observerProvider)
    {
    }

    // Each build answers a new dynamic object owned by the caller (null for a null object), sized for its
    // own entries plus extraEntries that the caller adds afterwards.
    Runtime::CDynamicObject* BuildConstParamDynamicObject(IConstCaptureParam* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildParamDynamicObject(ICaptureParam* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildConstStringDynamicObject(IConstCaptureString* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildStringDynamicObject(ICaptureString* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildConstCurveDynamicObject(IConstCaptureCurve* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildCurveDynamicObject(ICaptureCurve* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildConstSurfaceDynamicObject(IConstCaptureSurface* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildSurfaceDynamicObject(ICaptureSurface* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildConstCustomPropertyDynamicObject(IConstCaptureCustomProperty* object, bool owned,
                                                                   int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildCustomPropertyDynamicObject(ICaptureCustomProperty* object, bool owned,
                                                              int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildConstObjectsGroupDynamicObject(IConstObjectsGroup* group, bool owned,
                                                                 int32_t extraEntries = 0) const;
    Runtime::CDynamicObject* BuildObjectsGroupDynamicObject(IObjectsGroup* group, bool owned, int32_t extraEntries = 0) const;

    // The same, seen as IDynamicObject.
    Runtime::IDynamicObject* CreateConstParamDynamicObject(IConstCaptureParam* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateParamDynamicObject(ICaptureParam* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateConstStringDynamicObject(IConstCaptureString* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateStringDynamicObject(ICaptureString* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateConstCurveDynamicObject(IConstCaptureCurve* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateCurveDynamicObject(ICaptureCurve* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateConstSurfaceDynamicObject(IConstCaptureSurface* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateSurfaceDynamicObject(ICaptureSurface* object, bool owned, int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateConstCustomPropertyDynamicObject(IConstCaptureCustomProperty* object, bool owned,
                                                                    int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateCustomPropertyDynamicObject(ICaptureCustomProperty* object, bool owned,
                                                               int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateConstObjectsGroupDynamicObject(IConstObjectsGroup* group, bool owned,
                                                                  int32_t extraEntries = 0) const;
    Runtime::IDynamicObject* CreateObjectsGroupDynamicObject(IObjectsGroup* group, bool owned, int32_t extraEntries = 0) const;

private:
    const IDataModelPersistencyPolicy* m_policy;                 // not owned
    IDynamicPropertyValueObserverProvider* m_observerProvider;  // not owned
};

}  // namespace Tarsk::DataModel
