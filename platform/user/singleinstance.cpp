/*
 * Keeps a program to one running copy per user by way of a Unix domain socket. The constructor
 * settles the socket's path and leaves it empty on failure, which HandOff and Listen both test
 * first. A later start uses HandOff to connect, write newline-ended commands and close. The first
 * one uses Listen, which probes with an empty HandOff before it replaces a socket file nobody
 * answers on. From then on Accept drains the waiting connections and splits each one's text into
 * lines, and Poll flattens these into one list.
 */
#include "platform/user/singleinstance.h"

#include "platform/kernel/dosfs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An explicit directory wins, then a non-empty XDG_RUNTIME_DIR, then a name of its own under /tmp:
// "viewer" for user id 1000 gives /tmp/viewer-1000.
std::string RuntimeDirectory(const std::string& name, const std::string& given)
{
    if (!given.empty())
        return given;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return xdg;
    return "/tmp/" + name + "-" + std::to_string(getuid());
}

bool MakeAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The equal case fails too, because the copy below takes the terminating zero along and needs
    // one byte more than the path's length.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WriteAll(int fd, const std::string& data) { return WriteAllToHost(fd, data.data(), data.size()) == 0; }

}  // namespace

SingleInstance::SingleInstance(std::string name, std::string directory)
{
    std::string dir = RuntimeDirectory(name, directory);
    // An existing directory is the normal case after the first run, so EEXIST passes on to the
    // ownership check below.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = dir + ": " + std::strerror(errno);
        return;
    }
    // A directory someone else could write in is no place for the socket.
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        m_error = dir + ": not a directory of this user";
        return;
    }
    // Tightens just the fallback directory under /tmp; one given by the caller or by the
    // environment keeps the mode it has.
    if ((st.st_mode & 077) != 0 && directory.empty() && !std::getenv("XDG_RUNTIME_DIR"))
        chmod(dir.c_str(), 0700);
    m_path = dir + "/" + name + ".sock";
}

SingleInstance::~SingleInstance()
{
    // An object that handed off or failed to listen still has -1 here and must leave the file
    // alone, since it belongs to the running instance.
    if (m_listen >= 0) {
        close(m_listen);
        unlink(m_path.c_str());
    }
}

std::string SingleInstance::Command(const std::string& verb, const std::vector<std::string>& args)
{
    std::string text = "[" + verb + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        text += i ? ",\"" : "\"";
        // A quote is written twice, so the argument a"b becomes "a""b" and the reader can tell it
        // from the closing quote.
        for (char c : args[i]) {
            text += c;
            if (c == '"')
                text += '"';
        }
        text += '"';
    }
    return text + ")]";
}

bool SingleInstance::HandOff(const std::vector<std::string>& commands) const
{
    sockaddr_un addr;
    if (m_path.empty() || !MakeAddress(m_path, addr))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file left by an ended process refuses the connection, so it counts as no instance,
    // just like a missing file.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return false;
    }
    // Each command on a line of its own; an empty line says "come to the front".
    std::string data;
    // A command with a newline inside would arrive as two, so it is left out.
    for (const std::string& c : commands)
        if (c.find('\n') == std::string::npos)
            data += c + "\n";
    data += "\n";
    bool ok = WriteAll(fd, data);
    close(fd);
    return ok;
}

bool SingleInstance::Listen()
{
    if (m_listen >= 0)
        return true;
    auto fail = [&](const std::string& why) {
        m_error = why;
        return false;
    };
    sockaddr_un addr;
    if (m_path.empty())
        return fail(m_error.empty() ? std::string("no runtime directory for the socket") : m_error);
    if (!MakeAddress(m_path, addr))
        return fail(m_path + ": the socket's path is too long");
    // The probe is a real empty start: a running instance gets it from Accept as an entry without
    // commands.
    if (HandOff({}))
        return fail(m_path + ": another instance listens there");
    // Must follow the probe, or a live instance would lose its name; bind fails while the path
    // exists.
    unlink(m_path.c_str());  // left by an instance that ended without cleaning up
    // Non-blocking, so that accept4 in Accept fails once no start is waiting, which ends its loop.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(std::string("socket: ") + std::strerror(errno));
    // bind creates the file with the process-wide mask applied, so group and others get no access;
    // the old mask returns right after.
    mode_t old = umask(077);
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    umask(old);
    if (!bound || listen(fd, 8) != 0) {
        // The text is built before close, which could overwrite errno.
        std::string why = m_path + ": " + std::strerror(errno);
        close(fd);
        return fail(why);
    }
    m_listen = fd;
    m_error.clear();
    return true;
}

std::vector<std::vector<std::string>> SingleInstance::Accept()
{
    std::vector<std::vector<std::string>> out;
    if (m_listen < 0)
        return out;
    for (;;) {
        int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        // Another user's program never gets its files opened here, whatever the
        // directory's mode has become.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
            peer.uid != getuid()) {
            close(c);
            continue;
        }
        std::string data;
        char buf[4096];
        pollfd p{c, POLLIN, 0};
        // A client writes everything at once; wait briefly so a slow writer is not cut.
        while (poll(&p, 1, 1000) > 0) {
            // Zero means the client has closed its end, which is how HandOff marks the end of its
            // data.
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            data.append(buf, static_cast<size_t>(n));
            // Stops a client that keeps sending once it has passed 1 MiB; the lines received so
            // far still count.
            if (data.size() > (1u << 20))
                break;
        }
        close(c);
        std::vector<std::string> lines;
        size_t start = 0;
        // Empty lines are skipped: "a\n\n" gives one command and "\n" gives none. Text after the
        // last newline is dropped.
        for (size_t nl; (nl = data.find('\n', start)) != std::string::npos; start = nl + 1)
            if (nl > start)
                lines.push_back(data.substr(start, nl - start));
        out.push_back(std::move(lines));
    }
    return out;
}

std::vector<std::string> SingleInstance::Poll()
{
    std::vector<std::string> out;
    // A start without commands adds nothing here, so a caller that must notice it uses Accept.
    for (std::vector<std::string>& start : Accept())
        out.insert(out.end(), start.begin(), start.end());
    return out;
}
