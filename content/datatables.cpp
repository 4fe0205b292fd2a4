/*
 * Stores records in a data file and finds them again by item number through a position index.
 * Adding writes the record first and then appends its position to the index; reading goes the
 * other way, from index entry to header, with the stored bytes fetched by a separate ReadData. The
 * index and the stream each remember a current item, which deleting and loading rely on, so those
 * calls have to follow a successful read directly. The item and thumbnail tables add their own
 * layouts on top, checking sizes taken from the file before they use them.
 */
#include "content/datatables.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pageobjects/blockcompression.h"
#include "storage/byteorder.h"

namespace {

// Shared by the stream, the index and the tables: -2 for arguments or a state that cannot be used,
// -7 when the file ends before the bytes wanted, -27 for a deleted item or contents that do not
// agree.
constexpr int16_t kBadArgument = -2;
constexpr int16_t kShortRead = -7;
constexpr int16_t kFailed = -27;

}  // namespace

// The header has to fit the 64-byte buffer. The position is handed back after both writes succeed,
// so on an error the caller's value is unchanged.
int16_t CRecordDataStream::WriteRecord(const CRecordBuffer& record, int32_t& position)
{
    if (!record.GetData() || record.GetSize() == 0 || !m_storage)
        return kBadArgument;
    const uint16_t headerSize = record.GetHeaderSize();
    const uint32_t total = headerSize + record.GetSize();
    bool placed = false;
    // Finding no freed space is not an error: a file unknown to the list, or a refused allocation,
    // leaves placed false and the record goes to the end of the file.
    if (m_freeList) {
        const int16_t file = m_freeList->FindFile(m_storage->GetName());
        uint32_t at = 0;
        if (file > 0 && m_freeList->Allocate(file, total, at) == 0) {
            if (ERRORCODE error = m_storage->Seek(static_cast<int32_t>(at), 0))
                return error;
            placed = true;
        }
    }
    if (!placed)
        if (ERRORCODE error = m_storage->Seek(0, 2))
            return error;
    // Asking the storage covers both cases, freed space and end of file, and must come before the
    // header write moves the file position.
    int32_t at = 0;
    if (ERRORCODE error = m_storage->Tell(&at))
        return error;
    if (headerSize > 0) {
        uint8_t header[64];
        record.PackHeader(header);
        if (ERRORCODE error = m_storage->Write(header, headerSize))
            return error;
    }
    if (ERRORCODE error = m_storage->WriteHuge(record.GetData(), record.GetSize()))
        return error;
    position = at;
    return 0;
}

// Leaves the current position on the first stored byte, ready for ReadData. The stream keeps the
// pointer without owning it, so the record must live as long as it is attached.
int16_t CRecordDataStream::Attach(CRecordBuffer* record, int32_t position)
{
    m_record = record;
    if (!record || !m_storage)
        return kBadArgument;
    if (position < 0)
        return kFailed;
    // A position from a damaged index that lies past the data file is not sought at all.
    int32_t length = 0;
    if (ERRORCODE error = m_storage->GetLength(&length))
        return error;
    // Summed in 64 bits so that a position near the 32-bit limit cannot wrap. With position 100, a
    // 20-byte header and a 110-byte file, 120 > 110 gives -7.
    if (int64_t(position) + record->GetHeaderSize() > length)
        return kShortRead;
    if (ERRORCODE error = m_storage->Seek(position, 0))
        return error;
    m_recordPosition = m_position = position;
    const uint16_t headerSize = record->GetHeaderSize();
    if (headerSize > 0) {
        uint8_t header[64];
        uint16_t got = 0;
        if (ERRORCODE error = m_storage->Read(header, headerSize, &got))
            return error;
        if (got < headerSize)
            return kShortRead;
        record->UnpackHeader(header);
        m_position += headerSize;
    }
    return 0;
}

int16_t CRecordDataStream::ReadData(uint32_t n)
{
    if (!m_record || !m_storage || m_recordPosition == NoPosition)
        return kBadArgument;
    const uint32_t stored = m_record->GetStoredSize();
    // A record owning its buffer gets one of n bytes below; otherwise the caller's buffer sets the
    // limit. For an owned buffer 0 means the whole stored size, not what remains, so after a
    // partial read it is refused by the end check.
    if (m_record->IsOwned()) {
        if (n == 0)
            n = stored;
    } else {
        if (n == 0)
            n = std::min(m_record->GetSize(), stored);
        else if (m_record->GetSize() < n)
            return kBadArgument;
    }
    // Keeps a read inside this record, as the next one may follow at once. A record at 100 with a
    // 16-byte header and 50 stored bytes ends at 166; from 136, asking for 50 reaches 186 and
    // gives -2.
    const int64_t end = int64_t(m_recordPosition) + m_record->GetHeaderSize() + stored;
    if (int64_t(m_position) + n > end)
        return kBadArgument;
    // A damaged header's size is not believed past the file's end, so it takes no memory.
    int32_t length = 0;
    if (ERRORCODE error = m_storage->GetLength(&length))
        return error;
    if (int64_t(m_position) + n > length)
        return kShortRead;
    if (m_record->IsOwned() && !m_record->Allocate(n))
        return kBadArgument;
    // Sought on each call, because SeekData changes just the remembered position and other work
    // may have moved the file.
    if (ERRORCODE error = m_storage->Seek(m_position, 0))
        return error;
    uint32_t got = 0;
    if (ERRORCODE error = m_storage->ReadHuge(m_record->GetData(), n, &got))
        return error;
    if (got < n)
        return kShortRead;
    m_position += static_cast<int32_t>(n);
    return 0;
}

// Does no range check of its own; an offset past the record's end is caught by the next ReadData.
int16_t CRecordDataStream::SeekData(int32_t offset)
{
    if (offset == -1 || !m_record)
        return kBadArgument;
    m_position = m_recordPosition + m_record->GetHeaderSize() + offset;
    return 0;
}

// Needs a free-space list and an attached record whose header has been read, since the length
// freed comes from that header.
int16_t CRecordDataStream::DeleteData()
{
    if (!m_freeList || !m_record || !m_storage)
        return kBadArgument;
    if (m_recordPosition == NoPosition)
        return kFailed;
    const int16_t file = m_freeList->FindOrAddFile(m_storage->GetName());
    if (file <= 0)
        return 0;  // the list names no more files: the space is only lost
    const uint32_t length = m_record->GetHeaderSize() + m_record->GetStoredSize();
    if (length == 0 || m_freeList->Free(file, length, static_cast<uint32_t>(m_recordPosition)) != 0)
        return kFailed;
    // Forgetting the position makes a second delete answer -27 instead of freeing the same space
    // twice.
    m_recordPosition = NoPosition;
    return 0;
}

// The old record is attached just to learn its length from its header. Its space is freed before
// the new record is written, so the new one may land in the same place.
int16_t CRecordDataStream::Replace(int32_t position, const CRecordBuffer& record, int32_t& newPosition)
{
    std::unique_ptr<CRecordBuffer> old(record.CreateNew());
    if (int16_t error = Attach(old.get(), position))
        return error;
    int16_t error = DeleteData();
    // The old record is destroyed on return, so the stream must not keep pointing at it.
    m_record = nullptr;
    if (error)
        return error;
    return WriteRecord(record, newPosition);
}

// Entries count from 1, so entry 3 is read at byte 8. The current value and number change only
// when all four bytes arrive.
int16_t CPositionIndex::Read(int32_t n)
{
    if (!m_storage || n < 1)
        return kBadArgument;
    if (ERRORCODE error = m_storage->Seek(4 * (n - 1), 0))
        return error;
    uint8_t bytes[4];
    uint16_t got = 0;
    if (ERRORCODE error = m_storage->Read(bytes, 4, &got))
        return error;
    if (got < 4)
        return kShortRead;
    m_value = GetLong(bytes);
    m_number = n;
    return 0;
}

int32_t CPositionIndex::Append(int32_t value)
{
    if (!m_storage)
        return kBadArgument;
    int32_t length = 0;
    if (ERRORCODE error = m_storage->GetLength(&length))
        return error;
    if (ERRORCODE error = m_storage->Seek(length, 0))
        return error;
    uint8_t bytes[4];
    PutLong(bytes, value);
    if (ERRORCODE error = m_storage->Write(bytes, 4))
        return error;
    // A file of 8 bytes before the write gives 9 / 4 + 1 = 3, the third entry. The current entry
    // is left as it was.
    return (length + 1) / 4 + 1;
}

int16_t CPositionIndex::DeleteCurrent()
{
    if (!m_storage || m_number < 1)
        return kBadArgument;
    return Write(m_number, -1);
}

// Reading first proves that the entry exists, so the file is not extended here, and makes n the
// current entry. The second seek is needed because that read moved past the entry.
int16_t CPositionIndex::Write(int32_t n, int32_t value)
{
    if (int16_t error = Read(n))
        return error;
    if (ERRORCODE error = m_storage->Seek(4 * (n - 1), 0))
        return error;
    uint8_t bytes[4];
    PutLong(bytes, value);
    if (ERRORCODE error = m_storage->Write(bytes, 4))
        return error;
    m_value = value;
    return 0;
}

// Deleted entries count too, since their numbers are not reused. A storage error is thrown, as the
// result has no room for an error code.
int32_t CPositionIndex::GetCount()
{
    int32_t length = 0;
    if (!m_storage)
        return 0;
    if (ERRORCODE error = m_storage->GetLength(&length))
        ThrowErrorcode(error);
    return length / 4;
}

// The table keeps both pointers without owning them, so the files must outlive their use here.
void CIndexedDataTable::Bind(CStorageDevice* indexFile, CStorageDevice* dataFile)
{
    m_index.SetStorage(indexFile);
    m_stream.SetStorage(dataFile);
}

int32_t CIndexedDataTable::Add(const CRecordBuffer& record)
{
    int32_t position = 0;
    if (int16_t error = m_stream.WriteRecord(record, position))
        return error;
    // Appended after the record is completely written, so a failed write leaves no entry pointing
    // at it.
    return m_index.Append(position);
}

int16_t CIndexedDataTable::Read(int32_t n, CRecordBuffer* record)
{
    // Cleared first, so that after a failed read Delete and LoadItem refuse instead of acting on
    // the item read before.
    m_lastPosition = CRecordDataStream::NoPosition;
    if (int16_t error = m_index.Read(n))
        return error;
    if (m_index.GetValue() < 0)
        return kFailed;  // a deleted item
    if (int16_t error = m_stream.Attach(record, m_index.GetValue()))
        return error;
    m_lastPosition = m_index.GetValue();
    return 0;
}

// The entry is marked before the space is freed, so it no longer names bytes that another record
// may take. Other index or stream calls between Read and this one would change which item is
// current.
int16_t CIndexedDataTable::Delete()
{
    if (m_lastPosition == CRecordDataStream::NoPosition)
        return kFailed;
    if (m_index.DeleteCurrent() != 0 || m_stream.DeleteData() != 0)
        return kFailed;
    m_lastPosition = CRecordDataStream::NoPosition;
    return 0;
}

// The item keeps its number while its position changes: if item 3 moves from 500 to 900, entry 3
// is rewritten as 900.
int16_t CIndexedDataTable::Replace(int32_t n, const CRecordBuffer& record)
{
    if (int16_t error = m_index.Read(n))
        return error;
    if (m_index.GetValue() < 0)
        return kFailed;
    int32_t position = 0;
    if (m_stream.Replace(m_index.GetValue(), record, position) != 0)
        return kFailed;
    return m_index.Write(n, position);
}

int32_t CItemTable::AddItem(CItemRecord& record)
{
    // Has to come before Add, because the stream writes the record's buffer as it stands and
    // refuses an empty one.
    if (int16_t error = record.Serialise())
        return error;
    return Add(record);
}

int16_t CItemTable::ReplaceItem(int32_t n, CItemRecord& record)
{
    if (int16_t error = record.Serialise())
        return error;
    return Replace(n, record);
}

// The bytes hold the keyword ids, 4 each, then the file reference and the friendly name, each
// ended by a zero byte. Two ids with "AB" and "Cat" take 8 + 3 + 4 = 15 bytes.
int16_t CItemTable::LoadItem(CItemRecord* record)
{
    if (!record || m_lastPosition == CRecordDataStream::NoPosition || m_stream.GetRecord() != record)
        return kBadArgument;
    record->m_keywordIds.clear();
    record->m_fileReference.Empty();
    record->m_friendlyName.Empty();
    const uint32_t idBytes = 4u * record->m_keywordCount;
    if (record->m_dataLength == 0)
        return 0;
    if (record->m_dataLength <= idBytes)
        return kFailed;  // no room for the strings, or ids running past the record
    if (int16_t error = m_stream.ReadData(record->m_dataLength))
        return error;
    const uint8_t* bytes = record->GetData();
    for (uint32_t i = 0; i < record->m_keywordCount; ++i)
        record->m_keywordIds.push_back(GetLE32(bytes + 4 * i));
    const char* text = reinterpret_cast<const char*>(bytes + idBytes);
    const size_t rest = record->m_dataLength - idBytes;
    // Bounded by the bytes left, so a missing terminator cannot run past the buffer; the friendly
    // name then stays empty.
    const size_t reference = strnlen(text, rest);
    record->m_fileReference = CString(text, static_cast<int>(reference));
    if (reference + 1 < rest)
        record->m_friendlyName = CString(text + reference + 1, static_cast<int>(strnlen(text + reference + 1, rest - reference - 1)));
    return 0;
}

namespace {

// Rounds a row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, 8 units, 32 bytes.
uint32_t RowBytes(uint16_t width, uint16_t bitsPerPixel) { return (uint32_t(width) * bitsPerPixel + 31) / 32 * 4; }

bool Expand(const uint8_t* packed, uint32_t size, uint32_t fullSize, std::vector<uint8_t>& out)
{
    // Tested before memory is taken for the claimed size: 10 packed bytes allow at most 10 * 1100
    // + 4096 = 15096.
    if (uint64_t(fullSize) > uint64_t(size) * 1100 + 4096)
        return false;  // more than deflate can pack into that many bytes
    out.assign(fullSize, 0);
    void* block = nullptr;
    uint32_t got = 0;
    CCompressionMonitor monitor;
    return fullSize > 0 &&
           ExpandBlock(packed, size, &block, &got, out.data(), fullSize, InitCompressionMonitor(&monitor)) == 1 &&
           got == fullSize;
}

}  // namespace

int16_t CThumbnailTable::ReadPixels(int32_t n, CThumbnailRecord& record, CThumbnailPixels& pixels)
{
    pixels = CThumbnailPixels{};
    record.Reset();
    if (int16_t error = Read(n, &record))
        return error;
    // The palette kind is treated as 8 bits whatever depth its header gives.
    const uint16_t bits = record.m_kind == PaletteKind ? 8 : record.m_bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return kFailed;
    // Kept in 64 bits, since the largest width and height at 24 bits pass the 32-bit range.
    const uint64_t rows = uint64_t(RowBytes(record.m_width, bits)) * record.m_height;
    int32_t length = 0;
    if (m_stream.GetStorage()->GetLength(&length) != 0 ||
        int64_t(m_lastPosition) + CThumbnailRecord::HeaderSize + record.m_storedSize > length)
        return kFailed;  // sizes a damaged header makes up are not read
    if (int16_t error = m_stream.ReadData(record.m_storedSize))
        return error;
    // Returned after the read, so the record holds the JPEG bytes while pixels stays empty.
    if (record.m_kind == JpegKind)
        return JpegNotHere;
    pixels.width = record.m_width;
    pixels.height = record.m_height;
    pixels.bitsPerPixel = bits;
    const uint8_t* stored = record.GetData();
    switch (record.m_kind) {
    case RowsKind:
        if (record.m_storedSize != rows)
            return kFailed;
        pixels.rows.assign(stored, stored + rows);
        return 0;
    case PackedRowsKind:
        if (record.m_fullSize != rows || !Expand(stored, record.m_storedSize, record.m_fullSize, pixels.rows))
            return kFailed;
        return 0;
    case PaletteKind: {
        std::vector<uint8_t> whole;
        // The unpacked block is a 2-byte colour count, room for 256 colours of 4 bytes, then the
        // rows. For 100 by 80 pixels that is 2 + 1024 + 8000 = 9026.
        if (record.m_fullSize != 2 + 1024 + rows || !Expand(stored, record.m_storedSize, record.m_fullSize, whole))
            return kFailed;
        const uint16_t count = GetLE16(whole.data());
        if (count > 256)
            return kFailed;
        for (uint16_t i = 0; i < count; ++i)
            pixels.colours.push_back(GetLE32(whole.data() + 2 + 4 * i));
        // The rows start at byte 1026 even when fewer than 256 colours are used.
        pixels.rows.assign(whole.begin() + 2 + 1024, whole.end());
        return 0;
    }
    default:
        return kFailed;
    }
}
