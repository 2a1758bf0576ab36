#pragma once
// Constant values of no, one and two variables. Numbers in formulas, named scalar parameters and the default
// curves and surfaces of the data model are made of them.

#include "math/Function.h"

namespace Tarsk::Math
{

class CConstant : public virtual IConstant
{
public:
    static constexpr const char* kTypeId = "{8794ACBA-1CC8-4ab8-902F-3A2C352E66CE}";

    explicit CConstant(double value = 0.0) : m_value(value) {}
    CConstant(const CConstant& other) = default;
    CConstant& operator=(const CConstant& other) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate() const override { return m_value; }
    IConstant* Clone() const override { return new CConstant(m_value); }
    // A missing "value" becomes 0 on a complete stream and stays on an incremental one.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double GetValue() const { return m_value; }
    double SetValue(double value) { return m_value = value; }

    // A process-wide constant 0, for composites that must borrow a default operand. Never freed.
    static const IConstant* GetSharedZero();

private:
    double m_value;
};

class CConstantFunction : public virtual IFunction
{
public:
    static constexpr const char* kTypeId = "{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}";

    explicit CConstantFunction(double value = 0.0) : m_value(value) {}
    CConstantFunction(const CConstantFunction& other) = default;
    CConstantFunction& operator=(const CConstantFunction& other) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double /*x*/) const override { return m_value; }
    IFunction* Clone() const override { return new CConstantFunction(m_value); }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double GetValue() const { return m_value; }
    double SetValue(double value) { return m_value = value; }

private:
    double m_value;
};

class CConstantBinaryFunction : public virtual IBinaryFunction
{
public:
    static constexpr const char* kTypeId = "{D21815E0-885C-4996-B493-90E08E953055}";

    explicit CConstantBinaryFunction(double value = 0.0) : m_value(value) {}
    CConstantBinaryFunction(const CConstantBinaryFunction& other) = default;
    CConstantBinaryFunction& operator=(const CConstantBinaryFunction& other) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double /*x*/, double /*y*/) const override { return m_value; }
    IBinaryFunction* Clone() const override { return new CConstantBinaryFunction(m_value); }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double GetValue() const { return m_value; }
    double SetValue(double value) { return m_value = value; }

private:
    double m_value;
};

}  // namespace Tarsk::Math
