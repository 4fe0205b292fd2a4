// Message boxes. A box is a window of the window manager with its own modal loop; its
// owner is disabled while it shows. When no input can come (the headless screen with no
// test driver running it) the box is written to stderr and answered with its default
// button. Tests answer boxes either through an answerer, which sees each box before
// anything is shown, or by driving the box window through the test driver.
#pragma once

#include "platform/base/windef.h"

#include <functional>
#include <string>
#include <vector>

// Buttons
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
// Icons
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
// Default button
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
// Modality and the rest
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_NOFOCUS = 0x8000;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_ICONMASK = 0x00F0;
inline constexpr UINT MB_DEFMASK = 0x0F00;
inline constexpr UINT MB_MODEMASK = 0x3000;
inline constexpr UINT MB_MISCMASK = 0xC000;

// Answers
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a box and answers the button pressed. A null caption shows "Error"; a null
// text shows an empty box. Texts are Windows-1252.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The buttons of a box's style, left to right, and the one MB_DEFBUTTONn picks (the
// first when n is beyond the buttons).
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefaultAnswer(UINT type);
// What a box answers when the program's end closes it, or when it is asked while the program
// ends (WM_QUIT waiting): the answer that undertakes nothing (Cancel, else No, Abort or OK).
int MessageBoxQuitAnswer(UINT type);
// Whether a box asked now is answered by its default button without anyone seeing it (no
// answerer, and no input can arrive): such an answer is nobody's word.
bool MessageBoxesAnswerThemselves();

// The class of message box windows, and where a box shows one of its buttons (client
// coordinates); FALSE when the window is no box or has no such button.
inline constexpr const char* kMessageBoxClassName = "OrvMessageBox";
BOOL GetMessageBoxButtonRect(HWND box, int id, RECT* rect);

// ---- answering boxes in tests ----------------------------------------------------------

struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;  // as shown ("Error" for a null caption)
    UINT type = 0;
};

// Answers a box in place of the user; nothing is shown.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;

// Installs an answerer (an empty one restores the default) and returns the previous one.
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// For the life of the object, records every box and answers from the script in order;
// when the script has run out, the default button answers.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(std::vector<int> answers = {});
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    const std::vector<MessageBoxRequest>& Shown() const { return m_shown; }

private:
    std::vector<int> m_answers;
    size_t m_next = 0;
    std::vector<MessageBoxRequest> m_shown;
    MessageBoxAnswerer m_previous;
};
