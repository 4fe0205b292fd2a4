/*
 * Runs the preferences sheet and stores its choices. RunPreferences fills the pages from the
 * caller's sound setting, the cache and the user's profile, shows the sheet, and after IDOK writes
 * the values back, with each group guarded on its own. The cache page keeps its accepted size in
 * m_size; SetSize marks the edit and the figures as stale, and Refresh rewrites what is marked.
 * Text typed into the edit reaches m_size only through Validate during the data exchange.
 */
#include "app/dialogs/preferencessheet.h"

#include "app/core/appprofile.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "app/core/workspacecache.h"
#include "app/dialogs/messages.h"
#include "platform/framework/exceptions.h"
#include "platform/winframework/ddx.h"
#include "storage/fileutil.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr UINT IDS_FREE_UNKNOWN = 151;
constexpr UINT IDS_NOT_A_SIZE = 152, IDS_TOO_SMALL = 153, IDS_TOO_LARGE = 154, IDS_NO_ROOM = 155;
constexpr UINT IDS_CACHE_REFUSED = 156;

// Megabytes rounded to hundredths, as the figures show them.
CString Megabytes(int64_t bytes)
{
    char text[32];
    // Integer division does the rounding: 1235000 bytes become 124 hundredths and show as 1.24 Mb.
    std::snprintf(text, sizeof text, "%.2f Mb", static_cast<double>((bytes + 5000) / 10000) * 0.01);
    return text;
}

// Exceptions of one settings write are caught, so that the others are still written.
template <class Write>
void Guarded(Write write)
{
    try {
        write();
    } catch (CException* e) {
        // Framework exceptions are caught by pointer and must be freed with Delete; other
        // exception types pass through.
        e->Delete();
    }
}

}  // namespace

// ---- sound ----

void CSoundPage::DoDataExchange(CDataExchange* dx)
{
    COrvPropertyPage::DoDataExchange(dx);
    // The two boxes are a pair derived from m_on. m_off is computed before the exchange when
    // loading and after it when saving, so the fields stay opposite and the "on" box decides.
    if (!dx->m_bSaveAndValidate)
        m_off = m_on ? 0 : 1;
    DDX_Check(dx, IDC_ON, m_on);
    DDX_Check(dx, IDC_OFF, m_off);
    if (dx->m_bSaveAndValidate)
        m_off = m_on ? 0 : 1;
}

// ---- the cache ----

BEGIN_MESSAGE_MAP(CCachePage, COrvPropertyPage)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

BOOL CCachePage::OnInitDialog()
{
    try {
        if (m_cache) {
            // The directory keeps its closing separator: C:\WORK\CACHE.DAT gives C:\WORK\, and
            // D:CACHE.DAT gives D:. With neither separator it stays empty, and the disk's free
            // space then counts as unknown.
            CString path = m_cache->GetResolvedFilePath();
            int end = path.ReverseFind('\\');
            if (end < 0)
                end = path.ReverseFind(':');
            m_directory = end >= 0 ? path.Left(end + 1) : CString();
            SetSize(m_cache->GetMaxSize());
        }
    } catch (CException* e) {
        e->Delete();
    }
    COrvPropertyPage::OnInitDialog();
    SendDlgItemMessage(IDC_CACHE_SIZE, EM_LIMITTEXT, 6);
    GotoDlgCtrl(GetDlgItem(IDC_CACHE_SIZE));
    // The focus was set to the size edit above, so Windows must not move it.
    return FALSE;
}

BOOL CCachePage::OnSetActive()
{
    const BOOL result = COrvPropertyPage::OnSetActive();
    // The figures are marked again at each activation, because free space and the cache file may
    // have changed meanwhile.
    m_refreshStatics = TRUE;
    Refresh();
    return result;
}

void CCachePage::SetSize(LONG bytes)
{
    // -1 stands for an unknown size and leaves the present one in place.
    if (bytes == -1)
        return;
    m_size = bytes;
    m_refreshEdit = m_refreshStatics = TRUE;
}

void CCachePage::Refresh()
{
    // Without a window the marks stay set, so a size given before the page exists is shown by a
    // later call.
    if (!GetSafeHwnd())
        return;
    if (m_refreshEdit && m_size != -1) {
        FormatDecimal(m_size * 0.000001, 2, m_text);
        SetDlgItemText(IDC_CACHE_SIZE, m_text);
        m_refreshEdit = FALSE;
    }
    if (m_refreshStatics && m_size != -1 && m_cache) {
        const int64_t free = FreeBytes(m_directory);
        const LONG current = m_cache->GetCacheFileSize();
        SetDlgItemText(IDC_RECOMMENDED, Megabytes(RecommendedSize(free, current)));
        if (free < 0) {
            CString unknown;
            SetDlgItemText(IDC_FREE, LoadResourceString(IDS_FREE_UNKNOWN, unknown));
        } else {
            SetDlgItemText(IDC_FREE, Megabytes(free));
        }
        m_refreshStatics = FALSE;
    }
}

LONG CCachePage::RecommendedSize(int64_t freeBytes, LONG cacheFileSize)
{
    // With unknown free space the recommendation is the upper limit of five megabytes.
    if (freeBytes < 0)
        return 5 * kMegabyte;
    // The cache's own file counts as room, since its space is already the cache's. 4600000 bytes
    // free and an empty cache halve to 2300000, which rounds to the nearest half million as
    // 2500000.
    int64_t s = std::clamp<int64_t>((freeBytes + cacheFileSize) / 2, kMegabyte, 5 * kMegabyte);
    return static_cast<LONG>((s + 250000) / 500000 * 500000);
}

LONG CCachePage::SteppedSize(LONG size, int direction)
{
    // Rounds to a whole megabyte before stepping: 2.4 becomes 2, then 3 going up (direction 0) or
    // 1 going down. A step down that would end below one megabyte is not taken.
    int64_t s = (static_cast<int64_t>(size) + 500000) / kMegabyte * kMegabyte;
    if (direction == 0)
        s += kMegabyte;
    else if (s - kMegabyte >= kMegabyte)
        s -= kMegabyte;
    return static_cast<LONG>(std::clamp<int64_t>(s, kSmallest, kLargest));
}

void CCachePage::Spin(int direction)
{
    const LONG stepped = SteppedSize(m_size, direction);
    if (stepped == m_size)
        return;
    SetSize(stepped);
    Refresh();
    // The new text is selected only when the edit has the focus, so typing replaces it.
    if (CWnd* edit = GetDlgItem(IDC_CACHE_SIZE); edit && CWnd::GetFocus() == edit)
        SelectAllInEdit();
}

void CCachePage::OnVScroll(UINT code, UINT, CWnd*)
{
    if (code == SB_LINEUP)
        Spin(0);
    else if (code == SB_LINEDOWN)
        Spin(1);
}

void CCachePage::SelectAllInEdit() { SendDlgItemMessage(IDC_CACHE_SIZE, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF)); }

int64_t CCachePage::ParseMegabytes(const char* text)
{
    // 64 bits, held below what the largest size could ever need, so that no run of digits
    // overflows.
    constexpr int64_t kCeiling = int64_t{1} << 50;
    // For "2.5" the 2 adds two megabytes and the point sets place to a tenth, of which the 5 adds
    // five. Dividing place by ten ends at 0, so further decimals add nothing.
    int64_t value = 0, place = 0;  // place: the worth of the next digit after the point
    bool point = false, digits = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        // Blanks are skipped anywhere, so "1 0" reads as ten.
        if (c == ' ' || c == '\t')
            continue;
        if (c == '.') {
            if (point)
                return -1;
            point = true;
            place = kMegabyte / 10;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (!point)
                value = std::min(kCeiling, value * 10 + (c - '0') * int64_t{kMegabyte});
            else {
                value += (c - '0') * place;
                place /= 10;
            }
        } else {
            return -1;
        }
    }
    // An empty text or a lone point has no digit and is refused like any other bad text.
    return digits ? value : -1;
}

void CCachePage::ResetField()
{
    // Puts the last accepted size back in place of the refused text.
    m_refreshEdit = TRUE;
    Refresh();
    GotoDlgCtrl(GetDlgItem(IDC_CACHE_SIZE));
}

BOOL CCachePage::Validate()
{
    char text[100] = {};
    GetDlgItemText(IDC_CACHE_SIZE, text, sizeof text);
    // The tests run from unreadable text through the limits to disk space, so one message at most
    // appears. The space test adds the present cache file to the free bytes and is left out when
    // the free space is unknown.
    const int64_t value = ParseMegabytes(text);
    bool ok = false;
    if (value < 0) {
        if (const CProductTexts* texts = GetProductTexts())
            texts->MessageBox(IDS_NOT_A_SIZE, 0, MB_OK | MB_ICONEXCLAMATION);
        else
            ShowLibraryMessage(this, IDS_NOT_A_SIZE, 0, MB_OK | MB_ICONEXCLAMATION);
    } else if (value < kSmallest) {
        ShowLibraryMessage(this, IDS_TOO_SMALL, 0, MB_OK | MB_ICONEXCLAMATION, 1);
    } else if (value > kLargest) {
        ShowLibraryMessage(this, IDS_TOO_LARGE, 0, MB_OK | MB_ICONEXCLAMATION, 99);
    } else if (const int64_t free = m_cache ? FreeBytes(m_directory) : -1;
               m_cache && free >= 0 && free + m_cache->GetCacheFileSize() < value) {
        ShowLibraryMessage(this, IDS_NO_ROOM, 0, MB_OK | MB_ICONEXCLAMATION);
    } else {
        ok = true;
    }
    if (!ok) {
        ResetField();
        return FALSE;
    }
    SetSize(static_cast<LONG>(value));
    Refresh();
    return TRUE;
}

void CCachePage::DoDataExchange(CDataExchange* dx)
{
    COrvPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_CACHE_SIZE, m_text);
    // Validate has already shown its message and restored the field; Fail then breaks off the
    // exchange.
    if (dx->m_bSaveAndValidate && !Validate())
        dx->Fail();
}

int64_t CCachePage::FreeBytes(const CString& directory) const
{
    // When m_freeBytes is set, it answers in place of the disk.
    if (m_freeBytes)
        return m_freeBytes(directory);
    if (directory.IsEmpty())
        return -1;
    const int64_t free = GetDiskFreeBytes(directory);
    return free < 0 ? -1 : free;
}

// ---- the sheet ----

IMPLEMENT_DYNAMIC(CPreferencesSheet, COrvPropertySheet)

CPreferencesSheet::CPreferencesSheet(UINT firstPage, BOOL withCache)
    : COrvPropertySheet(IDS_CAPTION, nullptr, firstPage)
{
    // The order of adding gives the numbers that firstPage uses: 0 sound, 1 welcome, 2 the cache
    // when present.
    AddPage(&m_soundPage);
    AddPage(&m_welcomePage);
    if (withCache)
        AddPage(&m_cachePage);
}

int RunPreferences(UINT firstPage, INT16& soundEffects, CGraphicCache* cache, const CAppProfile& profile)
{
    // A cache that is not open counts as none, so the sheet gets no cache page.
    if (cache && !cache->IsOpen())
        cache = nullptr;
    CPreferencesSheet sheet(firstPage, cache != nullptr);
    return RunPreferences(sheet, soundEffects, cache, profile);
}

int RunPreferences(CPreferencesSheet& sheet, INT16& soundEffects, CGraphicCache* cache, const CAppProfile& profile)
{
    // Tested again for callers that bring their own sheet.
    if (cache && !cache->IsOpen())
        cache = nullptr;
    sheet.m_soundPage.m_on = soundEffects ? 1 : 0;
    if (cache) {
        // Done before the sheet opens, because the cache page reads its starting size from the
        // cache.
        Guarded([&] { cache->SetMaxSize(profile.GetWorkspaceSize()); });
        sheet.m_cachePage.m_cache = cache;
    }
    const CIniFile& user = profile.User();
    const DWORD oldFlags = user.ReadULong("Welcome", "Flags", 0);
    sheet.m_welcomePage.LoadFlags(oldFlags);

    const int result = sheet.DoModal();
    // Any other result returns before a setting is written, and soundEffects keeps its value.
    if (result != IDOK)
        return result;

    if (cache) {
        Guarded([&] {
            char size[16];
            std::snprintf(size, sizeof size, "%ld", static_cast<long>(sheet.m_cachePage.m_size));
            user.WriteString("Workspace", "Size", size);
            if (cache->SetMaxSize(sheet.m_cachePage.m_size) != 0)
                ShowLibraryMessage(nullptr, IDS_CACHE_REFUSED, 0, MB_OK | MB_ICONEXCLAMATION);
        });
    }
    Guarded([&] {
        const DWORD newFlags = sheet.m_welcomePage.ApplyToFlags(oldFlags);
        // Unchanged flags are not written.
        if (newFlags != oldFlags)
            user.WriteULong("Welcome", "Flags", newFlags);
    });
    const INT16 sound = static_cast<INT16>(sheet.m_soundPage.m_on ? 1 : 0);
    // The old value is reduced to 0 or 1 first, so another nonzero value with the box still on is
    // no change.
    if (sound != (soundEffects ? 1 : 0))
        Guarded([&] { user.WriteUInt("Configuration", "Sound Effects", static_cast<UINT>(sound)); });
    // The caller gets the new choice even when writing it raised a caught exception.
    soundEffects = sound;
    return result;
}
