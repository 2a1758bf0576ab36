#pragma once
// What the readers of stored data found malformed in one read on this thread, in words for the user: a list
// that declares more entries than the document holds, say. A reader reads what the document holds, never what
// it declares, and says so through ReportMalformedData; the loader that answers to a user (a preset file, the
// global preferences) opens a report around its read and hands the words on. Without an open report the words
// go nowhere. Reports nest: the innermost open one of the thread hears them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarsk::Serialization
{

class CMalformedDataReport
{
public:
    // A hostile document could name a fault in every one of a million lists: a report keeps the first few.
    static constexpr size_t kMaxTexts = 8;
    static constexpr size_t kMaxTextBytes = 300;

    // Hears what this thread's readers report from now on, until it goes.
    CMalformedDataReport();
    ~CMalformedDataReport();
    CMalformedDataReport(const CMalformedDataReport&) = delete;
    CMalformedDataReport& operator=(const CMalformedDataReport&) = delete;

    bool IsEmpty() const { return m_texts.empty(); }
    const std::vector<std::string>& GetTexts() const { return m_texts; }
    // The texts in the order they came, joined by "; "; empty when nothing was reported.
    std::string GetText() const;

private:
    friend void ReportMalformedData(const std::string& text);

    CMalformedDataReport* m_outer;
    std::vector<std::string> m_texts;
};

// Tells the innermost open report of this thread, if any.
void ReportMalformedData(const std::string& text);

// "<what> declares <declared> entries and holds <held>": the words of a list whose count is larger than what
// the document holds.
std::string DeclaredCountText(const char* what, int64_t declared, int64_t held);
// "<what> declares <declared> entries, more than the <bound> it may hold" (or just what it declares, when
// that is negative): a count refused before anything is read.
std::string TooManyEntriesText(const char* what, int64_t declared, int64_t bound);

}  // namespace Tarsk::Serialization
