/*
 * Lets the user pick several pictures in a file dialog and prints them as a contact sheet on a
 * temporary document. RunArtCatalog makes the document and runs the dialog. On OK, OnFileNameOK
 * turns the answer into full paths and keeps them for ChosenFiles, which splits the raw answer
 * itself when nothing was kept. The document also serves the dialog's previews, so it is closed
 * after both the dialog and the printing are done.
 */
#include "app/catalogcommand.h"

#include "app/core/pathmanager.h"
#include "app/dialogs/messages.h"
#include "platform/commdlg/dlgs.h"
#include "storage/fileutil.h"
#include "app/document/orvdoc.h"
#include "app/document/projectdocs.h"
#include "app/orvapp.h"
#include "view/types/artcatalog.h"

namespace {

// Room for a good many names: an answer too long keeps the whole names that fit.
constexpr size_t kNamesRoom = 32768;

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // A folder such as "C:\" already ends in a separator and gets no second one; an empty folder
    // leaves the bare name.
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

}  // namespace

CCatalogFileDialog::CCatalogFileDialog(COrvDoc* owner, LPCSTR initialFolder, LPCSTR filter, CWnd* parent)
    : CPictureFileDialog(owner, nullptr, nullptr, parent, filter && *filter ? filter : nullptr, IDD),
      m_names(kNamesRoom, '\0'), m_folder(initialFolder ? initialFolder : "")
{
    m_ofn.Flags |= OFN_ALLOWMULTISELECT;
    // The dialog structure holds bare pointers into m_names and m_folder, so neither may be
    // resized or reassigned once its pointer is set; the folder is trimmed first for that reason.
    m_ofn.lpstrFile = m_names.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_names.size());
    // The folder without a trailing separator, as the common dialog takes it.
    while (m_folder.size() > 1 && (m_folder.back() == '/' || m_folder.back() == '\\'))
        m_folder.pop_back();
    m_ofn.lpstrInitialDir = m_folder.empty() ? nullptr : m_folder.c_str();
}

std::vector<std::string> CCatalogFileDialog::ChosenFiles() const
{
    if (!m_chosen.empty())
        return m_chosen;
    return SplitFileSelection(std::string(m_ofn.lpstrFile), m_ofn.nFileOffset);
}

BOOL CCatalogFileDialog::OnFileNameOK()
{
    // Returning TRUE keeps the dialog open for another try, so the paths of an earlier try are
    // dropped first; ChosenFiles would prefer them to the raw answer.
    m_chosen.clear();
    std::vector<std::string> files = SplitFileSelection(std::string(m_ofn.lpstrFile), m_ofn.nFileOffset);
    if (files.size() <= 1) {
        // One file: the picture dialog's own check, which knows the virtual files.
        if (CPictureFileDialog::OnFileNameOK())
            return TRUE;
        m_chosen.push_back(GetChosenRealPath().IsEmpty() ? std::string(m_ofn.lpstrFile)
                                                         : std::string(GetChosenRealPath()));
        return FALSE;
    }
    HWND list = ::GetDlgItem(m_hWnd, CDC_LST1);
    for (std::string& file : files) {
        if (FileExists(file.c_str()))
            continue;
        // A name of the list that a ".VFL" list adds lies elsewhere.
        const size_t cut = file.find_last_of("/\\");
        const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
        // Starting at -1 searches the list from its top; the index found is what ItemPath needs to
        // give the real location.
        const LRESULT at = list ? ::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(name.c_str()))
                                : LB_ERR;
        const CString real = at == LB_ERR ? CString() : ItemPath(static_cast<int>(at));
        if (real.IsEmpty() || !FileExists(real)) {
            ShowLibraryMessage(this, IDS_NOT_FOUND, 0, MB_OK | MB_ICONEXCLAMATION, name.c_str());
            return TRUE;
        }
        file = static_cast<LPCSTR>(real);
    }
    m_chosen = std::move(files);
    return FALSE;
}

// With the answer C:\ART A.BMP "B C.BMP" and nameOffset 7, the space at index 6 ends the folder
// C:\ART, and the result is C:\ART/A.BMP and C:\ART/B C.BMP.
std::vector<std::string> SplitFileSelection(const std::string& answer, size_t nameOffset)
{
    std::vector<std::string> files;
    if (answer.empty())
        return files;
    // A single path has no space just before its file name. The two offset checks come first
    // because they keep answer[nameOffset - 1] inside the string.
    if (nameOffset == 0 || nameOffset > answer.size() || answer[nameOffset - 1] != ' ') {
        files.push_back(answer);
        return files;
    }
    const std::string folder = answer.substr(0, nameOffset - 1);
    size_t i = nameOffset;
    while (i < answer.size()) {
        if (answer[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = 0;
        std::string name;
        if (answer[i] == '"') {
            // A name without its closing quote runs to the end of the answer.
            end = answer.find('"', i + 1);
            name = answer.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            end = end == std::string::npos ? answer.size() : end + 1;
        } else {
            end = answer.find(' ', i);
            if (end == std::string::npos)
                end = answer.size();
            name = answer.substr(i, end - i);
        }
        if (!name.empty())
            files.push_back(JoinPath(folder, name));
        i = end;
    }
    return files;
}

BOOL RunArtCatalog(CWnd* parent)
{
    COrvApp* app = GetOrvApp();
    COrvDoc* doc = app ? app->CreateScratchDocument(RUNTIME_CLASS(CCatalogDoc), 0) : nullptr;
    if (!doc)
        return FALSE;
    // The picture types the program reads, as the picture Open dialog lists them.
    const CString filter = PictureFileFilter();
    char real[CPathManager::kPath] = {};
    CString art = GetPathManager().ResolvePath(GetPathManager().GetArtDirectory(), real, FALSE, FALSE, nullptr);
    CCatalogFileDialog dialog(doc, art, filter, parent);
    BOOL printed = FALSE;
    // More files than the answer holds: the ones it kept are printed.
    if (dialog.DoModal() == IDOK || CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
        const std::vector<std::string> files = dialog.ChosenFiles();
        printed = !files.empty() && PrintArtCatalog(doc, files, parent) == 0;
    }
    // Cancelling and a failed printout come through here too, so the scratch document never
    // outlives the command.
    doc->OnCloseDocument();
    return printed;
}
