// The preferences: sound effects on or off, which first-use tips appear, and, while the CD
// graphics cache is in use, the cache's size. The values go into the user profile; the size
// is given to the open cache at once.
#pragma once

#include "controls/sheets/welcomeoptionspage.h"

#include <cstdint>
#include <functional>

class CAppProfile;
class CGraphicCache;

class CSoundPage : public COrvPropertyPage {
public:
    static constexpr UINT IDD = 155;
    static constexpr int IDC_ON = 265, IDC_OFF = 266;

    CSoundPage() : COrvPropertyPage(IDD) {}
    void DoDataExchange(CDataExchange* dx) override;

    int m_on = 1;
    int m_off = 0;  // always the negation of m_on
};

class CCachePage : public COrvPropertyPage {
public:
    static constexpr UINT IDD = 156;
    static constexpr int IDC_CACHE_SIZE = 1020, IDC_CACHE_SPIN = 1021, IDC_RECOMMENDED = 278, IDC_FREE = 279;
    static constexpr LONG kMegabyte = 1000000;
    static constexpr LONG kSmallest = 1 * kMegabyte, kLargest = 99 * kMegabyte;

    CCachePage() : COrvPropertyPage(IDD) {}

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Ignores -1; otherwise takes the size and marks the field and the figures for refresh.
    void SetSize(LONG bytes);
    // The field shows the size in megabytes; the figures show the recommended size and the
    // free space of the cache's drive.
    void Refresh();
    // Half of the free space and the cache together, from 1 to 5 megabytes, in steps of half
    // a megabyte; 5 megabytes when the free space is not known (-1).
    static LONG RecommendedSize(int64_t freeBytes, LONG cacheFileSize);
    // The size one megabyte up (direction 0) or down (1), from the whole megabytes of the
    // size now, kept within 1 to 99 megabytes.
    static LONG SteppedSize(LONG size, int direction);
    // The megabytes typed ("2.5" is 2,500,000 bytes); -1 for a text that is not a number.
    static int64_t ParseMegabytes(const char* text);
    void Spin(int direction);
    // Checks the typed size and takes it; FALSE (with its message shown, the field reset and
    // focused) when it is not a number or outside what the cache can take.
    BOOL Validate();
    void SelectAllInEdit();

    LONG m_size = -1;
    CGraphicCache* m_cache = nullptr;
    CString m_directory;
    CString m_text;
    BOOL m_refreshEdit = FALSE;
    BOOL m_refreshStatics = FALSE;

    // The free bytes of the drive of a directory; -1 when they cannot be found. The disk's
    // own unless another answer is given (a test's).
    int64_t FreeBytes(const CString& directory) const;
    std::function<int64_t(const CString&)> m_freeBytes;

protected:
    void OnVScroll(UINT code, UINT position, CWnd* bar);
    void ResetField();

    DECLARE_MESSAGE_MAP()
};

class CPreferencesSheet : public COrvPropertySheet {
    DECLARE_DYNAMIC(CPreferencesSheet)
public:
    static constexpr UINT IDS_CAPTION = 33;

    // The cache page only when withCache.
    CPreferencesSheet(UINT firstPage, BOOL withCache);

    CSoundPage m_soundPage;
    CWelcomeOptionsPage m_welcomePage;
    CCachePage m_cachePage;
};

// Runs the sheet on its first page and, after OK, stores what changed: [Workspace] Size
// (with the open cache's new limit), [Welcome] Flags and [Configuration] "Sound Effects" in
// the user profile, and the application's sound-effects flag. Answers the sheet's result.
int RunPreferences(UINT firstPage, INT16& soundEffects, CGraphicCache* cache, const CAppProfile& profile);
// The same on a sheet made by the caller (with the cache page when the cache is open).
int RunPreferences(CPreferencesSheet& sheet, INT16& soundEffects, CGraphicCache* cache, const CAppProfile& profile);
