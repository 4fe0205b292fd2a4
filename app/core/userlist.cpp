/*
 * Turns the logon name into a user number, the 1-based place of the name in a shared file of
 * fixed-size records. InitializeNetwork finds the name and passes it to RegisterNetworkUser, which
 * has the list opened and searched, a new name appended, and an error code turned into a text. The
 * list is held exclusively from the open to the closing Abort, so two programs cannot append at
 * the same place. Records are only ever added at the end here, which keeps the numbers already
 * given out valid.
 */
#include "app/core/userlist.h"

#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/framework/cfile.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/system.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr char kSignature[] = "Corvelliant Opal network user id file.";
constexpr char kNotice[] = "Shared list of the program's users.";
// The header is filled at fixed offsets; a text of another length would shift the notice at 38 or
// the line end at 73.
static_assert(sizeof kSignature - 1 == 38 && sizeof kNotice - 1 == 35);

DWORD g_retryPause = 1000;
void (*g_retryWait)(int) = nullptr;

// Only a to z are folded, independent of the locale; accented letters must match byte for byte.
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    // Equal only when both names end together: "ANN" does not match "Anna".
    return *a == *b;
}

CString LoadText(UINT id)
{
    CString text;
    LoadResourceString(id, text);
    return text;
}

}  // namespace

void SetUserListRetryPause(DWORD ms) { g_retryPause = ms; }

void SetUserListRetryWait(void (*wait)(int failedAttempts)) { g_retryWait = wait; }

BOOL GetNetworkUserName(CString& name)
{
    name.Empty();
    char buffer[48] = {};
    UINT size = sizeof buffer;
    // An empty logon name is treated like a failed call, and the environment variable is tried
    // next.
    if (WNetGetUser(buffer, &size) == WN_SUCCESS)
        name = buffer;
    if (name.IsEmpty()) {
        if (const char* variable = std::getenv("TRBUSER"))
            name = variable;
    }
    // The record's name field holds 47 characters and the zero.
    if (name.GetLength() > userlist::kMaxName)
        name = name.Left(userlist::kMaxName);
    if (!name.IsEmpty())
        return FALSE;
    name = LoadText(23306);
    if (name.GetLength() > userlist::kMaxName)
        name = name.Left(userlist::kMaxName);
    return TRUE;
}

namespace {

// Writes the header of a list that holds no record yet; FALSE when a write fails.
BOOL WriteListHeader(CFile& file)
{
    try {
        // Zeroed first, which supplies the 32 zero bytes from offset 76 to the end of the header.
        char header[userlist::kHeaderSize] = {};
        std::memcpy(header, kSignature, 38);
        std::memcpy(header + 38, kNotice, 35);
        header[73] = '\r';
        header[74] = '\n';
        header[75] = 0x1A;
        file.Write(header, sizeof header);
        return TRUE;
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
}

// The create: 0; kLocked when another program holds the file it has just made (two first
// starts at once); kCannotCreate otherwise. An existing list is opened, never emptied.
INT16 CreateList(LPCSTR path, CFile& file)
{
    CFileException error;
    // modeNoTruncate keeps the records of a list that another program made in the meantime.
    if (!file.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::shareExclusive,
                   &error))
        return error.m_cause == CFileException::sharingViolation ? userlist::kLocked : userlist::kCannotCreate;
    DWORD length = 0;
    try {
        length = file.GetLength();
    } catch (CException* e) {
        e->Delete();
    }
    // Another start made the list between our look and our create: it is opened as it is.
    if (length > 0)
        return 0;
    if (WriteListHeader(file))
        return 0;
    // A list without a complete header is removed, so that the next start does not find it
    // damaged. Abort closes the file without throwing, and it must be closed before the removal.
    file.Abort();
    TRY { CFile::Remove(path); }
    CATCH(CFileException, e2) { e2->Delete(); }
    END_CATCH
    return userlist::kCannotCreate;
}

}  // namespace

// There is no retry here, so a list held by another program is reported as not creatable.
INT16 CreateNetworkUserList(LPCSTR path, CFile& file)
{
    INT16 result = CreateList(path, file);
    return result == userlist::kLocked ? userlist::kCannotCreate : result;
}

INT16 OpenUserList(LPCSTR path, CFile& file, LONG* records)
{
    if (!path || !*path)
        return userlist::kNoPath;
    // Stands when all three attempts fail. An open that fails for a cause other than a missing
    // file is retried and ends up as kLocked too.
    INT16 result = userlist::kLocked;
    for (int attempt = 0; attempt < 3; ++attempt) {
        CFileException error;
        if (file.Open(path, CFile::modeReadWrite | CFile::shareExclusive, &error)) {
            result = 0;
            break;
        }
        if (error.m_cause == CFileException::fileNotFound) {
            // The retries hold for the create too: the other start is writing the list.
            result = CreateList(path, file);
            if (result != userlist::kLocked)
                break;
        }
        // No wait after the last attempt: with the default pause a locked list costs two waits,
        // about two seconds.
        if (attempt < 2) {
            if (g_retryWait)
                g_retryWait(attempt + 1);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(g_retryPause));
        }
    }
    if (result != 0)
        return result;
    LONG count = -1;
    DWORD length = 0;
    try {
        length = file.GetLength();
        // A list whose maker was still to write its header when we took it (its create
        // came between our look and our open): the header is written here.
        if (length == 0 && WriteListHeader(file))
            length = file.GetLength();
        // A length of 206 gives (206 - 108) / 49 = 2 records.
        count = (static_cast<LONG>(length) - userlist::kHeaderSize) / userlist::kRecordSize;
    } catch (CException* e) {
        e->Delete();
        count = -1;
    }
    // The division drops a remainder, so the length is computed back: 200 bytes give 1 record, but
    // 108 + 49 is 157, and the list counts as damaged. This also catches a file of 100 bytes,
    // where the division gives 0.
    if (count < 0 || static_cast<LONG>(length) != userlist::kHeaderSize + userlist::kRecordSize * count) {
        file.Abort();
        return userlist::kDamaged;
    }
    *records = count;
    return 0;
}

INT16 FindOrAppendName(LPCSTR name, CFile& file, LONG* records)
{
    // An empty name stands for the default user: number 0, with no record read or written.
    if (!name || !*name)
        return 0;
    try {
        file.Seek(userlist::kHeaderSize, CFile::begin);
        BYTE record[userlist::kRecordSize];
        for (LONG i = 1; i <= *records; ++i) {
            if (file.Read(record, sizeof record) != sizeof record)
                return userlist::kDamaged;
            // One byte longer than the name field, so the stored name ends in a zero even if all
            // 48 bytes are used. The length byte is not consulted.
            char stored[userlist::kRecordSize] = {};
            std::memcpy(stored, record + 1, userlist::kRecordSize - 1);
            if (SameName(stored, name))
                return static_cast<INT16>(i);
        }
        // The loop has read every record, so the file position is at the end and the write below
        // appends.
        std::memset(record, 0, sizeof record);
        size_t length = std::strlen(name);
        if (length > static_cast<size_t>(userlist::kMaxName))
            length = userlist::kMaxName;
        record[0] = static_cast<BYTE>(length);
        std::memcpy(record + 1, name, length);
        file.Write(record, sizeof record);
        // A write error must show up here, because FindOrAddUser closes with Abort, which ignores
        // errors.
        file.Flush();
        ++*records;
        return static_cast<INT16>(*records);
    } catch (CException* e) {
        e->Delete();
    }
    return userlist::kDamaged;
}

INT16 FindOrAddUser(LPCSTR name, LPCSTR listPath, INT16* count)
{
    *count = 1;
    CFile file;
    LONG records = 0;
    INT16 result = OpenUserList(listPath, file, &records);
    if (result == 0) {
        *count = static_cast<INT16>(records + 1);
        result = FindOrAppendName(name, file, &records);
    }
    // The file is closed on success and failure alike, which lets other programs at the list
    // again.
    if (file.m_hFile != CFile::hFileNull)
        file.Abort();
    return result;
}

BOOL RegisterNetworkUser(LPCSTR name, LPCSTR listPath, CUserIdentity& identity, CString& message)
{
    message.Empty();
    INT16 count = 0;
    identity.number = FindOrAddUser(name, listPath, &count);
    if (identity.number >= 0)
        return TRUE;
    UINT id = identity.number == userlist::kLocked         ? 22318
              : identity.number == userlist::kDamaged      ? 22319
              : identity.number == userlist::kCannotCreate ? 22320
                                                           : 0;
    // kNoPath has no text: start-up goes on, and identity.number keeps the -4.
    if (id == 0)
        return TRUE;
    message = WinFormat(LoadText(id), listPath);
    return FALSE;
}

BOOL InitializeNetwork(BOOL addOn, LPCSTR listPath, CUserIdentity& identity, CString& message)
{
    message.Empty();
    if (addOn) {
        identity.name = LoadText(23306);
        identity.number = 0;
        return TRUE;
    }
    CString name;
    BOOL usedDefault = GetNetworkUserName(name);
    if (name.IsEmpty()) {
        message = LoadText(22324);
        return FALSE;
    }
    identity.name = name;
    // The default text is not entered in the list. The empty name yields number 0, yet the list is
    // still opened, so a locked or damaged one ends start-up here too.
    return RegisterNetworkUser(usedDefault ? "" : static_cast<LPCSTR>(name), listPath, identity, message);
}

void NumberTempPrefix(char* prefix, INT16 userNumber)
{
    char digits[8];
    wsnprintf(digits, sizeof digits, "%03d", static_cast<int>(userNumber));
    // Copies three digits without the zero, so the rest of the prefix stays: user 12 turns "~xxxD"
    // into "~012D".
    std::memcpy(prefix + 1, digits, 3);
}
