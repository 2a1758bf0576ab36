#pragma once
// What one loaded skin may build and do, its sub-skins, collection items and script engines included:
// widgets, collection item models and decoded image pixels; the work of parsing its documents; and its
// scripts' memory, time and compile input. A skin of a few hundred bytes can otherwise ask for millions of
// widgets, gigabytes of pictures or minutes of parsing, sixteen sub-skins for sixteen times what one may
// have; past a limit the skin is refused with a message that names it.
//
// One budget belongs to the top-level skin and is made where its model is built (the skin-hosting widget
// at each load, the model factory for a model built without a user interface); everything under it shares
// it through a shared pointer. Every model charges its widgets, items and pictures through an account of
// its own, which gives them back when the model goes or its skin unloads. Parse work is not given back:
// what was parsed took its time.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "SkinEngine/SkinParseBudget.h"

namespace Tarsk::AngelScriptEngine
{
class CScriptBudget;
}

namespace Tarsk::AppEngine
{

class CSkinBudget : public CSkinParseBudget
{
public:
    static constexpr int64_t kMaxWidgets = 8192;
    static constexpr int64_t kMaxItemModels = 4096;
    // Decoded, every one is held as long as the skin: 64 MiB (80 with their masks of transparency), and the
    // slowest formats decode them all in about half a second.
    static constexpr int64_t kMaxImagePixels = int64_t(16) << 20;
    // The skin's own size.
    static constexpr int32_t kMaxSkinSide = 8192;
    static constexpr int64_t kMaxSkinPixels = int64_t(16) << 20;
    enum EKind
    {
        kWidgets,
        kItemModels,
        kImagePixels,
        kKindCount
    };

    CSkinBudget();
    ~CSkinBudget() override;
    CSkinBudget(const CSkinBudget&) = delete;
    CSkinBudget& operator=(const CSkinBudget&) = delete;

    int64_t GetUsed(EKind kind) const { return m_used[kind]; }
    int64_t GetLimit(EKind kind) const { return m_limits[kind]; }
    // For tests.
    void SetLimit(EKind kind, int64_t limit) { m_limits[kind] = limit; }

    // What the scripts of the skin may use, shared by its script engines.
    const std::shared_ptr<AngelScriptEngine::CScriptBudget>& GetScripts() const { return m_scripts; }

    // True when the skin's declared size is one the budget allows; otherwise error says why.
    static bool CheckSkinSize(int32_t width, int32_t height, std::string& error);

    // One model's charges.
    class CAccount
    {
    public:
        CAccount() = default;
        ~CAccount() { RefundAll(); }
        CAccount(const CAccount&) = delete;
        CAccount& operator=(const CAccount&) = delete;

        // The budget charged from now on (null: none, everything is allowed); what was charged before
        // goes back to the earlier one.
        void SetBudget(std::shared_ptr<CSkinBudget> budget);
        CSkinBudget* GetBudget() const { return m_budget.get(); }
        const std::shared_ptr<CSkinBudget>& GetSharedBudget() const { return m_budget; }
        // Counts amount of kind; false (nothing counted) past the limit, with error naming the limit.
        bool Charge(EKind kind, int64_t amount, std::string& error);
        // An image's pixels, counted once per file for the account.
        bool ChargeImage(const std::string& path, int64_t pixels, std::string& error);
        void RefundAll();

    private:
        std::shared_ptr<CSkinBudget> m_budget;
        int64_t m_charged[kKindCount] = {};
        std::unordered_set<std::string> m_images;
    };

private:
    int64_t m_used[kKindCount] = {};
    int64_t m_limits[kKindCount];
    std::shared_ptr<AngelScriptEngine::CScriptBudget> m_scripts;
};

}  // namespace Tarsk::AppEngine
