/*
 * Builds and reads resource bundle images, and converts the records inside them to and from plain
 * structs. The encoders make record bytes with a byte writer; WriteBundle lays them out behind a
 * header, entry table and name pool, patching in offsets, size and checksum once known. Loading
 * goes the other way: FromBytes checks the layout and sorts the entries, and Find and Data rely on
 * both without checking again. The decoders lean on the reader's sticky failure, reading several
 * fields in a row before testing Ok(). When a decoder answers false, its output may be partly
 * filled.
 */
#include "platform/resources/bundle.h"

#include "platform/base/cp1252.h"
#include "platform/resources/symbols.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

namespace orv::res {

namespace {

constexpr BYTE kMagic[4] = {'O', 'R', 'V', 'R'};
constexpr WORD kVersion = 1;
constexpr DWORD kNameRefBit = 0x80000000u;
constexpr BYTE kDialogExtMagic[4] = {'O', 'R', 'V', 'X'};

DWORD Crc(std::span<const BYTE> bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a 32-bit length; bundles stay far below that.
    crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    return static_cast<DWORD>(crc);
}

// The codes here all have the top bit set, which is how DecodeDialogTemplate tells a code from the
// first character of a class name.
struct PredefinedClass {
    BYTE code;
    const char* name;
};
// Encoding matches these names without regard to case and decoding returns the spelling given
// here, so "BUTTON" comes back as "Button".
constexpr PredefinedClass kClasses[] = {
    {0x80, "Button"}, {0x81, "Edit"}, {0x82, "Static"}, {0x83, "ListBox"}, {0x84, "ScrollBar"}, {0x85, "ComboBox"},
};

// A present but empty name writes the same single zero byte as an absent one, so it reads back as
// absent.
void WriteNameOrOrdinal(ByteWriter& w, const NameOrOrdinal& v)
{
    if (!v.present) {
        w.U8(0);
    } else if (v.isOrdinal) {
        w.U8(0xFF);
        w.U16(v.ordinal);
    } else {
        w.CString(v.name);
    }
}

// The first byte selects the form. After a failed read the value may be half filled, so callers
// test the reader's Ok() before using it.
NameOrOrdinal ReadNameOrOrdinal(ByteReader& r)
{
    NameOrOrdinal v;
    BYTE first = r.U8();
    if (!r.Ok() || first == 0)
        return v;
    v.present = true;
    if (first == 0xFF) {
        v.isOrdinal = true;
        v.ordinal = r.U16();
        return v;
    }
    // The first character was consumed to choose the form, so it is put back in front: for "OK"
    // the byte 'O' is already read and CString() yields "K".
    v.name = std::string(1, static_cast<char>(first)) + r.CString();
    return v;
}

// An item text is a string (possibly empty) or an ordinal; it is always present.
void WriteItemText(ByteWriter& w, const NameOrOrdinal& v)
{
    if (v.present && v.isOrdinal) {
        w.U8(0xFF);
        w.U16(v.ordinal);
    } else {
        w.CString(v.name);
    }
}

// Here a lone zero byte means an empty text, not a missing one, so present is forced on whatever
// ReadNameOrOrdinal reported.
NameOrOrdinal ReadItemText(ByteReader& r)
{
    NameOrOrdinal v = ReadNameOrOrdinal(r);
    v.present = true;
    return v;
}

// Writes one level depth first, a popup's children directly after its text. An empty level is
// refused because no item could carry MF_END, and ReadMenuLevel would run on into whatever
// follows. On false the writer holds a partial record, which EncodeMenuTemplate drops.
bool WriteMenuLevel(ByteWriter& w, const std::vector<MenuItemTemplate>& items)
{
    if (items.empty())
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItemTemplate& item = items[i];
        // The end mark comes from the position alone; one set by the caller is cleared, since a
        // mark in mid-level would cut off the items behind it.
        WORD flags = static_cast<WORD>(item.flags & ~MF_END);
        if (i + 1 == items.size())
            flags |= MF_END;
        w.U16(flags);
        if (!(flags & MF_POPUP))
            w.U16(item.id);
        w.CString(item.text);
        if (flags & MF_POPUP) {
            if (!WriteMenuLevel(w, item.items))
                return false;
        }
    }
    return true;
}

// Counterpart of WriteMenuLevel. The top level is depth 0, so 17 levels are accepted; the limit
// bounds the recursion on damaged data. The loop cannot run forever, because each round either
// consumes bytes or fails.
bool ReadMenuLevel(ByteReader& r, std::vector<MenuItemTemplate>& items, int depth)
{
    // Menus nest a few levels; a deeper chain is a damaged record.
    if (depth > 16)
        return false;
    for (;;) {
        MenuItemTemplate item;
        WORD flags = r.U16();
        if (!(flags & MF_POPUP))
            item.id = r.U16();
        item.text = r.CString();
        // Tested before the flags are acted on: a failed read answers 0, which has no MF_END and
        // would keep the loop going.
        if (!r.Ok())
            return false;
        item.flags = static_cast<WORD>(flags & ~MF_END);
        if (flags & MF_POPUP) {
            if (!ReadMenuLevel(r, item.items, depth + 1))
                return false;
        }
        // The item is stored once its children are read. The raw flags are tested afterwards, as
        // item.flags no longer has the end mark.
        items.push_back(std::move(item));
        if (flags & MF_END)
            return true;
    }
}

}  // namespace

// Keys compare byte by byte, so lookups ignore case only because both sides are in upper case. An
// empty text gives ordinal 0, which no loaded entry has.
ResourceKey ResourceKey::Named(std::string_view text)
{
    ResourceKey key;
    key.name = AnsiUpperString(text);
    return key;
}

// ---- byte helpers ------------------------------------------------------------------------

void ByteWriter::U16(WORD v)
{
    // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
    bytes_.push_back(static_cast<BYTE>(v & 0xFF));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
}

void ByteWriter::U32(DWORD v)
{
    U16(static_cast<WORD>(v & 0xFFFF));
    U16(static_cast<WORD>(v >> 16));
}

void ByteWriter::CString(std::string_view text)
{
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
}

// Alignment counts from the start of the writer's buffer and must not be 0. With alignment 4, a
// size of 37 grows to 40 and a size of 40 stays.
void ByteWriter::PadTo(size_t alignment)
{
    while (bytes_.size() % alignment != 0)
        bytes_.push_back(0);
}

// Overwrites four bytes that must already be written; it never grows the buffer, and at() throws
// when the offset is out of range.
void ByteWriter::PutU32At(size_t offset, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.at(offset + i) = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

// pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could for a huge n.
// Once ok_ is false it stays false, even for a request of 0 bytes.
bool ByteReader::Need(size_t n)
{
    if (!ok_ || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

BYTE ByteReader::U8()
{
    if (!Need(1))
        return 0;
    return data_[pos_++];
}

// Takes both bytes or neither: with one byte left it fails and the position stays put.
WORD ByteReader::U16()
{
    if (!Need(2))
        return 0;
    WORD v = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

// Two statements fix the order of the halves. The final test keeps a lone low half from being
// returned when the high half is missing.
DWORD ByteReader::U32()
{
    DWORD lo = U16();
    DWORD hi = U16();
    return ok_ ? (lo | (hi << 16)) : 0;
}

std::string ByteReader::CString()
{
    if (!ok_)
        return {};
    const BYTE* start = data_.data() + pos_;
    // The search is limited to the remaining bytes, so an unterminated string fails instead of
    // reading past the block.
    const void* zero = std::memchr(start, 0, data_.size() - pos_);
    if (!zero) {
        ok_ = false;
        return {};
    }
    size_t n = static_cast<const BYTE*>(zero) - start;
    pos_ += n + 1;
    return std::string(reinterpret_cast<const char*>(start), n);
}

// Returns a view, not a copy, so it is valid only as long as the underlying buffer. A failure and
// a request for 0 bytes both give an empty span; Ok() tells them apart.
std::span<const BYTE> ByteReader::Bytes(size_t n)
{
    if (!Need(n))
        return {};
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
}

// ---- bundle file ---------------------------------------------------------------------------

std::vector<BYTE> WriteBundle(const std::vector<BundleEntry>& entries)
{
    // Name pool first, so refs are known when the table is written.
    ByteWriter names;
    std::map<std::string, DWORD> nameOffsets;
    // Turns a key into a table reference, storing a repeated name once. If "ABC" is the first name
    // it gets 0x80000000 and fills 4 bytes with its zero, so the next new name gets 0x80000004.
    auto refOf = [&](const ResourceKey& key) -> DWORD {
        if (!key.IsName())
            return key.ordinal;
        auto it = nameOffsets.find(key.name);
        if (it != nameOffsets.end())
            return it->second;
        DWORD ref = kNameRefBit | static_cast<DWORD>(names.Size());
        names.CString(key.name);
        nameOffsets.emplace(key.name, ref);
        return ref;
    };
    // refs[i] belongs to entries[i]. This pass completes the pool, so its size is final for the
    // header. Keys must be unique and ordinals non-zero, or FromBytes will reject the image.
    std::vector<std::pair<DWORD, DWORD>> refs;
    for (const BundleEntry& e : entries)
        refs.emplace_back(refOf(e.type), refOf(e.name));

    ByteWriter w;
    w.Bytes(kMagic);
    w.U16(kVersion);
    w.U16(0);
    w.U32(0);  // file size, patched below
    w.U32(0);  // CRC, patched below
    w.U32(static_cast<DWORD>(entries.size()));
    const size_t tableOffset = kBundleHeaderSize;
    const size_t poolOffset = tableOffset + entries.size() * kBundleEntrySize;
    w.U32(static_cast<DWORD>(tableOffset));
    w.U32(static_cast<DWORD>(poolOffset));
    w.U32(static_cast<DWORD>(names.Size()));
    // Offset and size are placeholders here; the loop over the data fills them in as each block is
    // placed.
    for (size_t i = 0; i < entries.size(); ++i) {
        w.U32(refs[i].first);
        w.U32(refs[i].second);
        w.U32(0);
        w.U32(0);
    }
    w.Bytes(names.Data());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Padding comes before the offset is recorded, so the offset is the aligned one. With two
        // entries and a 5-byte pool, the pool runs from 64 to 69 and the first block starts at 72.
        w.PadTo(4);
        w.PutU32At(tableOffset + i * kBundleEntrySize + 8, static_cast<DWORD>(w.Size()));
        w.PutU32At(tableOffset + i * kBundleEntrySize + 12, static_cast<DWORD>(entries[i].data.size()));
        w.Bytes(entries[i].data);
    }
    // The tail padding counts towards the file size and the checksum, so it must come before both
    // patches.
    w.PadTo(4);
    w.PutU32At(8, static_cast<DWORD>(w.Size()));
    // Last, because the checksum covers the patched table. The size at 8 and the checksum itself
    // at 12 lie before the covered range.
    w.PutU32At(12, Crc(std::span<const BYTE>(w.Data()).subspan(16)));
    // Data() returns a reference to the writer's buffer; without the move the whole image would be
    // copied.
    return std::move(w.Data());
}

// Takes the image by value because the bundle keeps it. error may be null and is left alone on
// success.
std::unique_ptr<ResourceBundle> ResourceBundle::FromBytes(std::vector<BYTE> image, std::string* error)
{
    auto fail = [&](const char* why) -> std::unique_ptr<ResourceBundle> {
        if (error)
            *error = why;
        return nullptr;
    };
    // With this length assured, the magic comparison and all the header reads below stay in range,
    // so head needs no Ok() test.
    if (image.size() < kBundleHeaderSize)
        return fail("file too short for a bundle header");
    if (std::memcmp(image.data(), kMagic, 4) != 0)
        return fail("not a resource bundle (bad magic)");
    ByteReader head(image);
    head.Bytes(4);
    if (head.U16() != kVersion)
        return fail("unsupported bundle version");
    if (head.U16() != 0)
        return fail("unsupported bundle version (reserved field set)");
    DWORD fileSize = head.U32();
    DWORD crc = head.U32();
    DWORD count = head.U32();
    DWORD tableOffset = head.U32();
    DWORD poolOffset = head.U32();
    DWORD poolSize = head.U32();
    // Compared before the checksum so that a truncated file is reported as such and not as a
    // mismatch.
    if (fileSize != image.size())
        return fail("bundle size does not match its header (truncated file?)");
    if (crc != Crc(std::span<const BYTE>(image).subspan(16)))
        return fail("bundle checksum mismatch");
    const size_t size = image.size();
    // The offset is checked first so that the subtraction cannot wrap, and dividing avoids an
    // overflowing count * 16. In a 100-byte file with the table at 32, at most (100 - 32) / 16 = 4
    // entries fit.
    if (tableOffset < kBundleHeaderSize || tableOffset > size || count > (size - tableOffset) / kBundleEntrySize)
        return fail("entry table outside the file");
    if (poolOffset > size || poolSize > size - poolOffset)
        return fail("name pool outside the file");
    // One zero at the very end is enough to stop any string that starts inside the pool.
    if (poolSize > 0 && image[poolOffset + poolSize - 1] != 0)
        return fail("name pool not terminated");

    // Resolves a table reference into key and refuses what the key type cannot express: ordinal 0,
    // an ordinal above 16 bits, or an empty name, which would read as an ordinal key.
    auto keyOf = [&](DWORD ref, ResourceKey& key) -> bool {
        if (ref & kNameRefBit) {
            DWORD at = ref & ~kNameRefBit;
            if (at >= poolSize)
                return false;
            const char* s = reinterpret_cast<const char*>(image.data() + poolOffset + at);
            if (*s == 0)
                return false;
            key.name = s;  // terminated: the pool ends with a zero
            key.ordinal = 0;
            return true;
        }
        if (ref == 0 || ref > 0xFFFF)
            return false;
        key.ordinal = static_cast<WORD>(ref);
        return true;
    };

    auto bundle = std::unique_ptr<ResourceBundle>(new ResourceBundle);
    // The table's extent was checked above, so these reads cannot run out.
    ByteReader table(std::span<const BYTE>(image).subspan(tableOffset, count * kBundleEntrySize));
    for (DWORD i = 0; i < count; ++i) {
        Entry e;
        DWORD typeRef = table.U32();
        DWORD nameRef = table.U32();
        DWORD offset = table.U32();
        DWORD length = table.U32();
        if (!keyOf(typeRef, e.type) || !keyOf(nameRef, e.name))
            return fail("bad type or name reference");
        // Same order as for the pool: offset first, so size - offset cannot wrap. An empty block
        // at the very end of the file is accepted.
        if (offset > size || length > size - offset)
            return fail("resource data outside the file");
        e.offset = offset;
        e.size = length;
        bundle->entries_.push_back(std::move(e));
    }
    // Must stay the same order as the comparison in Find. Named keys have ordinal 0 and so sort
    // before ordinal ones.
    auto less = [](const Entry& a, const Entry& b) { return std::tie(a.type, a.name) < std::tie(b.type, b.name); };
    std::sort(bundle->entries_.begin(), bundle->entries_.end(), less);
    // After sorting, equal keys are neighbours, and a neighbour that is not less than its
    // successor is a duplicate.
    for (size_t i = 1; i < bundle->entries_.size(); ++i)
        if (!less(bundle->entries_[i - 1], bundle->entries_[i]))
            return fail("two resources with the same type and name");
    // Moved only now, since keyOf and the table reader still use the local image. The entries hold
    // offsets and copied names, so the move leaves them valid.
    bundle->image_ = std::move(image);
    return bundle;
}

std::unique_ptr<ResourceBundle> ResourceBundle::FromFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<BYTE> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error)
            *error = "cannot read " + path;
        return nullptr;
    }
    return FromBytes(std::move(image), error);
}

// Binary search over the order set up by FromBytes. Named keys must be in upper case, as
// ResourceKey::Named makes them. The pointer belongs to the bundle and must not outlive it.
const ResourceBundle::Entry* ResourceBundle::Find(const ResourceKey& type, const ResourceKey& name) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), std::tie(type, name),
                               [](const Entry& e, const auto& key) { return std::tie(e.type, e.name) < key; });
    // lower_bound gives the first entry not below the key, which may be a different one or the
    // end.
    if (it == entries_.end() || it->type != type || it->name != name)
        return nullptr;
    return &*it;
}

// The range was checked at load, so the entry must come from this same bundle. The span points
// into the bundle's image and shows changes made through MutableData.
std::span<const BYTE> ResourceBundle::Data(const Entry& entry) const
{
    return std::span<const BYTE>(image_).subspan(entry.offset, entry.size);
}

// ---- string blocks -----------------------------------------------------------------------

std::vector<BYTE> EncodeStringBlock(const std::string (&strings)[16])
{
    ByteWriter w;
    // Empty strings still write their length, because the position is what identifies a string: id
    // 37 is in block 37 / 16 + 1 = 3 at index 5. A block of 16 empty strings is 32 bytes.
    for (const std::string& s : strings) {
        w.U16(static_cast<WORD>(s.size()));
        w.Bytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(s.data()), s.size()));
    }
    return std::move(w.Data());
}

// All 16 lengths must be there; bytes after the last string are ignored.
bool DecodeStringBlock(std::span<const BYTE> data, std::string (&strings)[16])
{
    ByteReader r(data);
    for (std::string& s : strings) {
        WORD n = r.U16();
        auto bytes = r.Bytes(n);
        if (!r.Ok())
            return false;
        s.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return true;
}

// ---- dialog templates ---------------------------------------------------------------------

bool EncodeDialogTemplate(const DialogTemplate& d, std::vector<BYTE>& out)
{
    // The item count is stored in one byte, as is each item's extra byte count below. out is
    // assigned only at the end, so it is unchanged on false.
    if (d.items.size() > 255)
        return false;
    ByteWriter w;
    w.U32(d.style);
    w.U8(static_cast<BYTE>(d.items.size()));
    // Negative coordinates survive the cast: -1 is stored as 0xFFFF and the decoder's cast to
    // int16_t restores it.
    w.U16(static_cast<WORD>(d.x));
    w.U16(static_cast<WORD>(d.y));
    w.U16(static_cast<WORD>(d.cx));
    w.U16(static_cast<WORD>(d.cy));
    WriteNameOrOrdinal(w, d.menu);
    WriteNameOrOrdinal(w, d.windowClass);
    w.CString(d.caption);
    if (d.style & DS_SETFONT) {
        w.U16(d.pointSize);
        w.CString(d.faceName);
    }
    // One non-zero extended style or help id anywhere brings in the whole trailer; otherwise the
    // record ends after the last item.
    bool extended = d.exStyle != 0 || d.helpId != 0;
    for (const DialogItem& item : d.items) {
        if (item.extra.size() > 255)
            return false;
        extended = extended || item.exStyle != 0 || item.helpId != 0;
        w.U16(static_cast<WORD>(item.x));
        w.U16(static_cast<WORD>(item.y));
        w.U16(static_cast<WORD>(item.cx));
        w.U16(static_cast<WORD>(item.cy));
        w.U16(item.id);
        w.U32(item.style);
        auto predefined = std::find_if(std::begin(kClasses), std::end(kClasses), [&](const PredefinedClass& c) {
            return AsciiEqualNoCase(c.name, item.className);
        });
        if (predefined != std::end(kClasses))
            w.U8(predefined->code);
        else
            w.CString(item.className);
        WriteItemText(w, item.text);
        w.U8(static_cast<BYTE>(item.extra.size()));
        w.Bytes(item.extra);
    }
    if (extended) {
        w.Bytes(kDialogExtMagic);
        w.U32(d.exStyle);
        w.U32(d.helpId);
        for (const DialogItem& item : d.items) {
            w.U32(item.exStyle);
            w.U32(item.helpId);
        }
    }
    out = std::move(w.Data());
    return true;
}

bool DecodeDialogTemplate(std::span<const BYTE> data, DialogTemplate& d)
{
    d = DialogTemplate{};
    ByteReader r(data);
    d.style = r.U32();
    BYTE count = r.U8();
    d.x = static_cast<int16_t>(r.U16());
    d.y = static_cast<int16_t>(r.U16());
    d.cx = static_cast<int16_t>(r.U16());
    d.cy = static_cast<int16_t>(r.U16());
    d.menu = ReadNameOrOrdinal(r);
    d.windowClass = ReadNameOrOrdinal(r);
    d.caption = r.CString();
    if (d.style & DS_SETFONT) {
        d.pointSize = r.U16();
        d.faceName = r.CString();
    }
    // Testing Ok() here stops at the first failed item instead of appending blank ones up to the
    // stored count.
    for (int i = 0; i < count && r.Ok(); ++i) {
        DialogItem item;
        item.x = static_cast<int16_t>(r.U16());
        item.y = static_cast<int16_t>(r.U16());
        item.cx = static_cast<int16_t>(r.U16());
        item.cy = static_cast<int16_t>(r.U16());
        item.id = r.U16();
        item.style = r.U32();
        BYTE first = r.U8();
        // Top bit set means a predefined code, so 0x81 gives "Edit" and an unlisted code fails.
        // Zero is an empty class name, and any other byte is the first character of a name.
        if (first & 0x80) {
            auto c = std::find_if(std::begin(kClasses), std::end(kClasses),
                                  [&](const PredefinedClass& pc) { return pc.code == first; });
            if (c == std::end(kClasses))
                return false;
            item.className = c->name;
        } else if (first != 0) {
            item.className = std::string(1, static_cast<char>(first)) + r.CString();
        }
        item.text = ReadItemText(r);
        BYTE extra = r.U8();
        auto bytes = r.Bytes(extra);
        item.extra.assign(bytes.begin(), bytes.end());
        d.items.push_back(std::move(item));
    }
    // Needed before the trailer: Remaining() answers 0 on a failed reader, so without this test a
    // truncated record would skip the trailer and be reported as good.
    if (!r.Ok())
        return false;
    // The trailer is optional, so other bytes here are ignored. Once its mark matches, it must be
    // complete, with the items' values in item order.
    if (r.Remaining() >= 4) {
        auto magic = r.Bytes(4);
        if (std::memcmp(magic.data(), kDialogExtMagic, 4) == 0) {
            d.exStyle = r.U32();
            d.helpId = r.U32();
            for (DialogItem& item : d.items) {
                item.exStyle = r.U32();
                item.helpId = r.U32();
            }
            if (!r.Ok())
                return false;
        }
    }
    return true;
}

// ---- menus, accelerators, icon groups ------------------------------------------------------

bool EncodeMenuTemplate(const std::vector<MenuItemTemplate>& items, std::vector<BYTE>& out)
{
    ByteWriter w;
    w.U16(0);
    w.U16(0);
    if (!WriteMenuLevel(w, items))
        return false;
    out = std::move(w.Data());
    return true;
}

// Skips as many extra header bytes as the second word says, then reads the top level. The version
// word is not checked.
bool DecodeMenuTemplate(std::span<const BYTE> data, std::vector<MenuItemTemplate>& items)
{
    items.clear();
    ByteReader r(data);
    r.U16();
    WORD headerSize = r.U16();
    r.Bytes(headerSize);
    return r.Ok() && ReadMenuLevel(r, items, 0);
}

std::vector<BYTE> EncodeAcceleratorTable(const std::vector<AcceleratorEntry>& entries)
{
    ByteWriter w;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Bit 0x80 is reserved for the end mark, so a caller's copy is dropped and only the last
        // entry gets it. An empty table gives an empty record, which DecodeAcceleratorTable
        // refuses.
        BYTE flags = static_cast<BYTE>(entries[i].flags & 0x7F);
        if (i + 1 == entries.size())
            flags |= 0x80;
        w.U8(flags);
        w.U16(entries[i].key);
        w.U16(entries[i].command);
    }
    return std::move(w.Data());
}

bool DecodeAcceleratorTable(std::span<const BYTE> data, std::vector<AcceleratorEntry>& entries)
{
    entries.clear();
    ByteReader r(data);
    for (;;) {
        AcceleratorEntry e;
        BYTE flags = r.U8();
        e.key = r.U16();
        e.command = r.U16();
        // Tested before the end mark, so a truncated entry is never stored. Bytes after the marked
        // entry are not looked at.
        if (!r.Ok())
            return false;
        e.flags = static_cast<BYTE>(flags & 0x7F);
        entries.push_back(e);
        if (flags & 0x80)
            return true;
    }
}

std::vector<BYTE> EncodeIconGroup(bool cursor, const std::vector<IconGroupEntry>& entries)
{
    ByteWriter w;
    w.U16(0);
    w.U16(cursor ? 2 : 1);
    w.U16(static_cast<WORD>(entries.size()));
    for (const IconGroupEntry& e : entries) {
        if (cursor) {
            w.U16(e.width);
            w.U16(e.height);
        } else {
            // One byte per dimension, so a width or height of 256 is stored as 0 and
            // DecodeIconGroup returns it as 0.
            w.U8(static_cast<BYTE>(e.width));
            w.U8(static_cast<BYTE>(e.height));
            w.U8(e.colorCount);
            w.U8(0);
        }
        w.U16(e.planes);
        w.U16(e.bitCount);
        w.U32(e.bytes);
        w.U16(e.imageId);
    }
    return std::move(w.Data());
}

bool DecodeIconImage(std::span<const BYTE> data, bool cursor, IconImage& image)
{
    image = IconImage{};
    ByteReader r(data);
    if (cursor) {
        image.hotSpot.x = r.U16();
        image.hotSpot.y = r.U16();
    }
    // Taken after the hot spot, because the header size counts from the start of the DIB header.
    size_t start = r.Position();
    DWORD headerSize = r.U32();
    int32_t width = static_cast<int32_t>(r.U32());
    int32_t doubled = static_cast<int32_t>(r.U32());
    r.U16();
    WORD bits = r.U16();
    DWORD compression = r.U32();
    r.U32();  // image size
    r.U32();  // resolutions
    r.U32();
    DWORD used = r.U32();  // colours used (colours important follows)
    // Bounding width and height here keeps the later size products and allocations small; top-down
    // images, with a negative height, are refused too.
    if (!r.Ok() || headerSize < 40 || compression != 0 || width <= 0 || width > 256 || doubled <= 0 || doubled > 512 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    // 36 header bytes are read by now, so a 40-byte header leaves 4 to skip. The minimum of 40
    // keeps this difference positive.
    r.Bytes(start + headerSize - r.Position());
    int height = doubled / 2;
    // A count of 0 means a full table, so 4 bits a pixel gives 16 colours. Depths above 8 have no
    // table here.
    size_t tableSize = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    if (tableSize > 256)
        return false;
    std::vector<COLORREF> table(tableSize);
    for (COLORREF& c : table) {
        // Stored as blue, green, red and an unused byte; the declarators are evaluated left to
        // right, which keeps the reads in that order.
        BYTE b = r.U8(), g = r.U8(), red = r.U8();
        r.U8();
        c = RGB(red, g, b);
    }
    // Rows are padded to 4 bytes. A width of 20 at 4 bits is 80 bits, giving 12 bytes; its mask
    // row of 20 bits takes 4.
    size_t xorStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    auto xorBits = r.Bytes(xorStride * height);
    auto andBits = r.Bytes(andStride * height);
    // Covers the header skip, the table and both bitmaps at once, before the row pointers are
    // formed.
    if (!r.Ok())
        return false;
    image.width = width;
    image.height = height;
    image.colors.resize(static_cast<size_t>(width) * height);
    image.mask.resize(image.colors.size());
    for (int y = 0; y < height; ++y) {
        // Stored bottom-up.
        const BYTE* xr = xorBits.data() + xorStride * (height - 1 - y);
        const BYTE* ar = andBits.data() + andStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            COLORREF c = 0;
            if (bits <= 8) {
                unsigned bit = static_cast<unsigned>(x) * bits;
                // The leftmost pixel is in the highest bits. At 4 bits, x = 3 gives bit 12: byte
                // 1, shift 8 - 4 - 4 = 0, the low half.
                unsigned index = (xr[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A table shorter than the depth allows can leave an index without a colour; it
                // becomes black.
                c = index < table.size() ? table[index] : 0;
            } else {
                // Blue comes first in 24 and 32 bits alike; the fourth byte of a 32-bit pixel is
                // not used.
                const BYTE* px = xr + static_cast<size_t>(x) * (bits / 8);
                c = RGB(px[2], px[1], px[0]);
            }
            size_t i = static_cast<size_t>(y) * width + x;
            image.colors[i] = c;
            image.mask[i] = (ar[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return true;
}

// cursor is set only once the type is known to be valid, and it selects the entry layout below. A
// count of 0 succeeds with an empty list.
bool DecodeIconGroup(std::span<const BYTE> data, bool& cursor, std::vector<IconGroupEntry>& entries)
{
    entries.clear();
    ByteReader r(data);
    r.U16();
    WORD type = r.U16();
    WORD count = r.U16();
    if (!r.Ok() || (type != 1 && type != 2))
        return false;
    cursor = type == 2;
    for (WORD i = 0; i < count; ++i) {
        IconGroupEntry e;
        if (cursor) {
            e.width = r.U16();
            e.height = r.U16();
        } else {
            e.width = r.U8();
            e.height = r.U8();
            e.colorCount = r.U8();
            r.U8();
        }
        e.planes = r.U16();
        e.bitCount = r.U16();
        e.bytes = r.U32();
        e.imageId = r.U16();
        if (!r.Ok())
            return false;
        entries.push_back(e);
    }
    return true;
}

}  // namespace orv::res

// Exact, case-sensitive linear search; value is left untouched when the name is not found.
bool LookupResourceSymbol(std::string_view name, DWORD& value)
{
    struct Symbol {
        std::string_view name;
        DWORD value;
    };
// #n turns the symbol's name into the text to match, and the trailing comma lets the entries
// follow one another in the initializer.
#define ORV_RESOURCE_SYMBOL_ENTRY(n, v) Symbol{#n, v},
    static constexpr Symbol kSymbols[] = {ORV_RESOURCE_SYMBOLS(ORV_RESOURCE_SYMBOL_ENTRY)};
#undef ORV_RESOURCE_SYMBOL_ENTRY
    for (const Symbol& s : kSymbols) {
        if (s.name == name) {
            value = s.value;
            return true;
        }
    }
    return false;
}
