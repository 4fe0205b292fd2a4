/*
 * Writes a card's text file and two panel pictures into one folder, then hands that folder to a
 * library loaded at run time. SendCard runs the steps in a fixed order, text, pictures, library,
 * and the first failure ends it with a message and a result of its own. The panels come through
 * CCardPanels as 8-bit bitmaps, and CSendFilesLibrary holds the handle and the entry point from
 * Load to Free. The sockets test stands apart and takes no part in SendCard.
 */
#include "app/sendcard/sendcard.h"

#include "app/core/pathmanager.h"
#include "app/dialogs/messages.h"
#include "app/sendcard/senddialogs.h"
#include "graphics/readers/gifwriter.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/module.h"
#include "platform/kernel/system.h"
#include "storage/errorcode.h"
#include "storage/fileutil.h"
#include "storage/storagefile.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

BOOL CSendFilesLibrary::Load(LPCSTR path)
{
    // A second Load would otherwise lose the handle of the first.
    Free();
    const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    m_library = LoadLibrary(path);
    SetErrorMode(oldMode);
    // Values below 32 are LoadLibrary's error codes, not handles; clearing the member keeps such a
    // code from being kept as a library.
    if (m_library.value < 32) {
        m_library = HINSTANCE();
        return FALSE;
    }
    m_entry = reinterpret_cast<orv::sendfiles::SendFilesProc>(GetProcAddress(m_library, "SEND_FILES"));
    if (!m_entry) {
        Free();
        return FALSE;
    }
    return TRUE;
}

int16_t CSendFilesLibrary::Send(LPCSTR folder, orv::sendfiles::ProgressProc progress, void* data)
{
    return m_entry ? m_entry(folder, progress, data) : -1;
}

void CSendFilesLibrary::Free()
{
    // The handle is reset below, so an explicit Free followed by the destructor's releases the
    // library once.
    if (m_library.value >= 32)
        FreeLibrary(m_library);
    m_library = HINSTANCE();
    m_entry = nullptr;
}

namespace sendcard {

namespace {

std::string Resolve(LPCSTR path)
{
    char out[260] = {};
    GetPathManager().ResolvePath(path, out, FALSE, FALSE, nullptr);
    return out;
}

// Adds a backslash only where one is needed: "C:\X" and "C:\X\" both give "C:\X\front.gif", and an
// empty folder gives the bare name.
std::string Join(const std::string& folder, const char* name)
{
    return folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + name;
}

}  // namespace

void PictureSizes(const RECT& front, const RECT& inside, SIZE& frontSize, SIZE& insideSize)
{
    const double w0 = front.right - front.left, h0 = front.bottom - front.top;
    // The lower bound of 1.0 keeps an empty rectangle from dividing by zero. A front of 850 by
    // 1700 gives min(0.5, 0.25) = 0.25 and so 212 by 425, fractions cut off; an inside of 3400 by
    // 1700 then becomes 850 by 425, so the inside may exceed 425.
    const double scale = std::min(kLargerSide / std::max(w0, 1.0), kLargerSide / std::max(h0, 1.0));
    frontSize = SIZE{static_cast<int>(w0 * scale), static_cast<int>(h0 * scale)};
    insideSize = SIZE{static_cast<int>((inside.right - inside.left) * scale),
                      static_cast<int>((inside.bottom - inside.top) * scale)};
}

std::string CardIniText(const std::string& userName, const std::string& first, const std::string& second)
{
    return std::string(kSenderText) + " " + userName + "\r\n" + first + "\r\n" + second + "\r\n";
}

BOOL WritePanelGif(CCardPanels& panels, int panel, LPCSTR path, SIZE size)
{
    if (size.cx < 1 || size.cy < 1)
        return FALSE;
    const std::vector<uint8_t> dib = panels.RenderPanel(panel, size.cx, size.cy);
    // 1024 bytes are the 256 colours of four bytes each. This test comes before the header is
    // read, and it also catches the empty result of a failed rendering.
    if (dib.size() < sizeof(BITMAPINFOHEADER) + 1024)
        return FALSE;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Bitmap rows are padded to four bytes: a width of 341 takes 344.
    const size_t stride = (static_cast<size_t>(h.biWidth) + 3) & ~size_t(3);
    if (h.biBitCount != 8 || h.biWidth != size.cx || h.biHeight != size.cy ||
        dib.size() < h.biSize + 1024 + stride * static_cast<size_t>(h.biHeight))
        return FALSE;
    CStorageFile file(path);
    if (file.Create() != ERRORCODE_None)
        return FALSE;
    BOOL written = TRUE;
    // An exception of the GIF writer becomes a plain failure, so that the file is still closed and
    // then removed below.
    try {
        CGifOutput output(&file);
        WriteGifFromDib(info, dib.data() + h.biSize + 1024, output);
    } catch (...) {
        written = FALSE;
    }
    if (file.Close() != ERRORCODE_None)
        written = FALSE;
    if (!written)
        std::remove(DosPathToHost(path).c_str());
    return written;
}

Result SendCard(CWnd* owner, CCardPanels& panels, const std::string& userName, const std::string& first,
                const std::string& second)
{
    const std::string folder = Resolve(kFolder);
    if (!EnsureDirectoryExists(folder.c_str())) {
        ShowLibraryMessage(owner, IDS_NO_FOLDER, 0, MB_OK | MB_ICONEXCLAMATION, folder.c_str());
        return Result::NoFolder;
    }
    const std::string ini = Join(folder, kIniName);
    {
        CStorageFile file(ini.c_str());
        const std::string text = CardIniText(userName, first, second);
        bool ok = file.Create() == ERRORCODE_None;
        // Write takes a 16-bit count, so a longer text counts as a failure instead of being cut
        // short.
        if (ok)
            ok = text.size() <= 0xFFFF && file.Write(text.data(), static_cast<uint16_t>(text.size())) == ERRORCODE_None;
        if (file.Close() != ERRORCODE_None)
            ok = false;
        if (!ok) {
            ShowLibraryMessage(owner, IDS_NO_INI, 0, MB_OK | MB_ICONEXCLAMATION, ini.c_str());
            return Result::NoIni;
        }
    }
    RECT front{}, inside{};
    SIZE frontSize{}, insideSize{};
    // Panel 0 is the front and panel 1 the inside; without both bounds no size is worked out and
    // no picture is drawn.
    const bool panelsKnown = panels.GetPanelBounds(0, front) && panels.GetPanelBounds(1, inside);
    if (panelsKnown)
        PictureSizes(front, inside, frontSize, insideSize);
    // The progress window tells what is drawn and then what the plug-in does; it goes before
    // any message.
    CSendProgressWindow progress;
    progress.Open(owner);
    progress.SetStatus(IDS_FRONT_PROGRESS, 0.0);
    // Both pictures must be there: a card without its inside is not sent.
    bool ready = panelsKnown && WritePanelGif(panels, 0, Join(folder, kFrontName).c_str(), frontSize);
    if (ready) {
        progress.SetStatus(IDS_INSIDE_PROGRESS, 0.0);
        ready = WritePanelGif(panels, 1, Join(folder, kInsideName).c_str(), insideSize);
    }
    if (!ready) {
        progress.Close();
        ShowLibraryMessage(owner, IDS_NO_PICTURES, 0, MB_OK | MB_ICONEXCLAMATION);
        return Result::NoPictures;
    }
    CSendFilesLibrary library;
    if (!library.Load(orv::sendfiles::kLibraryName)) {
        progress.Close();
        ShowLibraryMessage(owner, IDS_NO_LIBRARY, 0, MB_OK | MB_ICONEXCLAMATION, orv::sendfiles::PluginPath().c_str());
        return Result::NoLibrary;
    }
    // The folder is a DOS path up to here, but the plug-in is given the host's form of it.
    const std::string hostFolder = DosPathToHost(folder);
    const int16_t result = library.Send(hostFolder.c_str(), &CSendProgressWindow::Progress, &progress);
    progress.Close();
    library.Free();
    ShowLibraryMessage(owner, result != 0 ? IDS_NOT_SENT : IDS_SENT, 0,
                       MB_OK | (result != 0 ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
    return result != 0 ? Result::NotSent : Result::Sent;
}

BOOL IsWinsockAvailable()
{
    // -1 means not tested yet; later calls return the first answer without loading anything.
    static int available = -1;
    if (available < 0) {
        const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        HINSTANCE library = LoadLibrary("WINSOCK.DLL");
        SetErrorMode(oldMode);
        available = library.value >= 32 ? 1 : 0;
        if (available)
            FreeLibrary(library);
    }
    return available ? TRUE : FALSE;
}

}  // namespace sendcard
