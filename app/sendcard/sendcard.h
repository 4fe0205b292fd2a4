// Sending a card: the card's outside and inside as two GIF pictures and a text file of the
// sender's and the two send texts, written into the user's folder "[[U]]\NETCARD" and handed
// to the send-files library ("FTP16.DLL", its entry point SEND_FILES). The card view gives
// the panels (their bounds and a rendering of each at a pixel size) and asks the send
// dialogs first; everything else happens here. Each failure is told with its one message
// and ends the sending; files already written stay in the folder.
// Threads: one thread only, the message loop's.
#pragma once

#include "platform/winframework/afxwin.h"
#include "platform/outside/sendfiles/sendfiles.h"

#include <cstdint>
#include <string>
#include <vector>

// What a card view gives the sending.
class CCardPanels {
public:
    virtual ~CCardPanels() = default;
    // The panel's bounds in document units; FALSE when there is no such panel.
    virtual BOOL GetPanelBounds(int panel, RECT& bounds) = 0;
    // The panel drawn at the pixel size as an 8-bit bottom-up packed bitmap with its
    // 256-entry colour table (the view makes it current meanwhile and restores the former
    // one); empty when it could not be drawn.
    virtual std::vector<uint8_t> RenderPanel(int panel, int width, int height) = 0;
};

class CSendFilesLibrary {
public:
    CSendFilesLibrary() = default;
    ~CSendFilesLibrary() { Free(); }
    CSendFilesLibrary(const CSendFilesLibrary&) = delete;
    CSendFilesLibrary& operator=(const CSendFilesLibrary&) = delete;

    // Loads the library (no box for a missing file) and finds SEND_FILES; FALSE, with the
    // library freed, when either fails.
    BOOL Load(LPCSTR path);
    // SEND_FILES' answer, or -1 without an entry point.
    int16_t Send(LPCSTR folder, orv::sendfiles::ProgressProc progress, void* data);
    void Free();

private:
    HINSTANCE m_library;
    orv::sendfiles::SendFilesProc m_entry = nullptr;
};

namespace sendcard {

inline constexpr const char* kFolder = "[[U]]\\NETCARD";
inline constexpr const char* kIniName = "CARD.INI";
inline constexpr const char* kFrontName = "front.gif";
inline constexpr const char* kInsideName = "inside.gif";
inline constexpr const char* kSenderText = "From";  // begins the first line of CARD.INI
inline constexpr int kLargerSide = 425;             // panel 0's larger side in pixels

inline constexpr UINT IDS_FRONT_PROGRESS = 325, IDS_INSIDE_PROGRESS = 326, IDS_SENT = 402,
                      IDS_NO_FOLDER = 412, IDS_NO_INI = 413, IDS_NO_LIBRARY = 414, IDS_NO_PICTURES = 415,
                      IDS_NOT_SENT = 30893;

// What happened, for the caller and the tests.
enum class Result { Sent, NotSent, NoFolder, NoIni, NoPictures, NoLibrary };

// Both pictures at one scale: panel 0's larger side becomes 425 pixels.
void PictureSizes(const RECT& front, const RECT& inside, SIZE& frontSize, SIZE& insideSize);
// The three lines of CARD.INI, each ended by CR LF.
std::string CardIniText(const std::string& userName, const std::string& first, const std::string& second);
// Writes the panel as a GIF file; FALSE when it could not be drawn or written (a partial
// file is removed).
BOOL WritePanelGif(CCardPanels& panels, int panel, LPCSTR path, SIZE size);

// Steps 2 to 8 of sending, after the send dialogs ended with OK.
Result SendCard(CWnd* owner, CCardPanels& panels, const std::string& userName, const std::string& first,
                const std::string& second);

// The update handler's test, made once a run: can the sockets library be loaded?
BOOL IsWinsockAvailable();

}  // namespace sendcard
