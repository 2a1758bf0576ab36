#pragma once
// What one loaded skin may build, its sub-skins and collection items included: widgets, collection item
// models and decoded image pixels. A skin of a few hundred bytes can otherwise ask for millions of widgets
// or gigabytes of pictures; past a limit the skin is refused with a message that names it.
//
// The budget belongs to the loaded skin; every model of the skin (the skin's own, each sub-skin's and each
// collection item's) charges it through an account of its own, which gives everything back when the model
// goes or its skin unloads.

#include <cstdint>
#include <string>
#include <unordered_set>

namespace Tarsk::AppEngine
{

class CSkinBudget
{
public:
    static constexpr int64_t kMaxWidgets = 8192;
    static constexpr int64_t kMaxItemModels = 4096;
    static constexpr int64_t kMaxImagePixels = int64_t(32) << 20;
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
    CSkinBudget(const CSkinBudget&) = delete;
    CSkinBudget& operator=(const CSkinBudget&) = delete;

    int64_t GetUsed(EKind kind) const { return m_used[kind]; }
    int64_t GetLimit(EKind kind) const { return m_limits[kind]; }
    // For tests.
    void SetLimit(EKind kind, int64_t limit) { m_limits[kind] = limit; }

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
        void SetBudget(CSkinBudget* budget);
        CSkinBudget* GetBudget() const { return m_budget; }
        // Counts amount of kind; false (nothing counted) past the limit, with error naming the limit.
        bool Charge(EKind kind, int64_t amount, std::string& error);
        // An image's pixels, counted once per file for the account.
        bool ChargeImage(const std::string& path, int64_t pixels, std::string& error);
        void RefundAll();

    private:
        CSkinBudget* m_budget = nullptr;
        int64_t m_charged[kKindCount] = {};
        std::unordered_set<std::string> m_images;
    };

private:
    int64_t m_used[kKindCount] = {};
    int64_t m_limits[kKindCount];
};

}  // namespace Tarsk::AppEngine
