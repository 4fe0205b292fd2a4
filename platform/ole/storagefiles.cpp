#include "platform/ole/storagefiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ole {
namespace {

IoStepHook g_hook = nullptr;

int Step() { return g_hook ? g_hook() : 0; }

}  // namespace

IoStepHook SetIoStepHook(IoStepHook hook) {
    IoStepHook old = g_hook;
    g_hook = hook;
    return old;
}

HRESULT ErrnoToStorageError(int error, bool writing) {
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

HRESULT ReplaceFile(const std::string& hostPath, std::span<const uint8_t> image) {
    std::string temp = hostPath + ".~XXXXXX";
    int fd = -1;
    if (int error = Step())
        return ErrnoToStorageError(error, true);
    fd = mkstemp(temp.data());
    if (fd < 0)
        return ErrnoToStorageError(errno, true);
    auto fail = [&](int error) {
        if (fd >= 0)
            close(fd);
        unlink(temp.c_str());
        return ErrnoToStorageError(error, true);
    };
    // The new file gets the old one's permissions, or those of a newly created file.
    struct stat old {};
    if (stat(hostPath.c_str(), &old) == 0) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    size_t done = 0;
    while (done < image.size()) {
        if (int error = Step())
            return fail(error);
        size_t piece = std::min(WriteChunk, image.size() - done);
        ssize_t wrote = write(fd, image.data() + done, piece);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (wrote == 0)
            return fail(ENOSPC);
        done += size_t(wrote);
    }
    if (int error = Step())
        return fail(error);
    if (fdatasync(fd) != 0)
        return fail(errno);
    if (close(fd) != 0) {
        fd = -1;
        return fail(errno);
    }
    fd = -1;
    if (int error = Step())
        return fail(error);
    if (rename(temp.c_str(), hostPath.c_str()) != 0)
        return fail(errno);
    return S_OK;
}

}  // namespace ole
