/*
 * Keeps the scripted answers that tests give in place of a user. The current responder is a
 * file-wide pointer, and each responder remembers the one before it. The toolkit calls Respond for
 * a piece it would show, which takes the oldest queued answer and records both; KeepForLater can
 * then hold back the work until GiveWaitingAnswer runs it.
 */
#include "gui/GUITestResponder.h"

namespace Tarsk::GUI
{

namespace
{
CGUITestResponder* s_pCurrent = nullptr;
}

CGUITestResponder::CGUITestResponder() : m_pPrevious(s_pCurrent)
{
    s_pCurrent = this;
}

CGUITestResponder::~CGUITestResponder()
{
    // Responders are normally stacked; one destroyed out of order leaves the others set as they were.
    if (s_pCurrent == this)
        s_pCurrent = m_pPrevious;
}

CGUITestResponder* CGUITestResponder::GetCurrent()
{
    return s_pCurrent;
}

void CGUITestResponder::QueueAnswer(const CGUITestAnswer& answer)
{
    m_Queue.push_back(answer);
}

void CGUITestResponder::QueueIndex(int32_t index)
{
    m_Queue.emplace_back(index);
}

void CGUITestResponder::QueuePath(std::initializer_list<int32_t> path)
{
    // The last step is also the index: {2, 0, 3} gives index 3. An empty path leaves -1, a
    // cancelled menu.
    CGUITestAnswer answer;
    answer.path.assign(path.begin(), path.end());
    if (!answer.path.empty())
        answer.index = answer.path.back();
    m_Queue.push_back(answer);
}

void CGUITestResponder::QueueTexts(std::initializer_list<const char*> texts)
{
    // Index 0 marks the piece as answered; the default -1 would mean cancelled.
    CGUITestAnswer answer(0);
    for (const char* text : texts)
        answer.texts.emplace_back(text);
    m_Queue.push_back(answer);
}

bool CGUITestResponder::GiveWaitingAnswer()
{
    if (m_Waiting.empty())
        return false;
    // Taken out of the list before it runs, because the answer may show another box that adds to
    // m_Waiting.
    std::function<void()> answer = std::move(m_Waiting.front());
    m_Waiting.erase(m_Waiting.begin());
    answer();
    return true;
}

bool CGUITestResponder::KeepForLater(std::function<void()> answer)
{
    // On false the work passed in is dropped unrun, so the caller must still be able to answer by
    // itself.
    CGUITestResponder* responder = s_pCurrent;
    if (!responder || !responder->m_bLater)
        return false;
    responder->m_Waiting.push_back(std::move(answer));
    return true;
}

bool CGUITestResponder::Respond(const CGUITestRecord& shown, const CGUITestAnswer& defaultAnswer,
                                CGUITestAnswer& answer)
{
    CGUITestResponder* responder = s_pCurrent;
    if (!responder)
        return false;
    CGUITestRecord record = shown;
    if (responder->m_Queue.empty())
    {
        record.answer = defaultAnswer;
        record.queued = false;
    }
    else
    {
        record.answer = responder->m_Queue.front();
        record.queued = true;
        responder->m_Queue.erase(responder->m_Queue.begin());
    }
    // Copied out before the record is moved into the list.
    answer = record.answer;
    responder->m_Records.push_back(std::move(record));
    return true;
}

}  // namespace Tarsk::GUI
