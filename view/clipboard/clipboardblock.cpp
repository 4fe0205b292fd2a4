/*
 * Turns a Block into the bytes of the private clipboard format and back, and judges whether a path
 * names one of the clipboard's files. Fields are written and read byte by byte, so the layout
 * depends neither on the padding of a struct nor on the machine's byte order. Decode checks the
 * form of the block alone: whoever means to open its path has to ask IsClipboardFile too.
 */
#include "view/clipboard/clipboardblock.h"

#include "platform/kernel/dosfs.h"
#include "platform/user/clipboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace clipblock {

namespace {

void Put16(BYTE* at, WORD v)
{
    at[0] = static_cast<BYTE>(v & 0xFF);
    at[1] = static_cast<BYTE>(v >> 8);
}

void Put32(BYTE* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

uint32_t Get32(const BYTE* at)
{
    // Each byte is widened before it is shifted, as a top byte of 128 or more would overflow a
    // signed int.
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

std::string Folded(std::string text)
{
    for (char& c : text)
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "c:/temp/" becomes "C:\TEMP", while a bare "C:\" keeps its backslash because nothing is
    // taken off at three characters.
    while (text.size() > 3 && text.back() == '\\')
        text.pop_back();
    return text;
}

}  // namespace

BOOL Encode(const Block& block, BYTE (&out)[kSize])
{
    // The zeros also serve as the reserved word and as the end of the path, which is copied
    // without one; hence the limit of 259 characters.
    std::memset(out, 0, sizeof out);
    if (block.path.size() >= kPathSize)
        return FALSE;
    Put16(out, block.kind);
    Put32(out + 2, static_cast<uint32_t>(block.record));
    std::memcpy(out + 8, block.path.data(), block.path.size());
    const LONG sides[4] = {block.bounds.left, block.bounds.top, block.bounds.right, block.bounds.bottom};
    for (int i = 0; i < 4; ++i)
        Put32(out + 268 + 4 * i, static_cast<uint32_t>(sides[i]));
    return TRUE;
}

BOOL Decode(const void* data, size_t size, Block* block)
{
    // A larger block is accepted, since GlobalSize may answer more than was asked for at
    // allocation.
    if (!data || size < kSize)
        return FALSE;
    const BYTE* b = static_cast<const BYTE*>(data);
    const void* end = std::memchr(b + 8, 0, kPathSize);
    if (!end)
        return FALSE;
    Block got;
    got.kind = static_cast<WORD>(b[0] | (b[1] << 8));
    got.record = static_cast<LONG>(Get32(b + 2));
    got.path.assign(reinterpret_cast<const char*>(b + 8), static_cast<const BYTE*>(end) - (b + 8));
    got.bounds = RECT{static_cast<LONG>(Get32(b + 268)), static_cast<LONG>(Get32(b + 272)),
                      static_cast<LONG>(Get32(b + 276)), static_cast<LONG>(Get32(b + 280))};
    *block = std::move(got);
    return TRUE;
}

BOOL IsClipboardFile(const std::string& path, const std::string& temporaryFolder)
{
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || temporaryFolder.empty())
        return FALSE;
    const std::string folder = Folded(path.substr(0, cut)), name = path.substr(cut + 1);
    // The length is tested before the characters are looked at. The folder is compared without
    // regard to case, the "C" exactly, and more may follow it: "~012C.TMP" passes, "~12C" does
    // not.
    if (folder != Folded(temporaryFolder) || name.size() < 5 || name[0] != '~' || name[4] != 'C' ||
        !std::isdigit(static_cast<unsigned char>(name[1])) || !std::isdigit(static_cast<unsigned char>(name[2])) ||
        !std::isdigit(static_cast<unsigned char>(name[3])) || name.find("..") != std::string::npos)
        return FALSE;
    struct stat st {};
    const std::string host = DosPathToHost(path);
    // lstat describes the name itself, so a symbolic link is not a regular file here, wherever it
    // leads.
    return ::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() ? TRUE : FALSE;
}

UINT PrivateFormat()
{
    static const UINT format = ::RegisterClipboardFormat("ORP clipboard file 4.0");
    return format;
}

UINT RichTextFormat()
{
    static const UINT format = ::RegisterClipboardFormat("Rich Text Format");
    return format;
}

}  // namespace clipblock
