#pragma once
// Curve and string multi-links: the sources' curves combined point by point by one operation, and the
// sources' texts joined with a separator.

#include <memory>

#include "core/CharString.h"
#include "datamodel/MultipleCaptureObjectLink.h"
#include "math/FunctionsAggregate.h"

namespace Tarsk::DataModel::Objects
{

using TCurveMuxOperation = Math::TNFunctionsAggregate<Math::IFunction>;

class CMultipleCaptureCurveLink : public TMultipleCaptureObjectLink<IConstCaptureCurve, ICaptureCurve>
{
public:
    // The sum of the source functions.
    CMultipleCaptureCurveLink();
    ~CMultipleCaptureCurveLink() override;

    // Keeps an empty operation of the same kind (Math::CFunctionsSum, CFunctionsDifference,
    // CFunctionsProduct or CFunctionsDivision).
    void SetMuxOperation(const TCurveMuxOperation& operation);
    const TCurveMuxOperation& GetMuxOperation() const { return *m_operation; }

protected:
    // Without sources the targets receive the zero function.
    void Update(const IConstCaptureCurve* changed) override;

private:
    std::unique_ptr<TCurveMuxOperation> m_operation;  // owns the operands it is given
};

// A new empty operation for the skin's "mux_function" of a curve multi-link: "+", "-", "*" or "/"; null
// for anything else (the link then keeps its sum).
TCurveMuxOperation* CreateCurveMuxOperation(const char* name);

class CMultipleCaptureStringLink : public TMultipleCaptureObjectLink<IConstCaptureString, ICaptureString>
{
public:
    CMultipleCaptureStringLink();
    ~CMultipleCaptureStringLink() override;

    // Null reads as "".
    void SetSeparator(const char* separator);
    const char* GetSeparator() const { return m_separator.GetCString(); }

protected:
    // Every target is written, also one that is the changed source; without sources they receive "".
    void Update(const IConstCaptureString* changed) override;

private:
    Core::CCharString m_separator;
};

}  // namespace Tarsk::DataModel::Objects
