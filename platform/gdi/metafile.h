// Metafiles: recording drawing calls into memory, handing the bytes over as a
// global block and back, and playing them whole or record by record.
//
// A metafile in memory is the stored form itself: an 18-byte header, then
// records of (size in words: 32 bits, function: 16 bits, parameters), ending
// with a record of function 0. The structures below describe that form for
// callers that look at single records; the layer reads and writes the bytes
// through little-endian helpers, never through these structures.
#pragma once

#include "platform/base/windef.h"
#include "platform/gdi/wingdi.h"

#include <cstdint>

struct METAHEADER {
    WORD mtType = 0;        // 1 memory, 2 disk
    WORD mtHeaderSize = 0;  // in words: 9
    WORD mtVersion = 0;     // 0x0300
    DWORD mtSize = 0;       // whole metafile in words
    WORD mtNoObjects = 0;   // handle-table slots the records need
    DWORD mtMaxRecord = 0;  // largest record in words
    WORD mtNoParameters = 0;
};

// A record as handed to an enumeration callback: the bytes of the stored
// record, copied to an aligned buffer that stays valid during the callback.
struct METARECORD {
    DWORD rdSize;  // in words, these six bytes included
    WORD rdFunction;
    WORD rdParm[1];
};

// The objects that the records of one playback create, by slot.
struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};

struct METAFILEPICT {
    int16_t mm = 0;
    int16_t xExt = 0;
    int16_t yExt = 0;
    HMETAFILE hMF;
};

// Answering 0 stops the enumeration.
using MFENUMPROC = int (*)(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);

// A recording context. A null file name records into memory; a name writes
// the metafile to that file when it is closed.
HDC CreateMetaFile(LPCSTR fileName);
HMETAFILE CloseMetaFile(HDC hdc);
BOOL DeleteMetaFile(HMETAFILE metafile);
// Reads a metafile file (plain or with the placeable header in front).
HMETAFILE GetMetaFile(LPCSTR fileName);
// A copy in memory (null name) or written to a file.
HMETAFILE CopyMetaFile(HMETAFILE metafile, LPCSTR fileName);

// The metafile's bytes in a global block that now belongs to the caller; the
// metafile handle is no longer valid afterwards.
HGLOBAL GetMetaFileBits(HMETAFILE metafile);
// Makes a metafile of a global block holding its bytes; the block then belongs
// to the metafile. Null (and the block stays the caller's) when the bytes are
// not a metafile.
HMETAFILE SetMetaFileBits(HGLOBAL bits);
HMETAFILE SetMetaFileBitsBetter(HGLOBAL bits);
// Forms that copy: the bytes in, the bytes out (a null buffer asks for the size).
HMETAFILE SetMetaFileBitsEx(DWORD size, const BYTE* data);
DWORD GetMetaFileBitsEx(HMETAFILE metafile, DWORD size, void* data);

// Plays every record. FALSE when a record is damaged or cannot be played;
// the records before it have been drawn.
BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile);
// Hands every record to the callback with the playback's handle table; the
// objects left in the table are deleted at the end. FALSE when the callback
// stopped or the metafile is damaged.
BOOL EnumMetaFile(HDC hdc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data);
// Plays one record into hdc. Creation records take the first free slot of the
// table; DELETEOBJECT frees its slot. FALSE for a record that is too short, an
// index outside the table or an empty slot.
BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* record, UINT handles);

// ---- The placeable header that metafile files and resources carry in front ----

constexpr DWORD PLACEABLE_METAFILE_KEY = 0x9AC6CDD7u;
constexpr int PLACEABLE_HEADER_SIZE = 22;
constexpr int METAHEADER_SIZE = 18;

struct PlaceableHeader {
    DWORD key = PLACEABLE_METAFILE_KEY;
    WORD handle = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    WORD unitsPerInch = 0;
    DWORD reserved = 0;
    WORD checksum = 0;
};

// The XOR of the first ten 16-bit words of the header.
WORD PlaceableChecksum(const PlaceableHeader& header);
// Reads 22 bytes; FALSE when fewer are given or the key is wrong. The checksum
// is read, not verified (files written with 0 there exist).
BOOL ReadPlaceableHeader(const BYTE* data, DWORD size, PlaceableHeader* header);
// Writes 22 bytes with the checksum field as given.
void WritePlaceableHeader(const PlaceableHeader& header, BYTE* out);
// Reads and writes the 18-byte metafile header.
BOOL ReadMetaHeader(const BYTE* data, DWORD size, METAHEADER* header);
void WriteMetaHeader(const METAHEADER& header, BYTE* out);
