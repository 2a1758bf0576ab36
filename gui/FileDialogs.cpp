/*
 * Shows dialogs for opening, saving and choosing a folder, and reports the chosen path through a
 * completion, with null for a cancelled dialog. The dialog classes gather title, starting place,
 * types and extension, then copy them into a shared setup at Show. ShowPanelOrStandIn takes that
 * setup and picks who answers: the test responder, the system panel or the toolkit's own dialog.
 * Because answers may come after Show has returned, the callbacks keep the setup alive and do not
 * refer back to the dialog object.
 */
#include "gui/FileDialogs.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/FilePath.h"
#include "gui/FileSelectWindow.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11FilePanel.h"
#include "gui/x11/X11Modality.h"

namespace Tarsk::GUI::Dialogs
{

namespace
{

// Null gives an empty path, which ShowPanel treats as "not set".
Core::CCharString NormalizedOrEmpty(const char* path)
{
    if (path == nullptr)
        return Core::CCharString();
    System::CFilePath normalized(path);
    normalized.Normalize();
    return Core::CCharString(normalized.GetPath());
}

int32_t RecordKind(CX11FilePanel::EKind kind)
{
    switch (kind)
    {
    case CX11FilePanel::kOpen:
        return CGUITestRecord::kOpenFileDialog;
    case CX11FilePanel::kSave:
        return CGUITestRecord::kSaveFileDialog;
    default:
        return CGUITestRecord::kFolderDialog;
    }
}

// What a dialog shows, kept for showing it again.
struct SDialogSetup
{
    // The kind here is a placeholder: both Show paths overwrite it with a copy of the dialog's
    // panel, so later changes to the dialog do not affect a panel that is shown again.
    CX11FilePanel panel{CX11FilePanel::kOpen};
    // Null means that every type is allowed.
    std::shared_ptr<const std::vector<Core::CCharString>> types;
    // Given to a chosen name without one: the question before replacing a file is about that name.
    std::string extension;
    void* parent = nullptr;
};

// The test responder, the panel or our own dialog, in that order of precedence: the responder stands in
// for the user in tests, our own dialog for a missing system panel.
void ShowPanelOrStandIn(const std::shared_ptr<const SDialogSetup>& setup, const std::string& folder,
                        const std::string& file, TCompletion<const char*> done)
{
    const CX11FilePanel& panel = setup->panel;
    const std::vector<Core::CCharString>* pTypes = setup->types.get();
    CGUITestRecord record;
    record.kind = RecordKind(panel.GetKind());
    record.title = panel.GetTitle().c_str();
    // Style bit 0: every type is allowed; bit 1: bundles are items to choose.
    record.style = (pTypes == nullptr ? 1 : 0) | (panel.GetBundlesAreItems() ? 2 : 0);
    // Types are stored bare and recorded as patterns: "wav" becomes "*.wav". Without a type list
    // the record has no items.
    if (pTypes != nullptr)
    {
        for (const Core::CCharString& type : *pTypes)
            record.items.emplace_back((std::string("*.") + type.GetCString()).c_str());
    }
    record.values.emplace_back(folder.c_str());
    record.values.emplace_back(file.c_str());
    CGUITestAnswer answer;
    if (CGUITestResponder::Respond(record, CGUITestAnswer(), answer))
    {
        // A negative index or missing texts count as a cancelled dialog. The path handed on
        // belongs to the local answer, so a receiver that needs it after the call must copy it.
        const bool bChosen = answer.index >= 0 && !answer.texts.empty();
        CCarriedGesture().Run(true, [&] { done(bChosen ? answer.texts.front().GetCString() : nullptr); });
        return;
    }
    // A program's own question about replacing a file is about the name it hands back, before the extension
    // is given: the save panel asks about the name that will be written, and "Cancel" returns to the panel.
    TCompletion<const char*> chosen = done;
    // Only saving gets this extra step. The original completion stays untouched in done, because
    // the fallback at the end needs it without the question.
    if (panel.GetKind() == CX11FilePanel::kSave)
        chosen = done.Adapt<const char*>([setup](const char* path, TCompletion<const char*>& inner) {
            if (path == nullptr)
            {
                inner(nullptr);
                return;
            }
            // The existence check runs on the name with its extension, since a file of that name
            // is the one that would be replaced.
            const std::string written = WithDefaultExtension(path, setup->extension);
            if (!System::PathExists(written.c_str()))
            {
                inner(written.c_str());
                return;
            }
            // For "/music/take.wav" the slash is at 6, so the question names "take.wav". Without a
            // slash, npos + 1 wraps to 0 and the whole string is the name.
            const size_t slash = written.find_last_of('/');
            AskToReplace(written.substr(slash + 1), setup->panel.GetTitle().c_str(), setup->parent,
                         inner.Adapt<int32_t>([setup, written](int32_t answer, TCompletion<const char*>& asked) {
                             // Answer 0 accepts the replacement. Any other answer shows the panel
                             // again in the same folder, with the name already extended, and
                             // passes the same completion on, so the next choice goes through this
                             // check again.
                             if (answer == 0)
                             {
                                 asked(written.c_str());
                                 return;
                             }
                             const size_t slash = written.find_last_of('/');
                             ShowPanelOrStandIn(setup, written.substr(0, slash + 1), written.substr(slash + 1),
                                                std::move(asked));
                         }));
        });
    // The completion is passed as a copy and the panel reports whether it started; if not, our own
    // dialog takes over with the unwrapped completion and the extension as a separate argument.
    if (panel.StartDialog(folder, file, Private::FindHolder(setup->parent), chosen))
        return;
    ShowOwnFileDialog(panel.GetKind(), panel.GetTitle().c_str(), folder.c_str(), file.c_str(), pTypes, std::move(done),
                      panel.GetBundlesAreItems(), setup->parent, setup->extension.c_str());
}

}  // namespace

CFileDialog::CFileDialog(int32_t kind) : m_pPanel(std::make_unique<CX11FilePanel>(CX11FilePanel::EKind(kind))) {}

// Defined where CX11FilePanel is a complete type, which the unique_ptr needs to delete it.
CFileDialog::~CFileDialog() = default;

void CFileDialog::Show(void* pParentWindow, TCompletion<const char*> done)
{
    // Captured by value, so the answer does not depend on the dialog still existing. This step
    // also covers opened files and test answers, which do not pass through the save check; a saved
    // name that already has its extension stays as it is.
    const std::string extension = m_DefaultExtension.GetCString();
    TCompletion<const char*> chosen =
        done.Adapt<const char*>([extension](const char* path, TCompletion<const char*>& inner) {
            if (path == nullptr)
            {
                inner(nullptr);
                return;
            }
            inner(WithDefaultExtension(path, extension).c_str());
        });
    ShowPanel(pParentWindow, std::move(chosen));
}

void CFileDialog::SetTitle(const char* title)
{
    // The panel's copy of the title is the one that the shown dialog, the test record and the
    // replace question use.
    m_Title = title;
    m_pPanel->SetTitle(title);
}

void CFileDialog::SetDefaultFolder(const char* path)
{
    m_DefaultFolder = NormalizedOrEmpty(path);
}

void CFileDialog::SetDefaultFilePath(const char* path)
{
    m_DefaultFilePath = NormalizedOrEmpty(path);
}

// The first argument is ignored. Patterns are split at semicolons and added to the types already
// there: "*.wav;*.aif" adds "wav" and "aif".
void CFileDialog::SetFileTypes(const char*, const char* patterns)
{
    if (!m_pFileTypes)
    {
        m_pFileTypes = std::make_unique<std::vector<Core::CCharString>>();
        m_pFileTypes->reserve(3);
    }
    const std::string text = patterns != nullptr ? patterns : "";
    if (text.empty())
        return;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find(';', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The search resumes at the same position, because erasing moves the rest of the piece
        // there.
        for (size_t star = piece.find("*."); star != std::string::npos; star = piece.find("*.", star))
            piece.erase(star, 2);
        // "*.*" has lost its "*." by now and arrives here as "*".
        if (piece.empty() || piece == "*")
        {
            // Every type: the list goes and the remaining pieces do not count.
            m_pFileTypes.reset();
            return;
        }
        m_pFileTypes->emplace_back(piece.c_str());
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

void CFileDialog::SetDefaultExtension(const char* extension)
{
    m_DefaultExtension = extension;
}

void CFileDialog::ShowPanel(void* pParentWindow, TCompletion<const char*> done)
{
    // A file path with a folder of its own (or without a default folder) places the panel itself.
    std::string folder = m_DefaultFolder.GetCString();
    std::string file = m_DefaultFilePath.GetCString();
    // With the folder "/music", the file "/takes/a.wav" gives folder "/takes/" and name "a.wav",
    // so the file's own folder wins. A plain "a.wav" stays a name inside "/music".
    if (!file.empty() && (folder.empty() || file.find('/') != std::string::npos))
    {
        const size_t slash = file.rfind('/');
        folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
        file = slash == std::string::npos ? file : file.substr(slash + 1);
    }
    std::vector<std::string> extensions;
    if (m_pFileTypes)
    {
        for (const Core::CCharString& type : *m_pFileTypes)
            extensions.emplace_back(type.GetCString());
    }
    m_pPanel->SetAllowedTypes(!m_pFileTypes, extensions);
    // Bundles can be chosen as single items only in an open dialog that does not browse into
    // packages.
    m_pPanel->SetBundlesAreItems(!m_bBrowsePackages && m_pPanel->GetKind() == CX11FilePanel::kOpen);
    auto setup = std::make_shared<SDialogSetup>();
    // Copied after the setters above, so that the setup carries the types and the bundle choice.
    // The type list is copied too, as the dialog may change while the panel is up.
    setup->panel = *m_pPanel;
    if (m_pFileTypes)
        setup->types = std::make_shared<const std::vector<Core::CCharString>>(*m_pFileTypes);
    setup->extension = m_DefaultExtension.GetCString();
    setup->parent = pParentWindow;
    ShowPanelOrStandIn(setup, folder, file, std::move(done));
}

CFileOpenDialog::CFileOpenDialog() : CFileDialog(CX11FilePanel::kOpen) {}

CFileSaveDialog::CFileSaveDialog() : CFileDialog(CX11FilePanel::kSave) {}

CFolderSelectDialog::CFolderSelectDialog() : m_pPanel(std::make_unique<CX11FilePanel>(CX11FilePanel::kFolder)) {}

CFolderSelectDialog::~CFolderSelectDialog() = default;

void CFolderSelectDialog::SetDefaultFolder(const char* path)
{
    m_DefaultFolder = NormalizedOrEmpty(path);
}

// Neither types, file name nor extension are set, so the test record says that every type is
// allowed. The folder kind also skips the replace question, and the path reaches the caller
// unchanged.
void CFolderSelectDialog::Show(void* pParentWindow, TCompletion<const char*> done)
{
    auto setup = std::make_shared<SDialogSetup>();
    setup->panel = *m_pPanel;
    setup->parent = pParentWindow;
    ShowPanelOrStandIn(setup, m_DefaultFolder.GetCString(), std::string(), std::move(done));
}

}  // namespace Tarsk::GUI::Dialogs
