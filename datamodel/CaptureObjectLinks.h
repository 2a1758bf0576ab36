/*
 * Binds the copying template to four kinds of object, adding only constructors and destructors. A
 * link built without arguments can be wired later through SetTarget and SetLinkedObject, before or
 * after Enable: attaching a source to an enabled link switches it off and on again, which copies
 * the value unless the link is paused, modify-only or without a target.
 */
#pragma once
// The copying links of the curve, string, surface and custom property kinds: the target takes the
// source's value as it is.

#include "datamodel/CaptureObjectLink.h"

namespace Tarsk::DataModel::Objects
{

// While enabled and not paused, a source drag of begin, two changes and end reaches the target as
// BeginCapture, two SetValue calls and EndCapture.
class CCaptureCurveLink : public TCaptureObjectLink<IConstCaptureCurve, ICaptureCurve>
{
public:
    CCaptureCurveLink(const IConstCaptureCurve* source = nullptr, ICaptureCurve* target = nullptr);
    ~CCaptureCurveLink() override;
};

class CCaptureStringLink : public TCaptureObjectLink<IConstCaptureString, ICaptureString>
{
public:
    CCaptureStringLink(const IConstCaptureString* source = nullptr, ICaptureString* target = nullptr);
    ~CCaptureStringLink() override;
};

class CCaptureSurfaceLink : public TCaptureObjectLink<IConstCaptureSurface, ICaptureSurface>
{
public:
    CCaptureSurfaceLink(const IConstCaptureSurface* source = nullptr, ICaptureSurface* target = nullptr);
    ~CCaptureSurfaceLink() override;
};

class CCaptureCustomPropertyLink : public TCaptureObjectLink<IConstCaptureCustomProperty, ICaptureCustomProperty>
{
public:
    CCaptureCustomPropertyLink(const IConstCaptureCustomProperty* source = nullptr,
                               ICaptureCustomProperty* target = nullptr);
    ~CCaptureCustomPropertyLink() override;
};

}  // namespace Tarsk::DataModel::Objects
