#include "platform/ole/storagefiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/kernel/replacefile.h"

namespace ole {
namespace {

IoStepHook g_hook = nullptr;

int Step() { return g_hook ? g_hook() : 0; }

}  // namespace

IoStepHook SetIoStepHook(IoStepHook hook)
{
    IoStepHook old = g_hook;
    g_hook = hook;
    return old;
}

HRESULT ErrnoToStorageError(int error, bool writing)
{
    switch (error) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    default: return writing ? STG_E_WRITEFAULT : STG_E_READFAULT;
    }
}

HRESULT ReplaceFile(const std::string& hostPath, std::span<const std::span<const uint8_t>> pieces, bool sync)
{
    if (int error = Step())
        return ErrnoToStorageError(error, true);
    // A helper beside the file (the file a link names), private and locked while it is
    // written; the file is replaced with the old one's permissions and owner kept.
    CReplacementFile replacement;
    if (int error = replacement.Begin(hostPath))
        return ErrnoToStorageError(error, true);
    const int fd = replacement.Descriptor();
    auto fail = [&](int error) {
        replacement.Abandon();
        return ErrnoToStorageError(error, true);
    };
    // Gather pieces into writes of up to WriteChunk bytes. With sync, every WritebackChunk
    // written is handed to the disk at once (without waiting), so that the flush at the end
    // waits only for the last of it rather than for the whole file.
    constexpr off_t WritebackChunk = off_t(8) << 20;
    size_t piece = 0, offset = 0;
    off_t written = 0, handed = 0;
    while (piece < pieces.size()) {
        if (int error = Step())
            return fail(error);
        iovec vec[64];
        int count = 0;
        size_t bytes = 0;
        for (size_t p = piece, o = offset; p < pieces.size() && count < 64 && bytes < WriteChunk; ++p, o = 0) {
            size_t take = std::min(pieces[p].size() - o, WriteChunk - bytes);
            if (take == 0)
                continue;
            vec[count++] = iovec{const_cast<uint8_t*>(pieces[p].data() + o), take};
            bytes += take;
        }
        if (count == 0)
            break;
        ssize_t wrote = writev(fd, vec, count);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (wrote == 0)
            return fail(ENOSPC);
        written += wrote;
        if (sync && written - handed >= WritebackChunk) {
            // Only a hint: where the system cannot take it, the flush does all the work.
            sync_file_range(fd, handed, written - handed, SYNC_FILE_RANGE_WRITE);
            handed = written;
        }
        // Move on by what was written, which may end inside a piece.
        size_t left = size_t(wrote);
        while (left > 0 && piece < pieces.size()) {
            size_t rest = pieces[piece].size() - offset;
            if (left < rest) {
                offset += left;
                left = 0;
            } else {
                left -= rest;
                ++piece;
                offset = 0;
            }
        }
        while (piece < pieces.size() && pieces[piece].size() == offset) {
            ++piece;
            offset = 0;
        }
    }
    // The flush to disk, then the rename: both happen in the commit.
    for (int step = 0; step < 2; ++step)
        if (int error = Step())
            return fail(error);
    if (int error = replacement.Commit(sync))
        return ErrnoToStorageError(error, true);
    return S_OK;
}

}  // namespace ole
