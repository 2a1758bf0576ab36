#pragma once
// The two converters a parameter descriptor holds: value to text and back, and value to a normalized
// position (0 at the minimum, 1 at the maximum) and back.

namespace Tarsk::DataModel::Objects
{

class IParamValueToText
{
public:
    // Stores in *text a new text allocated as an array; the caller frees it with delete[].
    virtual void ValueToText(char** text, double value) const = 0;
    // True when the text was understood; *value is written only then.
    virtual bool TextToValue(const char* text, double* value) const = 0;
    // A new converter with the same settings, owned by the caller.
    virtual IParamValueToText* Clone() const = 0;
    virtual ~IParamValueToText() {}
};

class IParamPositionMapper
{
public:
    virtual double ValueToPosition(double value) const = 0;
    virtual double PositionToValue(double position) const = 0;
    // A new mapper with the same settings, owned by the caller.
    virtual IParamPositionMapper* Clone() const = 0;
    virtual ~IParamPositionMapper() {}
};

}  // namespace Tarsk::DataModel::Objects
