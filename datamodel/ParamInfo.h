#pragma once
// The descriptor of a numeric parameter: type, unit, range, default, a value-to-text converter and a
// position mapper. Blocks, the plug-in core, the host wrapper, the skin model and the controls read
// only these descriptors to present, convert, snap and map values.

#include <cstdint>

#include "core/Ownership.h"
#include "datamodel/LinearPositionMapper.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/ParamConverters.h"
#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Objects
{

class IConstParamInfo : public virtual IConstObjectInfo
{
public:
    static constexpr const char* kTypeId = "{DFBF1DCC-A091-49ea-A2A0-6A347FDEB201}";
    static constexpr const char* kTypeName = "IConstParamInfo";

    virtual uint32_t GetType() const = 0;
    // Null when the parameter has no unit.
    virtual const char* GetUnit() const = 0;
    // Never null.
    virtual IParamValueToText* GetValueToText() const = 0;
    // Never null.
    virtual IParamPositionMapper* GetPositionMapper() const = 0;
    virtual double GetMin() const = 0;
    virtual double GetDefault() const = 0;
    virtual double GetMax() const = 0;
};

class IParamInfo : public virtual IConstParamInfo, public virtual IObjectInfo
{
public:
    using IObjectInfo::CopyFrom;

    virtual void SetType(uint32_t type) = 0;
    virtual void SetUnit(const char* unit) = 0;
    virtual void SetMin(double min) = 0;
    virtual void SetDefault(double value) = 0;
    virtual void SetMax(double max) = 0;
    // owned = 1 hands the converter over to the descriptor.
    virtual void SetValueToText(IParamValueToText* valueToText, int32_t owned) = 0;
    virtual void SetPositionMapper(IParamPositionMapper* positionMapper, int32_t owned) = 0;
    virtual void CopyFrom(const IConstParamInfo& source) = 0;
    // As CopyFrom, but the metadata stays as it is.
    virtual void CopyValuesFrom(const IConstParamInfo& source) = 0;
};

// Numeric setters notify only when the value changes by an ordered comparison (a NaN never counts as a
// change and stores nothing); SetUnit, SetValueToText and SetPositionMapper always notify; copies notify
// once at their end. Nothing enforces min <= default <= max.
class CParamInfo : public CObjectInfo, public virtual IParamInfo
{
public:
    using CObjectInfo::CopyFrom;

    // Texts may be null. A given converter or mapper is taken over as owned. Without a converter the
    // descriptor owns a plain converter with the type's default format; without a mapper it uses its
    // embedded linear mapper. The defaults give the empty real descriptor (2, "", "", "", none, 0, 0, 0).
    explicit CParamInfo(uint32_t type = kParamTypeReal, const char* name = "", const char* unit = "",
                        const char* comment = "", IParamValueToText* valueToText = nullptr, double min = 0,
                        double max = 0, double defaultValue = 0, IParamPositionMapper* positionMapper = nullptr);
    CParamInfo(const CParamInfo& other);
    explicit CParamInfo(const IConstParamInfo& other);
    ~CParamInfo() override;

    CParamInfo& operator=(const CParamInfo& other);
    CParamInfo& operator=(const IConstParamInfo& other);

    uint32_t GetType() const override { return m_type; }
    const char* GetUnit() const override { return m_unit; }
    IParamValueToText* GetValueToText() const override { return m_valueToText.m_object; }
    IParamPositionMapper* GetPositionMapper() const override { return m_positionMapper.m_object; }
    double GetMin() const override { return m_min; }
    double GetDefault() const override { return m_default; }
    double GetMax() const override { return m_max; }

    void SetType(uint32_t type) override;
    void SetUnit(const char* unit) override;
    void SetMin(double min) override;
    void SetDefault(double value) override;
    void SetMax(double max) override;
    // A null converter puts back a plain converter with the type's default format.
    void SetValueToText(IParamValueToText* valueToText, int32_t owned) override;
    // A null mapper puts back the embedded linear mapper.
    void SetPositionMapper(IParamPositionMapper* positionMapper, int32_t owned) override;
    void CopyFrom(const IConstParamInfo& source) override;
    void CopyValuesFrom(const IConstParamInfo& source) override;

    // The linear mapper that follows this descriptor's type and range.
    const CLinearPositionMapper& GetLinearPositionMapper() const { return m_linearMapper; }
    bool UsesLinearPositionMapper() const { return m_positionMapper.m_object == &m_linearMapper; }

private:
    void CopyNumbersFrom(const IConstParamInfo& source);
    void StoreUnit(const char* unit);
    // The source's mapper as this descriptor should hold it (see the .cpp).
    void TakeMapperOf(const IConstParamInfo& source);

    uint32_t m_type;
    char* m_unit = nullptr;
    double m_min;
    double m_max;
    double m_default;
    CLinearPositionMapper m_linearMapper;
    Core::TOwnership<IParamValueToText> m_valueToText;
    Core::TOwnership<IParamPositionMapper> m_positionMapper;
};

}  // namespace Tarsk::DataModel::Objects
