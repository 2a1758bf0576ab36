/*
 * Keeps running totals of widgets, item models and image pixels for one skin, and refuses a charge
 * that would pass a limit. Accounts write straight into the shared budget's totals and remember
 * their own part, so RefundAll can subtract exactly that and a second call subtracts nothing.
 */
#include "SkinEngine/SkinBudget.h"

#include "scripting/ScriptBudget.h"

namespace Tarsk::AppEngine
{

namespace
{

// Indexed by EKind, so the order must follow the enum.
const char* const kKindNames[] = {"widgets", "collection item models", "image pixels"};

}  // namespace

CSkinBudget::CSkinBudget()
    : m_limits{kMaxWidgets, kMaxItemModels, kMaxImagePixels},
      m_scripts(std::make_shared<AngelScriptEngine::CScriptBudget>())
{
}

CSkinBudget::~CSkinBudget() = default;

bool CSkinBudget::CheckSkinSize(int32_t width, int32_t height, std::string& error)
{
    // 4096 x 4096 is exactly 16 << 20 and passes; 8192 x 4096 does not.
    if (width <= kMaxSkinSide && height <= kMaxSkinSide && int64_t(width) * height <= kMaxSkinPixels)
        return true;
    error = "the skin is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
            std::to_string(kMaxSkinSide) + " on a side and " + std::to_string(kMaxSkinPixels >> 20) +
            " million pixels in all are allowed";
    return false;
}

void CSkinBudget::CAccount::SetBudget(std::shared_ptr<CSkinBudget> budget)
{
    if (budget == m_budget)
        return;
    // Must come before the switch, since it subtracts from whatever m_budget points to.
    RefundAll();
    m_budget = std::move(budget);
}

bool CSkinBudget::CAccount::Charge(EKind kind, int64_t amount, std::string& error)
{
    if (!m_budget || amount <= 0)
        return true;
    int64_t& used = m_budget->m_used[kind];
    const int64_t limit = m_budget->m_limits[kind];
    // Subtracting avoids an overflow of used + amount: with 8190 of 8192 used, 3 is refused and 2
    // passes.
    if (amount > limit - used)
    {
        error = "the skin asks for more than " + std::to_string(limit) + " " + kKindNames[kind] +
                " (sub-skins and collection items included)";
        return false;
    }
    used += amount;
    m_charged[kind] += amount;
    return true;
}

bool CSkinBudget::CAccount::ChargeImage(const std::string& path, int64_t pixels, std::string& error)
{
    if (!m_budget || m_images.count(path) != 0)
        return true;
    if (!Charge(kImagePixels, pixels, error))
        return false;
    // Recorded only after the charge succeeded, so a refused image is charged again on the next
    // try.
    m_images.insert(path);
    return true;
}

void CSkinBudget::CAccount::RefundAll()
{
    if (m_budget)
        for (int kind = 0; kind < kKindCount; ++kind)
            m_budget->m_used[kind] -= m_charged[kind];
    for (int64_t& charged : m_charged)
        charged = 0;
    m_images.clear();
}

}  // namespace Tarsk::AppEngine
