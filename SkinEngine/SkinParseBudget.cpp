/*
 * Adds up the work of a skin's parses per kind and refuses a charge that would pass that kind's
 * fixed limit, with an error text built from the limit.
 */
#include "SkinEngine/SkinParseBudget.h"

namespace Tarsk::AppEngine
{

int64_t CSkinParseBudget::GetWorkLimit(EWork work)
{
    switch (work)
    {
        case kReadBytes:
            return kMaxReadBytes;
        case kAttributeBytes:
            return kMaxAttributeBytes;
        default:
            return kMaxElements;
    }
}

bool CSkinParseBudget::ChargeWork(EWork work, int64_t amount, std::string& error)
{
    if (amount <= 0)
        return true;
    const int64_t limit = GetWorkLimit(work);
    // Subtracting from the limit keeps the sum of work and amount from overflowing. With 30 of 32
    // MiB read, 3 MiB is more than the 2 left and is refused, while a later 1 MiB still fits.
    if (amount <= limit - m_work[work])
    {
        m_work[work] += amount;
        return true;
    }
    switch (work)
    {
        case kReadBytes:
            error = "the skin's documents, read by all its parses together, are larger than " +
                    std::to_string(limit >> 20) + " MiB";
            break;
        case kAttributeBytes:
            error = "the attributes all parses of the skin hand on are longer than " + std::to_string(limit >> 20) +
                    " MiB together";
            break;
        default:
            error = "the skin's parses hand on more than " + std::to_string(limit) + " elements together";
            break;
    }
    error += " (sub-skins and collection items included)";
    return false;
}

}  // namespace Tarsk::AppEngine
