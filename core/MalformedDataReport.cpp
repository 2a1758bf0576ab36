/*
 * Keeps the open reports of a thread as a stack linked through m_outer, with the thread-local
 * pointer at its top, and builds the sentences that readers pass in. Reports must close in reverse
 * order of opening and on the thread that opened them, as locals of a scope do.
 */
#include "core/MalformedDataReport.h"

#include <cstdint>

#include "core/CStringFunctions.h"

namespace Tarsk::Serialization
{

namespace
{

// A plain pointer: nothing of it needs a destructor on a host's thread.
thread_local CMalformedDataReport* t_innermost = nullptr;

}  // namespace

CMalformedDataReport::CMalformedDataReport() : m_outer(t_innermost)
{
    t_innermost = this;
}

CMalformedDataReport::~CMalformedDataReport()
{
    t_innermost = m_outer;
}

std::string CMalformedDataReport::GetText() const
{
    std::string text;
    for (const std::string& part : m_texts)
    {
        // Tests the joined text and not an index, so leading empty parts bring no separator.
        if (!text.empty())
            text += "; ";
        text += part;
    }
    return text;
}

void ReportMalformedData(const std::string& text)
{
    CMalformedDataReport* report = t_innermost;
    if (!report || report->m_texts.size() >= CMalformedDataReport::kMaxTexts)
        return;
    std::string kept = text;
    Core::ShortenUtf8(kept, CMalformedDataReport::kMaxTextBytes);
    report->m_texts.push_back(std::move(kept));
}

std::string DeclaredCountText(const char* what, int64_t declared, int64_t held)
{
    return std::string(what ? what : "a list") + " declares " + std::to_string(declared) +
           " entries and holds " + std::to_string(held);
}

std::string TooManyEntriesText(const char* what, int64_t declared, int64_t bound)
{
    // A negative count such as -1 is not above the bound, so it gets a sentence that leaves the
    // bound out.
    if (declared < 0)
        return std::string(what ? what : "a list") + " declares " + std::to_string(declared) + " entries";
    return std::string(what ? what : "a list") + " declares " + std::to_string(declared) +
           " entries, more than the " + std::to_string(bound) + " it may hold";
}

}  // namespace Tarsk::Serialization
