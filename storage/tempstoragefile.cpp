/*
 * Gives a storage file a unique temporary name and deletes the file it created. Construction only
 * chooses the name; a successful exclusive creation sets m_remove. That flag then decides whether
 * Open reopens or creates, and whether RemoveOwnedFile has anything to delete.
 */
#include "storage/tempstoragefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel/dosfs.h"

namespace {

// Read when a prefix is numbered, so a later change does not rename objects already constructed.
int16_t g_userNumber = 0;

const char* TempDirectoryOrDefault()
{
    const char* directory = CStorageFile::GetTempDirectory();
    return directory ? directory : "";
}

// Goes through a CFileException so that a failed open and a failed OpenDescriptor share one
// mapping to error codes.
ERRORCODE ErrnoCode(int error)
{
    CFileException e(CFileException::ErrnoToException(error), DosErrorFromErrno(error));
    return MapFileExceptionCause(&e);
}

}  // namespace

void SetTempPrefixUserNumber(int16_t number) { g_userNumber = number; }

std::string NumberedTempPrefix(const char* prefix)
{
    std::string text = prefix ? prefix : "";
    if (text.size() == 5 && text.compare(0, 4, "~xxx") == 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(g_userNumber));
        // Exactly three characters are copied, which keeps the prefix at five: 42 gives "~042D",
        // and 1234 gives "~123D".
        text.replace(1, 3, digits, 3);
    }
    return text;
}

CTempStorageFile::CTempStorageFile(const char* prefix) : CStorageFile(static_cast<const char*>(nullptr))
{
    if (prefix) {
        m_prefix = NumberedTempPrefix(prefix);
        std::string name = MakeUniqueTempName(TempDirectoryOrDefault(), m_prefix);
        // The base version is named explicitly because this class's own SetName refuses every
        // name.
        if (!name.empty())
            CStorageFile::SetName(name.c_str());
    }
}

CTempStorageFile::~CTempStorageFile() { RemoveOwnedFile(); }

void CTempStorageFile::RemoveOwnedFile()
{
    if (!m_remove)
        return;
    // Cleared before the attempt, so a removal that fails is not tried again.
    m_remove = FALSE;
    const BOOL saved = m_throw;
    // The destructor comes through here, so a failed removal must not throw.
    m_throw = FALSE;
    Remove();
    m_throw = saved;
}

ERRORCODE CTempStorageFile::OpenFileObject(UINT mode)
{
    if (m_name.IsEmpty())
        return ERRORCODE_NoName;
    if (m_file == nullptr) {
        m_file = CreateFileObject();
        if (m_file == nullptr)
            return ERRORCODE_OutOfMemory;
    }
    const bool create = (mode & CreateBit) != 0;
    int fd = -1;
    if (create) {
        fd = ::open(DosPathToHost(m_name.str()).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            // Another file took the name since it was made: a new one of the same prefix.
            std::string name;
            fd = CreateUniqueTempFile(TempDirectoryOrDefault(), m_prefix, name);
            // Later reopening and removal must use the name actually created.
            if (fd >= 0)
                m_name = name.c_str();
        }
    } else {
        fd = ::open(DosPathToHost(m_name.str()).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return ErrnoCode(errno);
    CFileException e;
    // The file is empty already: nothing to truncate.
    if (!m_file->OpenDescriptor(fd, m_name, mode & ~CreateBit, &e)) {
        // Ownership is not recorded yet, so nothing else would delete the file just created.
        if (create)
            DosRemove(m_name.str());
        return MapFileExceptionCause(&e);
    }
    if (create)
        m_remove = TRUE;
    return ERRORCODE_None;
}

ERRORCODE CTempStorageFile::Create()
{
    // An old file left in place would make the exclusive creation hit its own name and move to
    // another, orphaning the old one.
    RemoveOwnedFile();
    return CStorageFile::Create();
}

// The first Open creates the file; once it is owned, Open keeps its contents.
ERRORCODE CTempStorageFile::Open() { return m_remove ? CStorageFile::Open() : Create(); }

void CTempStorageFile::ForgetName()
{
    // The file must go while its name is still known.
    RemoveOwnedFile();
    CStorageFile::ForgetName();
}

ERRORCODE CTempStorageFile::SetName(const char*) { return Result(ERRORCODE_Unexpected); }
