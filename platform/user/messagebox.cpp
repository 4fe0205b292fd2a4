#include "platform/user/messagebox.h"

#include "platform/base/cp1252.h"

#include <cstdio>

namespace {

MessageBoxAnswerer& Answerer()
{
    static MessageBoxAnswerer answerer;
    return answerer;
}

const char* ButtonName(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    }
    return "?";
}

}  // namespace

std::vector<int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefaultAnswer(UINT type)
{
    std::vector<int> buttons = MessageBoxButtons(type);
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", type};
    if (Answerer())
        return Answerer()(request);
    const int answer = MessageBoxDefaultAnswer(type);
    std::string buttons;
    for (int id : MessageBoxButtons(type)) {
        buttons += id == answer ? " [*" : " [";
        buttons += ButtonName(id);
        buttons += "]";
    }
    std::fprintf(stderr, "[%s] %s%s\n", Cp1252ToUtf8(request.caption).c_str(), Cp1252ToUtf8(request.text).c_str(),
        buttons.c_str());
    std::fflush(stderr);
    return answer;
}

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    MessageBoxAnswerer previous = std::move(Answerer());
    Answerer() = std::move(answerer);
    return previous;
}

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers) : m_answers(std::move(answers))
{
    m_previous = SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
        m_shown.push_back(request);
        if (m_next < m_answers.size())
            return m_answers[m_next++];
        return MessageBoxDefaultAnswer(request.type);
    });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxAnswerer(std::move(m_previous)); }
