// Helpers of the compound-file tests: a temporary directory, owned interface pointers,
// and trees of storages and streams written and read through the storage interface.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ole/storage.h"

// Gives the compound-file tests a throwaway directory, a holder for interface pointers and an
// in-memory tree to compare. The tree builders make an OleTree, WriteOleFile turns it into a
// committed file through the storage interface, and ReadOleFile walks a file back into a tree that
// operator== can check. Elements are addressed by slash-separated paths from the root. An ASSERT_
// inside a helper marks the test as failed but leaves only that helper, so its caller runs on. The
// directory object must outlive the work on its files, since its destructor removes them.
class OleTempDir {
public:
    OleTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; without the second check the directory would be made at
        // the file system's root.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-ole-XXXXXX";
        // mkdtemp writes the name it chose over the six X's, so it needs the string's own buffer,
        // and pattern is the finished path afterwards.
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make " << pattern;
        m_path = pattern;
    }
    ~OleTempDir()
    {
        std::error_code ignored;
        // This overload reports file errors through the code instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the directory while the other object still uses it.
    OleTempDir(const OleTempDir&) = delete;
    OleTempDir& operator=(const OleTempDir&) = delete;
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // The iterator's order is unspecified, so a caller expecting several names has to sort
        // them.
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty vector, not an error; the caller's comparison has to
// show it.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Opening for output empties an existing file, so no tail of longer content is left. The
    // stream's destructor flushes and closes it on return.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Releases its interface at the end of the scope.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over the caller's reference without an AddRef.
    explicit Ref(T* p) : m_p(p) {}
    ~Ref() { Reset(); }
    // Two holders of one pointer would release the same reference twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    void Reset()
    {
        if (m_p)
            m_p->Release();
        // Nulled so that a second Reset, or the destructor after it, releases nothing.
        m_p = nullptr;
    }
    // For calls that fill a T**: they overwrite the pointer, so the old reference has to go first.
    // The release happens before the call runs, even if the call then fails.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Streams by path ("a/b/c") with their bytes, and the storages (also empty ones).
struct OleTree {
    // The map and the set keep paths sorted, which puts a storage before what it holds:
    // "Embedding1" comes before "Embedding1/Inner".
    std::map<std::string, std::string> streams;
    std::set<std::string> storages;
    bool operator==(const OleTree&) const = default;
};

// Prints sizes in place of bytes, such as "Contents:100", to keep failure messages readable.
inline std::ostream& operator<<(std::ostream& out, const OleTree& tree)
{
    for (const auto& s : tree.storages)
        out << "[" << s << "] ";
    for (const auto& [path, bytes] : tree.streams)
        out << path << ":" << bytes.size() << " ";
    return out;
}

// Bytes that differ from stream to stream.
inline std::string PatternBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after a short
        // period. The same seed gives the same bytes, and a shorter size gives the beginning of a
        // longer one.
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Walks down one name at a time and holds one reference: for "a/b" it opens a, releases the root,
// opens b, releases a and hands b to the caller. An empty path gives the root itself. On failure
// *out is left as it was.
inline HRESULT OpenStoragePath(IStorage* root, const std::string& path, IStorage** out, bool create)
{
    // Balances the Release in the loop, or becomes the caller's reference when the path is empty;
    // the caller's own reference to root is untouched.
    root->AddRef();
    IStorage* current = root;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        IStorage* next = nullptr;
        HRESULT hr =
            current->OpenStorage(part.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &next);
        // Opening is tried first, so an existing storage is reused and not replaced. Any failure
        // to open leads here, not just a missing name.
        if (FAILED(hr) && create)
            hr = current->CreateStorage(part.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &next);
        // Done before the result is checked, so the early return leaks nothing.
        current->Release();
        if (FAILED(hr))
            return hr;
        current = next;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    *out = current;
    return S_OK;
}

inline void WriteOleTree(IStorage* root, const OleTree& tree)
{
    // This pass makes the empty storages too, which no stream would bring about. The stream pass
    // also creates parents, for trees that leave them out of the set.
    for (const auto& path : tree.storages) {
        Ref<IStorage> s;
        ASSERT_EQ(OpenStoragePath(root, path, s.Out(), true), S_OK) << path;
    }
    for (const auto& [path, bytes] : tree.streams) {
        size_t slash = path.rfind('/');
        Ref<IStorage> parent;
        ASSERT_EQ(OpenStoragePath(root, slash == std::string::npos ? "" : path.substr(0, slash), parent.Out(), true),
                  S_OK);
        Ref<IStream> stream;
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        ASSERT_EQ(
            parent->CreateStream(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, stream.Out()),
            S_OK)
            << path;
        ULONG wrote = 0;
        ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &wrote), S_OK);
        ASSERT_EQ(wrote, bytes.size());
    }
}

// Goes down depth first and adds to one tree, building paths from the prefix: "Embedding1" and "x"
// give "Embedding1/x". The result is a parameter because ASSERT_ can only be used in a function
// returning void.
inline void ReadOleTreeInto(IStorage* storage, const std::string& prefix, OleTree& tree)
{
    Ref<IEnumSTATSTG> e;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, e.Out()), S_OK);
    STATSTG stat;
    while (e->Next(1, &stat, nullptr) == S_OK) {
        // The enumerator's name has to be freed by the caller, so it is copied first.
        std::string name = stat.pwcsName;
        CoTaskMemFree(stat.pwcsName);
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        if (stat.type == STGTY_STORAGE) {
            tree.storages.insert(path);
            Ref<IStorage> sub;
            ASSERT_EQ(
                storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Out()),
                S_OK);
            ReadOleTreeInto(sub.get(), path, tree);
        } else {
            Ref<IStream> stream;
            ASSERT_EQ(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out()),
                      S_OK);
            // The size comes from the enumeration, and the check on got makes a stream that yields
            // fewer bytes fail.
            std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
            ULONG got = 0;
            ASSERT_EQ(stream->Read(bytes.data(), ULONG(bytes.size()), &got), S_OK);
            ASSERT_EQ(got, bytes.size());
            tree.streams[path] = bytes;
        }
    }
}

inline OleTree ReadOleTree(IStorage* root)
{
    OleTree tree;
    ReadOleTreeInto(root, "", tree);
    return tree;
}

inline OleTree ReadOleFile(const std::string& path)
{
    Ref<IStorage> root;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Out());
    EXPECT_EQ(hr, S_OK) << path;
    // EXPECT_ does not leave the function, so without this return a null root would be used below.
    if (FAILED(hr))
        return {};
    return ReadOleTree(root.get());
}

// The root is opened exclusively and released on return, after which the path can be opened again.
inline void WriteOleFile(const std::string& path, const OleTree& tree)
{
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.Out()), S_OK);
    WriteOleTree(root.get(), tree);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// A tree with streams on both sides of the mini-stream cutoff, an empty stream, nested
// and empty storages.
inline OleTree SampleTree()
{
    OleTree tree;
    tree.storages = {"Embedding1", "Embedding1/Inner", "Empty storage"};
    tree.streams["ORV Document"] = PatternBytes(70000, 1);
    tree.streams["Contents"] = PatternBytes(100, 2);
    // 4096 bytes is the first size kept in ordinary sectors, while 4095 still goes to the mini
    // stream; the pair covers both sides of the comparison.
    tree.streams["Cutoff"] = PatternBytes(4096, 3);
    tree.streams["Below cutoff"] = PatternBytes(4095, 4);
    tree.streams["Empty"] = "";
    tree.streams["Embedding1/\x01Ole"] = PatternBytes(20, 5);
    tree.streams["Embedding1/CONTENTS"] = PatternBytes(9000, 6);
    tree.streams["Embedding1/Inner/x"] = PatternBytes(1, 7);
    return tree;
}

// 1,000 streams of about 100 bytes, under a storage of the given name (none: the root).
inline OleTree ManySmallTree(const std::string& storage = "")
{
    OleTree tree;
    std::string prefix = storage.empty() ? "" : storage + "/";
    if (!storage.empty())
        tree.storages.insert(storage);
    // Sizes run from 100 to 112 and each stream has its own seed, so two streams mixed up would
    // show.
    for (int i = 0; i < 1000; ++i)
        tree.streams[prefix + "s" + std::to_string(i)] = PatternBytes(100 + i % 13, uint32_t(i));
    return tree;
}

// A file past 6.8 MB, whose FAT list goes on in DIFAT sectors, and one small stream.
inline OleTree PastSixPointEightMegabytes()
{
    OleTree tree;
    // 7,300,000 bytes fill 14,258 sectors of 512. A FAT sector covers 128 of them, so at least 112
    // FAT sectors are needed, more than the 109 the header can list.
    tree.streams["Big"] = PatternBytes(7'300'000, 9);
    tree.streams["Small"] = PatternBytes(300, 10);
    return tree;
}
