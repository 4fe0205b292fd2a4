/*
 * Keeps a fixed number of path slots, newest first, with empty strings in the unused ones, and
 * moves them between a configuration section and a menu. Adding, removing and reading change only
 * the slots in memory; nothing reaches the configuration until WriteList is called. The menu step
 * builds each label from a slot and the current directory, shortens long paths on the way, and
 * replaces the items under consecutive command ids. It remembers the placeholder's text before the
 * first deletion, so an empty list can show it again.
 */
#include "platform/winframework/afxmru.h"

#include "platform/base/cp1252.h"
#include "platform/base/format.h"
#include "platform/winframework/afxwin.h"
#include "platform/kernel/dosfs.h"

#include <cstring>

#include <string>

namespace {

// The name after the last backslash or drive colon.
const char* FindFileName(const char* path)
{
    const char* cut = std::strrchr(path, '\\');
    if (!cut)
        cut = std::strrchr(path, ':');
    return cut ? cut + 1 : path;
}

int PathRootLength(const char* path) { return DosPathRootLength(path); }

// The leading backslash is not enough: with a root of one or two characters the path counts as
// local.
bool IsNetworkPath(const char* path) { return path[0] == '\\' && PathRootLength(path) > 2; }

// Leaves the path alone when it is empty or when the separator and the terminating null would not
// both fit in size.
void AddTrailingSeparator(char* path, size_t size)
{
    size_t length = std::strlen(path);
    if (length == 0 || length + 2 > size)
        return;
    char last = path[length - 1];
    if (last == '\\' || last == '/' || last == ':')
        return;
    path[length] = '\\';
    path[length + 1] = '\0';
}

// The file name as the list shows it (the name with its extension).
CString FileTitle(const char* path) { return CString(FindFileName(path)); }

// The loop runs one step past the end so that the last part is stored too. Empty parts are
// dropped: "a\\b\" with a doubled backslash gives "a" and "b".
std::vector<std::string> Components(const std::string& s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == '\\') {
            if (i > start)
                parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

}  // namespace

CRecentFileList::CRecentFileList(UINT base, const char* section, const char* entryFormat, int size, int maxDisplay)
    : m_base(base),
      m_section(section),
      m_entryFormat(entryFormat),
      m_maxDisplay(maxDisplay),
      m_names(static_cast<size_t>(size > 0 ? size : 0))
{}

void CRecentFileList::Add(const char* path)
{
    int n = GetSize();
    if (n == 0 || !path)
        return;
    // The last slot is the default, since it is overwritten both when it matches and when nothing
    // does. With A, B, C, adding B gives B, A, C, and adding D gives D, A, B.
    int found = n - 1;
    for (int i = 0; i < n - 1; ++i)
        if (AnsiEqualNoCase(static_cast<const char*>(m_names[i]), path)) {
            found = i;
            break;
        }
    for (int i = found; i > 0; --i)
        m_names[i] = m_names[i - 1];
    m_names[0] = path;
}

void CRecentFileList::Remove(int i)
{
    if (i < 0 || i >= GetSize())
        return;
    // An empty slot is appended so that the list keeps its size, which is also its capacity.
    m_names.erase(m_names.begin() + i);
    m_names.emplace_back();
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < GetSize(); ++i) {
        char entry[64];
        wsprintf(entry, static_cast<const char*>(m_entryFormat), i + 1);
        m_names[i] = app->GetProfileString(m_section, entry, "");
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    app->WriteProfileString(m_section, nullptr, nullptr);
    for (int i = 0; i < GetSize(); ++i) {
        // Entries are numbered by slot, so an empty slot leaves a gap in the section and is read
        // back as empty.
        if (m_names[i].IsEmpty())
            continue;
        char entry[64];
        wsprintf(entry, static_cast<const char*>(m_entryFormat), i + 1);
        app->WriteProfileString(m_section, entry, m_names[i]);
    }
}

// Example with maxLength 20: "C:\work\docs\old\a.txt" has 22 characters and the root becomes
// "C:\work". One trailing component gives "C:\work\...\a.txt" (17), which fits; two give 21, so
// the first is kept.
void CRecentFileList::AbbreviateName(CString& path, int maxLength, BOOL atLeastName)
{
    std::string full = static_cast<const char*>(path);
    if (static_cast<int>(full.size()) <= maxLength)
        return;
    CString title = FileTitle(path);
    if (title.GetLength() > maxLength) {
        path = atLeastName ? title : CString();
        return;
    }
    // The root: a network server and share, or the drive and the first directory.
    int rootLength = PathRootLength(full.c_str());
    std::string root = full.substr(0, static_cast<size_t>(rootLength));
    std::vector<std::string> rest = Components(full.substr(static_cast<size_t>(rootLength)));
    // At least two components are required, so the file name itself is never absorbed into the
    // root.
    if (!IsNetworkPath(full.c_str()) && !rest.empty() && rest.size() > 1) {
        if (!root.empty() && root.back() != '\\')
            root += '\\';
        root += rest.front();
        rest.erase(rest.begin());
    }
    // The candidates below bring their own backslash after the root.
    while (!root.empty() && root.back() == '\\')
        root.pop_back();
    std::string best;
    std::string tail;
    for (size_t k = 1; k <= rest.size(); ++k) {
        tail = "\\" + rest[rest.size() - k] + tail;
        std::string candidate = root + "\\..." + tail;
        if (static_cast<int>(candidate.size()) > maxLength)
            break;
        best = candidate;
    }
    path = best.empty() ? title : CString(best.c_str());
}

BOOL CRecentFileList::GetDisplayName(CString& text, int i, const char* currentDir, int currentDirLength,
                                     BOOL atLeastName) const
{
    if (i < 0 || i >= GetSize() || m_names[i].IsEmpty())
        return FALSE;
    const char* path = m_names[i];
    const char* file = FindFileName(path);
    int dirLength = static_cast<int>(file - path);
    // The directory part of the path includes its last separator, so currentDir must end with one,
    // and currentDirLength must count it, for the two to match.
    if (currentDir && dirLength == currentDirLength &&
        AnsiEqualNoCase(std::string_view(path, static_cast<size_t>(dirLength)),
                        std::string_view(currentDir, static_cast<size_t>(currentDirLength)))) {
        text = FileTitle(path);
        return TRUE;
    }
    text = m_names[i];
    if (m_maxDisplay != -1) {
        // The file part as its title, then the whole shortened.
        text = CString(std::string(path, static_cast<size_t>(dirLength)).c_str()) + FileTitle(path);
        AbbreviateName(text, m_maxDisplay, atLeastName);
    }
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* cmdUI)
{
    CMenu* menu = cmdUI ? cmdUI->m_pMenu : nullptr;
    if (!menu)
        return;
    if (m_originalText.IsEmpty())
        menu->GetMenuString(cmdUI->m_nIndex, m_originalText, MF_BYPOSITION);
    if (GetSize() == 0 || m_names[0].IsEmpty()) {
        if (!m_originalText.IsEmpty())
            cmdUI->SetText(m_originalText);
        cmdUI->Enable(FALSE);
        return;
    }
    // Clears the placeholder or the items of an earlier update. Ids from the command's own up to
    // GetSize() - 1 beyond it must belong to this list.
    for (int i = 0; i < GetSize(); ++i)
        menu->DeleteMenu(cmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
    // The current directory with its trailing separator, as entries' directory parts have it.
    char currentDir[260] = "";
    // One byte is held back so that the separator still fits after a path of the greatest length.
    if (!_getcwd(currentDir, sizeof currentDir - 1))
        currentDir[0] = 0;
    AddTrailingSeparator(currentDir, sizeof currentDir);
    int currentLength = static_cast<int>(std::strlen(currentDir));
    for (int i = 0; i < GetSize(); ++i) {
        CString name;
        if (!GetDisplayName(name, i, currentDir, currentLength))
            break;
        // "&" in a name is shown, not taken as a mnemonic.
        std::string shown;
        for (const char* p = name; *p; ++p) {
            shown += *p;
            if (*p == '&')
                shown += '&';
        }
        char number[16];
        // The digit wraps at ten: with base 0 the first entry gets "&1" and the tenth "&0".
        wsprintf(number, "&%d ", static_cast<int>((m_base + static_cast<UINT>(i) + 1) % 10));
        menu->InsertMenu(cmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, cmdUI->m_nID++,
                         (CString(number) + shown.c_str()));
    }
    // The loop left the index one past the last inserted item; stepping back makes it name that
    // item. The count is read again because items were deleted and inserted.
    cmdUI->m_nIndex--;
    cmdUI->m_nIndexMax = menu->GetMenuItemCount();
    cmdUI->m_bEnableChanged = TRUE;
}
