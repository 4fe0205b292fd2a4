/*
 * Examines a TIFF file into a summary that a record stores, and later turns strips back into
 * packed rows. CTiffReader::Examine runs ExamineTiff, where CTiffDirectory collects the known tags
 * and derives the image facts from them. For drawing, CTiffImageSource takes a copy of that
 * summary and hands it by pointer to a CTiffDecoder, which updates it while reading. Begin has to
 * come before ReadRows, as it sets up the row sizes, the strip offsets and the LZW decoder. LZW
 * strips are read through the decoder's buffered file, the others through CTiffStripFeed.
 */
#include "graphics/readers/tiffreader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"
#include "platform/base/muldiv.h"
#include "storage/blockdecoders.h"

namespace {

// Bytes per value, indexed by field type: a SHORT (3) gives 2, a RATIONAL (5) gives 8. Index 0 is
// a filler, so a type from a file must be checked to lie in 1 to 12 before it is looked up here.
const uint8_t kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr uint16_t kShort = 3, kLong = 4, kRational = 5;  // field types

// What a tag starts as before the file is read: the type gives way to the one in the file's entry,
// and the value is used when the tag is absent and hasDefault is set.
struct TagTemplate {
    uint16_t tag, type;
    bool hasDefault;
    uint32_t value;
};
// Must stay in ascending tag order, because CTiffDirectory::Find stops at the first larger tag,
// and must have exactly kTags rows. The default of 278 exceeds any height, so an image without the
// tag is one strip.
const TagTemplate kTemplate[CTiffDirectory::kTags] = {
    {255, kShort, false, 0},      {256, kShort, false, 0}, {257, kShort, false, 0}, {258, kShort, true, 1},
    {259, kShort, true, 1},       {262, kShort, false, 0}, {273, kLong, false, 0},  {277, kShort, true, 1},
    {278, kLong, true, 0xFFFFFFFF}, {282, kRational, false, 0}, {283, kRational, false, 0}, {284, kShort, true, 1},
    {290, kShort, true, 2},       {291, kShort, false, 0}, {317, kShort, true, 1},  {320, kShort, false, 0},
};

uint16_t Get16(const uint8_t* p, BOOL big) { return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : GetLE16(p); }
// The bytes are widened to 32 bits before shifting; as plain ints, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Get32(const uint8_t* p, BOOL big)
{
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) : GetLE32(p);
}

}  // namespace

// Also clears an earlier error, so the feed can be used again after a failure. The end of the
// block counts as inside: with 500 bytes held from 1000, position 1500 needs no call here, and the
// next Take refills from there.
ERRORCODE CTiffStripFeed::Seek(int64_t position)
{
    m_error = ERRORCODE_None;
    const uint8_t* start = m_buffer.data();
    if (position >= m_base && position <= m_base + (m_end - start)) {
        m_next = start + (position - m_base);
        return ERRORCODE_None;
    }
    // Empties the window at the new place. With m_next at the start of the buffer, Position()
    // equals m_base, which is where the next Refill reads.
    m_base = position;
    m_next = m_end = start;
    if (position > INT32_MAX)
        return ERRORCODE_ShortRead;
    return m_device->Seek(static_cast<int32_t>(position), 0);
}

// Loads the block that starts at Position(), so bytes not yet taken would be read again rather
// than lost. An error sticks: further calls fail without touching the file until Seek clears it.
bool CTiffStripFeed::Refill()
{
    if (m_error != ERRORCODE_None)
        return false;
    // Taken before the resize below, which can move the buffer that Position() measures m_next
    // against.
    const int64_t position = Position();
    if (position > INT32_MAX) {
        m_error = ERRORCODE_ShortRead;
        return false;
    }
    if (m_buffer.empty())
        m_buffer.resize(kBlockSize);
    // Others may have moved the file since the last block.
    uint32_t got = 0;
    ERRORCODE error = m_device->Seek(static_cast<int32_t>(position), 0);
    if (error == ERRORCODE_None)
        error = m_device->ReadHuge(m_buffer.data(), kBlockSize, &got);
    // Done before the error is looked at, so a failed read leaves an empty window at the right
    // position instead of pointers into old data.
    m_base = position;
    m_next = m_end = m_buffer.data();
    // A read that succeeds with no bytes is the end of the file. A block that is merely shorter
    // than asked is used as far as it goes.
    if (error == ERRORCODE_None && got == 0)
        error = ERRORCODE_ShortRead;
    if (error != ERRORCODE_None) {
        m_error = error;
        return false;
    }
    m_end += got;
    return true;
}

// Copies piece by piece across block borders, so count may exceed kBlockSize. When it returns
// false, the first part of destination may already have been overwritten.
bool CTiffStripFeed::Take(uint8_t* destination, uint32_t count)
{
    while (count > 0) {
        if (m_next == m_end && !Refill())
            return false;
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_end - m_next));
        std::memcpy(destination, m_next, n);
        m_next += n;
        destination += n;
        count -= n;
    }
    return true;
}

// Writes each field little endian at a fixed offset, whatever the byte order of the TIFF. Load
// must use the same offsets. The strip type and count are not written, which is why
// CTiffDecoder::Begin reads the directory again.
void CTiffSummary::Store(uint8_t* b) const
{
    // No field covers bytes 46 to 49; clearing the block first gives them a fixed value.
    std::memset(b, 0, kStoredSize);
    PutLE16(b, static_cast<uint16_t>(m_loaded));
    PutLE16(b + 2, m_byteOrder);
    PutLE16(b + 4, m_width);
    PutLE16(b + 6, m_height);
    PutLE16(b + 8, m_rowBytes);
    PutLE16(b + 10, m_bits);
    PutLE16(b + 12, m_rowsPerStrip);
    PutLE16(b + 14, m_compression);
    PutLE16(b + 16, m_photometric);
    PutLE32(b + 18, m_stripOffsets);
    PutLE16(b + 22, m_lastRowsRead);
    PutLE32(b + 24, static_cast<uint32_t>(m_lastStrip));
    PutLE32(b + 28, static_cast<uint32_t>(m_lastPosition));
    PutLE32(b + 32, static_cast<uint32_t>(m_colourTable));
    PutLE16(b + 36, m_greyEntries);
    PutLE16(b + 38, static_cast<uint16_t>(m_greyUnit));
    PutLE16(b + 40, m_samples);
    PutLE16(b + 42, m_planar);
    PutLE16(b + 44, m_predictor);
}

// Signed fields go back through a signed cast, so a stored 0xFFFFFFFF becomes -1 again, the mark
// for no strip or no colour table. m_stripType and m_stripCount keep the values they had.
void CTiffSummary::Load(const uint8_t* b)
{
    m_loaded = static_cast<int16_t>(GetLE16(b));
    m_byteOrder = GetLE16(b + 2);
    m_width = GetLE16(b + 4);
    m_height = GetLE16(b + 6);
    m_rowBytes = GetLE16(b + 8);
    m_bits = GetLE16(b + 10);
    m_rowsPerStrip = GetLE16(b + 12);
    m_compression = GetLE16(b + 14);
    m_photometric = GetLE16(b + 16);
    m_stripOffsets = GetLE32(b + 18);
    m_lastRowsRead = GetLE16(b + 22);
    m_lastStrip = static_cast<int32_t>(GetLE32(b + 24));
    m_lastPosition = static_cast<int32_t>(GetLE32(b + 28));
    m_colourTable = static_cast<int32_t>(GetLE32(b + 32));
    m_greyEntries = GetLE16(b + 36);
    m_greyUnit = static_cast<int16_t>(GetLE16(b + 38));
    m_samples = GetLE16(b + 40);
    m_planar = GetLE16(b + 42);
    m_predictor = GetLE16(b + 44);
}

// Relies on m_tags being in the ascending order of kTemplate. Returns null for a tag outside the
// table, which is how ReadTiffDirectory passes over entries it has no use for.
CTiffTag* CTiffDirectory::Find(uint16_t tag)
{
    for (CTiffTag& t : m_tags) {
        if (t.m_tag == tag)
            return &t;
        if (t.m_tag > tag)
            break;
    }
    return nullptr;
}

// Reads in the file's byte order, which m_summary must already hold. Sizes other than 1 and 2 are
// read as four bytes, so p needs that many.
uint32_t CTiffDirectory::Swap(const uint8_t* p, int size) const
{
    BOOL big = m_summary->BigEndian();
    switch (size) {
    case 1:
        return p[0];
    case 2:
        return Get16(p, big);
    default:
        return Get32(p, big);
    }
}

// Resets the tags to the template and then overlays the entries of the file. The summary pointer
// is kept for later lookups, so the summary must live as long as the directory is used.
ERRORCODE CTiffDirectory::ReadTiffDirectory(CTiffSummary* summary)
{
    m_summary = summary;
    for (int i = 0; i < kTags; ++i) {
        m_tags[i] = CTiffTag{};
        m_tags[i].m_tag = kTemplate[i].tag;
        m_tags[i].m_type = kTemplate[i].type;
        m_tags[i].m_hasDefault = kTemplate[i].hasDefault;
        PutLE32(m_tags[i].m_default, kTemplate[i].value);
    }
    uint8_t header[8];
    if (ERRORCODE error = m_device->Seek(0, 0); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = m_device->Read(header, 8); error != ERRORCODE_None)
        return error;
    // The mark is two equal bytes, II or MM, so it reads the same in either order. Anything but II
    // is taken as big endian and must then show 42 in that order to get further.
    summary->m_byteOrder = GetLE16(header);
    BOOL big = summary->BigEndian();
    if (Get16(header + 2, big) != 42)
        return ERRORCODE_TypeOutOfRange;
    uint32_t offset = Get32(header + 4, big);
    // With offset 0 there are no entries to read. The directory still counts as loaded, with all
    // tags absent, and ReadTiffInfo then refuses it for want of a width.
    if (offset != 0) {
        if (offset > INT32_MAX)
            return ERRORCODE_ShortRead;
        if (ERRORCODE error = m_device->Seek(static_cast<int32_t>(offset), 0); error != ERRORCODE_None)
            return error;
        uint8_t countBytes[2];
        if (ERRORCODE error = m_device->Read(countBytes, 2); error != ERRORCODE_None)
            return error;
        uint16_t entries = Get16(countBytes, big);
        // Entries are 12 bytes each and lie one after another, so plain reads walk through them.
        // If a tag appears twice, the later entry wins.
        for (uint16_t e = 0; e < entries; ++e) {
            int32_t position = 0;
            m_device->Tell(&position);
            uint8_t entry[12];
            if (ERRORCODE error = m_device->Read(entry, 12); error != ERRORCODE_None)
                return error;
            CTiffTag* tag = Find(Get16(entry, big));
            if (!tag)
                continue;
            tag->m_type = Get16(entry + 2, big);
            tag->m_count = Get32(entry + 4, big);
            // A count of 0 is taken as 1; otherwise the range test in GetTiffTagValue would refuse
            // even index 0.
            if (tag->m_count == 0)
                tag->m_count = 1;
            // Kept as raw bytes, because type and count decide whether they are the value itself
            // or a file offset, and so how they are to be swapped.
            std::memcpy(tag->m_value, entry + 8, 4);
            tag->m_present = TRUE;
            tag->m_position = position;
        }
    }
    summary->m_loaded = 1;
    return ERRORCODE_None;
}

// Looks up one value without loading the whole array. *value is written just before success, so on
// an error it keeps what the caller put there. When the value lies outside the entry, the call
// moves the file position.
ERRORCODE CTiffDirectory::GetTiffTagValue(uint16_t tagNumber, uint32_t index, uint32_t* value, uint32_t* denominator)
{
    if (!m_summary || !m_summary->m_loaded)
        return ERRORCODE_NotOpen;
    CTiffTag* tag = Find(tagNumber);
    if (!tag)
        return ERRORCODE_OutOfRange;
    // The default stands for any index, as an absent tag has no count to check against.
    if (!tag->m_present) {
        if (!tag->m_hasDefault)
            return ERRORCODE_OutOfRange;
        *value = GetLE32(tag->m_default);
        if (denominator)
            *denominator = 1;
        return ERRORCODE_None;
    }
    // Guards the lookup in kTypeSize, which has 13 elements.
    if (tag->m_type > 12 || tag->m_type == 0)
        return ERRORCODE_TypeOutOfRange;
    if (index >= tag->m_count)
        return ERRORCODE_OutOfRange;
    int size = kTypeSize[tag->m_type];
    uint8_t bytes[8];
    // Values of four bytes or less in total lie in the entry itself: two SHORTs fit, three do not.
    // The product is 64-bit so that a huge count cannot wrap round to a small one.
    if (static_cast<uint64_t>(size) * tag->m_count <= 4) {
        std::memcpy(bytes, tag->m_value + index * size, static_cast<size_t>(size));
    } else {
        // The entry holds the offset of the array here. With three SHORTs at offset 200, index 2
        // is read at 204.
        uint64_t at = static_cast<uint64_t>(Get32(tag->m_value, m_summary->BigEndian())) + uint64_t(index) * size;
        if (at > INT32_MAX)
            return ERRORCODE_ShortRead;
        if (ERRORCODE error = m_device->Seek(static_cast<int32_t>(at), 0); error != ERRORCODE_None)
            return error;
        if (ERRORCODE error = m_device->Read(bytes, static_cast<uint16_t>(size)); error != ERRORCODE_None)
            return error;
    }
    // Types 5 and 10 are the unsigned and signed rationals: numerator first, then denominator,
    // four bytes each.
    if (tag->m_type == kRational || tag->m_type == 10) {
        *value = Swap(bytes, 4);
        if (denominator)
            *denominator = Swap(bytes + 4, 4);
    } else {
        *value = Swap(bytes, std::min(size, 4));
        if (denominator)
            *denominator = 1;
    }
    return ERRORCODE_None;
}

// Needs ReadTiffDirectory to have succeeded with the same summary. Width, height and strip offsets
// are required; most other tags fall back to a fixed value when they cannot be read.
ERRORCODE CTiffDirectory::ReadTiffInfo(uint16_t* width, uint16_t* height, int32_t* xResolution, int32_t* yResolution,
                                       CTiffSummary* s)
{
    // Yields the whole part of the fraction, so 3000000/10000 gives 300 and 725/10 gives 72. A
    // denominator of 0 is treated as 1 to avoid dividing by zero.
    auto resolution = [&](uint16_t tag, int32_t* out) {
        uint32_t n = 0, d = 1;
        if (!Find(tag)->m_present || GetTiffTagValue(tag, 0, &n, &d) != ERRORCODE_None)
            return false;
        *out = static_cast<int32_t>(n / (d == 0 ? 1 : d));
        return true;
    };
    *xResolution = *yResolution = 0;
    // Each direction falls back on the other's tag, so a file with just one resolution gets the
    // same value for both.
    if (!resolution(282, xResolution))
        resolution(283, xResolution);
    if (!resolution(283, yResolution))
        resolution(282, yResolution);
    uint32_t v = 0;
    // A picture's size is 16-bit: larger images would wrap when kept.
    if (GetTiffTagValue(256, 0, &v) != ERRORCODE_None || v > uint32_t(CGraphicRecord::kMaxSide))
        return ERRORCODE_TypeOutOfRange;
    s->m_width = static_cast<uint16_t>(v);
    if (GetTiffTagValue(257, 0, &v) != ERRORCODE_None || v > uint32_t(CGraphicRecord::kMaxSide))
        return ERRORCODE_TypeOutOfRange;
    s->m_height = static_cast<uint16_t>(v);
    *width = s->m_width;
    *height = s->m_height;
    if (GetTiffTagValue(258, 0, &v) != ERRORCODE_None)
        v = 1;
    s->m_bits = static_cast<uint16_t>(v);
    if (GetTiffTagValue(277, 0, &v) != ERRORCODE_None)
        v = 1;
    s->m_samples = static_cast<uint16_t>(v);
    // One sample's row is rounded up to whole bytes, then multiplied by the samples. A 1-bit row
    // of 10 pixels takes 17 / 8 = 2 bytes; an 8-bit RGB row of 100 pixels takes 100 * 3 = 300.
    s->m_rowBytes = static_cast<uint16_t>(((uint32_t(s->m_width) * s->m_bits + 7) / 8) * s->m_samples);
    s->m_photometric = GetTiffTagValue(262, 0, &v) == ERRORCODE_None ? static_cast<uint16_t>(v) : 0;
    if (GetTiffTagValue(278, 0, &v) != ERRORCODE_None)
        v = 0xFFFFFFFF;
    // 0 (or a value that does not fit 16 bits) counts as one strip, like an absent tag.
    s->m_rowsPerStrip = (v == 0 || v > s->m_height) ? s->m_height : static_cast<uint16_t>(v);
    s->m_planar = GetTiffTagValue(284, 0, &v) == ERRORCODE_None ? static_cast<uint16_t>(v) : 1;
    // Planar 2 keeps each sample in strips of its own, while ReadOneRow takes a whole row from one
    // strip. With a single sample the two layouts are the same.
    if (s->m_samples != 1 && s->m_planar == 2)
        return ERRORCODE_TypeOutOfRange;
    s->m_compression = GetTiffTagValue(259, 0, &v) == ERRORCODE_None ? static_cast<uint16_t>(v) : 1;
    CTiffTag* strips = Find(273);
    if (!strips->m_present)
        return ERRORCODE_TypeOutOfRange;
    s->m_stripType = strips->m_type == kShort ? kShort : kLong;
    s->m_stripCount = strips->m_count;
    // A single offset is fetched through its type. A big-endian SHORT 8 lies in the field as 00 08
    // 00 00, and reading all four bytes as one number would give 524288.
    if (strips->m_count == 1) {
        if (ERRORCODE error = GetTiffTagValue(273, 0, &v); error != ERRORCODE_None)
            return error;
        s->m_stripOffsets = v;
    } else {
        s->m_stripOffsets = Get32(strips->m_value, s->BigEndian());
    }
    s->m_colourTable = -1;
    s->m_greyEntries = 0;
    s->m_greyUnit = -1;
    if (s->m_bits > 1) {
        CTiffTag* grey = Find(291);
        CTiffTag* map = Find(320);
        // A grey response curve takes precedence over a colour map. m_greyUnit tells Begin which
        // one m_colourTable points to: -1 means the map. The curve itself turns samples into
        // greys, so photometric is set to 1 to keep ReadOneRow from inverting them first.
        if (grey->m_present) {
            s->m_colourTable = static_cast<int32_t>(Get32(grey->m_value, s->BigEndian()));
            s->m_greyEntries = static_cast<uint16_t>(std::min<uint32_t>(grey->m_count, 0xFFFF));
            s->m_greyUnit = GetTiffTagValue(290, 0, &v) == ERRORCODE_None ? static_cast<int16_t>(v) : 2;
            s->m_photometric = 1;
        } else if (map->m_present) {
            s->m_colourTable = static_cast<int32_t>(Get32(map->m_value, s->BigEndian()));
            s->m_greyUnit = -1;
        }
    }
    s->m_predictor = GetTiffTagValue(317, 0, &v) == ERRORCODE_None ? static_cast<uint16_t>(v) : 1;
    s->m_lastStrip = -1;
    return ERRORCODE_None;
}

namespace {

// What the rows can be read from: no compression, LZW, PackBits, and modified Huffman, whose
// rows are one bit a pixel.
bool CompressionTaken(const CTiffSummary& s)
{
    // Keep in step with the switch in ReadOneRow and with Begin, which creates the LZW decoder for
    // 5. The test runs at examination and again when the rows begin.
    switch (s.m_compression) {
    case 1:
    case 5:
    case 32773: return true;
    case 2: return s.m_bits == 1 && s.m_samples == 1;
    default: return false;
    }
}

}  // namespace

// Fills the caller's summary as it goes, so on an error it may be partly filled and should be
// dropped, as CTiffReader::Examine does.
ERRORCODE ExamineTiff(CStorageDevice* device, CTiffSummary* summary, int32_t* xResolution, int32_t* yResolution)
{
    CTiffDirectory directory(device);
    if (ERRORCODE error = directory.ReadTiffDirectory(summary); error != ERRORCODE_None)
        return error;
    uint16_t width, height;
    if (ERRORCODE error = directory.ReadTiffInfo(&width, &height, xResolution, yResolution, summary);
        error != ERRORCODE_None)
        return error;
    // Refused here rather than when the picture is drawn.
    if (!CompressionTaken(*summary))
        return ERRORCODE_TypeOutOfRange;
    // X is 0 when neither resolution tag could be used, and also when the file's fraction is below
    // 1. Both directions are then replaced together.
    if (*xResolution == 0) {
        *xResolution = 300;
        *yResolution = 300;
    }
    return ERRORCODE_None;
}

// The summary belongs to the caller and must outlive the decoder, since Begin and ReadRows write
// to it. Kind needs nothing but the summary, so it may be called before Begin.
CTiffDecoder::CTiffDecoder(CStorageDevice* device, CTiffSummary* summary)
    : m_file(device), m_summary(summary), m_feed(device)
{
}

// One sample of one bit is 0; one sample of any other depth is 1, as are several 1-bit samples.
// Three 8-bit samples give 2, while four 8-bit samples are refused.
int CTiffDecoder::Kind() const
{
    const CTiffSummary& s = *m_summary;
    if (s.m_bits == 1 || s.m_samples == 1)
        return s.m_bits == 1 && s.m_samples == 1 ? 0 : 1;
    if (s.m_bits == 8 && s.m_samples == 3)
        return 2;
    return ERRORCODE_TypeOutOfRange;
}

// Works in a fixed order: strip facts, palette, check of the format, then buffers and offsets. A
// palette that cannot be read is no error; it just leaves *filled FALSE.
ERRORCODE CTiffDecoder::Begin(uint8_t (*palette)[3], int entries, BOOL* filled)
{
    const CTiffSummary& s = *m_summary;
    if (filled)
        *filled = FALSE;
    // The strip offsets' type and count are not in the stored summary: the directory says.
    {
        // Read into a scratch summary, so that the stored facts stay as examined and just the two
        // missing fields are taken over. If the directory cannot be read, those two keep their
        // present values.
        CTiffSummary scratch;
        CTiffDirectory directory(&m_file);
        uint16_t w, h;
        int32_t x, y;
        if (directory.ReadTiffDirectory(&scratch) == ERRORCODE_None &&
            directory.ReadTiffInfo(&w, &h, &x, &y, &scratch) == ERRORCODE_None) {
            m_summary->m_stripType = scratch.m_stripType;
            m_summary->m_stripCount = scratch.m_stripCount;
        }
    }
    if (s.m_bits > 1 && s.m_samples == 1 && s.m_colourTable >= 0 && palette && entries > 0) {
        BOOL big = s.BigEndian();
        if (s.m_greyUnit == -1) {
            // The map holds 16-bit values, first all reds, then all greens, then all blues, and
            // the high byte of each is kept. With 256 entries, green of index 5 is at byte 2 *
            // (256 + 5) = 522. The planes are located by entries, so it must equal the map's own
            // length.
            std::vector<uint8_t> map(static_cast<size_t>(6 * entries));
            if (m_file.Seek(s.m_colourTable, 0) == ERRORCODE_None &&
                m_file.ReadHuge(map.data(), static_cast<uint32_t>(map.size())) == ERRORCODE_None) {
                for (int i = 0; i < entries; ++i)
                    for (int c = 0; c < 3; ++c)
                        palette[i][c] = static_cast<uint8_t>(Get16(map.data() + 2 * (c * entries + i), big) >> 8);
                if (filled)
                    *filled = TRUE;
            }
        } else if (s.m_greyUnit >= 1 && s.m_greyUnit <= 3 && s.m_greyEntries > 0) {
            int m = s.m_greyEntries;
            // The curve gives optical densities in tenths, hundredths or thousandths, and d is
            // density 2.0 in that unit. Density 0 becomes 255 and d or more becomes 0; in
            // hundredths, 50 gives 150 * 255 / 200, about 191.
            int d = s.m_greyUnit == 1 ? 20 : s.m_greyUnit == 2 ? 200 : 2000;
            std::vector<uint8_t> curve(static_cast<size_t>(2 * m));
            if (m_file.Seek(s.m_colourTable, 0) == ERRORCODE_None &&
                m_file.ReadHuge(curve.data(), static_cast<uint32_t>(curve.size())) == ERRORCODE_None) {
                // Spreads a short curve over the palette: 16 values for 256 entries fill 16
                // neighbouring entries each. A curve longer than the palette is cut off at its
                // end.
                int per = std::max(entries / m, 1);
                int at = 0;
                for (int j = 0; j < m && at < entries; ++j) {
                    int v = Get16(curve.data() + 2 * j, big);
                    int grey = std::clamp(static_cast<int>(MulDiv(d - v, 255, d)), 0, 255);
                    for (int k = 0; k < per && at < entries; ++k, ++at)
                        palette[at][0] = palette[at][1] = palette[at][2] = static_cast<uint8_t>(grey);
                }
                if (filled)
                    *filled = TRUE;
            }
        }
    }
    // A file changed since it was examined may hold what the rows cannot be read from.
    if (Kind() < 0 || !CompressionTaken(s))
        return ERRORCODE_TypeOutOfRange;
    m_rowBytes = s.m_rowBytes;
    // ReadOneRow divides by this, so it must not be 0, even for a picture without height.
    m_rowsPerStrip = s.m_rowsPerStrip ? s.m_rowsPerStrip : std::max<uint16_t>(s.m_height, 1);
    // Mask of the unused bits in the last byte of a 1-bit row. Width 10 uses 2 bits of it, so 255
    // >> 2 = 63 marks the other six; a width divisible by 8 has none.
    m_endBits = (s.m_width & 7) ? static_cast<uint8_t>(255 >> (s.m_width & 7)) : 0;
    if (s.m_compression == 5) {
        m_lzw.reset(new (std::nothrow) CLzwDecoder(&m_file, 8, FALSE));
        if (!m_lzw)
            return ERRORCODE_OutOfMemory;
    }
    int32_t length = 0;
    m_file.GetLength(&length);
    // An empty vector tells StripOffset to look offsets up in the file one at a time. It stays
    // empty for a single strip and whenever the array cannot be read below.
    m_offsets.clear();
    if (s.m_stripCount > 1) {
        const int size = s.m_stripType == kShort ? 2 : 4;
        // Computed in 64 bits so that a large strip count cannot wrap. Testing the end against the
        // file length also bounds the memory taken for the array.
        const uint64_t end = uint64_t(s.m_stripOffsets) + uint64_t(s.m_stripCount) * size;
        // An array the file cannot hold is left to fail strip by strip.
        if (end <= uint64_t(std::max(length, 0)) && m_file.Seek(static_cast<int32_t>(s.m_stripOffsets), 0) == ERRORCODE_None) {
            std::vector<uint8_t> bytes(size_t(s.m_stripCount) * size);
            if (m_file.ReadHuge(bytes.data(), static_cast<uint32_t>(bytes.size())) == ERRORCODE_None) {
                m_offsets.resize(s.m_stripCount);
                for (uint32_t i = 0; i < s.m_stripCount; ++i)
                    m_offsets[i] = size == 2 ? Get16(bytes.data() + 2 * i, s.BigEndian()) : Get32(bytes.data() + 4 * i, s.BigEndian());
            }
        }
    }
    // Rows pass through m_file just for LZW. A file of up to 64999 bytes gets a buffer of its own
    // length, so it can be held whole; a longer one, or one whose length is not known, gets the
    // largest buffer.
    if (m_lzw)
        m_file.SetBuffer(length > 0 && length <= 64999 ? static_cast<uint16_t>(length) : CBufferedStorageFile::MaxBufferSize);
    else
        m_file.SetBuffer(0);
    // No strip is open yet, so the first row read has to seek.
    m_currentStrip = -1;
    m_summary->m_lastStrip = -1;
    return ERRORCODE_None;
}

// For one strip the summary holds the offset itself; for more it holds where the array of offsets
// starts. A strip past the count ends in a short read.
ERRORCODE CTiffDecoder::StripOffset(uint32_t strip, uint32_t* offset)
{
    const CTiffSummary& s = *m_summary;
    if (s.m_stripCount <= 1) {
        if (strip != 0)
            return ERRORCODE_ShortRead;
        *offset = s.m_stripOffsets;
        return ERRORCODE_None;
    }
    if (strip >= s.m_stripCount)
        return ERRORCODE_ShortRead;
    if (!m_offsets.empty()) {
        *offset = m_offsets[strip];
        return ERRORCODE_None;
    }
    int size = s.m_stripType == kShort ? 2 : 4;
    uint64_t at = uint64_t(s.m_stripOffsets) + uint64_t(strip) * size;
    if (at > INT32_MAX)
        return ERRORCODE_ShortRead;
    uint8_t bytes[4];
    if (ERRORCODE error = m_file.Seek(static_cast<int32_t>(at), 0); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = m_file.Read(bytes, static_cast<uint16_t>(size)); error != ERRORCODE_None)
        return error;
    *offset = size == 2 ? Get16(bytes, s.BigEndian()) : Get32(bytes, s.BigEndian());
    return ERRORCODE_None;
}

// Keeps a place in the current strip: m_rowsConsumed is the number of its rows already passed.
// With 8 rows to a strip, row 21 is row 5 of strip 2. Reading downwards continues from that place,
// while a jump ahead within a strip passes over the rows between.
ERRORCODE CTiffDecoder::ReadOneRow(int32_t r, uint8_t* destination)
{
    const CTiffSummary& s = *m_summary;
    int32_t strip = r / m_rowsPerStrip;
    int32_t inStrip = r % m_rowsPerStrip;
    // A packed strip cannot be read backwards, so going back to an earlier row opens the strip
    // again from its start.
    if (strip == m_currentStrip && inStrip < m_rowsConsumed)
        m_currentStrip = -1;
    if (strip != m_currentStrip) {
        uint32_t offset = 0;
        if (ERRORCODE error = StripOffset(static_cast<uint32_t>(strip), &offset); error != ERRORCODE_None)
            return error;
        m_rowsConsumed = 0;
        uint64_t at = offset;
        // Uncompressed rows have a fixed length, so the wanted row is reached directly. Compressed
        // strips start at row 0 and reach it through skip below.
        if (s.m_compression == 1 && inStrip > 0) {
            at += uint64_t(inStrip) * m_rowBytes;
            m_rowsConsumed = inStrip;
        }
        if (at > INT32_MAX)
            return ERRORCODE_ShortRead;
        if (m_lzw) {
            if (ERRORCODE error = m_file.Seek(static_cast<int32_t>(at), 0); error != ERRORCODE_None)
                return error;
            // Each strip is an LZW stream of its own, so the decoder must forget the codes of the
            // one before.
            m_lzw->StripDecompressorReset();
        } else if (ERRORCODE error = m_feed.Seek(static_cast<int64_t>(at)); error != ERRORCODE_None) {
            return error;
        }
        m_currentStrip = strip;
    }
    int32_t skip = inStrip - m_rowsConsumed;
    switch (s.m_compression) {
    case 1: {
        if (skip != 0) {
            if (ERRORCODE error = m_feed.Seek(m_feed.Position() + int64_t(skip) * m_rowBytes); error != ERRORCODE_None)
                return error;
        }
        if (!m_feed.Take(destination, m_rowBytes))
            return m_feed.Error();
        break;
    }
    case 2:
    case 32773: {
        // Packed rows have no known length, so skipped rows are decoded into destination too, each
        // overwritten by the next. With skip 3 the loop runs four times and the last pass leaves
        // the wanted row.
        for (int32_t k = 0; k <= skip; ++k) {
            BOOL ok = s.m_compression == 2 ? FaxRowDecode(m_feed, destination, s.m_width)
                                           : PackBitsDecode(m_feed, destination, m_rowBytes);
            // A read error ends the row for both methods. A row that fails without one is refused
            // for PackBits, but for fax it is kept as the decoder left it.
            if (!ok && m_feed.Error() != ERRORCODE_None)
                return m_feed.Error();
            if (!ok && s.m_compression == 32773)
                return ERRORCODE_ShortRead;
        }
        break;
    }
    case 5:
        if (ERRORCODE error = m_lzw->StripDecompressor(static_cast<uint32_t>(skip) * m_rowBytes, destination, m_rowBytes);
            error != ERRORCODE_None)
            return error;
        break;
    default:
        return ERRORCODE_TypeOutOfRange;
    }
    // Counts the skipped rows as passed; the increment at the end adds this one.
    m_rowsConsumed = inStrip;
    // In locals: the stores into the row could be the summary's own bytes for all the
    // compiler knows, and each pass would read them again for every byte.
    const uint32_t rowBytes = m_rowBytes;
    const uint32_t samples = s.m_samples;
    // Predictor 2 stores differences from the pixel to the left, so each byte adds the sum already
    // made samples bytes before it, modulo 256. With one sample, 10, 5, 254 becomes 10, 15, 13. It
    // must run from left to right, and before the inversion below, since the differences belong to
    // the stored values.
    if (s.m_predictor == 2) {
        for (uint32_t i = samples; i < rowBytes; ++i)
            destination[i] = static_cast<uint8_t>(destination[i] + destination[i - samples]);
    }
    // Photometric 0 means that zero is white; inverting gives callers rows in which zero is black.
    if (s.m_photometric == 0) {
        for (uint32_t i = 0; i < rowBytes; ++i)
            destination[i] = static_cast<uint8_t>(~destination[i]);
    }
    // Sets the padding bits to white. Done after the inversion, which would otherwise turn them
    // back.
    if (Kind() == 0 && rowBytes)
        destination[rowBytes - 1] |= m_endBits;
    ++m_rowsConsumed;
    return ERRORCODE_None;
}

// Rows may be asked for in any order, though going down the picture is cheapest. A failure leaves
// the rows before it complete in destination.
ERRORCODE CTiffDecoder::ReadRows(int32_t first, uint8_t* destination, int32_t count)
{
    if (first < 0 || count < 0 || first + count > m_summary->m_height)
        return ERRORCODE_OutOfRange;
    for (int32_t r = first; r < first + count; ++r) {
        ERRORCODE error = ReadOneRow(r, destination);
        if (error != ERRORCODE_None) {
            // After an error the place in the strip is unknown, so the next call must open its
            // strip anew.
            m_currentStrip = -1;
            m_summary->m_lastStrip = -1;
            return error;
        }
        destination += m_rowBytes;
    }
    m_summary->m_lastRowsRead = static_cast<uint16_t>(m_rowsConsumed);
    m_summary->m_lastStrip = m_currentStrip;
    // The position comes from whichever of the two read the rows: m_file for LZW, the feed for the
    // rest.
    if (m_lzw)
        m_file.Tell(&m_summary->m_lastPosition);
    else
        m_summary->m_lastPosition = static_cast<int32_t>(m_feed.Position());
    return ERRORCODE_None;
}

// The summary changes only when the whole block has been read. The strip type and count are not in
// it and are supplied by CTiffDecoder::Begin.
ERRORCODE CTiffReader::ReadStoredInfo(CStorageDevice* device)
{
    uint8_t block[CTiffSummary::kStoredSize];
    if (ERRORCODE error = device->Read(block, sizeof block); error != ERRORCODE_None)
        return error;
    m_summary.Load(block);
    return ERRORCODE_None;
}

ERRORCODE CTiffReader::WriteStoredInfo(CStorageDevice* device)
{
    uint8_t block[CTiffSummary::kStoredSize];
    m_summary.Store(block);
    return device->Write(block, sizeof block);
}

// Works on a local summary, so a failed examination leaves the reader's own summary and the
// record's size as they were.
ERRORCODE CTiffReader::Examine(const CGraphicImportInfo* info)
{
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    CTiffSummary summary;
    int32_t x = 0, y = 0;
    if (e == ERRORCODE_None)
        e = ExamineTiff(device, &summary, &x, &y);
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    m_summary = summary;
    // Resolutions are kept in 16 signed bits, and the clamp keeps them positive: 40000 becomes
    // 32767.
    m_record->SetExamined(static_cast<int16_t>(summary.m_width), static_cast<int16_t>(summary.m_height),
                          static_cast<int16_t>(std::clamp(x, 1, 32767)), static_cast<int16_t>(std::clamp(y, 1, 32767)));
    return ERRORCODE_None;
}

// Takes a copy, so the decoder's changes do not reach the reader until ReadRow hands some back.
// Without a TIFF reader the summary keeps its defaults, and BeginRows refuses it as not loaded.
CTiffImageSource::CTiffImageSource(CGraphicRecord* record, CStorageDevice* device) : CFormatImageSource(record, device)
{
    if (CTiffReader* reader = Reader<CTiffReader>())
        m_summary = reader->Summary();
}

// Uses a temporary decoder for its Kind alone; no rows are set up. Bits and samples are capped at
// 255 because the fields they go to have 8 bits.
ERRORCODE CTiffImageSource::GetInfo(CImageInfo* info)
{
    CTiffDecoder probe(&m_file, &m_summary);
    int kind = probe.Kind();
    if (kind < 0)
        return ERRORCODE_TypeOutOfRange;
    info->m_kind = static_cast<int16_t>(kind);
    info->m_bits = static_cast<uint8_t>(std::min<uint16_t>(m_summary.m_bits, 255));
    info->m_planes = static_cast<uint8_t>(std::min<uint16_t>(m_summary.m_samples, 255));
    info->m_width = static_cast<int16_t>(m_summary.m_width);
    info->m_height = static_cast<int16_t>(m_summary.m_height);
    return ERRORCODE_None;
}

// Must succeed before ReadRow is used. Each call makes a new decoder, so reading starts without a
// current strip.
ERRORCODE CTiffImageSource::BeginRows(CImagePalette* palette)
{
    if (m_open_error != ERRORCODE_None)
        return ERRORCODE_NoName;
    if (!m_summary.m_loaded)
        return ERRORCODE_Unexpected;
    // Rows are as long as the pipeline reserves for them.
    if (m_summary.m_rowBytes != static_cast<uint32_t>(PackedRowBytes()))
        return ERRORCODE_TypeOutOfRange;
    m_decoder.reset(new (std::nothrow) CTiffDecoder(&m_file, &m_summary));
    if (!m_decoder)
        return ERRORCODE_OutOfMemory;
    BOOL filled = FALSE;
    ERRORCODE error = m_decoder->Begin(Triples(palette), Entries(palette), &filled);
    if (palette && filled)
        palette->m_filled = 1;
    return error;
}

// Copies the progress fields back to the record's reader, after a failure too, when the last strip
// is -1. The mask argument is ignored, as no transparency is produced here.
ERRORCODE CTiffImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    if (!m_decoder)
        return ERRORCODE_Unexpected;
    ERRORCODE error = m_decoder->ReadRows(first, dest, count);
    if (CTiffReader* reader = Reader<CTiffReader>()) {
        reader->Summary().m_lastRowsRead = m_summary.m_lastRowsRead;
        reader->Summary().m_lastStrip = m_summary.m_lastStrip;
        reader->Summary().m_lastPosition = m_summary.m_lastPosition;
    }
    return error;
}

// Frees the LZW decoder, while the row decoder itself stays until it is replaced or the source
// goes. BeginRows has to be called again before more rows are read.
void CTiffImageSource::EndRows()
{
    if (m_decoder)
        m_decoder->End();
}

// Both kinds share one reader and one source, so a change to either class affects old and new
// records alike.
void RegisterTiffGraphics()
{
    RegisterFormatKind<CTiffReader, CTiffImageSource>(GRAPHIC_TIFF);
    RegisterFormatKind<CTiffReader, CTiffImageSource>(GRAPHIC_TIFF_OLD);
}
