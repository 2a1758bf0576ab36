/*
 * Specialises TObjectKindText once per interface through a local macro, which is undefined again
 * at the end. The text is picked by the interface type at compile time, so nothing here runs or
 * holds state. Include this header before code that uses one of these specialisations, since C++
 * does not allow specialising after an implicit instantiation.
 */
#pragma once
// The kind texts of the typed lookups (FindObjectById): the word that the wrong-type message uses for
// each interface that element handlers, connections and actions ask for.

#include "SkinEngine/AppObjectsDictionary.h"
#include "core/EventProvider.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Collection.h"
#include "datamodel/ParamInfo.h"

namespace Tarsk::AppEngine
{

// The interface name must have no bare comma, which the preprocessor would take as an argument
// break.
#define TARSK_OBJECT_KIND_TEXT(TInterface, text)            \
    template <>                                             \
    struct TObjectKindText<TInterface>                      \
    {                                                       \
        static constexpr const char* kText = text;          \
    };

// Matching is by exact type, with no fallback to a base interface: ICaptureParam gives
// "parameter", IConstCaptureParam "read only parameter".
TARSK_OBJECT_KIND_TEXT(DataModel::Objects::IConstParamInfo, "parameter info")
TARSK_OBJECT_KIND_TEXT(DataModel::ICaptureParam, "parameter")
TARSK_OBJECT_KIND_TEXT(DataModel::ICaptureCurve, "curve")
TARSK_OBJECT_KIND_TEXT(DataModel::ICaptureSurface, "surface")
TARSK_OBJECT_KIND_TEXT(DataModel::ICaptureString, "string")
TARSK_OBJECT_KIND_TEXT(DataModel::ICaptureCustomProperty, "custom property")
TARSK_OBJECT_KIND_TEXT(DataModel::IConstCaptureParam, "read only parameter")
TARSK_OBJECT_KIND_TEXT(DataModel::IConstCaptureCurve, "read only curve")
TARSK_OBJECT_KIND_TEXT(DataModel::IConstCaptureSurface, "read only surface")
TARSK_OBJECT_KIND_TEXT(DataModel::IConstCaptureString, "read only string")
TARSK_OBJECT_KIND_TEXT(DataModel::IConstCaptureCustomProperty, "read only custom property")
TARSK_OBJECT_KIND_TEXT(DataModel::IConstCollection, "read only collection")
TARSK_OBJECT_KIND_TEXT(DataModel::Objects::IConstAction, "action")
TARSK_OBJECT_KIND_TEXT(Core::IEventProvider, "event")

#undef TARSK_OBJECT_KIND_TEXT

}  // namespace Tarsk::AppEngine
