#pragma once
// Decides when output values are due for publication: every sample rate / refresh rate samples.

#include <cstdint>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class IOutputDataSync
{
public:
    virtual bool IsDue() const = 0;
    virtual void Reset() = 0;
    virtual void SetRefreshRate(double rate) = 0;
    virtual double GetRefreshRate() const = 0;
    virtual ~IOutputDataSync() = default;
};

class COutputDataSync : public virtual IOutputDataSync
{
public:
    // Due once the samples since the last refresh reach the period; a period of 0 is always due.
    bool IsDue() const override { return m_samples >= m_period; }
    void Reset() override { m_samples = 0; }
    // A rate of 0 (or any rate that gives no usable period) makes every block due.
    void SetRefreshRate(double rate) override;
    double GetRefreshRate() const override { return m_refreshRate; }

    // The next IsDue answers true.
    void SetSampleRate(double sampleRate);
    void AddSamples(int32_t samples);

    int32_t GetPeriod() const { return m_period; }

private:
    void UpdatePeriod();

    int32_t m_samples = 0;
    int32_t m_period = 0;
    double m_refreshRate = 0;
    double m_sampleRate = 0;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
