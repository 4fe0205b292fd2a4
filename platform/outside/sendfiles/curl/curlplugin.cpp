// The default send-files plug-in: uploads every regular file of the folder it is given to
// the address of its setting, [SendFiles] Address in "SENDFILES.INI" of the settings folder
// ($XDG_CONFIG_HOME/orv, the file name matched without case), one transfer a file, the
// address ending in "/" and the file's name appended. Only uploading schemes are taken
// (ftp, ftps, sftp, http, https, file); nothing is sent without an address.
#include "platform/outside/sendfiles/sendfiles.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s)
{
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Cuts blanks, tabs and carriage returns from both ends, so files with CRLF line ends parse too.
// For " ab " the first kept index is 1 and the last 2, which gives the length 2.
std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

fs::path SettingsFolder()
{
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and the folder
    // under HOME is used instead.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return fs::path(config) / "orv";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".config" / "orv";
}

// [SendFiles] Address of the settings file; empty when there is none.
std::string ConfiguredAddress()
{
    // With the error code, a missing settings folder gives an empty iteration rather than an
    // exception, and the address comes out empty.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(SettingsFolder(), ec)) {
        if (Lower(e.path().filename().string()) != "sendfiles.ini")
            continue;
        std::ifstream in(e.path());
        std::string line;
        bool inSection = false;
        while (std::getline(in, line)) {
            line = Trim(line);
            if (line.empty() || line[0] == ';')
                continue;
            // The whole trimmed line is compared, so the section name may be in any case but may
            // not have blanks inside the brackets. Any other header ends the section.
            if (line[0] == '[') {
                inSection = Lower(line) == "[sendfiles]";
                continue;
            }
            // Splitting at the first equals sign lets the value hold more of them: "Address = x=y"
            // gives "x=y". The first Address key found wins, even with an empty value.
            const size_t eq = line.find('=');
            if (inSection && eq != std::string::npos && Lower(Trim(line.substr(0, eq))) == "address")
                return Trim(line.substr(eq + 1));
        }
    }
    return {};
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. A
// scheme with nothing after it is refused.
bool UploadingScheme(const std::string& address)
{
    const std::string a = Lower(address);
    for (const char* scheme : {"ftp://", "ftps://", "sftp://", "http://", "https://", "file://"})
        if (a.rfind(scheme, 0) == 0 && a.size() > std::string(scheme).size())
            return true;
    return false;
}

// Feeds libcurl from the open file. The count that fread returns is in items, which are bytes when
// size is 1, and 0 at the end of the file finishes the upload.
size_t ReadFile(char* buffer, size_t size, size_t count, void* file)
{
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}

}  // namespace

// Exported with C linkage so that the host can find it by its plain name. Both address checks come
// before the folder is read or libcurl started. The files go one after another, and the first
// failure stops the loop; files sent before it stay sent.
extern "C" __attribute__((visibility("default"))) int16_t send_files(const char* folder,
                                                                      orv::sendfiles::ProgressProc progress,
                                                                      void* data)
{
    using namespace orv::sendfiles;
    std::string address = ConfiguredAddress();
    if (address.empty())
        return kNoAddress;
    if (!UploadingScheme(address))
        return kBadAddress;
    if (address.back() != '/')
        address += '/';
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder ? folder : "", ec))
        if (e.is_regular_file(ec))
            files.push_back(e.path());
    if (ec || files.empty())
        return kNoFolder;
    // Directory order is unspecified; sorting makes the order of the transfers repeatable.
    std::sort(files.begin(), files.end());
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return kTransferFailed;
    int16_t result = kSent;
    for (size_t i = 0; i < files.size() && result == kSent; ++i) {
        // The stage is reported before each file from the number already done: three files give 0,
        // 33 and 66, and the 100 follows after the loop.
        if (progress)
            progress(static_cast<int16_t>(i * 100 / files.size()), data);
        FILE* in = std::fopen(files[i].c_str(), "rb");
        CURL* curl = in ? curl_easy_init() : nullptr;
        if (!curl) {
            if (in)
                std::fclose(in);
            result = kTransferFailed;
            break;
        }
        // Escaping keeps characters such as a blank or "#" in a file name from changing the
        // meaning of the URL. The length 0 lets libcurl measure the string itself.
        char* escaped = curl_easy_escape(curl, files[i].filename().c_str(), 0);
        const std::string url = address + (escaped ? escaped : "");
        curl_free(escaped);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadFile);
        curl_easy_setopt(curl, CURLOPT_READDATA, in);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fs::file_size(files[i], ec)));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Without this option an HTTP answer of 400 or above would count as a successful transfer.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // Limits only the connection phase to 30 seconds; a long upload is not cut off by it.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        if (curl_easy_perform(curl) != CURLE_OK)
            result = kTransferFailed;
        // The handle goes before the file because it still refers to the file as its read data.
        curl_easy_cleanup(curl);
        std::fclose(in);
    }
    if (progress && result == kSent)
        progress(100, data);
    curl_global_cleanup();
    return result;
}
