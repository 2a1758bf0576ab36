/*
 * Holds presets defined in code as deep copies. Each preset owns its two texts and its values, and
 * the list owns an individually allocated copy of each preset, so the caller's array may go away
 * after construction. The list also counts its standard presets once, while copying.
 */
#include "dsp/LegacyPresets.h"
#include "core/ModuleUse.h"

#include <cstring>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

// The copy includes the terminating zero and belongs to the caller, who frees it with delete[].
char* Duplicate(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

CLegacyPreset::CLegacyPreset(int32_t format, const char* name, const char* extraText, const CParamsValues& values)
    : m_format(format), m_name(Duplicate(name)), m_extraText(Duplicate(extraText)), m_values(values)
{
}

CLegacyPreset::CLegacyPreset(const CLegacyPreset& other)
    : ILegacyPreset(),
      m_format(other.m_format),
      m_name(Duplicate(other.m_name)),
      m_extraText(Duplicate(other.m_extraText)),
      m_values(other.m_values)
{
}

CLegacyPreset& CLegacyPreset::operator=(const CLegacyPreset& other)
{
    if (this != &other)
    {
        // Both texts are duplicated before the old ones are freed, so an allocation that throws
        // leaves the old pointers valid.
        char* name = Duplicate(other.m_name);
        char* extraText = Duplicate(other.m_extraText);
        delete[] m_name;
        delete[] m_extraText;
        m_name = name;
        m_extraText = extraText;
        m_format = other.m_format;
        m_values = other.m_values;
    }
    return *this;
}

CLegacyPreset::~CLegacyPreset()
{
    delete[] m_name;
    delete[] m_extraText;
}

CLegacyPresets::CLegacyPresets(int32_t count, const CLegacyPreset* presets)
{
    if (count <= 0 || !presets)
        return;
    m_presets = new CLegacyPreset*[count];
    m_count = count;
    // Starts at the full count and drops by one per preset of another format: formats 0, 0, 1, 0,
    // 2 give 3.
    m_standardCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        m_presets[i] = new CLegacyPreset(presets[i]);
        if (presets[i].GetFormat() != 0)
            --m_standardCount;
    }
}

CLegacyPresets::~CLegacyPresets()
{
    for (int32_t i = 0; i < m_count; ++i)
        delete m_presets[i];
    delete[] m_presets;
}

const CLegacyPresets& CLegacyPresets::GetEmpty()
{
    static const System::TModuleStatic<CLegacyPresets> empty;
    return empty.Get();
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
