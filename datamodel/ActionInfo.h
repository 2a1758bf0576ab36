#pragma once

#include <cstdint>

#include "core/Ownership.h"
#include "datamodel/2DGraphics.h"
#include "datamodel/ObjectInfo.h"

namespace Tarsk::DataModel::Objects
{

class IConstActionInfo : public virtual IConstObjectInfo
{
public:
    // May be null.
    virtual const Graphics::I2DGraphics* GetIcon() const = 0;
};

class IActionInfo : public virtual IConstActionInfo, public virtual IObjectInfo
{
public:
    // owned = 1 hands the icon over. Does not notify: the icon is no part of what listeners follow.
    virtual void SetIcon(const Graphics::I2DGraphics* icon, int32_t owned) = 0;
};

// The descriptor of an action (a menu entry, a button's command) with an optional icon.
class CActionInfo : public CObjectInfo, public virtual IActionInfo
{
public:
    explicit CActionInfo(const char* name = "", const char* comment = "", const Graphics::I2DGraphics* icon = nullptr,
                         int32_t owned = 0);
    ~CActionInfo() override;

    CActionInfo(const CActionInfo&) = delete;
    CActionInfo& operator=(const CActionInfo&) = delete;

    const Graphics::I2DGraphics* GetIcon() const override { return m_icon.Get(); }
    void SetIcon(const Graphics::I2DGraphics* icon, int32_t owned) override;

private:
    Core::TOwnership<const Graphics::I2DGraphics> m_icon;
};

}  // namespace Tarsk::DataModel::Objects
