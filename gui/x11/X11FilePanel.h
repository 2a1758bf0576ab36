#pragma once
// The system's file and folder panels on X11: the "zenity" program, else "kdialog", found on PATH and
// started with an argument vector (never through a shell). The panel never holds the caller: the child's
// output and end are watched by the loop's ordinary passes, and while it runs the window the panel belongs
// to takes no input. No Xlib types here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/Completion.h"

namespace Tarsk::GUI
{

class CX11FilePanel
{
public:
    enum EKind : int32_t
    {
        kOpen = 0,
        kSave = 1,
        kFolder = 2,
    };
    enum EResult : int32_t
    {
        kCancelled = 0,
        kConfirmed = 1,
        // Neither program is there (or none could be started): the caller shows its own dialog.
        kUnavailable = 2,
    };
    enum EProgram : int32_t
    {
        kZenity = 0,
        kKdialog = 1,
    };

    explicit CX11FilePanel(EKind kind) : m_Kind(kind) {}

    EKind GetKind() const { return m_Kind; }
    // Empty: the program's own title.
    void SetTitle(const char* title) { m_Title = title != nullptr ? title : ""; }
    const std::string& GetTitle() const { return m_Title; }
    // Extensions without "*." ("preset", "tar.gz"); empty with bAll false shows no file at all.
    void SetAllowedTypes(bool bAll, const std::vector<std::string>& extensions);
    // An open panel whose types name bundles (folders such as "Name.vst3"): the programs choose a folder
    // then, since neither can offer a folder as a file.
    void SetBundlesAreItems(bool bItems) { m_bBundlesAreItems = bItems; }
    bool GetBundlesAreItems() const { return m_bBundlesAreItems; }
    // The top-level window the program's window belongs to, as a modal dialog of it (0: none): the window
    // manager keeps it above that window and gives it the user's clicks there.
    void SetAttachTo(unsigned long window) { m_AttachTo = window; }

    typedef std::function<void(EResult result, const std::string& chosenPath)> TDone;
    // Starts the panel for the folder and the file name in it (each left to the program when empty) and
    // returns at once. holder: the window the panel belongs to (0: none). The answer reaches done from a
    // later pass of the loop: kConfirmed with the chosen path, or kCancelled. False (done never runs) when
    // neither program could be started: the caller shows its own dialog. run receives the run, a piece its
    // requester may dismiss (the program is ended).
    bool Start(const std::string& folder, const std::string& file, unsigned long holder, TDone done,
               std::shared_ptr<IModalPiece>* run = nullptr) const;

    // Start as a file dialog's piece: done hears the chosen path, or null when the user cancelled; while the
    // panel is up the holder takes no input (a click there brings the program's window to the front), the
    // program's window is a modal dialog of the holder's top-level window, and the holder going, or done's
    // guard cancelling, ends the program unanswered. False (done untouched) when neither program could be started.
    bool StartDialog(const std::string& folder, const std::string& file, unsigned long holder,
                     TCompletion<const char*>& done) const;

    // The full path of an executable of that name in one of PATH's folders; empty when none.
    static std::string FindOnPath(const char* program);
    // The argument vector (program name first) that runs the panel.
    std::vector<std::string> BuildArguments(EProgram program, const std::string& folder, const std::string& file) const;

    // Starts the program with its standard input and error on /dev/null and its standard output read (up to
    // kMaxOutput bytes) by the loop's passes, and returns at once; while it runs, holder (0: none) takes no
    // input. done hears its exit status (128 plus the signal's number when a signal ended it) and its output
    // from a later pass. Null when it could not be started (done never runs then). Dismissing the run ends
    // the program without done.
    typedef std::function<void(int32_t status, const std::string& output)> TChildDone;
    static std::shared_ptr<IModalPiece> StartChild(const std::vector<std::string>& arguments, unsigned long holder,
                                                   TChildDone done);
    static constexpr size_t kMaxOutput = 64 * 1024;
    // Programs still running.
    static int32_t GetRunningCount();

private:
    EKind m_Kind;
    std::string m_Title;
    bool m_bAllTypes = true;
    bool m_bBundlesAreItems = false;
    unsigned long m_AttachTo = 0;
    std::vector<std::string> m_Extensions;
};

}  // namespace Tarsk::GUI
