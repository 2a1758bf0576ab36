#pragma once
// Stands in for the user in tests: while a responder is set, every modal piece of the toolkit (message
// boxes, pop-up menus, file and folder dialogs, other modal dialogs) shows nothing. It describes what it
// would have shown in a record, the responder keeps that record and hands back the answer that the test
// queued, as if the user had chosen it: the piece's completion hears it at once, inside the call that
// showed the piece (as the user's answer, carrying the gesture of the chain that asked).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/CharString.h"

namespace Tarsk::GUI
{

// One entry of what a modal piece shows: a button of a box, an item of a menu, a filter of a file
// dialog. Submenus keep their own items.
class CGUITestItem
{
public:
    Core::CCharString title;
    bool checked = false;
    bool enabled = true;
    bool separator = false;
    std::vector<CGUITestItem> children;

    CGUITestItem() = default;
    CGUITestItem(const char* itemTitle, bool itemEnabled = true, bool itemChecked = false)
        : title(itemTitle), checked(itemChecked), enabled(itemEnabled)
    {
    }
};

// The answer to one modal piece.
class CGUITestAnswer
{
public:
    // The chosen button or item (-1: none, the piece was cancelled or closed by itself).
    int32_t index = -1;
    // For a pick inside submenus: the item indices from the top menu down to the picked item (the last
    // one equals index). Empty for a pick in the top menu.
    std::vector<int32_t> path;
    // Chosen files or folders, or an entered text.
    std::vector<Core::CCharString> texts;

    CGUITestAnswer() = default;
    explicit CGUITestAnswer(int32_t choice) : index(choice) {}
};

// What a modal piece would have shown, and what it was answered.
class CGUITestRecord
{
public:
    enum EKind : int32_t
    {
        kMessageBox = 0,
        kMenu = 1,
        kOpenFileDialog = 2,
        kSaveFileDialog = 3,
        kFolderDialog = 4,
        kDialog = 5,
    };

    int32_t kind = kMessageBox;
    Core::CCharString title;
    Core::CCharString text;
    // The kind's own style number (a message box's type, a dialog's flags).
    int32_t style = 0;
    // A message box's auto-close delay in seconds (0: none).
    int32_t autoClose = 0;
    // Buttons of a box (in the order given, the first is the default), items of a menu, filters of a
    // file dialog.
    std::vector<CGUITestItem> items;
    // Further texts a piece starts with (a dialog's initial folder and file name).
    std::vector<Core::CCharString> values;

    // Filled by the responder.
    CGUITestAnswer answer;
    // False when the queue was empty and the piece's own default answer was used.
    bool queued = false;
};

// The responder of the running test. Constructing one sets it as the current responder; destroying it
// brings back the one that was current before. User-interface thread only.
class CGUITestResponder
{
public:
    CGUITestResponder();
    ~CGUITestResponder();
    CGUITestResponder(const CGUITestResponder&) = delete;
    CGUITestResponder& operator=(const CGUITestResponder&) = delete;

    // None when no test has set one.
    static CGUITestResponder* GetCurrent();

    // Answers are used in the order queued, one per modal piece shown.
    void QueueAnswer(const CGUITestAnswer& answer);
    void QueueIndex(int32_t index);
    // A pick inside submenus, given as the indices from the top menu down.
    void QueuePath(std::initializer_list<int32_t> path);
    void QueueTexts(std::initializer_list<const char*> texts);
    int32_t GetQueuedCount() const { return int32_t(m_Queue.size()); }
    void ClearQueue() { m_Queue.clear(); }

    // Message boxes answered later: while on, a box's answer (queued or default, taken when the box shows)
    // waits until the test gives it, as from a user who takes a while; its completion then runs inside that
    // call, as it would from a later pass of the loop, and not at all when its requester went meanwhile.
    void SetAnswersLater(bool later) { m_bLater = later; }
    int32_t GetWaitingCount() const { return int32_t(m_Waiting.size()); }
    // Gives the oldest waiting answer; false when none waits.
    bool GiveWaitingAnswer();
    // The toolkit's side: with a current responder that answers later, keeps the answer's work; false
    // otherwise (the piece answers now).
    static bool KeepForLater(std::function<void()> answer);

    const std::vector<CGUITestRecord>& GetRecords() const { return m_Records; }
    // The last record; none when nothing was shown.
    const CGUITestRecord* GetLastRecord() const { return m_Records.empty() ? nullptr : &m_Records.back(); }
    void ClearRecords() { m_Records.clear(); }

    // The toolkit's side. Without a current responder: false, and the piece is shown for real. With one:
    // the record is kept together with the answer (the next queued one, or defaultAnswer when none is
    // queued), which is copied to answer; true.
    static bool Respond(const CGUITestRecord& shown, const CGUITestAnswer& defaultAnswer, CGUITestAnswer& answer);

private:
    std::vector<CGUITestAnswer> m_Queue;
    std::vector<CGUITestRecord> m_Records;
    std::vector<std::function<void()>> m_Waiting;
    bool m_bLater = false;
    CGUITestResponder* m_pPrevious = nullptr;
};

}  // namespace Tarsk::GUI
