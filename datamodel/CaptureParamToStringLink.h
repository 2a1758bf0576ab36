#pragma once
// A string that shows a parameter's value as text: number, the parameter's own text of the value and its
// unit. The text follows both the value and the parameter's descriptor.

#include "core/Command.h"
#include "datamodel/CaptureObjectLink.h"
#include "datamodel/ParamValueToText.h"

namespace Tarsk::DataModel::Objects
{

class CCaptureParamToStringLink : public TBaseCaptureObjectLink<IConstCaptureParam, ICaptureString>
{
public:
    CCaptureParamToStringLink(const IConstCaptureParam* source = nullptr, ICaptureString* target = nullptr);
    ~CCaptureParamToStringLink() override;

    // Its settings may be changed; every change re-writes the target (unless modify-only).
    CParamDataToText& GetConverter() { return m_converter; }

protected:
    void Transfer() override;
    void OnSourceDetaching() override;
    void OnSourceAttached() override;

private:
    void UpdateConverterInfo();
    void OnConverterChanged();

    CParamDataToText m_converter;
    Core::TCommand<CCaptureParamToStringLink> m_converterListener;
    Core::TCommand<CCaptureParamToStringLink> m_sourceInfoListener;
};

}  // namespace Tarsk::DataModel::Objects
