// The stored form of a metafile and the objects behind metafile handles.
//
//   offset  size  header (18 bytes, little-endian)
//   0       2     type: 1 memory, 2 disk
//   2       2     header size in words: 9
//   4       2     version: 0x0300 (0x0100 accepted)
//   6       4     size of the whole metafile in words
//   10      2     number of handle-table slots the records use
//   12      4     largest record in words
//   16      2     parameters: 0
//   then records:
//   0       4     record size in words (these 6 bytes included, >= 3)
//   4       2     function: low byte the number, high byte the parameter count
//                 of the old layouts (0x0213 LINETO has 2 parameters)
//   6       2n    parameters, 16-bit each; coordinates last argument first
//   a record of function 0 (size 3) ends the metafile.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/base/byteorder.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"

namespace gdi {

// A checked walk over the records of a metafile's bytes.
class MetaRecordWalker {
public:
    explicit MetaRecordWalker(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    // The header is sound and its size fits the bytes.
    bool Begin(METAHEADER* header = nullptr);
    // The next record (end record included); false at the end or when the
    // record is damaged (then Damaged() is true).
    bool Next(std::span<const uint8_t>& record);
    bool Damaged() const { return m_damaged; }
    bool AtEnd() const { return m_ended; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
    size_t m_limit = 0;
    bool m_damaged = false;
    bool m_ended = false;
};

// The object behind a metafile handle.
class MetafileObject : public GdiObject {
public:
    MetafileObject() : GdiObject(ObjKind::Metafile) {}
    ~MetafileObject() override;
    std::vector<uint8_t> bytes;
    HGLOBAL block;  // the block SetMetaFileBits took over, freed with the metafile
};

MetafileObject* LookupMetafile(HMETAFILE metafile);
// Checks the bytes and makes a metafile of them; 0 when they are not a metafile.
HMETAFILE NewMetafile(std::vector<uint8_t> bytes, HGLOBAL block = HGLOBAL());

// Stored LOGFONT (50 bytes: five 16-bit values, eight bytes, 32-byte name).
void WriteLogFont(const LOGFONT& lf, uint8_t* out);
LOGFONT ReadLogFont(const uint8_t* data, size_t size);

}  // namespace gdi
