/*
 * Reads and writes the application's settings and prepares the user's directory and profile at
 * start-up. Reads through GetIniString and GetIniInt try the user file before the machine file,
 * and the writes go to the user file. SetupUserDirectory must run before SetupUserProfile, which
 * places USER.INI in the directory the path manager then holds. ReadAppConfiguration needs both
 * profile files set, as it fills the start-up values through the same two-level lookup.
 */
#include "app/core/appprofile.h"

#include "app/core/configformat.h"
#include "app/core/pathmanager.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/framework/exceptions.h"
#include "storage/errorcode.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"
#include "storage/storagefile.h"

#include <cstdlib>
#include <new>
#include <vector>

CString CAppProfile::GetIniString(LPCSTR section, LPCSTR key, LPCSTR defaultValue) const
{
    return GetTwoLevelIniString(m_user, m_machine, section, key, defaultValue);
}

INT16 CAppProfile::GetIniInt(LPCSTR section, LPCSTR key, INT16 defaultValue) const
{
    return GetTwoLevelIniInt(m_user, m_machine, section, key, defaultValue);
}

BOOL CAppProfile::WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) const
{
    return m_user.WriteString(section, key, value);
}

BOOL CAppProfile::WriteProfileInt(LPCSTR section, LPCSTR key, int value) const
{
    return m_user.WriteString(section, key, WinFormat("%d", value).c_str());
}

DWORD CAppProfile::GetSenderId() const
{
    // Only the user file is asked, so a sender in the machine file has no effect. Exceptions end
    // here, and the caller sees the "no sender" value instead.
    try {
        return m_user.ReadULong("SenderInformationDialog", "SenderId", 0xFFFFFFFFu);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0xFFFFFFFFu;
}

void CAppProfile::SetSenderId(DWORD id) const
{
    try {
        m_user.WriteULongOrRemove("SenderInformationDialog", "SenderId", id, 0xFFFFFFFFu);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
}

LONG CAppProfile::GetWorkspaceSize() const
{
    CString text = GetIniString("Workspace", "Size", "5000000");
    // Reading stops at the first character that is not a digit, so "6000K" gives 6000, and text
    // without a leading number gives 0.
    return std::strtol(text, nullptr, 10);
}

CAppProfile& GetAppProfile()
{
    // Made on the first call and shared by every caller until the program ends.
    static CAppProfile profile;
    return profile;
}

BOOL SetupUserDirectory(CAppProfile& profile, CPathManager& paths, INT16 userNumber, BOOL addOn, CString* message)
{
    CString directory;
    if (addOn) {
        directory = paths.GetProgramDirectory();
    } else {
        constexpr char kDefault[] = "USER%03d";
        CString format = kDefault;
        try {
            CString defaultDir = profile.Machine().ReadString("Users", "DefaultDir", kDefault);
            // User 7 has the key "007DIR"; without it DefaultDir applies, and without that
            // "USER%03d", which gives "USER007". If either read throws, the format keeps its
            // built-in value.
            format = profile.Machine().ReadString("Users", WinFormat("%03dDIR", userNumber).c_str(), defaultDir);
        } catch (CException* e) {
            e->Delete();
        } catch (const std::bad_alloc&) {
        }
        // The value comes from a file: only a format with one integer conversion is used.
        if (!FormatConfigNumber(format, userNumber, directory))
            FormatConfigNumber(kDefault, userNumber, directory);
    }
    paths.SetUserDirectory(directory);
    // Read back from the path manager instead of using the text just set, so the checks, the
    // creation and the message all use the directory as the manager gives it.
    CString resolved = paths.GetUserDirectory();
    CString root;
    GetPathRoot(resolved, root);
    CString bare = resolved;
    RemoveTrailingBackslash(bare, TRUE);
    // A drive root or a share root is never made.
    bool isRoot = bare.GetLength() <= root.GetLength() + 1 && DirectoryExists(bare);
    if (isRoot || EnsureDirectoryExists(bare))
        return TRUE;
    if (message) {
        CString format;
        LoadResourceString(412, format);
        *message = WinFormat(format, static_cast<LPCSTR>(resolved));
    }
    return FALSE;
}

// The source is opened before the target is created, so a missing source leaves an existing target
// as it was.
ERRORCODE CopyStorageFile(LPCSTR from, LPCSTR to)
{
    CStorageFile source(from);
    source.SetOpenMode(0x20);  // read, deny write
    CStorageFile target(to);
    target.SetOpenMode(0x12);
    if (ERRORCODE error = source.Open())
        return error;
    ERRORCODE error = target.Create();
    std::vector<char> buffer(8192);
    while (error == ERRORCODE_None) {
        uint16_t got = 0;
        error = source.Read(buffer.data(), static_cast<uint16_t>(buffer.size()), &got);
        // The last block is usually shorter than the buffer and must still be written, so a short
        // read is no error. A file of 10000 bytes gives 8192, then 1808, and the next read of 0
        // bytes ends the loop.
        if (error == ERRORCODE_ShortRead)
            error = ERRORCODE_None;
        if (error != ERRORCODE_None || got == 0)
            break;
        error = target.Write(buffer.data(), got);
    }
    source.Close();
    // Closing can fail as well and then counts as a failed copy, but an earlier error is the one
    // returned. The target is closed before it is removed.
    ERRORCODE closed = target.Close();
    if (error == ERRORCODE_None)
        error = closed;
    if (error != ERRORCODE_None)
        target.Remove();
    return error;
}

BOOL SetupUserProfile(CAppProfile& profile, CPathManager& paths, BOOL addOn, LPCSTR programIniName, CString* message)
{
    CString path;
    JoinPath(path, addOn ? paths.GetProgramDirectory() : paths.GetUserDirectory(), addOn ? programIniName : "USER.INI");
    // Set before the copy, so the profile has its path even when FALSE is returned. An existing
    // USER.INI is never overwritten by the defaults.
    profile.SetUserProfile(path);
    if (addOn || FileExists(path))
        return TRUE;
    ERRORCODE error = CopyStorageFile("ORVINI.DEF", path);
    if (error == ERRORCODE_None)
        return TRUE;
    if (message) {
        CString format;
        LoadResourceString(22412, format);
        *message = WinFormat(format, static_cast<int>(error), static_cast<LPCSTR>(path));
    }
    return FALSE;
}

void ReadAppConfiguration(const CAppProfile& p, CAppConfiguration& c)
{
    c.seeMessages = p.GetIniInt("Debug", "SeeMessages", 0);
    c.seeHelp = p.GetIniInt("Debug", "SeeHelp", 0);
    c.seeProfile = p.GetIniInt("Debug", "SeeProfile", 0);
    c.editTemplates = p.GetIniInt("Debug", "EditTemplates", c.editTemplates);
    c.makeTemplates = p.GetIniInt("Debug", "MakeTemplates", c.makeTemplates);
    c.fixTemplates = p.GetIniInt("Debug", "FixTemplates", c.fixTemplates);
    c.no386 = p.GetIniInt("Debug", "No386", 0);
    c.useDDBs = p.GetIniInt("Configuration", "UseDDBs", 1);
    // -1 stands for a missing key. Then NewMargins decides: nonzero gives style 3, zero gives
    // style 0. A stored 2 becomes 1, and other values are kept.
    INT16 style = p.GetIniInt("Configuration", "MarginStyle", -1);
    if (style == -1)
        style = p.GetIniInt("Configuration", "NewMargins", 1) ? 3 : 0;
    else if (style == 2)
        style = 1;
    c.marginStyle = style;
    c.addressBook = p.GetIniString("Configuration", "AddressBookV3", "[[A]]\\ADDRESS.ABK");
    c.senderBook = p.GetIniString("Configuration", "SenderBook", "[[A]]\\SENDER\\SENDER.ABK");
    c.undoLimit = p.GetIniInt("Configuration", "UndoLimit", 25);
    c.showRulers = p.GetIniInt("Configuration", "ShowRulers", 1);
    c.snapToRulers = p.GetIniInt("Configuration", "SnapToRulers", 0);
    c.soundEffects = p.GetIniInt("Configuration", "Sound Effects", 1);
    c.skipShareTest = p.GetIniInt("Configuration", "SkipShareTest", 0);
    c.showMovie = p.GetIniInt("Configuration", "ShowMovie", 1);
    // The way through uint16_t lets sizes above 32767 work: 40000 held in an INT16 is -25536, and
    // the cast makes it 40000 again, or 40960000 bytes. The largest, 65535, still fits a LONG
    // after the multiplication.
    c.minDiskSpace = static_cast<LONG>(static_cast<uint16_t>(p.GetIniInt("Image", "MinDiskSpaceK", 300))) * 1024;
    c.maxScaleUp = p.GetIniInt("Image", "MaxScaleUp", 1);
    c.maxScaleDown = p.GetIniInt("Image", "MaxScaleDown", 1);
    // The order must match the indexes of CAppConfiguration::bars.
    static const char* const kBars[6] = {"ShowStatus", "ShowGlobal", "ShowText", "ShowAdd", "ShowPlace", "ShowModify"};
    for (int i = 0; i < 6; ++i)
        c.bars[i] = p.GetIniInt("Bars", kBars[i], 1);
    c.printerIniFile = p.GetIniString("Printer", "IniFile", "ORVPRINT.INI");
    c.photoCdDraft = p.GetIniInt("PhotoCD", "Draft", c.photoCdDraft);
    c.photoCdProof = p.GetIniInt("PhotoCD", "Proof", c.photoCdProof);
    c.fontCacheKSize = p.GetIniInt("Fonts", "CacheKSize", 512);
    c.defaultFace = p.GetIniString("Fonts", "DefaultFace", "Tiempo");
    c.defaultFontSize = p.GetIniInt("Fonts", "DefaultSize", 36);
    c.workspaceFile = p.GetIniString("Workspace", "File", "[[U]]\\ORV.WRK");
    // Read as text by its own method because an INT16 cannot hold values such as 5000000.
    c.workspaceSize = p.GetWorkspaceSize();
}

void SaveAddressBookPaths(const CAppProfile& profile, const CAppConfiguration& config)
{
    // An empty path is skipped, so the value already in the profile stays.
    if (!config.addressBook.IsEmpty())
        profile.WriteProfileString("Configuration", "AddressBookV3", config.addressBook);
    if (!config.senderBook.IsEmpty())
        profile.WriteProfileString("Configuration", "SenderBook", config.senderBook);
}
