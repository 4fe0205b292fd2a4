/*
 * Keeps a compound file as a tree of nodes in memory and gives it out through IStorage, IStream
 * and IEnumSTATSTG objects. StgOpenStorage and StgCreateDocfile take the file's share mode, build
 * the tree and return the root StorageObject; the storages and streams opened below it share one
 * FileState and change the tree directly, setting dirty. The file on disk is written as a whole:
 * at creation, by the root's Commit and, in direct mode, by the root's last Release. After that
 * release the storages and streams still held answer STG_E_REVERTED.
 */
#include "platform/ole/storage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/framework/cfile.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/replacefile.h"
#include "platform/ole/compoundfile.h"
#include "platform/ole/storagefiles.h"

using ole::Node;

namespace {

// Streams stay within what a version 3 file can say.
constexpr uint64_t MaxStreamSize = 0x7FFFFFFF;

// The two low bits hold read, write or read-write; the value 3 is none of these, and CheckMode and
// CheckRootMode refuse it.
DWORD Access(DWORD mode) { return mode & 3; }
bool CanWrite(DWORD mode) { return Access(mode) != STGM_READ; }

// Splits a 64-bit time into halves: 0x0000000500000007 gives low 7 and high 5. FromFileTime joins
// them again.
FILETIME ToFileTime(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }
// The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
uint64_t FromFileTime(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// The copy belongs to whoever receives the STATSTG and is freed with CoTaskMemFree. It is null
// when memory runs out.
LPOLESTR CopyName(const std::string& name)
{
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(name.size() + 1));
    if (copy)
        std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

// Guards the names that callers pass in. Names read from a file do not come through here, which is
// why EnumElements runs the same check before it lists them.
HRESULT CheckName(LPCOLESTR name)
{
    if (name == nullptr)
        return STG_E_INVALIDNAME;
    size_t length = std::strlen(name);
    if (length == 0 || length > size_t(ole::MaxNameLength))
        return STG_E_INVALIDNAME;
    if (std::strpbrk(name, "/\\:!"))
        return STG_E_INVALIDNAME;
    return S_OK;
}

// Goes the opposite way to COleStreamFile::StorageErrorToCause, for the causes that opening a file
// can give. Any other cause becomes STG_E_READFAULT.
HRESULT CauseToStorageError(int cause)
{
    switch (cause) {
    case CFileException::fileNotFound: return STG_E_FILENOTFOUND;
    case CFileException::badPath: return STG_E_PATHNOTFOUND;
    case CFileException::tooManyOpenFiles: return STG_E_TOOMANYOPENFILES;
    case CFileException::accessDenied: return STG_E_ACCESSDENIED;
    case CFileException::sharingViolation: return STG_E_SHAREVIOLATION;
    case CFileException::lockViolation: return STG_E_LOCKVIOLATION;
    case CFileException::diskFull: return STG_E_MEDIUMFULL;
    default: return STG_E_READFAULT;
    }
}

// Clears the whole record first, so pwcsName is null under STATFLAG_NONAME. Without that flag the
// caller has a name to free.
void FillStat(STATSTG* stat, const Node& node, const std::string& name, DWORD mode, DWORD flag)
{
    *stat = STATSTG{};
    if (!(flag & STATFLAG_NONAME))
        stat->pwcsName = CopyName(name);
    stat->type = node.IsStorage() ? STGTY_STORAGE : STGTY_STREAM;
    stat->cbSize.QuadPart = node.Size();
    stat->mtime = ToFileTime(node.mtime);
    stat->ctime = ToFileTime(node.ctime);
    stat->grfMode = mode;
    stat->clsid = node.clsid;
    stat->grfStateBits = node.stateBits;
}

// One opened compound file, shared by every object open in it.
struct FileState {
    std::string name;  // as the caller gave it
    // The path that is opened, replaced and deleted; name is kept only to be reported by the
    // root's Stat.
    std::string hostPath;
    DWORD mode = 0;
    // When set, changes reach the file only through the root's Commit, and closing the root drops
    // the rest. When clear, closing saves them.
    bool transacted = false;
    bool deleteOnRelease = false;
    // The tree holds changes the file does not. Every change to the tree through a storage or
    // stream sets it; Write and Revert clear it.
    bool dirty = false;
    // Set once by CloseRoot. The storages and streams test it in Alive, as they can outlive the
    // root.
    bool rootGone = false;
    // The tree that Write saves. Revert must replace it together with the root object's own node.
    std::shared_ptr<Node> root;
    // Holds the file's share mode while the root is open.
    std::unique_ptr<CFile> lock;

    // Also gives the share mode back when opening or creating fails before a root object exists.
    ~FileState() { Unlock(); }

    void Unlock()
    {
        if (!lock)
            return;
        // The last descriptor of a file that was replaced frees its blocks and pages as it
        // closes, which takes tens of milliseconds for a large one: a thread of its own
        // closes it, so that the save goes on. No one can open that file again, so its
        // share mode goes with it.
        struct stat st {};
        // No name left (st_nlink 0) and at least 4 MiB: a replaced 5 MiB file is closed by the
        // thread, a 1 MiB one or a file that still has its name is closed here.
        if (lock->m_hFile != CFile::hFileNull && fstat(lock->m_hFile, &st) == 0 && st.st_nlink == 0 &&
            st.st_size >= LargeReplacedFile) {
            const int fd = lock->m_hFile;
            // The descriptor is taken out of the CFile so that Abort below does not close it a
            // second time.
            lock->m_hFile = CFile::hFileNull;
            try {
                std::thread([fd] { ::close(fd); }).detach();
            } catch (const std::system_error&) {
                ::close(fd);
            }
        }
        lock->Abort();
        lock.reset();
    }
    static constexpr off_t LargeReplacedFile = off_t(4) << 20;
    // Takes the share mode on the file now at hostPath; a failure is answered.
    HRESULT Lock(UINT extra = 0)
    {
        // The old share mode is given up first, so after a failure lock is null. StgCreateDocfile
        // and Load both test for that.
        Unlock();
        auto file = std::make_unique<CFile>();
        CFileException error;
        // Only the access and share bits of mode pass. Creation needs extra, so taking the lock
        // again after a commit cannot create or truncate anything.
        UINT flags = UINT((mode & 0x73) | extra);
        if (!file->Open(hostPath.c_str(), flags, &error))
            return CauseToStorageError(error.m_cause);
        lock = std::move(file);
        return S_OK;
    }
    // sync off: the new file's bytes need not be on disk before it replaces the old (a
    // newly created, empty file).
    HRESULT Write(bool sync = true)
    {
        ole::FileImage image;
        try {
            root->mtime = ole::FileTimeNow();
            // The whole tree is laid out again for each save, however small the change was.
            image = ole::WriteCompoundImage(*root);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        // On failure dirty stays set, so a later Commit or the closing of a direct root tries
        // again.
        if (HRESULT hr = ole::ReplaceFile(hostPath, image.pieces, sync); FAILED(hr))
            return hr;
        dirty = false;
        // The share mode moves to the new file; losing it to another opener is no failure
        // of the commit, which is done.
        Lock();
        return S_OK;
    }
    HRESULT Load(std::shared_ptr<Node>& tree) const
    {
        // The lock is missing when a commit could not take the share mode again on the new file.
        if (!lock)
            return STG_E_READFAULT;
        struct stat st {};
        if (fstat(lock->m_hFile, &st) != 0)
            return ole::ErrnoToStorageError(errno, false);
        // Too short to hold the 8-byte signature; this also keeps a length of 0 from mmap, which
        // refuses it. STG_E_FILEALREADYEXISTS is the answer for a file that exists but is no
        // compound file.
        if (st.st_size < 8)
            return STG_E_FILEALREADYEXISTS;
        // Mapped, not read: the tree copies each stream once from the page cache.
        // Large streams stay views into the mapping until changed; the mapping lives while
        // any of them does (after a commit too: the old file stays mapped, not replaced).
        size_t length = size_t(st.st_size);
        void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, lock->m_hFile, 0);
        if (map == MAP_FAILED)
            return ole::ErrnoToStorageError(errno, false);
        // The last copy of keeper unmaps the file. If parsing fails or keeps no view, that happens
        // as this method returns.
        std::shared_ptr<const void> keeper(map, [length](const void* p) { munmap(const_cast<void*>(p), length); });
        std::span<const uint8_t> image(static_cast<const uint8_t*>(map), length);
        if (!ole::HasSignature(image))
            return STG_E_FILEALREADYEXISTS;
        return ole::ParseCompoundFile(image, tree, keeper);
    }
};

// Reference counting; the object goes with its last reference, after LastRelease.
template <class Interface>
class Counted : public Interface {
public:
    // The count is a plain integer, not an atomic one, so an object must not be used from two
    // threads at once.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because the object, and m_refs with it, is gone after the
        // delete.
        ULONG left = --m_refs;
        if (left == 0) {
            // Must run before the delete: a virtual call from the base destructor would no longer
            // reach the derived class.
            LastRelease();
            delete this;
        }
        return left;
    }

protected:
    virtual void LastRelease() {}

private:
    // The first reference belongs to whoever receives the new object, so the calls that create
    // objects do not use AddRef.
    ULONG m_refs = 1;
};

// A position and a mode over a node that clones share: what one of them writes, the others read at
// once. It holds the FileState too, so that stays valid when the stream outlives its storage.
class StreamObject final : public Counted<IStream> {
public:
    StreamObject(std::shared_ptr<FileState> file, std::shared_ptr<Node> node, DWORD mode)
        : m_file(std::move(file)), m_node(std::move(node)), m_mode(mode)
    {
        // While this count is above 0, the storage refuses to open the element again, to move it,
        // or to replace it through CreateElement. Clones count too.
        ++m_node->opens;
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        uint64_t size = m_node->Size();
        // With 10 bytes, position 8 and cb 5, n is 2. A position at or past the end gives 0, and
        // both are S_OK, so callers must look at the count.
        uint64_t n = m_position < size ? std::min<uint64_t>(cb, size - m_position) : 0;
        // With nothing to copy, pv may be null, and memcpy must not be given a null pointer.
        if (n)
            std::memcpy(pv, m_node->Bytes() + m_position, size_t(n));
        m_position += n;
        if (pcbRead)
            *pcbRead = ULONG(n);
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        if (!CanWrite(m_mode))
            return STG_E_ACCESSDENIED;
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        // Writing nothing changes nothing: even with the position past the end the stream does not
        // grow.
        if (cb == 0)
            return S_OK;
        // The sum is 64 bits wide, so adding a 32-bit cb does not wrap around before the
        // comparison.
        if (m_position + cb > MaxStreamSize)
            return STG_E_MEDIUMFULL;
        const auto* bytes = static_cast<const uint8_t*>(pv);
        try {
            // A stream may still be a view into the mapped file; changing it needs bytes of its
            // own.
            auto& data = m_node->Mutable();
            // After a seek past the end the stream first grows up to the position, so that the new
            // bytes land there.
            if (m_position > data.size())
                data.resize(size_t(m_position));
            // Overwrite what is there, append the rest (without zero-filling it first).
            size_t inside = size_t(std::min<uint64_t>(cb, data.size() - m_position));
            // With 10 bytes, position 8 and cb 5, inside is 2: two bytes are overwritten, three
            // appended, and the size becomes 13.
            if (inside)
                std::memcpy(data.data() + m_position, bytes, inside);
            data.insert(data.end(), bytes + inside, bytes + cb);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        // Reached only when all the bytes are in; on STG_E_INSUFFICIENTMEMORY the position and the
        // reported count stay as they were.
        m_position += cb;
        m_file->dirty = true;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = int64_t(m_position); break;
        case STREAM_SEEK_END: base = int64_t(m_node->Size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // With 10 bytes, -12 from the end would give -2 and is refused, leaving the position
        // alone. +5 from the end gives 15 and is allowed; the stream grows only when something is
        // written there. A move of 0 passes both tests, so asking for the position works anywhere.
        if ((move.QuadPart < 0 && base + move.QuadPart < 0) ||
            (move.QuadPart > 0 && base + move.QuadPart > int64_t(MaxStreamSize)))
            return STG_E_INVALIDFUNCTION;
        m_position = uint64_t(base + move.QuadPart);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        if (!CanWrite(m_mode))
            return STG_E_ACCESSDENIED;
        if (size.QuadPart > MaxStreamSize)
            return STG_E_MEDIUMFULL;
        try {
            // The position is left where it is. After a cut it may lie past the end, where Read
            // gives 0 bytes.
            m_node->Mutable().resize(size_t(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        m_file->dirty = true;
        return S_OK;
    }
    HRESULT CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        if (dest == nullptr)
            return STG_E_INVALIDPOINTER;
        uint64_t size = m_node->Size();
        // The amount is fixed before the first write, so a copy that makes this same stream longer
        // still comes to an end.
        uint64_t n = m_position < size ? std::min<uint64_t>(cb.QuadPart, size - m_position) : 0;
        uint64_t written = 0;
        HRESULT hr = S_OK;
        // In pieces, so that a copy into this same stream reads what it has not yet overwritten.
        std::vector<uint8_t> piece;
        while (written < n && SUCCEEDED(hr)) {
            size_t count = size_t(std::min<uint64_t>(n - written, 1 << 20));
            // Bytes() is asked for again each time, and the piece is a copy, because a write into
            // this same stream can move its bytes. For 2.5 MiB the pieces are 1, 1 and 0.5 MiB.
            piece.assign(m_node->Bytes() + m_position, m_node->Bytes() + m_position + count);
            m_position += count;
            ULONG wrote = 0;
            hr = dest->Write(piece.data(), ULONG(count), &wrote);
            written += wrote;
        }
        if (pcbRead)
            pcbRead->QuadPart = n;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return hr;
    }
    // Writes are already in the shared tree, so there is nothing to hand on. Only the root storage
    // writes to disk.
    HRESULT Commit(DWORD) override { return Alive(); }
    // Undoes no writes; going back to the saved file is done by the root storage's Revert.
    HRESULT Revert() override { return Alive(); }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, DWORD flag) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        FillStat(stat, *m_node, ole::NarrowName(m_node->name), m_mode, flag);
        return S_OK;
    }
    HRESULT Clone(IStream** out) override
    {
        if (out == nullptr)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        auto* clone = new (std::nothrow) StreamObject(m_file, m_node, m_mode);
        if (!clone)
            return STG_E_INSUFFICIENTMEMORY;
        // The clone starts at the same place and then moves on its own.
        clone->m_position = m_position;
        *out = clone;
        return S_OK;
    }

private:
    // Private, so an object ends through Release and cannot be a local variable or be deleted from
    // outside.
    ~StreamObject() override { --m_node->opens; }
    // A node is marked dead when Revert or the closing of the root discards its tree.
    HRESULT Alive() const { return m_node->dead || m_file->rootGone ? STG_E_REVERTED : S_OK; }

    std::shared_ptr<FileState> m_file;
    std::shared_ptr<Node> m_node;
    DWORD m_mode;
    uint64_t m_position = 0;
};

// Walks a list fixed when EnumElements ran: elements added later do not appear. Sizes and times
// are read from the nodes at Next, so those are current. The list does not count as opening an
// element, so elements can be opened while it is being walked.
class EnumObject final : public Counted<IEnumSTATSTG> {
public:
    struct Item {
        std::string name;
        std::shared_ptr<Node> node;
    };
    explicit EnumObject(std::vector<Item> items) : m_items(std::move(items)) {}

    HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override
    {
        if (rgelt == nullptr && celt)
            return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        // With three items, Next(2) gives 2 and S_OK, and the next Next(2) gives 1 and S_FALSE.
        // Each record carries a name that the caller must free.
        for (; n < celt && m_next < m_items.size(); ++n, ++m_next)
            FillStat(&rgelt[n], *m_items[m_next].node, m_items[m_next].name, 0, STATFLAG_DEFAULT);
        if (fetched)
            *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        size_t left = m_items.size() - m_next;
        // Capped at the end, so m_next never passes the size and the subtraction above cannot
        // wrap.
        m_next += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG** out) override
    {
        if (out == nullptr)
            return STG_E_INVALIDPOINTER;
        auto* clone = new (std::nothrow) EnumObject(m_items);
        if (!clone)
            return STG_E_INSUFFICIENTMEMORY;
        clone->m_next = m_next;
        *out = clone;
        return S_OK;
    }

private:
    ~EnumObject() override = default;
    std::vector<Item> m_items;
    size_t m_next = 0;
};

bool Excluded(SNB exclude, const std::string& name)
{
    // The list ends with a null pointer, and a null list excludes nothing. Names compare in upper
    // case, as the keys of children do.
    for (SNB p = exclude; p && *p; ++p)
        if (ole::UpperName(ole::WidenName(*p)) == ole::UpperName(ole::WidenName(name.c_str())))
            return true;
    return false;
}

// Copies source's elements into dest: streams replace, storages merge into a storage of
// the same name.
void MergeInto(Node& dest, const Node& source, SNB exclude)
{
    // Class and state bits are taken over as well, also for the storages that are merged further
    // down.
    dest.clsid = source.clsid;
    dest.stateBits = source.stateBits;
    for (const auto& [key, child] : source.children) {
        if (Excluded(exclude, ole::NarrowName(child->name)))
            continue;
        std::shared_ptr<Node> there = dest.Find(child->name);
        if (child->IsStorage() && there && there->IsStorage()) {
            // The exclusions hold for the top level only: an excluded name deeper in the tree is
            // still copied.
            MergeInto(*there, *child, nullptr);
            continue;
        }
        // A copy goes in, so that the two trees share no node and a change in one does not show in
        // the other.
        dest.Put(ole::CopyTree(*child));
    }
}

// One class serves the root and the storages below it. m_root marks the one object that saves,
// reverts and closes the file; the others work on their part of the same tree, and their changes
// show at once.
class StorageObject final : public Counted<IStorage> {
public:
    StorageObject(std::shared_ptr<FileState> file, std::shared_ptr<Node> node, DWORD mode, bool root)
        : m_file(std::move(file)), m_node(std::move(node)), m_mode(mode), m_root(root)
    {
        ++m_node->opens;
    }

    HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** out) override
    {
        return CreateElement(name, mode, ole::TypeStream, reinterpret_cast<void**>(out));
    }
    HRESULT OpenStream(LPCOLESTR name, void*, DWORD mode, DWORD, IStream** out) override
    {
        return OpenElement(name, mode, ole::TypeStream, reinterpret_cast<void**>(out));
    }
    HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStorage** out) override
    {
        return CreateElement(name, mode, ole::TypeStorage, reinterpret_cast<void**>(out));
    }
    HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD, IStorage** out) override
    {
        if (priority || exclude) {
            // BeforeElement is not reached on this path, so the caller's pointer is cleared here.
            if (out)
                *out = nullptr;
            return STG_E_INVALIDFUNCTION;
        }
        return OpenElement(name, mode, ole::TypeStorage, reinterpret_cast<void**>(out));
    }
    HRESULT CopyTo(DWORD ciidExclude, const void*, SNB exclude, IStorage* dest) override
    {
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        // The copy works on nodes, so the destination must be a StorageObject; null or another
        // implementation is refused.
        auto* target = dynamic_cast<StorageObject*>(dest);
        if (target == nullptr)
            return STG_E_INVALIDPOINTER;
        if (ciidExclude)
            return STG_E_INVALIDFUNCTION;
        if (HRESULT hr = target->Writable(); FAILED(hr))
            return hr;
        try {
            // Copy first: the destination may lie inside this storage.
            std::shared_ptr<Node> copy = ole::CopyTree(*m_node);
            MergeInto(*target->m_node, *copy, exclude);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        // The destination may belong to another file, so it is that file's mark which is set. This
        // storage has not changed.
        target->m_file->dirty = true;
        return S_OK;
    }
    HRESULT MoveElementTo(LPCOLESTR name, IStorage* dest, LPCOLESTR newName, DWORD flags) override
    {
        if (HRESULT hr = Writable(); FAILED(hr))
            return hr;
        auto* target = dynamic_cast<StorageObject*>(dest);
        if (target == nullptr)
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = CheckName(name); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckName(newName); FAILED(hr))
            return hr;
        if (HRESULT hr = target->Writable(); FAILED(hr))
            return hr;
        std::shared_ptr<Node> element = m_node->Find(ole::WidenName(name));
        if (!element)
            return STG_E_FILENOTFOUND;
        // An object that is open on the element would stay with the old node, so an open element
        // is refused.
        if (element->opens)
            return STG_E_ACCESSDENIED;
        std::shared_ptr<Node> copy = ole::CopyTree(*element);
        copy->name = ole::WidenName(newName);
        target->m_node->Put(copy);
        target->m_file->dirty = true;
        // Flag 0 moves, 1 copies.
        if ((flags & 1) == 0)
            m_node->Take(element->name);
        // Source and destination can lie in different files, each with its own mark.
        m_file->dirty = true;
        return S_OK;
    }
    HRESULT Commit(DWORD) override
    {
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        // A storage below the root has its changes in the shared tree already; they reach the disk
        // with the root's Commit.
        if (!m_root)
            return S_OK;
        if (!CanWrite(m_mode))
            return STG_E_ACCESSDENIED;
        // Writes even when dirty is clear.
        return m_file->Write();
    }
    HRESULT Revert() override
    {
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        // Only a transacted root can go back. Elsewhere this succeeds and leaves the changes in
        // place.
        if (!m_root || !m_file->transacted)
            return S_OK;
        std::shared_ptr<Node> tree;
        // The saved tree is loaded before anything is given up, so a failure leaves the present
        // one in use.
        if (HRESULT hr = m_file->Load(tree); FAILED(hr))
            return hr;
        // Everything open below the root now belongs to a tree that is gone.
        for (auto& [key, child] : m_node->children)
            ole::MarkDead(*child);
        // The root object itself stays usable: its open count moves from the old node to the new
        // one.
        --m_node->opens;
        m_node = tree;
        ++m_node->opens;
        // Write and CloseRoot work on this pointer, so without the change the next commit would
        // save the discarded tree.
        m_file->root = tree;
        m_file->dirty = false;
        return S_OK;
    }
    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override
    {
        if (out == nullptr)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        std::vector<EnumObject::Item> items;
        for (const auto& [key, child] : m_node->children) {
            // Only what opening takes is listed: a name of another writer that holds a character
            // names may not (as "!"), or one with no CP1252 spelling, could not be opened by the
            // name the listing would give.
            std::string name = ole::NarrowName(child->name);
            // The name must also lead back to its own key, or OpenElement would look it up under a
            // different one.
            if (FAILED(CheckName(name.c_str())) || ole::UpperName(ole::WidenName(name.c_str())) != key)
                continue;
            items.push_back({std::move(name), child});
        }
        auto* e = new (std::nothrow) EnumObject(std::move(items));
        if (!e)
            return STG_E_INSUFFICIENTMEMORY;
        *out = e;
        return S_OK;
    }
    HRESULT DestroyElement(LPCOLESTR name) override
    {
        if (HRESULT hr = Writable(); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckName(name); FAILED(hr))
            return hr;
        // Unlike MoveElementTo, this does not look at opens, so an open element can be removed
        // too.
        if (!m_node->Take(ole::WidenName(name)))
            return STG_E_FILENOTFOUND;
        m_file->dirty = true;
        return S_OK;
    }
    HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override
    {
        if (HRESULT hr = Writable(); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckName(oldName); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckName(newName); FAILED(hr))
            return hr;
        std::u16string from = ole::WidenName(oldName), to = ole::WidenName(newName);
        // The keys of children are upper-case names, which makes the lookup blind to case.
        auto it = m_node->children.find(ole::UpperName(from));
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        // Renaming "data" to "Data" keeps the key and is allowed; the target name counts as taken
        // only when the key differs.
        if (ole::UpperName(from) != ole::UpperName(to) && m_node->Find(to))
            return STG_E_ACCESSDENIED;
        // Holds the node while it is out of the map. As it stays the same node, streams open on it
        // go on working.
        std::shared_ptr<Node> element = it->second;
        m_node->children.erase(it);
        element->name = to;
        // Key and name must change together, because EnumElements leaves out an element whose name
        // does not match its key.
        m_node->children.emplace(ole::UpperName(to), element);
        m_file->dirty = true;
        return S_OK;
    }
    HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* ctime, const FILETIME* atime,
                            const FILETIME* mtime) override
    {
        if (HRESULT hr = Writable(); FAILED(hr))
            return hr;
        // A null name means this storage itself. A null time leaves that time as it is, and atime
        // is ignored.
        std::shared_ptr<Node> element = m_node;
        if (name) {
            element = m_node->Find(ole::WidenName(name));
            if (!element)
                return STG_E_FILENOTFOUND;
        }
        if (ctime)
            element->ctime = FromFileTime(*ctime);
        // On the root this does not last: FileState::Write sets the root's mtime anew at each
        // save.
        if (mtime)
            element->mtime = FromFileTime(*mtime);
        m_file->dirty = true;
        return S_OK;
    }
    HRESULT SetClass(REFCLSID clsid) override
    {
        if (HRESULT hr = Writable(); FAILED(hr))
            return hr;
        m_node->clsid = clsid;
        m_file->dirty = true;
        return S_OK;
    }
    HRESULT SetStateBits(DWORD bits, DWORD mask) override
    {
        if (HRESULT hr = Writable(); FAILED(hr))
            return hr;
        // Only the bits in mask change: 0x0F with mask 0x03 and bits 0x01 becomes 0x0D.
        m_node->stateBits = (m_node->stateBits & ~mask) | (bits & mask);
        m_file->dirty = true;
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, DWORD flag) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        // The root reports the name the file was opened with, the others the name of their node.
        FillStat(stat, *m_node, m_root ? m_file->name : ole::NarrowName(m_node->name), m_mode, flag);
        return S_OK;
    }

private:
    ~StorageObject() override { --m_node->opens; }

    HRESULT Alive() const { return m_node->dead || m_file->rootGone ? STG_E_REVERTED : S_OK; }
    HRESULT Writable() const
    {
        if (HRESULT hr = Alive(); FAILED(hr))
            return hr;
        return CanWrite(m_mode) ? S_OK : STG_E_ACCESSDENIED;
    }

    HRESULT CheckMode(DWORD mode) const
    {
        if (Access(mode) == 3)
            return STG_E_INVALIDFLAG;
        // An element cannot be given more than its storage has: below a read-only storage a
        // read-write mode is refused.
        if (CanWrite(mode) && !CanWrite(m_mode))
            return STG_E_ACCESSDENIED;
        return S_OK;
    }

    void* Wrap(std::shared_ptr<Node> node, DWORD mode)
    {
        if (node->IsStorage())
            return new (std::nothrow) StorageObject(m_file, std::move(node), mode, false);
        // The cast comes before the change to void*, so that the caller, who reads the pointer
        // back as IStream*, gets the address of that interface.
        return static_cast<IStream*>(new (std::nothrow) StreamObject(m_file, std::move(node), mode));
    }

    // The checks before creating (write) or opening an element.
    HRESULT BeforeElement(LPCOLESTR name, DWORD mode, void** out, bool write) const
    {
        // The pointer is tested and cleared before all else, so each later failure leaves the
        // caller with null.
        if (out == nullptr)
            return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = write ? Writable() : Alive(); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckName(name); FAILED(hr))
            return hr;
        // These bits have no meaning for an element that is only opened, and are refused rather
        // than ignored.
        if (!write && (mode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)))
            return STG_E_INVALIDFLAG;
        return CheckMode(mode);
    }

    HRESULT CreateElement(LPCOLESTR name, DWORD mode, uint8_t type, void** out)
    {
        if (HRESULT hr = BeforeElement(name, mode, out, true); FAILED(hr))
            return hr;
        std::u16string wide = ole::WidenName(name);
        // An existing element of either type blocks the name. STGM_CREATE replaces it, unless an
        // object is still open on it.
        if (std::shared_ptr<Node> there = m_node->Find(wide)) {
            if (!(mode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            if (there->opens)
                return STG_E_ACCESSDENIED;
        }
        std::shared_ptr<Node> node;
        try {
            node = std::make_shared<Node>();
            node->name = wide;
            node->type = type;
            // Storages get their times here; streams are given none.
            if (type == ole::TypeStorage)
                node->ctime = node->mtime = ole::FileTimeNow();
            m_node->Put(node);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        // Set before the object is made: the element is in the tree even when there is no memory
        // left for the object.
        m_file->dirty = true;
        *out = Wrap(std::move(node), mode);
        return *out ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

    HRESULT OpenElement(LPCOLESTR name, DWORD mode, uint8_t type, void** out)
    {
        if (HRESULT hr = BeforeElement(name, mode, out, false); FAILED(hr))
            return hr;
        std::shared_ptr<Node> node = m_node->Find(ole::WidenName(name));
        // An element of the other type counts as not found, so a storage cannot be opened as a
        // stream.
        if (!node || node->IsStorage() != (type != ole::TypeStream))
            return STG_E_FILENOTFOUND;
        // One open at a time, whatever share mode is asked for, and an element just created counts
        // as open until its object is released. A second stream on the same bytes comes from
        // Clone.
        if (node->opens)
            return STG_E_ACCESSDENIED;
        *out = Wrap(std::move(node), mode);
        return *out ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

    void LastRelease() override
    {
        // Objects below the root close nothing; the file ends with the root, even while they are
        // still held.
        if (m_root)
            CloseRoot();
    }

    void CloseRoot()
    {
        FileState& file = *m_file;
        // Direct mode saves here, transacted mode drops what was not committed. Release returns
        // only a count, so a caller who must know whether the save worked calls Commit first.
        if (!file.transacted && file.dirty && CanWrite(m_mode))
            file.Write();
        // From here on, storages and streams that outlive the root answer STG_E_REVERTED instead
        // of changing a tree that is saved no more.
        file.rootGone = true;
        ole::MarkDead(*file.root);
        // The share mode is given up before the file is deleted, and only after the save, which
        // still needed it.
        file.Unlock();
        if (file.deleteOnRelease)
            unlink(file.hostPath.c_str());
    }

    std::shared_ptr<FileState> m_file;
    std::shared_ptr<Node> m_node;
    DWORD m_mode;
    bool m_root;
};

HRESULT CheckRootMode(DWORD mode)
{
    // The share values end at STGM_SHARE_DENY_NONE, 0x40, so 0x50 to 0x70 are refused.
    if (Access(mode) == 3 || (mode & 0x70) > STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    if (mode & (STGM_CONVERT | STGM_PRIORITY))
        return STG_E_INVALIDFLAG;
    return S_OK;
}

std::string TempDocfileName()
{
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/~stgXXXXXX";
    // mkstemp fills in the X's and creates the file, which reserves the name until
    // StgCreateDocfile replaces the empty file.
    int fd = mkstemp(name.data());
    // An empty name tells the caller of the failure, with errno still as mkstemp left it.
    if (fd < 0)
        return {};
    close(fd);
    return name;
}

}  // namespace

// A size of 0 still asks for one byte, so null means only that memory ran out.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

HRESULT StgIsStorageFile(LPCOLESTR name)
{
    if (name == nullptr)
        return STG_E_INVALIDNAME;
    // A look at the signature takes no share mode: it also answers for a file held open.
    int fd = open(DosPathToHost(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ole::ErrnoToStorageError(errno, false);
    uint8_t head[8] = {};
    ssize_t got = pread(fd, head, sizeof head, 0);
    // Kept before close, which may change errno.
    int error = errno;
    close(fd);
    if (got < 0)
        return ole::ErrnoToStorageError(error, false);
    // Only the bytes actually read are judged, not the zeros that fill the rest of head for a
    // short file.
    return ole::HasSignature(std::span<const uint8_t>(head, size_t(got))) ? S_OK : S_FALSE;
}

HRESULT StgOpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved, IStorage** out)
{
    if (out == nullptr)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (name == nullptr)
        return STG_E_INVALIDNAME;
    if (priority || exclude || reserved)
        return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = CheckRootMode(mode); FAILED(hr))
        return hr;
    // Making a file is left to StgCreateDocfile.
    if (mode & STGM_CREATE)
        return STG_E_INVALIDFLAG;
    auto file = std::make_shared<FileState>();
    file->name = name;
    file->hostPath = DosPathToHost(name);
    file->mode = mode;
    file->transacted = (mode & STGM_TRANSACTED) != 0;
    file->deleteOnRelease = (mode & STGM_DELETEONRELEASE) != 0;
    // Load reads through the descriptor this opens, so the order cannot be changed. On any later
    // failure the FileState's destructor gives the share mode back.
    if (HRESULT hr = file->Lock(); FAILED(hr))
        return hr;
    // What a commit killed before its end left beside the file goes now.
    RemoveAbandonedReplacements(file->hostPath);
    if (HRESULT hr = file->Load(file->root); FAILED(hr))
        return hr;
    auto* storage = new (std::nothrow) StorageObject(file, file->root, mode, true);
    if (!storage)
        return STG_E_INSUFFICIENTMEMORY;
    *out = storage;
    return S_OK;
}

HRESULT StgCreateDocfile(LPCOLESTR name, DWORD mode, DWORD reserved, IStorage** out)
{
    if (out == nullptr)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (reserved)
        return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = CheckRootMode(mode); FAILED(hr))
        return hr;
    // A new file has to be written at once, so a read-only mode cannot be met.
    if (!CanWrite(mode))
        return STG_E_INVALIDFLAG;
    auto file = std::make_shared<FileState>();
    if (name == nullptr) {
        file->name = TempDocfileName();
        if (file->name.empty())
            return ole::ErrnoToStorageError(errno, true);
        // The temporary file exists already, so without STGM_CREATE the test below would refuse
        // it.
        mode |= STGM_DELETEONRELEASE | STGM_CREATE;
    } else {
        file->name = name;
    }
    file->hostPath = DosPathToHost(file->name);
    file->mode = mode;
    file->transacted = (mode & STGM_TRANSACTED) != 0;
    file->deleteOnRelease = (mode & STGM_DELETEONRELEASE) != 0;
    struct stat st {};
    // Remembered from before Lock, which may create the file: it tells later whether the file may
    // be deleted after a failure.
    bool exists = stat(file->hostPath.c_str(), &st) == 0;
    if (exists && !(mode & STGM_CREATE))
        return STG_E_FILEALREADYEXISTS;
    // Take the share mode on what is there first, so that a file another opener holds is
    // not replaced under it.
    if (HRESULT hr = file->Lock(CFile::modeCreate | CFile::modeNoTruncate); FAILED(hr))
        return hr;
    file->root = std::make_shared<Node>();
    file->root->type = ole::TypeRoot;
    // An empty compound file is put in place at once, also in transacted mode, so the path holds a
    // valid file before the first commit.
    if (HRESULT hr = file->Write(false); FAILED(hr)) {
        file->Unlock();
        // Only a file that this call brought into being is removed; one that was there before is
        // left.
        if (!exists)
            unlink(file->hostPath.c_str());
        return hr;
    }
    // Write succeeds even when another opener took the new file first. For a creation that is a
    // failure, because the caller would hold a file without its share mode.
    if (!file->lock) {
        if (file->deleteOnRelease)
            unlink(file->hostPath.c_str());
        return STG_E_SHAREVIOLATION;
    }
    auto* storage = new (std::nothrow) StorageObject(file, file->root, mode, true);
    if (!storage)
        return STG_E_INSUFFICIENTMEMORY;
    *out = storage;
    return S_OK;
}
