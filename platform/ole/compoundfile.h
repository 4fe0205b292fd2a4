// The compound file format under the storage objects: the tree of elements held in
// memory, read whole from a file image and written whole to a new one.
//
// Reading checks everything it follows: sector numbers inside the file, each sector in
// at most one chain (which also ends loops), directory entries reached once, sizes no
// larger than their chains, nesting of storages at most MaxDepth deep. A file that fails
// a check answers STG_E_DOCFILECORRUPT (STG_E_INVALIDHEADER when it is not a compound
// file at all); nothing past the image is ever read.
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
    std::vector<uint8_t> data;                                       // streams
    std::map<std::u16string, std::shared_ptr<Node>, NameLess> children;   // storages, by upper-cased name
    // Set when the node left the tree (destroyed, replaced, reverted, root released).
    bool dead = false;
    // Objects open on this node.
    int opens = 0;

    bool IsStorage() const { return type != TypeStream; }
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

// S_OK with the root of the tree, or the failure code.
HRESULT ParseCompoundFile(std::span<const uint8_t> image, std::shared_ptr<Node>& root);
// A version 3 image of the tree.
std::vector<uint8_t> WriteCompoundFile(const Node& root);
// Whether the bytes start like a compound file.
bool HasSignature(std::span<const uint8_t> image);

// The current time as a file time.
uint64_t FileTimeNow();

}  // namespace ole
