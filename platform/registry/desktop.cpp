// Registering document types: the database's keys, the freedesktop MIME package and the
// desktop entry.
#include "platform/registry/registry.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/process.h"
#include "platform/kernel/replacefile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace orv::registry {

namespace {

bool AllOf(const std::string& s, const char* extra)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(extra, c))
            return false;
    return true;
}

// Text for a desktop entry or an XML file: no control characters (a line break would
// start a new key).
bool PlainText(const std::string& s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (c < 32 || c == 127)
            return false;
    return true;
}

bool ValidMimeType(const std::string& m)
{
    size_t slash = m.find('/');
    return slash != std::string::npos && slash > 0 && slash + 1 < m.size() && AllOf(m.substr(0, slash), "-.+") &&
           AllOf(m.substr(slash + 1), "-.+");
}

std::string XmlEscape(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A desktop entry string: backslashes doubled (the file's own escaping).
std::string EntryString(const std::string& utf8)
{
    std::string out;
    for (char c : utf8)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The program quoted as an Exec argument: inside double quotes, " ` $ \ take a
// backslash; then the entry's own escaping applies on top.
std::string ExecProgram(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return EntryString(quoted);
}

std::string DataHome()
{
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/')
        return d;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

// The entries are written whole or not at all, through a private helper beside them (never a
// fixed name that a link could stand under).
bool WriteFile(const fs::path& path, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    CReplacementFile replacement;
    if (replacement.Begin(path.string()) != 0)
        return false;
    if (WriteAllToHost(replacement.Descriptor(), text.data(), text.size()) != 0)
        return false;
    return replacement.Commit() == 0;
}

}  // namespace

LONG RegisterShellFileTypes(const ShellApplication& app, const std::vector<DocumentType>& types)
{
    if (!AllOf(app.desktopId, "-._") || !PlainText(app.name) || app.executable.empty() || app.executable[0] != '/' ||
        !PlainText(app.executable) || (!app.icon.empty() && !PlainText(app.icon)))
        return ERROR_INVALID_PARAMETER;
    for (const DocumentType& t : types) {
        if (t.extension.size() < 2 || t.extension[0] != '.' || !AllOf(t.extension.substr(1), "-_") ||
            !PlainText(t.typeId) || t.typeId.find('\\') != std::string::npos || !PlainText(t.typeName) ||
            !ValidMimeType(t.mimeType))
            return ERROR_INVALID_PARAMETER;
    }

    // The database: what the old shell read to open a document.
    std::string command = "\"" + app.executable + "\" \"%1\"";
    for (const DocumentType& t : types) {
        if (LONG e = RegSetValue(HKEY_CLASSES_ROOT, t.extension.c_str(), REG_SZ, t.typeId.c_str(), 0))
            return e;
        if (LONG e = RegSetValue(HKEY_CLASSES_ROOT, t.typeId.c_str(), REG_SZ, t.typeName.c_str(), 0))
            return e;
        std::string open = t.typeId + "\\shell\\open\\command";
        if (LONG e = RegSetValue(HKEY_CLASSES_ROOT, open.c_str(), REG_SZ, command.c_str(), 0))
            return e;
    }

    // The desktop's: one MIME package with every type, one entry that opens them.
    fs::path data = DataHome();
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    std::string mimeList;
    for (const DocumentType& t : types) {
        std::string glob = '*' + AnsiLowerString(t.extension);
        xml += "  <mime-type type=\"" + XmlEscape(t.mimeType) + "\">\n";
        xml += "    <comment>" + XmlEscape(Cp1252ToUtf8(t.typeName)) + "</comment>\n";
        xml += "    <glob pattern=\"" + XmlEscape(glob) + "\"/>\n";
        xml += "  </mime-type>\n";
        mimeList += t.mimeType + ";";
    }
    xml += "</mime-info>\n";
    fs::path mimeDir = data / "mime";
    if (!WriteFile(mimeDir / "packages" / (app.desktopId + ".xml"), xml))
        return ERROR_CANTWRITE;

    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        EntryString(Cp1252ToUtf8(app.name)) +
        "\n"
        "Exec=" +
        ExecProgram(app.executable) + " %F\n";
    if (!app.icon.empty())
        entry += "Icon=" + EntryString(app.icon) + "\n";
    entry +=
        "Terminal=false\n"
        "Categories=Office;Publishing;\n"
        "MimeType=" +
        mimeList + "\n";
    if (!WriteFile(data / "applications" / (app.desktopId + ".desktop"), entry))
        return ERROR_CANTWRITE;

    // The MIME database is rebuilt by its own tool where it is installed; without it the
    // package is still in place for the next rebuild.
    UINT started = SpawnProgram({"update-mime-database", mimeDir.string()});
    if (started >= 32)
        WaitForProcess(GetLastSpawnedProcess(), 30000);
    return ERROR_SUCCESS;
}

}  // namespace orv::registry
