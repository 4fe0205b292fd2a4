/*
 * Builds and tears down the set of objects that work over one storage file: font server, record
 * database and, if its hooks are installed, a smart-field engine. Open and CreateProject decide
 * what the storage file is, a stream of a compound file or a file on the path, and both end in
 * CreateParts. CheckHeader then reads the header of an existing file and opens the database or
 * converts an older format, while WriteHeader lays out a new one. Saving a compound file takes
 * Flush for the database and then Commit for the storage. Close undoes everything in dependency
 * order, and the destructor calls it.
 */
#include "app/core/documentstorage.h"

#include "app/core/pathmanager.h"
#include "platform/base/byteorder.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/dosfs.h"
#include "platform/ole/storage.h"
#include "storage/bufferedstoragefile.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "storage/streamstoragefile.h"
#include "storage/tempstoragefile.h"
#include "text/fonts/fontserver.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Both sets of hooks are shared by every storage in the program. Their function pointers start
// null, so each use tests them first.
CConversionServices g_conversion;
CSmartFieldServices g_smartFields;

// On a failed read the value stays as it was, so callers must test the error before using it.
ERRORCODE ReadWord(CStorageDevice* device, uint16_t* value)
{
    BYTE bytes[2];
    ERRORCODE error = device->Read(bytes, 2);
    if (error == ERRORCODE_None)
        *value = GetLE16(bytes);
    return error;
}

ERRORCODE WriteWord(CStorageDevice* device, uint16_t value)
{
    BYTE bytes[2];
    PutLE16(bytes, value);
    return device->Write(bytes, 2);
}

// What a failed compound-file call means to the callers: a read-only medium or file, one
// held by another program, a full disk or memory are said as such; anything else is the
// given code.
ERRORCODE StorageFailure(HRESULT hr, ERRORCODE otherwise)
{
    switch (hr) {
    case STG_E_ACCESSDENIED: return ERRORCODE_Denied;
    case STG_E_SHAREVIOLATION:
    case STG_E_LOCKVIOLATION: return ERRORCODE_Busy;
    case STG_E_MEDIUMFULL: return ERRORCODE_ShortWrite;
    case STG_E_INSUFFICIENTMEMORY: return ERRORCODE_OutOfMemory;
    default: return otherwise;
    }
}

}  // namespace

void SetConversionServices(const CConversionServices& services) { g_conversion = services; }

const CConversionServices& GetConversionServices() { return g_conversion; }

void SetSmartFieldServices(const CSmartFieldServices& services) { g_smartFields = services; }

const CSmartFieldServices& GetSmartFieldServices() { return g_smartFields; }

CConversionProject ChooseConversionProject(LPCSTR fileName)
{
    CString extension;
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    // The last dot counts only when no path separator follows it. For "C:\A.CAR\FILE" the dot
    // starts ".CAR\FILE", which contains a backslash, so the name has no extension and falls to
    // type 1 like an unknown one.
    if (dot && !std::strpbrk(dot, "\\/:"))
        extension = dot;
    extension.MakeUpper();
    CConversionProject project;
    if (extension == ".CAR")
        project.type = 2;
    else if (extension == ".CAL")
        project.type = 4;
    else if (extension == ".BAN")
        project.type = 3;
    else
        project.type = 1;
    return project;
}

ERRORCODE ReadDocumentHeader(CStorageDevice* device, uint16_t* tag, uint16_t* kind, uint16_t* reserved,
                             BOOL editTemplates)
{
    *tag = 0;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(256);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    // Only the bytes actually read are searched, so a file shorter than 256 bytes works and the
    // zero-filled rest of the buffer is not looked at.
    uint16_t got = 0;
    if (device->Seek(0, 0) != ERRORCODE_None || device->Read(buffer.data(), 256, &got) != ERRORCODE_None || got == 0)
        return ERRORCODE_TypeOutOfRange;
    const BYTE* eof = static_cast<const BYTE*>(std::memchr(buffer.data(), 0x1A, got));
    if (!eof)
        return ERRORCODE_TypeOutOfRange;
    // The 0x1A, then the byte that ends the text.
    int32_t at = static_cast<int32_t>(eof - buffer.data()) + 2;
    if (ERRORCODE error = device->Seek(at, 0))
        return error;
    if (ReadWord(device, tag) != ERRORCODE_None)
        return ERRORCODE_TypeOutOfRange;
    // The older header has two words after the text, not three: the reserved word is supplied as 0
    // and the data starts at +4. Its kind is passed on without a check.
    if (*tag == docheader::kOldTag) {
        if (ReadWord(device, kind) != ERRORCODE_None)
            return ERRORCODE_TypeOutOfRange;
        *reserved = 0;
        return device->Seek(at + 4, 0);
    }
    if (*tag != docheader::kCurrentTag)
        return ERRORCODE_TypeOutOfRange;
    if (ReadWord(device, kind) != ERRORCODE_None)
        return ERRORCODE_TypeOutOfRange;
    if (*kind != docheader::kDocument && *kind != docheader::kTemplate)
        return ERRORCODE_TypeOutOfRange;
    // The kind has just been read, so the device is 2 bytes too far and must step back to
    // overwrite it. After the write it stands on the reserved word again, ready for the next read.
    // The caller's kind is not changed, and a failed write ends the call.
    if (*kind == docheader::kTemplate && !editTemplates) {
        // The working copy of a template becomes a document.
        if (ERRORCODE error = device->Seek(at + 2, 0))
            return error;
        if (ERRORCODE error = WriteWord(device, docheader::kDocument))
            return error;
    }
    if (ReadWord(device, reserved) != ERRORCODE_None)
        return ERRORCODE_TypeOutOfRange;
    return device->Seek(at + 6, 0);
}

CDocumentStorage::CDocumentStorage() = default;

CDocumentStorage::~CDocumentStorage() { Close(); }

BOOL CDocumentStorage::AdoptStorageFile(CStorageFile* file)
{
    // The file belongs to this storage from the call on, even when it is refused. A null file is
    // stored as none and answers FALSE, which leaves CreateParts to make its own.
    if (m_storageFile) {
        delete file;
        return FALSE;
    }
    m_storageFile = file;
    return file != nullptr;
}

// Each part is made only when it is missing, so a file set, adopted or attached beforehand is used
// as it is. The order matters, because the database is built from the file and the font server.
// After a failure the parts already made stay until Close.
ERRORCODE CDocumentStorage::CreateParts(LPCSTR path, BOOL readOnly)
{
    if (path)
        m_fileName = path;
    if (!m_storageFile) {
        if (readOnly) {
            auto* file = new (std::nothrow) CBufferedStorageFile(m_fileName);
            if (file)
                file->SetOpenMode(CFile::modeRead | CFile::shareDenyWrite);
            m_storageFile = file;
        } else {
            m_storageFile = new (std::nothrow) CStorageFile(m_fileName);
        }
        if (!m_storageFile)
            return ERRORCODE_OutOfMemory;
    }
    if (!m_fontServer) {
        m_fontServer = new (std::nothrow) CFontServer;
        if (!m_fontServer)
            return ERRORCODE_OutOfMemory;
    }
    if (!m_database) {
        m_database = new (std::nothrow) CDocumentDatabase(m_storageFile, m_fontServer);
        if (!m_database)
            return ERRORCODE_OutOfMemory;
        // The server finds the document's faces and default style through its database.
        m_fontServer->SetDatabase(m_database);
    }
    // The database and font server exist by now, since the steps above return otherwise. With no
    // createEngine hook the storage simply has no engine, and that counts as success.
    if (!m_smartFields && g_smartFields.createEngine) {
        m_smartFields = g_smartFields.createEngine();
        if (!m_smartFields)
            return ERRORCODE_OutOfMemory;
        // Merge characters are measured and drawn with the engine's texts.
        m_database->SetMergeFieldSource(m_smartFields);
        m_fontServer->SetMergeFieldSource(m_smartFields);
    }
    return ERRORCODE_None;
}

ERRORCODE CDocumentStorage::Open(LPCSTR path, BOOL readOnly)
{
    char real[CPathManager::kPath];
    GetPathManager().ResolvePath(path, real, TRUE, FALSE, nullptr);
    // Any answer but S_OK skips this block, and CreateParts then makes the storage file from the
    // path.
    if (StgIsStorageFile(real) == S_OK) {
        // A reader shuts out writers but allows other readers; a writer shuts out everyone.
        DWORD mode = readOnly ? STGM_READ | STGM_SHARE_DENY_WRITE : STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        if (HRESULT hr = StgOpenStorage(real, nullptr, mode, nullptr, 0, &m_rootStorage); hr != S_OK) {
            m_rootStorage = nullptr;
            return StorageFailure(hr, ERRORCODE_NoName);
        }
        // The stream is exclusive even for reading, because compound files allow no other sharing
        // mode on the streams inside them.
        DWORD streamMode = (readOnly ? CFile::modeRead : CFile::modeReadWrite) | CFile::shareExclusive;
        // This sets the storage file, so CreateParts below does not make a second one.
        if (ERRORCODE error = AttachStream(streamMode, FALSE))
            return error;
    }
    return CreateParts(path, readOnly);
}

ERRORCODE CDocumentStorage::AttachStream(DWORD mode, BOOL create)
{
    BOOL opened = create ? m_streamFile.CreateStream(m_rootStorage, docheader::kStreamName, mode)
                         : m_streamFile.OpenStream(m_rootStorage, docheader::kStreamName, mode);
    // A root storage without its stream is of no use, and a pointer left here would make
    // HasRootStorage and Close take the file for an open one.
    if (!opened) {
        m_rootStorage->Release();
        m_rootStorage = nullptr;
        return ERRORCODE_NoName;
    }
    // The storage file works through the address of the stream member, so it must be closed before
    // that stream is. If this allocation fails, the stream and root storage stay open until Close.
    m_storageFile = new (std::nothrow) CStreamStorageFile(&m_streamFile);
    return m_storageFile ? ERRORCODE_None : ERRORCODE_OutOfMemory;
}

ERRORCODE CDocumentStorage::CreateProject(LPCSTR path, uint16_t kind)
{
    // Parts left from an earlier document would otherwise be kept by CreateParts and go on working
    // over the old file.
    Close();
    char real[CPathManager::kPath];
    GetPathManager().ResolvePath(path, real, FALSE, FALSE, nullptr);
    // STGM_CREATE replaces a file already at the path. STGM_TRANSACTED holds back all that is
    // written below, header included, until Commit.
    if (HRESULT hr = StgCreateDocfile(real, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_TRANSACTED, 0,
                                      &m_rootStorage);
        hr != S_OK) {
        m_rootStorage = nullptr;
        return StorageFailure(hr, ERRORCODE_NoName);
    }
    if (ERRORCODE error = AttachStream(CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate, TRUE))
        return error;
    if (ERRORCODE error = CreateParts(path, FALSE))
        return error;
    return WriteHeader(docheader::kProjectText, docheader::kCurrentTag, kind, 0);
}

ERRORCODE CDocumentStorage::Commit()
{
    // Only a compound file can be committed; a storage over a plain file answers not open.
    if (!m_rootStorage)
        return ERRORCODE_NotOpen;
    // The storage file is flushed first so that its bytes are in the stream when the transaction
    // is committed.
    if (m_storageFile) {
        if (ERRORCODE error = m_storageFile->Flush())
            return error;
    }
    HRESULT hr = m_rootStorage->Commit(0);
    return hr == S_OK ? ERRORCODE_None : StorageFailure(hr, ERRORCODE_IOError);
}

CStorageFile* CDocumentStorage::DetachStorageFile()
{
    // The caller owns the file afterwards, and Close will neither close nor delete it.
    CStorageFile* file = m_storageFile;
    m_storageFile = nullptr;
    return file;
}

void CDocumentStorage::Close()
{
    // The engine goes first: it releases its locks on the field-list and address-link records
    // into the database, which must still be there.
    if (m_smartFields) {
        if (m_database)
            m_database->SetMergeFieldSource(nullptr);
        if (m_fontServer)
            m_fontServer->SetMergeFieldSource(nullptr);
        delete m_smartFields;
        m_smartFields = nullptr;
    }
    // The database was built over the font server and the file, so it goes before both.
    delete m_database;
    m_database = nullptr;
    delete m_fontServer;
    m_fontServer = nullptr;
    // The order is storage file, then stream, then root storage, each resting on the next.
    // Pointers are cleared on the way, so a second Close finds nothing to do.
    if (m_storageFile) {
        m_storageFile->Close();
        delete m_storageFile;
        m_storageFile = nullptr;
    }
    if (m_rootStorage) {
        m_streamFile.Close();
        // Nothing is committed here: releasing a transacted storage drops changes made since the
        // last Commit.
        m_rootStorage->Release();
        m_rootStorage = nullptr;
    }
}

ERRORCODE CDocumentStorage::WriteHeader(LPCSTR text, uint16_t tag, uint16_t kind, uint16_t reserved)
{
    // CreateParts must have run, because the header goes to the file and the layout to the
    // database.
    if (!m_storageFile || !m_database)
        return ERRORCODE_NotOpen;
    if (ERRORCODE error = m_storageFile->Create())
        return error;
    if (ERRORCODE error = m_storageFile->Seek(0, 0))
        return error;
    // The length includes the terminating null, which is the byte after 0x1A that
    // ReadDocumentHeader skips. The project text makes 28 + 1 = 29 bytes.
    if (ERRORCODE error = m_storageFile->Write(text, static_cast<uint16_t>(std::strlen(text) + 1)))
        return error;
    for (uint16_t word : {tag, kind, reserved})
        if (ERRORCODE error = WriteWord(m_storageFile, word))
            return error;
    // The base is asked for rather than fixed, since it moves with the length of the text. With
    // the project text it is 29 + 6 = 35.
    int32_t position = 0;
    if (ERRORCODE error = m_storageFile->Tell(&position))
        return error;
    return m_database->CreateNew(position);
}

ERRORCODE CDocumentStorage::Flush()
{
    if (!m_database)
        return ERRORCODE_NotOpen;
    // If this fails, the database's own Flush is not tried. A compound file still needs Commit
    // after a successful return.
    ERRORCODE error = m_database->Close();
    if (error != ERRORCODE_None) {
        DebugTrace("Got error %d flushing the database.\n", error);
        return error;
    }
    return m_database->Flush(FALSE);
}

ERRORCODE CDocumentStorage::InitDocumentRecord(const DirectoryCreationBlock& block)
{
    if (!m_database)
        return ERRORCODE_NotOpen;
    CDatabaseRecord* first = m_database->NewRecord(1, 0);
    if (!first)
        return m_database->m_lastError;
    // NewRecord hands out its record locked, so every path through this method has to release what
    // it obtained.
    ReleaseRecord(first);
    auto* directory = static_cast<CDocumentDirectory*>(
        m_database->NewRecord(CDocumentDatabase::kDirectoryType, reinterpret_cast<LPARAM>(&block)));
    if (!directory)
        return m_database->m_lastError;
    CDatabaseRecord* fields = m_database->NewRecord(CSmartFieldListRecord::kType, 0);
    if (!fields) {
        ReleaseRecord(directory);
        return m_database->m_lastError;
    }
    // The number is stored while the directory is still locked; the directory is released with
    // TRUE only afterwards.
    directory->m_fieldList = fields->GetNumber();
    // The engine keeps the list locked for the document's life.
    if (m_smartFields && g_smartFields.setFieldListRecord)
        g_smartFields.setFieldListRecord(m_smartFields, fields);
    else
        ReleaseRecord(fields);
    ReleaseRecord(directory, TRUE);
    return ERRORCODE_None;
}

ERRORCODE CDocumentStorage::CheckHeader(uint16_t* tag, uint16_t* kind, uint16_t* reserved, BOOL allowConversion)
{
    if (!m_storageFile || !m_database)
        return ERRORCODE_NotOpen;
    if (ERRORCODE error = ReadDocumentHeader(m_storageFile, tag, kind, reserved, m_editTemplates))
        return error;
    // For the current format the work ends here; the rest converts an older file.
    if (*tag == docheader::kCurrentTag)
        return m_database->Open(TRUE, FALSE);
    if (*tag != docheader::kOldTag || !allowConversion)
        return ERRORCODE_TypeOutOfRange;
    // Both hooks are tested, and the project described, before anything is replaced, so a refusal
    // leaves the storage on its original file.
    if (!g_conversion.describeProject || !g_conversion.importObjectTable)
        return ERRORCODE_NoCreator;
    CConversionProject project = ChooseConversionProject(m_fileName);
    DirectoryCreationBlock block;
    RECT printable{};
    if (!g_conversion.describeProject(project, block, printable))
        return ERRORCODE_NoCreator;
    CStorageFile* old = m_storageFile;
    auto* converted = new (std::nothrow) CTempStorageFile("~xxxD");
    if (!converted)
        return ERRORCODE_OutOfMemory;
    // The member is switched first because WriteHeader writes to it, and the database is pointed
    // at the same file. From here the old file is held only by the local pointer.
    m_storageFile = converted;
    ERRORCODE result = m_database->SetDevice(converted);
    if (result == ERRORCODE_None)
        result = WriteHeader(docheader::kProjectText, docheader::kCurrentTag, docheader::kDocument, 0);
    if (result == ERRORCODE_None)
        result = InitDocumentRecord(block);
    if (result == ERRORCODE_None) {
        ERRORCODE error = ERRORCODE_None;
        auto* directory = static_cast<CDocumentDirectory*>(
            m_database->LockRecord(CDocumentDatabase::kDirectoryNumber, &error, CDocumentDatabase::kDirectoryType));
        if (!directory) {
            result = error ? error : ERRORCODE_NotFound;
        } else {
            LONG page = 0;
            // The converted document gets one page before the import, and the directory stays
            // locked until the import is over.
            result = directory->InsertPage(-1, &page);
            if (result == ERRORCODE_None && !directory->GetPageData(page))
                result = m_database->m_lastError;
            if (result == ERRORCODE_None)
                result = g_conversion.importObjectTable(m_database, printable, project, old, *tag);
            ReleaseRecord(directory, TRUE);
        }
    }
    // The old file goes on failure too, so a failed conversion leaves the storage on the temporary
    // file.
    old->Close();
    delete old;
    return result;
}
