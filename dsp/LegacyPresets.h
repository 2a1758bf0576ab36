#pragma once
// Presets that a block may define in code, offered by the plug-in core next to the stored ones. The
// format number tells the core how to read a preset's values; 0 is the standard format.

#include <cstdint>

#include "dsp/ParamsValues.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class ILegacyPreset
{
public:
    virtual int32_t GetFormat() const = 0;
    // May be null.
    virtual const char* GetName() const = 0;
    // May be null.
    virtual const char* GetExtraText() const = 0;
    virtual const IConstParamsValues& GetValues() const = 0;
    virtual ~ILegacyPreset() = default;
};

class CLegacyPreset : public virtual ILegacyPreset
{
public:
    // The texts are copied (null stays null); one value per input parameter of the block.
    CLegacyPreset(int32_t format = 0, const char* name = nullptr, const char* extraText = nullptr,
                  const CParamsValues& values = CParamsValues());
    CLegacyPreset(const CLegacyPreset& other);
    CLegacyPreset& operator=(const CLegacyPreset& other);
    ~CLegacyPreset() override;

    int32_t GetFormat() const override { return m_format; }
    const char* GetName() const override { return m_name; }
    const char* GetExtraText() const override { return m_extraText; }
    const IConstParamsValues& GetValues() const override { return m_values; }

private:
    int32_t m_format;
    char* m_name;
    char* m_extraText;
    CParamsValues m_values;
};

class ILegacyPresets
{
public:
    virtual int32_t GetCount() const = 0;
    // The presets of format 0.
    virtual int32_t GetStandardCount() const = 0;
    // Indexes are trusted.
    virtual const ILegacyPreset& GetPreset(int32_t index) const = 0;
    virtual ~ILegacyPresets() = default;
};

class CLegacyPresets : public virtual ILegacyPresets
{
public:
    // Copies the records; no count or no array gives an empty list.
    CLegacyPresets(int32_t count = 0, const CLegacyPreset* presets = nullptr);
    CLegacyPresets(const CLegacyPresets&) = delete;
    CLegacyPresets& operator=(const CLegacyPresets&) = delete;
    ~CLegacyPresets() override;

    int32_t GetCount() const override { return m_count; }
    int32_t GetStandardCount() const override { return m_standardCount; }
    const ILegacyPreset& GetPreset(int32_t index) const override { return *m_presets[index]; }

    // The one empty list that blocks without presets share; created on first use.
    static const CLegacyPresets& GetEmpty();

private:
    int32_t m_count = 0;
    int32_t m_standardCount = 0;
    CLegacyPreset** m_presets = nullptr;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
