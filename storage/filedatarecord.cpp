/*
 * Keeps the content of a whole file inside a record's own block: header, name, then the raw bytes,
 * which stay on the device. m_dataStart remembers where they begin, with -1 for no known place,
 * and has to be kept right when the block moves or the name changes length. SetFile and CopyFrom
 * set the name and leave the copying to ImportDevice, which allocates the block first. OpenSubfile
 * gives out a range of the device as a file and ties the record's lock to its closing.
 */
#include "storage/filedatarecord.h"

#include <cstring>

#include "platform/kernel/debugtrace.h"
#include "storage/bufferedstoragefile.h"
#include "storage/byteorder.h"
#include "storage/elementarray.h"
#include "storage/memorymanager.h"
#include "storage/recorddatabase.h"
#include "storage/storagefile.h"
#include "storage/textutil.h"

namespace {

// The stored header: has data, then the content's length.
constexpr int kHasDataOffset = 0;
constexpr int kLengthOffset = 2;
constexpr uint16_t kHeaderSize = 6;
constexpr uint16_t kCopyBufferSize = 32000;

void ReleaseOnClose(intptr_t record) { ReleaseRecord(reinterpret_cast<CDatabaseRecord*>(record)); }
void ReleaseReadOnlyOnClose(intptr_t record) { ReleaseRecordReadOnly(reinterpret_cast<CDatabaseRecord*>(record)); }

}  // namespace

CFileDataRecord::CFileDataRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{}

CFileDataRecord::~CFileDataRecord() { ProgramFree(m_name); }

ERRORCODE CFileDataRecord::Create(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                                  CDatabaseRecord** record)
{
    *record = nullptr;
    auto* created = new (std::nothrow) CFileDataRecord(number, database, type, slot, argument);
    if (!created)
        return ERRORCODE_OutOfMemory;
    if (argument) {
        ERRORCODE err = created->SetFile(reinterpret_cast<const char*>(argument));
        if (err) {
            // SetFile can fail after it has allocated the block, so that is given up before the
            // object goes.
            created->FreeBlock();
            delete created;
            return err;
        }
    }
    *record = created;
    return ERRORCODE_None;
}

LONG CFileDataRecord::StoredSize() const
{
    // A name takes a 16-bit length, its characters and a zero; no name is the length word alone.
    // With the name a.txt and 100 bytes of content the total is 2 + 6 + 8 + 100 = 116.
    LONG name = m_name ? static_cast<LONG>(std::strlen(m_name)) + 3 : 2;
    return 2 + kHeaderSize + name + m_length;
}

LONG CFileDataRecord::GetStoredSize(CStorageDevice*) { return StoredSize(); }

ERRORCODE CFileDataRecord::Read(CStorageDevice* device)
{
    uint8_t header[kHeaderSize] = {};
    ERRORCODE err = device->ReadSized(header, kHeaderSize);
    if (err == 0)
        err = device->ReadStringAlloc(&m_name);
    if (err)
        return err;
    m_hasData = static_cast<int16_t>(GetWord(header + kHasDataOffset));
    m_length = GetLong(header + kLengthOffset);
    // The content lies in the record's own block: no longer than a block can be.
    if (m_length < 0 || m_length > CDatabaseFile::kMaxBlockSize)
        return ERRORCODE_OutOfRange;
    return device->Tell(&m_dataStart);
}

ERRORCODE CFileDataRecord::Write(CStorageDevice* device)
{
    // The content must sit right behind the texts; when a name of another length is written
    // into the same block, it moves there first, before the name can overwrite it.
    LONG start = ExpectedDataStart();
    if (m_dataStart != -1 && m_dataStart != start && m_length > 0) {
        ERRORCODE err = device->MoveData(m_dataStart, start, m_length);
        if (err == 0)
            err = device->Seek(m_position, 0);
        if (err)
            return err;
    }
    m_dataStart = start;
    uint8_t header[kHeaderSize];
    PutWord(header + kHasDataOffset, static_cast<uint16_t>(m_hasData));
    PutLong(header + kLengthOffset, m_length);
    ERRORCODE err = device->WriteSized(header, kHeaderSize);
    if (err == 0)
        err = device->WriteString(m_name);
    if (err == 0)
        err = device->Tell(&m_dataStart);
    return err;
}

ERRORCODE CFileDataRecord::RelocateData(CStorageDevice* device, LONG, LONG newPosition)
{
    // During an import m_length is already the new length while the old content is about to be
    // replaced, so nothing may be moved.
    if (m_importing || m_dataStart == -1)
        return ERRORCODE_None;
    // The content ends the stored form, so its start is counted back from the end: 1000 + 116 -
    // 100 = 1016.
    LONG start = newPosition + StoredSize() - m_length;
    ERRORCODE err = device->MoveData(m_dataStart, start, m_length);
    if (err == 0)
        m_dataStart = start;
    return err;
}

ERRORCODE CFileDataRecord::SetFile(const char* path)
{
    // The path must not be the record's own m_name, which is freed before the file is opened with
    // it.
    char* copy = ProgramStrDup(path);
    if (path && !copy)
        return ElementAllocError();
    ProgramFree(m_name);
    m_name = copy;
    CBufferedStorageFile file(path);
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    ERRORCODE err = ImportDevice(&file);
    file.Close();
    return err;
}

ERRORCODE CFileDataRecord::ImportDevice(CStorageDevice* source)
{
    CStorageDevice* device = m_database->GetDevice();
    int32_t length = 0;
    ERRORCODE err = source->GetLength(&length);
    if (err)
        return err;
    m_hasData = 1;
    // The new length has to be in place before StoredSize works out the block to allocate; SetFile
    // and CopyFrom set the name first for the same reason.
    m_length = length;
    m_importing = TRUE;
    err = AllocateBlock(CDatabaseFile::kindRecord, GetNumber(), StoredSize());
    m_importing = FALSE;
    if (err)
        return err;
    const LONG start = ExpectedDataStart();
    const LONG end = start + m_length;
    m_dataStart = start;

    // Chunks are read with no limits set and written under the limits of the range, each at
    // its own position: the source may be a view of this very device.
    uint16_t size = length < kCopyBufferSize ? static_cast<uint16_t>(length > 0 ? length : 1) : kCopyBufferSize;
    void* buffer = nullptr;
    // Halves the buffer until memory is found, from 32000 to 16000 and so on down to 1. Even an
    // empty source asks for 1 byte, so null means out of memory.
    while ((buffer = ProgramAlloc(size)) == nullptr && size > 1)
        size /= 2;
    if (!buffer)
        err = ERRORCODE_OutOfMemory;
    for (LONG done = 0; err == 0 && done < m_length;) {
        uint16_t step = static_cast<uint16_t>(m_length - done < size ? m_length - done : size);
        err = source->Seek(done, 0);
        if (err == 0)
            err = source->Read(buffer, step);
        if (err == 0)
            err = device->SetLimits(start, end);
        if (err == 0)
            err = device->Seek(start + done, 0);
        if (err == 0)
            err = device->Write(buffer, step);
        // The limits come off after each step, failed or not: a source on the same device could
        // not read outside them. The answer is not kept, so err still holds the step's own code.
        device->SetLimits(-1, -1);
        done += step;
    }
    ProgramFree(buffer);
    if (err)
        DebugTrace("Got error %d while copying %ld bytes of data [%ld, %ld]\r\n", err, m_length, start, end);
    return err;
}

ERRORCODE CFileDataRecord::OpenSubfile(CStorageFile* file, BOOL readOnly)
{
    ERRORCODE err = file->SetParent(m_database->GetDevice(), TRUE);
    if (err) {
        // The caller's lock passes to this method: released here on failure, later by the view's
        // close notifier. The caller must not release the record itself.
        readOnly ? ReleaseRecordReadOnly(this) : ReleaseRecord(this);
        return err;
    }
    LONG start = m_dataStart;
    DebugTrace("Using subfile %ld to %ld\r\n", start, start + m_length);
    file->SetRange(start, start + m_length);
    file->SetCloseNotify(readOnly ? &ReleaseReadOnlyOnClose : &ReleaseOnClose, reinterpret_cast<intptr_t>(this));
    // A view needs no opening of its own: it starts at the range start.
    err = file->Seek(0, 0);
    if (err)
        file->Close();
    return err;
}

ERRORCODE CFileDataRecord::CopyFrom(CDatabaseRecord* source)
{
    ERRORCODE err = CDatabaseRecord::CopyFrom(source);
    if (err)
        return err;
    // The cast is unchecked, so the source must be a file data record.
    auto* other = static_cast<CFileDataRecord*>(source);
    char* copy = ProgramStrDup(other->m_name);
    if (other->m_name && !copy)
        return ElementAllocError();
    ProgramFree(m_name);
    m_name = copy;
    // The flag decides and not the length, so an empty file is still imported.
    if (!other->m_hasData)
        return ERRORCODE_None;
    CRecordDatabase* database = other->GetDatabase();
    // This lock goes to OpenSubfile and then to the view, so no release follows, neither when
    // opening fails nor after Close.
    CDatabaseRecord* locked = database->LockRecord(other->GetNumber(), &err, -1, TRUE);
    if (!locked)
        return err ? err : ERRORCODE_Unexpected;
    CStorageFile view;
    err = static_cast<CFileDataRecord*>(locked)->OpenSubfile(&view, TRUE);
    if (err)
        return err;
    err = ImportDevice(&view);
    view.Close();
    return err;
}
