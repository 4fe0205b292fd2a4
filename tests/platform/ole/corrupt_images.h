// Compound-file images spoiled in one way each, made from a small valid image: the bad
// inputs of the reader's tests and of the fuzzing seed corpus.
#pragma once

#include <cstdint>
#include <ostream>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ole/compoundfile.h"

namespace corrupt {

using Image = std::vector<uint8_t>;

// Reads four bytes as a little-endian number one by one, so neither the host's byte order nor
// alignment matters: 01 02 00 00 gives 0x201. There is no bounds check; the caller keeps at + 4
// within the image.
inline uint32_t Get32(const Image& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The inverse of Get32: i = 0 stores the lowest byte, so 0x00100000 becomes 00 00 10 00. It
// overwrites in place and never grows the image.
inline void Put32(Image& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline void Put16(Image& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Root with "Big" (3 sectors), "Small" (2 mini sectors) and storage "Sub" holding "x".
inline Image Base()
{
    auto stream = [](const char* name, size_t size) {
        auto n = std::make_shared<ole::Node>();
        n->name = ole::WidenName(name);
        n->type = ole::TypeStream;
        // The fill byte is the size cut to eight bits: 100 gives 0x64 and 10 gives 0x0A, so the
        // streams differ in content as well as in length.
        n->data.assign(size, uint8_t(size));
        return n;
    };
    ole::Node root;
    root.type = ole::TypeRoot;
    root.Put(stream("Big", 1500));
    root.Put(stream("Small", 100));
    auto sub = std::make_shared<ole::Node>();
    sub->name = u"Sub";
    sub->type = ole::TypeStorage;
    sub->Put(stream("x", 10));
    root.Put(sub);
    return ole::WriteCompoundFile(root);
}

// Offset of the directory entry with that name (the directory is one run of sectors).
inline size_t EntryOf(const Image& b, const char16_t* name)
{
    // The header takes the first 512 bytes, so sector n begins at (n + 1) * 512; a directory
    // starting in sector 0 begins at offset 512.
    size_t dir = (size_t(Get32(b, 48)) + 1) * 512;
    for (size_t at = dir; at + 128 <= b.size(); at += 128) {
        std::u16string n;
        // Byte 64 of an entry is the name's length in bytes with its two-byte terminator. "Big"
        // has 8, so i runs through 0, 2 and 4 and the terminator stays out.
        for (size_t i = 0; i + 2 < b[at + 64]; i += 2)
            n.push_back(char16_t(b[at + i] | b[at + i + 1] << 8));
        if (n == name)
            return at;
    }
    // Zero can stand for "not found" because the header lies there. The cases add field offsets to
    // the result unchecked, so the names they ask for must stay in Base().
    return 0;
}
// Header offset 76 holds the number of the first FAT sector, and a FAT entry takes four bytes.
// With the FAT in sector 4, the entry of sector 3 is at 5 * 512 + 12 = 2572. This holds for
// sectors 0 to 127, which the first FAT sector covers.
inline size_t FatEntry(const Image& b, uint32_t sector) { return (size_t(Get32(b, 76)) + 1) * 512 + 4 * sector; }

// The spoil function changes the image it is given in place and may also resize it.
struct Case {
    const char* name;
    HRESULT expected;
    std::function<void(Image&)> spoil;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline std::vector<Case> Cases()
{
    // The functions find their targets through the header and the entry names, so they need a
    // fresh image from Base(), not one already spoiled. A bad signature, header length, byte order
    // or sector size expects STG_E_INVALIDHEADER; wrong sector numbers, counts, chains or entries
    // expect STG_E_DOCFILECORRUPT.
    return {
        {"NotACompoundFile", STG_E_INVALIDHEADER, [](Image& b) { b.assign(1000, 'a'); }},
        {"Empty", STG_E_INVALIDHEADER, [](Image& b) { b.clear(); }},
        {"TruncatedHeader", STG_E_INVALIDHEADER, [](Image& b) { b.resize(300); }},
        {"WrongByteOrder", STG_E_INVALIDHEADER, [](Image& b) { Put16(b, 28, 0xFEFF); }},
        {"SectorSizeOfTheOtherVersion", STG_E_INVALIDHEADER, [](Image& b) { Put16(b, 30, 12); }},
        {"TruncatedBody", STG_E_DOCFILECORRUPT, [](Image& b) { b.resize(512 * 3); }},
        {"DirectoryPastTheEnd", STG_E_DOCFILECORRUPT, [](Image& b) { Put32(b, 48, 0x00FFFFFF); }},
        {"FatSectorPastTheEnd", STG_E_DOCFILECORRUPT, [](Image& b) { Put32(b, 76, 0x7FFFFFFF); }},
        {"FatSectorCountPastTheFile", STG_E_DOCFILECORRUPT, [](Image& b) { Put32(b, 44, 0x40000000); }},
        {"LoopInAStreamChain", STG_E_DOCFILECORRUPT,
         [](Image& b) {
             uint32_t start = Get32(b, EntryOf(b, u"Big") + 116);
             Put32(b, FatEntry(b, start + 1), start);
         }},
        {"ChainRunningIntoTheFat", STG_E_DOCFILECORRUPT,
         [](Image& b) { Put32(b, EntryOf(b, u"Big") + 116, Get32(b, 76)); }},
        {"SectorNumberPastTheEnd", STG_E_DOCFILECORRUPT,
         [](Image& b) {
             uint32_t start = Get32(b, EntryOf(b, u"Big") + 116);
             Put32(b, FatEntry(b, start), 0x00100000);
         }},
        {"LoopInTheDirectoryTree", STG_E_DOCFILECORRUPT,
         [](Image& b) {
             size_t at = EntryOf(b, u"Small");
             // Offset 68 is the left sibling. The entry's own index goes there, its distance from
             // the directory's start in units of 128 bytes: an entry 256 bytes in has index 2 and
             // becomes its own sibling.
             Put32(b, at + 68, uint32_t((at - (size_t(Get32(b, 48)) + 1) * 512) / 128));
         }},
        {"DirectoryEntryPastTheEnd", STG_E_DOCFILECORRUPT, [](Image& b) { Put32(b, EntryOf(b, u"Sub") + 76, 5000); }},
        {"ChildPointingAtTheRoot", STG_E_DOCFILECORRUPT, [](Image& b) { Put32(b, EntryOf(b, u"Sub") + 76, 0); }},
        {"ImpossibleStreamSize", STG_E_DOCFILECORRUPT,
         [](Image& b) { Put32(b, EntryOf(b, u"Big") + 120, 0x7FFFFFF0); }},
        {"SmallStreamPastTheMiniStream", STG_E_DOCFILECORRUPT,
         [](Image& b) { Put32(b, EntryOf(b, u"Small") + 120, 4000); }},
        {"LoopInTheMiniFat", STG_E_DOCFILECORRUPT,
         [](Image& b) {
             uint32_t start = Get32(b, EntryOf(b, u"Small") + 116);
             // Offset 60 of the header names the first mini FAT sector. Small's 100 bytes need two
             // mini sectors of 64, so a reader has to follow this link, which now leads back to
             // the same mini sector.
             Put32(b, (size_t(Get32(b, 60)) + 1) * 512 + 4 * start, start);
         }},
        {"UnknownEntryType", STG_E_DOCFILECORRUPT, [](Image& b) { b[EntryOf(b, u"x") + 66] = 7; }},
        {"NameLongerThanAnEntryHolds", STG_E_DOCFILECORRUPT, [](Image& b) { Put16(b, EntryOf(b, u"x") + 64, 200); }},
        {"LoopInTheDifat", STG_E_DOCFILECORRUPT,
         [](Image& b) {
             // More FAT sectors than the header lists, continued in a DIFAT chain that loops.
             uint32_t last = uint32_t(b.size() / 512 - 2);
             // The header itself has room for 109 FAT sector numbers, so a count of 200 sends the
             // reader on to the DIFAT chain.
             Put32(b, 44, 200);
             Put32(b, 72, 3);
             Put32(b, 68, last);
             // The image's last sector serves as the DIFAT sector: ten blocks of 512 bytes are the
             // header and sectors 0 to 8, so last is 8. Its final four bytes, at 508, are the link
             // to the next DIFAT sector and here name the sector itself.
             Put32(b, (size_t(last) + 1) * 512 + 508, last);
         }},
    };
}

}  // namespace corrupt
