// One running program per user: the first start listens on a socket in the user's
// runtime directory (a directory of mode 0700); a later start hands its requests to it
// as command lines ([open("C:\FILE.ORV")]) and ends. Only programs of the same user are
// heard: the directory keeps others out, and a peer of another user that reaches the
// socket all the same is turned away.
#pragma once

#include <string>
#include <vector>

class SingleInstance {
public:
    // name: the socket's file name; directory: where it lives (empty: $XDG_RUNTIME_DIR,
    // else /tmp/<name>-<uid>, made with mode 0700).
    explicit SingleInstance(std::string name, std::string directory = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Gives the commands to a running first instance; false when none listens.
    bool HandOff(const std::vector<std::string>& commands) const;
    // Becomes the first instance (a stale socket of an ended one is replaced). On failure
    // Error() says why (another instance listens, or the socket could not be made).
    bool Listen();
    const std::string& Error() const { return m_error; }
    // What each later start handed over since the last call, one entry per start (an
    // empty one: a start without files, which asks for the program to come forward).
    // Does not wait for starts; reads each one's lines until it has written them all.
    std::vector<std::vector<std::string>> Accept();
    // The commands of Accept, one list.
    std::vector<std::string> Poll();
    // Readable while later starts wait (-1 before Listen).
    int Descriptor() const { return m_listen; }
    const std::string& SocketPath() const { return m_path; }

    // A command of the handed-over form, [verb("arg","arg")]: quotes inside an argument
    // are doubled. OpenCommand is the one that opens a file.
    static std::string Command(const std::string& verb, const std::vector<std::string>& args);
    static std::string OpenCommand(const std::string& path) { return Command("open", {path}); }

private:
    std::string m_path;
    std::string m_error;
    int m_listen = -1;
};
