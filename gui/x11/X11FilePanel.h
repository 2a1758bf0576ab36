#pragma once
// The system's file and folder panels on X11: the "zenity" program, else "kdialog", found on PATH and
// started with an argument vector (never through a shell). While the panel runs, the user-interface
// thread runs a nested modal loop that reads the child's standard output, so that our windows keep
// painting; input to our own windows is held back until the panel closes. No Xlib types here.

#include <cstdint>
#include <string>
#include <vector>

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

    // Runs the panel for the folder and the file name in it (each left to the program when empty).
    EResult RunModal(const std::string& folder, const std::string& file);
    // The path chosen by the last confirmed run.
    const std::string& GetChosenPath() const { return m_ChosenPath; }

    // The full path of an executable of that name in one of PATH's folders; empty when none.
    static std::string FindOnPath(const char* program);
    // The argument vector (program name first) that runs the panel.
    std::vector<std::string> BuildArguments(EProgram program, const std::string& folder, const std::string& file) const;

    // Runs the program with its standard input and error on /dev/null and its standard output read
    // (up to kMaxOutput bytes) in a nested modal loop until it ends. Answers its exit status (128 plus
    // the signal's number when a signal ended it), -1 when it could not be started.
    static int32_t RunChild(const std::vector<std::string>& arguments, std::string& output);
    static constexpr size_t kMaxOutput = 64 * 1024;

private:
    EKind m_Kind;
    std::string m_Title;
    bool m_bAllTypes = true;
    bool m_bBundlesAreItems = false;
    std::vector<std::string> m_Extensions;
    std::string m_ChosenPath;
};

}  // namespace Tarsk::GUI
