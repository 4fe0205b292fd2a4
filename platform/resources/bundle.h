// Resource bundles: the compiled form of a resource script and the records inside it.
// A bundle stands in for a resource-only library ("orvres.dll", the hub library, the
// reminder's own resources). This file owns the format; the compiler (rc.h) writes it
// and resource.h offers the old loading calls over it.
//
// ---------------------------------------------------------------------------------
// Script syntax (UTF-8 text; strings are converted to Windows-1252, a character that
// has no Windows-1252 form is an error)
//
//   Comments: // to end of line, /* ... */.
//   Preprocessor lines: #include "file" (relative to the including file), #define NAME
//   tokens, #undef NAME, #ifdef / #ifndef / #else / #endif, #pragma (ignored). In an
//   included .h file only preprocessor lines count, so headers shared with C++ code
//   (enum-free, #define-only id lists) can be included.
//   Numbers: decimal or 0x hex, optional U/L suffix (an L marks a 32-bit value in
//   data blocks). Expressions: numbers, #define names and the names of symbols.h,
//   combined with | + - & ~ ( ) and NOT (in a style, NOT X clears the bits of X,
//   also from the statement's default style).
//   Strings: "..." with \n \t \r \a \\ \" \0, \xHH (a raw byte), \ooo (octal, a raw
//   byte) and "" for a quote; adjacent strings are joined.
//   Blocks are BEGIN ... END or { ... }.
//   Resource names: a number or #define name gives an ordinal (1..65535); any other
//   identifier or a quoted string gives a name, stored in upper case. Memory options
//   (PRELOAD LOADONCALL MOVEABLE FIXED DISCARDABLE PURE IMPURE) may follow the type
//   and are ignored.
//
//   STRINGTABLE BEGIN  id [,] "text"  ...  END
//   name BITMAP "file.bmp"              the DIB without its 14-byte file header
//   name ICON "file.ico"                a group icon and one RT_ICON per image
//   name CURSOR "file.cur"              a group cursor and one RT_CURSOR per image
//   name RCDATA | <type> "file"         the file's bytes; <type> is a number or a name
//   name RCDATA | <type> BEGIN data END  data: strings (no terminator added), numbers
//                                        as 16-bit words, numbers with L as 32 bits
//   name ACCELERATORS BEGIN
//       event, id [, VIRTKEY | ASCII] [, NOINVERT] [, SHIFT] [, CONTROL] [, ALT]
//   END                                  event: "a", "^A" (control key) or a number;
//                                        a VIRTKEY letter must be upper case
//   name MENU BEGIN
//       MENUITEM "text", id [, GRAYED | INACTIVE | CHECKED | MENUBREAK |
//                             MENUBARBREAK | HELP]...
//       MENUITEM SEPARATOR
//       POPUP "text" [, options] BEGIN ... END
//   END
//   name DIALOG | DIALOGEX x, y, cx, cy [, helpid (DIALOGEX)]
//       [STYLE expr] [EXSTYLE expr] [CAPTION "text"] [FONT points, "face" [, ...]]
//       [MENU name] [CLASS "name"]
//   BEGIN controls END
//     With no STYLE the style is WS_POPUP | WS_BORDER | WS_SYSMENU; CAPTION adds
//     WS_CAPTION and FONT adds DS_SETFONT. Dialog coordinates are dialog units.
//     Controls (every control gets WS_CHILD | WS_VISIBLE; a given style is ORed with
//     the default one, NOT removes from it):
//       LTEXT RTEXT CTEXT PUSHBUTTON DEFPUSHBUTTON CHECKBOX AUTOCHECKBOX RADIOBUTTON
//       AUTORADIOBUTTON STATE3 AUTO3STATE GROUPBOX
//                                 "text", id, x, y, cx, cy [, style [, exstyle [, helpid]]]
//       EDITTEXT LISTBOX COMBOBOX SCROLLBAR
//                                 id, x, y, cx, cy [, style [, exstyle [, helpid]]]
//       ICON                      icon, id, x, y [, cx, cy [, style [, exstyle]]]
//       CONTROL                   text, id, class, style, x, y, cx, cy
//                                 [, exstyle [, helpid]]
//     A control text that is a number is an ordinal (an icon id, say). A class is a
//     string or one of BUTTON EDIT STATIC LISTBOX SCROLLBAR COMBOBOX.
//
// ---------------------------------------------------------------------------------
// Bundle layout (all integers little-endian)
//
//   offset size
//    0     4    magic "ORVR"
//    4     2    format version, 1
//    6     2    reserved, 0
//    8     4    file size in bytes
//   12     4    CRC-32 (zlib's) of bytes 16 .. file size
//   16     4    entry count N
//   20     4    offset of the entry table
//   24     4    offset of the name pool
//   28     4    size of the name pool
//   entry table: N entries of 16 bytes: type ref, name ref, data offset, data size.
//   A ref with bit 31 clear is an ordinal (1..65535); with bit 31 set its low 31 bits
//   are the offset in the name pool of a zero-terminated upper-case name. Data blocks
//   follow, each starting on a 4-byte boundary. No two entries have the same type and
//   name. A loader checks every field against the file before use.
//
// Records inside the data blocks (the old 16-bit resource records where one existed):
//   RT_STRING (6), ordinal = id / 16 + 1: 16 strings for ids (ordinal - 1) * 16 + i,
//     each a 16-bit length and that many Windows-1252 bytes; length 0 = no string.
//   RT_DIALOG (5): style (32), item count (8), x, y, cx, cy (16 each), menu, class
//     (each: 0 = none, 0xFF + 16-bit ordinal, or a zero-terminated name), caption
//     (zero-terminated), when the style has DS_SETFONT: point size (16) and face
//     (zero-terminated). Then each item: x, y, cx, cy, id (16 each), style (32),
//     class (a byte 0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox, 0x84
//     ScrollBar, 0x85 ComboBox, or a zero-terminated name), text (0xFF + 16-bit
//     ordinal, or zero-terminated), extra byte count (8) and the extra bytes.
//     Optionally followed by "ORVX", the dialog's extended style and help id (32
//     each) and for every item its extended style and help id (32 each); absent
//     when all of them are zero.
//   RT_MENU (4): version (16, 0), header size (16, 0), then items: flags (16; MF_POPUP
//     for a popup, MF_END on the last item of a level), id (16, not for popups),
//     text (zero-terminated); a popup's items follow it directly.
//   RT_ACCELERATOR (9): entries of flags (8; FVIRTKEY FNOINVERT FSHIFT FCONTROL FALT,
//     0x80 on the last), key (16), command (16).
//   RT_GROUP_ICON (14) / RT_GROUP_CURSOR (12): reserved (16, 0), type (16, 1 icon or
//     2 cursor), count (16), then count entries of 14 bytes: icon: width, height,
//     colour count, reserved (8 each), planes, bit count (16 each); cursor: width,
//     height (twice the image height), planes, bit count (16 each); then both: bytes
//     (32) and the ordinal (16) of the RT_ICON (3) / RT_CURSOR (1) entry holding the
//     image (a cursor image starts with its hot spot x, y, 16 bits each).
//   RT_BITMAP (2): a DIB (BITMAPINFOHEADER or BITMAPCOREHEADER, colours, bits).
//   RT_RCDATA (10) and custom types: the bytes as given.
#pragma once

#include "platform/base/windef.h"

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::res {

inline constexpr WORD kRtCursor = 1;
inline constexpr WORD kRtBitmap = 2;
inline constexpr WORD kRtIcon = 3;
inline constexpr WORD kRtMenu = 4;
inline constexpr WORD kRtDialog = 5;
inline constexpr WORD kRtString = 6;
inline constexpr WORD kRtAccelerator = 9;
inline constexpr WORD kRtRcData = 10;
inline constexpr WORD kRtGroupCursor = 12;
inline constexpr WORD kRtGroupIcon = 14;

inline constexpr size_t kBundleHeaderSize = 32;
inline constexpr size_t kBundleEntrySize = 16;

// A type or resource name: an ordinal or an upper-case name.
struct ResourceKey {
    WORD ordinal = 0;  // used when name is empty
    std::string name;

    static ResourceKey Ordinal(WORD id) { return ResourceKey{id, {}}; }
    static ResourceKey Named(std::string_view text);  // upper-cases
    bool IsName() const { return !name.empty(); }
    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
    friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
};

// Little-endian writer of stored records.
class ByteWriter {
public:
    void U8(BYTE v) { bytes_.push_back(v); }
    void U16(WORD v);
    void U32(DWORD v);
    void Bytes(std::span<const BYTE> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void CString(std::string_view text);  // the bytes and a zero
    void PadTo(size_t alignment);
    void PutU32At(size_t offset, DWORD v);
    size_t Size() const { return bytes_.size(); }
    std::vector<BYTE>& Data() { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};

// Little-endian reader over a bounded block: every read checks the end and a failed
// read leaves the reader failed (later reads answer 0).
class ByteReader {
public:
    explicit ByteReader(std::span<const BYTE> data) : data_(data) {}
    BYTE U8();
    WORD U16();
    DWORD U32();
    std::string CString();  // up to and without the zero; fails when no zero is left
    std::span<const BYTE> Bytes(size_t n);
    bool Ok() const { return ok_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return ok_ ? data_.size() - pos_ : 0; }

private:
    bool Need(size_t n);
    std::span<const BYTE> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// ---- the bundle itself -------------------------------------------------------------

struct BundleEntry {
    ResourceKey type;
    ResourceKey name;
    std::vector<BYTE> data;
};

// Builds a bundle file image; entries keep the order they were added in.
std::vector<BYTE> WriteBundle(const std::vector<BundleEntry>& entries);

// A loaded bundle: the file image, checked once, and an index over it.
class ResourceBundle {
public:
    struct Entry {
        ResourceKey type;
        ResourceKey name;
        size_t offset = 0;
        size_t size = 0;
    };

    // nullptr and a reason when the image is not a sound bundle.
    static std::unique_ptr<ResourceBundle> FromBytes(std::vector<BYTE> image, std::string* error);
    static std::unique_ptr<ResourceBundle> FromFile(const std::string& path, std::string* error);

    const Entry* Find(const ResourceKey& type, const ResourceKey& name) const;
    std::span<const BYTE> Data(const Entry& entry) const;
    const std::vector<Entry>& Entries() const { return entries_; }
    BYTE* MutableData(const Entry& entry) { return image_.data() + entry.offset; }

private:
    std::vector<BYTE> image_;
    std::vector<Entry> entries_;  // sorted by type, then name
};

// ---- records inside data blocks ------------------------------------------------------

// Strings of one RT_STRING block, ids (block - 1) * 16 + i; empty = no string.
std::vector<BYTE> EncodeStringBlock(const std::string (&strings)[16]);
bool DecodeStringBlock(std::span<const BYTE> data, std::string (&strings)[16]);

// A menu, class or control text reference of a dialog template.
struct NameOrOrdinal {
    bool present = false;
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::string name;
};

struct DialogItem {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    std::string className;  // predefined classes by their names: Button, Edit, Static, ListBox, ScrollBar, ComboBox
    NameOrOrdinal text;     // present always; an ordinal for icon ids
    std::vector<BYTE> extra;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::string caption;
    WORD pointSize = 0;  // with DS_SETFONT
    std::string faceName;
    std::vector<DialogItem> items;
};

// False when the template cannot be stored (more than 255 items).
bool EncodeDialogTemplate(const DialogTemplate& dialog, std::vector<BYTE>& out);
bool DecodeDialogTemplate(std::span<const BYTE> data, DialogTemplate& dialog);

struct MenuItemTemplate {
    WORD flags = 0;  // MF_* without MF_END; MF_POPUP for a popup
    WORD id = 0;
    std::string text;                     // empty with flags 0 and id 0 for a separator
    std::vector<MenuItemTemplate> items;  // a popup's items
};

bool EncodeMenuTemplate(const std::vector<MenuItemTemplate>& items, std::vector<BYTE>& out);
bool DecodeMenuTemplate(std::span<const BYTE> data, std::vector<MenuItemTemplate>& items);

struct AcceleratorEntry {
    BYTE flags = 0;  // FVIRTKEY ... FALT, without the end mark
    WORD key = 0;
    WORD command = 0;
    friend bool operator==(const AcceleratorEntry&, const AcceleratorEntry&) = default;
};

std::vector<BYTE> EncodeAcceleratorTable(const std::vector<AcceleratorEntry>& entries);
bool DecodeAcceleratorTable(std::span<const BYTE> data, std::vector<AcceleratorEntry>& entries);

// One image of an icon or cursor group.
struct IconGroupEntry {
    WORD width = 0;
    WORD height = 0;  // for a cursor: twice the image height, as stored
    BYTE colorCount = 0;
    WORD planes = 0;
    WORD bitCount = 0;
    DWORD bytes = 0;
    WORD imageId = 0;
};

std::vector<BYTE> EncodeIconGroup(bool cursor, const std::vector<IconGroupEntry>& entries);
bool DecodeIconGroup(std::span<const BYTE> data, bool& cursor, std::vector<IconGroupEntry>& entries);

// The pixels of one RT_ICON / RT_CURSOR image: a DIB (40-byte header, 1, 4, 8, 24 or 32
// bits a pixel, the height doubled for the XOR image above the AND mask), after the hot
// spot for a cursor. Rows are top-down; colors are COLORREF values; mask 1 lets the
// screen show through (where the colour is not black, the screen is inverted).
struct IconImage {
    int width = 0;
    int height = 0;
    POINT hotSpot;
    std::vector<COLORREF> colors;
    std::vector<BYTE> mask;
};
bool DecodeIconImage(std::span<const BYTE> data, bool cursor, IconImage& image);

}  // namespace orv::res
