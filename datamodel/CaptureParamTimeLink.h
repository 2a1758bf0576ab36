#pragma once
// The parameter time link: the target glides linearly to the source's raw value (no transfer function,
// normalisation or reversal).

#include "datamodel/CaptureObjectTimeLink.h"

namespace Tarsk::DataModel::Objects
{

class CCaptureParamTimeLink : public TCaptureObjectTimeLink<IConstCaptureParam, ICaptureParam>
{
public:
    static constexpr int32_t kDefaultRefreshTime = 50;

    // Disabled; registers its tick with the timer every 50 ms. The timer and the clock are borrowed (a
    // null clock is the host's).
    CCaptureParamTimeLink(System::ITimerProvider* timer, const IConstCaptureParam* source = nullptr,
                          ICaptureParam* target = nullptr, const System::IHostClock* clock = nullptr);
    ~CCaptureParamTimeLink() override;

protected:
    bool StartTransition() override;
    bool StepTransition(double progress) override;

private:
    double m_start = 0.0;
    double m_end = 0.0;
};

}  // namespace Tarsk::DataModel::Objects
