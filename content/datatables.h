// Records in the catalogue's data files and the tables over them.
//
// A data file is a run of records without a file header: a record is its class's header then
// its stored bytes, known by the position of its header. A position index file is an array of
// 32-bit little-endian positions; entry n (from 1) belongs to item n, -1 marks a deleted item.
// With a free-space list, records go into freed space first and give it back when deleted or
// replaced. Storage errors throw CErrorcodeException (the catalogue sets its files so).
// Threads: one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "content/freespacelist.h"
#include "content/recordbuffer.h"
#include "storage/storagedevice.h"

class CRecordDataStream {
public:
    static constexpr int32_t NoPosition = -1;

    void SetStorage(CStorageDevice* storage) { m_storage = storage; }
    CStorageDevice* GetStorage() const { return m_storage; }
    virtual ~CRecordDataStream() = default;

    // Writes the record's header and bytes; 0 with its position, or -2 for a record without
    // data or a stream without storage.
    int16_t WriteRecord(const CRecordBuffer& record, int32_t& position);
    // Binds the record at a position and reads its header (-7 when cut short).
    virtual int16_t Attach(CRecordBuffer* record, int32_t position);
    // n of the record's stored bytes from the current position (0: all), into the record.
    virtual int16_t ReadData(uint32_t n);
    // The current position: offset bytes into the record's stored bytes.
    virtual int16_t SeekData(int32_t offset);
    virtual void SetFreeList(CFreeSpaceList* list) { m_freeList = list; }
    // Gives the attached record's space back to the free-space list.
    virtual int16_t DeleteData();
    // Frees the record at position and writes record anew; its new position in newPosition.
    virtual int16_t Replace(int32_t position, const CRecordBuffer& record, int32_t& newPosition);

    int32_t GetRecordPosition() const { return m_recordPosition; }
    CRecordBuffer* GetRecord() const { return m_record; }

private:
    int32_t m_recordPosition = NoPosition;
    int32_t m_position = 0;
    CRecordBuffer* m_record = nullptr;
    CStorageDevice* m_storage = nullptr;
    CFreeSpaceList* m_freeList = nullptr;
};

class CPositionIndex {
public:
    void SetStorage(CStorageDevice* storage) { m_storage = storage; }
    virtual ~CPositionIndex() = default;

    // Entry n into the current value; -7 when the file has no such entry.
    virtual int16_t Read(int32_t n);
    // Adds an entry at the end and answers its number.
    virtual int32_t Append(int32_t value);
    // Marks the current entry deleted (-1).
    virtual int16_t DeleteCurrent();
    virtual int16_t Write(int32_t n, int32_t value);
    int32_t GetCount();
    int32_t GetNextNumber() { return GetCount() + 1; }

    int32_t GetValue() const { return m_value; }
    int32_t GetNumber() const { return m_number; }

private:
    CStorageDevice* m_storage = nullptr;
    int32_t m_value = -1;
    int32_t m_number = 0;
};

// A position index and a data file taken together: items by number.
class CIndexedDataTable {
public:
    virtual ~CIndexedDataTable() = default;
    void Bind(CStorageDevice* indexFile, CStorageDevice* dataFile);

    // Writes the record and answers its new item number, or a negative error.
    virtual int32_t Add(const CRecordBuffer& record);
    // Item n's header into the record (its bytes follow with ReadData); -27 for a deleted item.
    virtual int16_t Read(int32_t n, CRecordBuffer* record);
    virtual void SetFreeList(CFreeSpaceList* list) { m_stream.SetFreeList(list); }
    // Deletes the item last read; its number stays, with position -1.
    virtual int16_t Delete();
    virtual int16_t Replace(int32_t n, const CRecordBuffer& record);

    CPositionIndex& GetIndex() { return m_index; }
    CRecordDataStream& GetStream() { return m_stream; }

protected:
    CPositionIndex m_index;
    CRecordDataStream m_stream;
    int32_t m_lastPosition = CRecordDataStream::NoPosition;
};

// A thumbnail's pixels: bottom-up rows, each padded to a multiple of 4 bytes, and for the
// palette kind its colours (blue in the lowest byte); 8-bit rows of the other kinds index the
// program's built-in 256-colour table, which is not stored.
struct CThumbnailPixels {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 0;
    std::vector<uint8_t> rows;
    std::vector<uint32_t> colours;
};

class CThumbnailTable : public CIndexedDataTable {
public:
    // Kinds: 0 rows as stored, 1 a JPEG stream, 2 rows packed, 3 a palette image packed.
    static constexpr uint16_t RowsKind = 0;
    static constexpr uint16_t JpegKind = 1;
    static constexpr uint16_t PackedRowsKind = 2;
    static constexpr uint16_t PaletteKind = 3;
    static constexpr int16_t JpegNotHere = -13;

    // Item n's thumbnail of kind 0, 2 or 3 as pixels; a JPEG one (kind 1) is the browser's to
    // decode and answers JpegNotHere with its stored bytes in the record. -27 for a thumbnail
    // whose sizes do not agree with its rows, or whose packed bytes are damaged.
    int16_t ReadPixels(int32_t n, CThumbnailRecord& record, CThumbnailPixels& pixels);
};

class CItemTable : public CIndexedDataTable {
public:
    // Serialises the item and adds it: its item number, or a negative error.
    int32_t AddItem(CItemRecord& record);
    int16_t ReadItem(int32_t n, CItemRecord* record) { return Read(n, record); }
    // The keyword ids and strings of the item last read.
    int16_t LoadItem(CItemRecord* record);
    int16_t ReplaceItem(int32_t n, CItemRecord& record);
};
