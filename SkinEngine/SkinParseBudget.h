#pragma once
// The work of parsing one skin's documents, counted over every parse of the skin (its pre-parse and build,
// its sub-skins', its collection items' replays): documents read, attribute values and elements handed on.
// Each parse has bounds of its own besides; these hold for the skin, so that ten sub-skins each just under
// a parse's bounds cannot take ten times as long. Work done is never given back.

#include <cstdint>
#include <string>

namespace Tarsk::AppEngine
{

class CSkinParseBudget
{
public:
    // A load parses each document twice (a pre-parse and the build).
    static constexpr int64_t kMaxReadBytes = int64_t(32) << 20;
    static constexpr int64_t kMaxAttributeBytes = int64_t(16) << 20;
    static constexpr int64_t kMaxElements = 1000000;

    enum EWork
    {
        kReadBytes,       // documents read, each time they are read
        kAttributeBytes,  // attribute values handed to the element handlers
        kElements,        // elements handed on, read or replayed by templates and repeats
        kWorkCount
    };

    CSkinParseBudget() = default;
    virtual ~CSkinParseBudget() = default;
    CSkinParseBudget(const CSkinParseBudget&) = delete;
    CSkinParseBudget& operator=(const CSkinParseBudget&) = delete;

    // Counts amount; false past the limit, with error naming it (and nothing counted).
    bool ChargeWork(EWork work, int64_t amount, std::string& error);
    int64_t GetWork(EWork work) const { return m_work[work]; }
    static int64_t GetWorkLimit(EWork work);

private:
    int64_t m_work[kWorkCount] = {};
};

}  // namespace Tarsk::AppEngine
