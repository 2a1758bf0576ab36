#pragma once
// The three kinds of function objects: curves (one variable), surfaces (two variables) and constants.
// A function object evaluates without changing itself, clones itself deeply, answers its class id and
// reads and writes its own values; saved data names it by its class id, so every concrete class is
// registered in the object factory (see MathObjectTypes.h).
//
// Ownership: a composite holds each operand owned or borrowed with an explicit flag. Borrowed operands are
// typically the process-wide shared instances (GetIdentity(), GetAverage(), ...), which are never changed
// or freed by their borrowers; Clone is always deep; no composite ever holds a null operand.
//
// Evaluation runs on the audio thread: it never allocates, locks or changes the object, and may run on
// several threads at once. Reading, operand replacement and tear-down must not overlap with evaluation.

#include "core/TypeSerializer.h"

namespace Tarsk::Math
{

class IFunction : public virtual Serialization::ITypeSerializable
{
public:
    static constexpr const char* kTypeId = "{EC7456EE-AA8C-421c-B49E-3E5CA6519665}";
    static constexpr const char* kTypeName = "IFunction";

    ~IFunction() override;
    virtual double Evaluate(double x) const = 0;
    // A new object of the same class and values, owned by the caller.
    virtual IFunction* Clone() const = 0;
};

class IBinaryFunction : public virtual Serialization::ITypeSerializable
{
public:
    static constexpr const char* kTypeId = "{C3FE0CFA-7AAC-413b-B803-A9B885B86EE1}";
    static constexpr const char* kTypeName = "IBinaryFunction";

    ~IBinaryFunction() override;
    virtual double Evaluate(double x, double y) const = 0;
    virtual IBinaryFunction* Clone() const = 0;
};

class IConstant : public virtual Serialization::ITypeSerializable
{
public:
    static constexpr const char* kTypeId = "{EAD44198-7EE3-4880-BC12-476597EF40AA}";
    static constexpr const char* kTypeName = "IConstant";

    ~IConstant() override;
    virtual double Evaluate() const = 0;
    virtual IConstant* Clone() const = 0;
};

}  // namespace Tarsk::Math
