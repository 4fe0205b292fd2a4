// The compound file format under the storage objects: the tree of elements held in
// memory, read whole from a file image and written whole to a new one.
//
// Reading checks everything it follows: sector numbers inside the file, each sector in
// at most one chain (which also ends loops), directory entries reached once, sizes no
// larger than their chains, nesting of storages at most MaxDepth deep. A file that fails
// a check answers STG_E_DOCFILECORRUPT (STG_E_INVALIDHEADER when it is not a compound
// file at all); nothing past the image is ever read.
// Threads: one thread only; files, storages and streams are not locked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ole/storage.h"

namespace ole {

constexpr uint8_t TypeStorage = 1;
constexpr uint8_t TypeStream = 2;
constexpr uint8_t TypeRoot = 5;

constexpr uint32_t MiniStreamCutoff = 4096;
constexpr int MaxNameLength = 31;
constexpr int MaxDepth = 256;
constexpr uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The format's sibling order: shorter names first, then by upper-cased UTF-16 units.
struct NameLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};
std::u16string UpperName(const std::u16string& name);

// CP1252 names of the interface and the UTF-16 names of the file.
std::u16string WidenName(const char* name);
std::string NarrowName(const std::u16string& name);

struct Node {
    std::u16string name;
    uint8_t type = TypeStream;
    CLSID clsid;
    uint32_t stateBits = 0;
    uint64_t ctime = 0;
    uint64_t mtime = 0;
    // A stream's bytes: its own, or a view into a mapped file that `source` keeps alive
    // (a stream read from one run of sectors, until it is first changed).
    std::vector<uint8_t> data;
    std::span<const uint8_t> view;
    std::shared_ptr<const void> source;
    std::map<std::u16string, std::shared_ptr<Node>, NameLess> children;  // storages, by upper-cased name
    // Set when the node left the tree (destroyed, replaced, reverted, root released).
    bool dead = false;
    // Objects open on this node.
    int opens = 0;

    bool IsStorage() const { return type != TypeStream; }
    size_t Size() const { return source ? view.size() : data.size(); }
    const uint8_t* Bytes() const { return source ? view.data() : data.data(); }
    // The bytes to change, copied out of the view first.
    std::vector<uint8_t>& Mutable();
    std::shared_ptr<Node> Find(const std::u16string& childName) const;
    // Replaces a child of the same name.
    void Put(std::shared_ptr<Node> child);
    // Takes a child out of the tree; marks it and everything below it dead.
    std::shared_ptr<Node> Take(const std::u16string& childName);
};

// Marks a subtree dead, so that objects still open on it answer STG_E_REVERTED.
void MarkDead(Node& node);
// A copy of a subtree (names, data, times, classes, state bits), not open anywhere.
std::shared_ptr<Node> CopyTree(const Node& node);

// S_OK with the root of the tree, or the failure code. With a keeper, the image stays
// valid while it lives, and streams in one run of sectors are views into it.
HRESULT ParseCompoundFile(std::span<const uint8_t> image, std::shared_ptr<Node>& root,
                          std::shared_ptr<const void> keeper = nullptr);
// A version 3 image of the tree, in pieces: its own buffers and the large streams' bytes
// in the tree (valid while the tree is unchanged).
struct FileImage {
    std::vector<uint8_t> front;
    std::vector<uint8_t> back;
    std::vector<std::span<const uint8_t>> pieces;
    uint64_t size = 0;
};
FileImage WriteCompoundImage(const Node& root);
// The same image in one buffer.
std::vector<uint8_t> WriteCompoundFile(const Node& root);
// Whether the bytes start like a compound file.
bool HasSignature(std::span<const uint8_t> image);

// The current time as a file time.
uint64_t FileTimeNow();

}  // namespace ole
