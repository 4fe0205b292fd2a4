/*
 * Plays a text script of keys, mouse actions, waits and screenshots into the running program, and
 * logs how long its steps take. StartInputScript reads the script, has ParseInputScript turn it
 * into ScriptCommands line by line, opens the log and installs a display whose callback is
 * Player::Idle. Idle then does one small piece of work per call: it closes the timing of the step
 * before, queues the next command's events and returns so that the program can handle them. Waits
 * and drags therefore span several calls, with their progress kept in the Player's fields. After
 * the last command a Quit event is queued; a failure while playing ends the process with status 3.
 */
#include "platform/user/inputscript.h"

#include "platform/base/cp1252.h"
#include "platform/display/display.h"
#include "platform/user/testdriver.h"
#include "platform/user/wm.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace user {

namespace {

using Clock = std::chrono::steady_clock;

// Close enough to the start of the process: the step log counts start-up from here.
const Clock::time_point g_loaded = Clock::now();

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One entry of the key table. KeyOfName compares against a lower-cased word, so a name with a
// capital letter would not be found.
struct KeyName {
    const char* name;
    UINT vk;
};

// Several names may share one key. Plus has a name here because the '+' character separates the
// keys of a combination and cannot itself be written as a key.
constexpr KeyName kKeys[] = {
    {"enter", VK_RETURN},      {"return", VK_RETURN}, {"tab", VK_TAB},         {"esc", VK_ESCAPE},
    {"escape", VK_ESCAPE},     {"space", VK_SPACE},   {"backspace", VK_BACK},  {"delete", VK_DELETE},
    {"del", VK_DELETE},        {"insert", VK_INSERT}, {"home", VK_HOME},       {"end", VK_END},
    {"pageup", VK_PRIOR},      {"pagedown", VK_NEXT}, {"left", VK_LEFT},       {"right", VK_RIGHT},
    {"up", VK_UP},             {"down", VK_DOWN},     {"plus", VK_ADD},        {"minus", VK_SUBTRACT},
    {"comma", 0xBC},           {"period", 0xBE},      {"ctrl", VK_CONTROL},    {"control", VK_CONTROL},
    {"shift", VK_SHIFT},       {"alt", VK_MENU},
};

// Folds ASCII letters and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 sequences stay whole.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Tries a single letter or digit first, then f1 to f12, then the table; case does not matter. On
// false, vk is left as it was.
bool KeyOfName(std::string_view word, UINT& vk)
{
    const std::string name = Lower(word);
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) {
        // The virtual-key code of a letter is its upper-case ASCII code and that of a digit its
        // own ASCII code: "s" gives 'S', "7" gives '7'.
        vk = static_cast<UINT>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
        return true;
    }
    // A lone "f" was already taken as the letter above. "f5" parses n = 5 and gives VK_F1 + 4;
    // "f13" fails the range and "f1x" the test that the digits reach the end, so both fall through
    // to the table and are not found there.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = 0;
        auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (ec == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 12) {
            vk = VK_F1 + static_cast<UINT>(n - 1);
            return true;
        }
    }
    for (const KeyName& k : kKeys)
        if (name == k.name) {
            vk = k.vk;
            return true;
        }
    return false;
}

// The quoted flag outlives the quotes because the parser depends on it: "right" in quotes is
// window text, while a bare right names the mouse button. A quoted word may be empty; an unquoted
// one has at least one character.
struct Word {
    std::string text;
    bool quoted = false;
};

// The line's words; false with the reason for an unfinished quote or a bad escape.
bool SplitWords(std::string_view line, std::vector<Word>& words, std::string& why)
{
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A '#' opens a comment only where a word could begin; inside a word, as in a#b, or inside
        // quotes it is ordinary text.
        if (c == '#')
            break;
        Word w;
        if (c == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\') {
                    // Checked before the read below, so a backslash at the very end of the line is
                    // reported and not read past.
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
                        why = "a backslash in quoted text stands only before \" or \\";
                        return false;
                    }
                    q = line[i++];
                }
                w.text += q;
            }
            if (!closed) {
                why = "the quoted text has no closing quote";
                return false;
            }
        } else {
            // A quote also ends a bare word, so key"x" splits into two words even without a space.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"')
                w.text += line[i++];
        }
        words.push_back(std::move(w));
    }
    return true;
}

// The whole word must be a decimal integer within least and most, both included. On false, n may
// already have been overwritten, so callers use it only on true.
bool Number(const Word& w, int least, int most, int& n)
{
    if (w.quoted)
        return false;
    auto [end, ec] = std::from_chars(w.text.data(), w.text.data() + w.text.size(), n);
    return ec == std::errc() && end == w.text.data() + w.text.size() && n >= least && n <= most;
}

// Takes fractions such as 0.5. An empty word is refused up front, since strtod would consume
// nothing and the end test would then accept it as 0; isfinite drops the "inf" and "nan" that
// strtod understands.
bool Seconds(const Word& w, double& s)
{
    if (w.quoted || w.text.empty() || w.text.size() > 16)
        return false;
    char* end = nullptr;
    const std::string copy = w.text;
    s = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(s) && s >= 0 && s <= 3600;
}

// The name is appended to the output directory, so without a slash and without a leading dot it
// stays a plain file directly in there. Five characters is the least that holds one letter and
// ".png".
bool PlainPictureName(const std::string& name)
{
    if (name.size() < 5 || name.size() > 128 || name[0] == '.' || Lower(name.substr(name.size() - 4)) != ".png")
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

struct OpName {
    const char* name;
    ScriptCommand::Op op;
};
constexpr OpName kOps[] = {
    {"key", ScriptCommand::Op::Key},           {"type", ScriptCommand::Op::Type},
    {"click", ScriptCommand::Op::Click},       {"double-click", ScriptCommand::Op::DoubleClick},
    {"press", ScriptCommand::Op::Press},       {"release", ScriptCommand::Op::Release},
    {"move", ScriptCommand::Op::Move},         {"drag", ScriptCommand::Op::Drag},
    {"wheel", ScriptCommand::Op::Wheel},       {"wait-for", ScriptCommand::Op::WaitFor},
    {"wait-gone", ScriptCommand::Op::WaitGone}, {"sleep", ScriptCommand::Op::Sleep},
    {"shot", ScriptCommand::Op::Shot},
};

// Bounds coordinates in both directions and so keeps Drag's arithmetic within a 32-bit int: two
// coordinates differ by at most 200000, and times the limit of 1000 steps that is 200000000.
constexpr int kCoordinateLimit = 100000;

// One command from its words (the first is the command's name); false with the reason.
bool ParseCommand(const std::vector<Word>& words, ScriptCommand& c, std::string& why)
{
    using Op = ScriptCommand::Op;
    // Needs at least one word; ParseInputScript skips the call for blank and comment lines.
    const std::string name = Lower(words[0].text);
    const OpName* op = nullptr;
    for (const OpName& o : kOps)
        if (!words[0].quoted && name == o.name)
            op = &o;
    if (!op) {
        why = "unknown command \"" + words[0].text + "\"";
        return false;
    }
    c.op = op->op;
    // Index of the next unread word. The helpers below move it past what they accept, and whatever
    // is left when the switch is done is an error.
    size_t at = 1;
    // Takes a window if one stands next. The result is false only when the window is required and
    // absent, so callers for which it is optional ignore it. The text is converted to code page
    // 1252 to compare equal with what GetWindowText returns. A bare "class:" with no name after it
    // is not taken as a window.
    auto window = [&](bool required) {
        if (at < words.size() && words[at].quoted) {
            c.window = ScriptWindow{ScriptWindow::By::Text, Utf8ToCp1252(words[at].text)};
            ++at;
            return true;
        }
        if (at < words.size() && Lower(words[at].text).starts_with("class:") && words[at].text.size() > 6) {
            c.window = ScriptWindow{ScriptWindow::By::Class, words[at].text.substr(6)};
            ++at;
            return true;
        }
        if (required)
            why = "\"" + words[0].text + "\" needs a window: \"its text\" or class:NAME";
        return !required;
    };
    // Appends in script order, and the player later reads by position: a point at 0 and 1, a
    // drag's second point at 2 and 3, its step count at 4, the wheel's notches at 2.
    auto numbers = [&](size_t count, int least, int most, const char* what) {
        for (size_t k = 0; k < count; ++k) {
            int n = 0;
            if (at >= words.size() || !Number(words[at], least, most, n)) {
                why = "\"" + words[0].text + "\" needs " + what;
                return false;
            }
            c.numbers.push_back(n);
            ++at;
        }
        return true;
    };
    auto button = [&] {
        if (at < words.size() && !words[at].quoted && Lower(words[at].text) == "right") {
            c.button = 2;
            ++at;
        }
    };
    const char* point = "a point: X Y";
    switch (c.op) {
    case Op::Key:
        // Each word is one combination, pressed and released before the next. "ctrl+shift+s" is
        // cut at each '+' into three codes in that order. A quoted word skips the inner loop,
        // leaves combo empty and is reported as an unknown key.
        for (; at < words.size(); ++at) {
            std::vector<UINT> combo;
            std::string_view rest = words[at].text;
            while (!rest.empty() && !words[at].quoted) {
                const size_t plus = rest.find('+');
                UINT vk = 0;
                if (!KeyOfName(rest.substr(0, plus), vk)) {
                    why = "unknown key \"" + std::string(rest.substr(0, plus)) + "\"";
                    return false;
                }
                combo.push_back(vk);
                rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
                // Without this test "ctrl+" would end the loop with an empty rest and pass as
                // plain ctrl.
                if (plus != std::string_view::npos && rest.empty()) {
                    why = "a key combination ends with '+'";
                    return false;
                }
            }
            if (combo.empty()) {
                why = "unknown key \"" + words[at].text + "\"";
                return false;
            }
            c.combos.push_back(std::move(combo));
        }
        if (c.combos.empty()) {
            why = "\"key\" needs at least one key";
            return false;
        }
        break;
    case Op::Type: {
        if (at >= words.size() || !words[at].quoted) {
            why = "\"type\" needs \"quoted text\"";
            return false;
        }
        bool lossless = true;
        c.text = Utf8ToCp1252(words[at].text, '?', &lossless);
        if (!lossless) {
            why = "the text holds a character the program's character set lacks";
            return false;
        }
        ++at;
        break;
    }
    case Op::Click:
    case Op::DoubleClick:
        window(false);
        // Three forms are told apart here: a point, a window with a point inside it, or a window
        // alone, which means its middle. So click "OK" right clicks the middle of OK with the
        // right button, while click right has neither point nor window and is refused.
        if (at < words.size() && !words[at].quoted && Lower(words[at].text) != "right") {
            if (!numbers(2, -kCoordinateLimit, kCoordinateLimit, point))
                return false;
        } else if (c.window.by == ScriptWindow::By::Screen) {
            why = "\"" + words[0].text + "\" needs a point or a window";
            return false;
        } else {
            c.atMiddle = true;
        }
        button();
        break;
    case Op::Press:
    case Op::Release:
        window(false);
        if (!numbers(2, -kCoordinateLimit, kCoordinateLimit, point))
            return false;
        button();
        break;
    case Op::Move:
        window(false);
        if (!numbers(2, -kCoordinateLimit, kCoordinateLimit, point))
            return false;
        break;
    case Op::Drag:
        window(false);
        if (!numbers(4, -kCoordinateLimit, kCoordinateLimit, "two points: X1 Y1 X2 Y2"))
            return false;
        if (at < words.size()) {
            if (!numbers(1, 1, 1000, "a number of steps from 1 to 1000"))
                return false;
        } else {
            // Drag reads numbers[4] unconditionally, so the default of 10 steps has to be stored
            // when the script gives none.
            c.numbers.push_back(10);
        }
        break;
    case Op::Wheel:
        window(false);
        if (!numbers(2, -kCoordinateLimit, kCoordinateLimit, point) ||
            !numbers(1, -100, 100, "a number of notches from -100 to 100"))
            return false;
        break;
    case Op::WaitFor:
    case Op::WaitGone:
        if (!window(true))
            return false;
        // Without a time in the script, c.seconds keeps the default of ScriptCommand.
        if (at < words.size()) {
            if (!Seconds(words[at], c.seconds)) {
                why = "\"" + words[0].text + "\" waits from 0 to 3600 seconds";
                return false;
            }
            ++at;
        }
        break;
    case Op::Sleep:
        if (!numbers(1, 0, 600000, "milliseconds from 0 to 600000"))
            return false;
        break;
    case Op::Shot:
        // A quoted first word is taken as the window, so the file name has to be bare when no
        // window is given: shot main.png.
        window(false);
        if (at >= words.size() || !PlainPictureName(words[at].text)) {
            why = "\"shot\" needs a file name ending in .png, of letters, digits, '.', '_' and '-'";
            return false;
        }
        c.text = words[at++].text;
        break;
    }
    if (at < words.size()) {
        why = "\"" + words[at].text + "\" is more than \"" + words[0].text + "\" takes";
        return false;
    }
    return true;
}

// The text as a user reads it, without the '&' that marks a shortcut letter: "&File" gives "File"
// and "Save && Exit" gives "Save & Exit". The buffer limits the text to 511 characters.
std::string VisibleText(HWND h)
{
    char buffer[512] = {};
    GetWindowText(h, buffer, sizeof buffer);
    std::string text;
    for (const char* p = buffer; *p; ++p) {
        if (*p == '&' && p[1] == '&')
            text += *++p;
        else if (*p != '&')
            text += *p;
    }
    return text;
}

// Returns the first match in pre-order, so a parent wins over its children when both fit, or a
// null handle when none does. Text must match exactly, including case; class names match in any
// case. The desktop is skipped.
HWND FindWindowOf(const ScriptWindow& w)
{
    for (HWND h : AllWindowsPreOrder()) {
        if (h == GetDesktopWindow() || !IsWindowVisible(h))
            continue;
        if (w.by == ScriptWindow::By::Text && VisibleText(h) == w.name)
            return h;
        if (w.by == ScriptWindow::By::Class) {
            char name[80] = {};
            GetClassName(h, name, sizeof name);
            if (Lower(name) == Lower(w.name))
                return h;
        }
    }
    return HWND();
}

// For messages: the name goes back to UTF-8, in quotes for a text and after "of class" for a
// class.
std::string Describe(const ScriptWindow& w)
{
    return (w.by == ScriptWindow::By::Class ? "of class " : "\"") + Cp1252ToUtf8(w.name) +
           (w.by == ScriptWindow::By::Class ? "" : "\"");
}

// Holds the script's position between calls of Idle. m_index is the command to do next and moves
// on only when that command is finished, so a wait or drag finds itself again on the next call.
class Player {
public:
    Player(std::vector<ScriptCommand> commands, std::string outputDir, FILE* log)
        : m_commands(std::move(commands)), m_output(std::move(outputDir)), m_log(log)
    {
    }

    void Idle(int waitMs)
    {
        const Clock::time_point now = Clock::now();
        if (!m_started) {
            m_started = true;
            std::fprintf(m_log, "start-up to the first idle point: %.1f ms\n", Milliseconds(now - g_loaded));
        }
        // The step begun in the previous call ends now, as the program has come back to idle.
        // During a drag the times only pile up; the call that releases the button clears m_inDrag
        // first, so the idle after it logs them all together.
        if (m_stepRunning) {
            m_stepRunning = false;
            m_stepTimes.push_back(Milliseconds(now - m_stepStart));
            if (!m_inDrag)
                LogStep();
        }
        // Comes after the timing above so that the last command is still logged.
        if (m_index >= m_commands.size()) {
            End(now, waitMs);
            return;
        }
        ScriptCommand& c = m_commands[m_index];
        switch (c.op) {
        case ScriptCommand::Op::WaitFor:
        case ScriptCommand::Op::WaitGone: {
            // The start is noted on the first visit only; later visits measure against it until
            // m_waiting is cleared.
            if (!m_waiting) {
                m_waiting = true;
                m_waitStart = now;
            }
            const bool shown = FindWindowOf(c.window) != HWND();
            if (shown == (c.op == ScriptCommand::Op::WaitFor)) {
                std::fprintf(m_log, "line %d %s: %.1f ms\n", c.line, c.source.c_str(), Milliseconds(now - m_waitStart));
                m_waiting = false;
                ++m_index;
                return;
            }
            // Tested after the window check, so a window that shows at the last moment still
            // counts. With 0 seconds the first visit passes, as 0 is not more than 0, and the
            // command gets one more look after a nap.
            if (Milliseconds(now - m_waitStart) > c.seconds * 1000)
                Fail(c, c.op == ScriptCommand::Op::WaitFor
                            ? "no window " + Describe(c.window) + " showed"
                            : "the window " + Describe(c.window) + " did not go");
            Nap(waitMs);
            return;
        }
        case ScriptCommand::Op::Sleep:
            if (!m_waiting) {
                m_waiting = true;
                m_waitStart = now;
            }
            if (Milliseconds(now - m_waitStart) >= c.numbers[0]) {
                m_waiting = false;
                ++m_index;
                return;
            }
            // Sleeps no longer than what is left. Of 50 ms with 47.6 gone, the cast gives 47 and
            // the nap is at most 50 - 47 + 1 = 4 ms; the 1 makes up for the truncation.
            Nap(std::min(waitMs, c.numbers[0] - static_cast<int>(Milliseconds(now - m_waitStart)) + 1));
            return;
        case ScriptCommand::Op::Shot: {
            HWND h = HWND();
            // Without a window h stays null, which selects the picture of the whole screen below.
            if (c.window.by != ScriptWindow::By::Screen && !(h = FindWindowOf(c.window)))
                Fail(c, "no window " + Describe(c.window) + " shows");
            const std::string path = m_output + "/" + c.text;
            if (!(h ? TestDriver::Screenshot(h, path) : TestDriver::Screenshot(path)))
                Fail(c, "the picture " + path + " could not be written");
            std::fprintf(m_log, "line %d %s\n", c.line, c.source.c_str());
            ++m_index;
            return;
        }
        case ScriptCommand::Op::Drag: Drag(c); return;
        default: break;
        }
        POINT at{};
        // Resolved before any event is queued, so a missing window ends the script with nothing
        // half sent.
        Point(c, 0, at);
        switch (c.op) {
        case ScriptCommand::Op::Key:
            for (const std::vector<UINT>& combo : c.combos) {
                for (UINT vk : combo)
                    Queue(display::EventKind::KeyDown, {}, 0, vk);
                // Keys go up in the reverse order: ctrl+s sends ctrl down, s down, s up, ctrl up,
                // so the modifier is held for the whole stroke of s.
                for (auto vk = combo.rbegin(); vk != combo.rend(); ++vk)
                    Queue(display::EventKind::KeyUp, {}, 0, *vk);
            }
            break;
        case ScriptCommand::Op::Type:
            for (char ch : c.text) {
                display::Event e;
                e.kind = display::EventKind::Char;
                // A plain char may be signed; going through BYTE keeps codes above 127 positive.
                e.ch = static_cast<BYTE>(ch);
                QueueInput(e);
            }
            break;
        case ScriptCommand::Op::Click:
        case ScriptCommand::Op::DoubleClick:
            // A double click is sent as two ordinary down and up pairs at the same point, with no
            // event kind of its own.
            for (int k = c.op == ScriptCommand::Op::Click ? 1 : 2; k > 0; --k) {
                Queue(display::EventKind::ButtonDown, at, c.button);
                Queue(display::EventKind::ButtonUp, at, c.button);
            }
            break;
        case ScriptCommand::Op::Press: Queue(display::EventKind::ButtonDown, at, c.button); break;
        case ScriptCommand::Op::Release: Queue(display::EventKind::ButtonUp, at, c.button); break;
        case ScriptCommand::Op::Move: Queue(display::EventKind::MouseMove, at); break;
        case ScriptCommand::Op::Wheel: {
            display::Event e;
            e.kind = display::EventKind::Wheel;
            e.x = at.x;
            e.y = at.y;
            // Windows counts 120 units to one wheel notch, so -3 notches become -360. The move
            // queued before the wheel event brings the pointer to the point first.
            e.wheel = c.numbers[2] * 120;
            Queue(display::EventKind::MouseMove, at);
            QueueInput(e);
            break;
        }
        default: break;
        }
        Begin();
        // LogStep relies on this: when the next idle logs the step, its command is at m_index - 1.
        ++m_index;
    }

private:
    void Queue(display::EventKind kind, POINT p, int button = 0, UINT vk = 0)
    {
        display::Event e;
        e.kind = kind;
        e.x = p.x;
        e.y = p.y;
        e.button = button;
        e.vk = vk;
        QueueInput(e);
    }

    // Called after the events are queued, so the time covers the program's handling of them and
    // not the window search or the queueing.
    void Begin()
    {
        m_stepRunning = true;
        m_stepStart = Clock::now();
    }

    // The screen point of the command's numbers from first on (or of its window's middle); a
    // window that does not show ends the script.
    void Point(const ScriptCommand& c, size_t first, POINT& p)
    {
        // These two commands carry no numbers, so reading numbers[first] below would run past an
        // empty vector.
        if (c.op == ScriptCommand::Op::Key || c.op == ScriptCommand::Op::Type)
            return;
        HWND h = HWND();
        if (c.window.by != ScriptWindow::By::Screen && !(h = FindWindowOf(c.window)))
            Fail(c, "no window " + Describe(c.window) + " shows");
        // The parser sets atMiddle only together with a window, so h is not null here.
        // GetWindowRect already gives screen coordinates and needs no conversion.
        if (c.atMiddle) {
            RECT r{};
            GetWindowRect(h, &r);
            p = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            return;
        }
        p = POINT{c.numbers[first], c.numbers[first + 1]};
        // With a window the script's numbers count from its client area, otherwise from the
        // screen.
        if (h)
            ClientToScreen(h, &p);
    }

    // Does one part of the drag per idle: the press, then one move per step, then the release. Ten
    // steps thus take 12 calls and give 12 times. Both points are worked out anew each call, so
    // they follow a window that moves, and a window that vanishes midway fails the script.
    void Drag(const ScriptCommand& c)
    {
        POINT from{}, to{};
        Point(c, 0, from);
        Point(c, 2, to);
        const int steps = c.numbers[4];
        if (!m_inDrag) {
            m_inDrag = true;
            m_dragStep = 0;
            m_stepTimes.clear();
            Queue(display::EventKind::MouseMove, from);
            Queue(display::EventKind::ButtonDown, from, 1);
        } else if (m_dragStep < steps) {
            ++m_dragStep;
            // Multiplying before dividing keeps short drags even: over 5 pixels in 10 steps, step
            // 3 gives 15 / 10 = 1. The last step lands exactly on the end point.
            Queue(display::EventKind::MouseMove,
                  POINT{from.x + (to.x - from.x) * m_dragStep / steps, from.y + (to.y - from.y) * m_dragStep / steps});
        } else {
            Queue(display::EventKind::ButtonUp, to, 1);
            m_inDrag = false;
            ++m_index;
        }
        Begin();
    }

    // Prints a single time as it is and a drag's many times as a summary. It expects at least one
    // time and empties m_stepTimes for the next command.
    void LogStep()
    {
        const ScriptCommand& c = m_commands[m_index - 1];
        std::vector<double> t = m_stepTimes;
        m_stepTimes.clear();
        if (t.size() == 1) {
            std::fprintf(m_log, "line %d %s: %.1f ms\n", c.line, c.source.c_str(), t[0]);
            return;
        }
        std::sort(t.begin(), t.end());
        // Nearest rank in the sorted times: of 150, 148.5 rounds up to 149, which is index 148,
        // the second worst. Below 100 times this is simply the worst one.
        const double p99 = t[std::min(t.size() - 1, static_cast<size_t>(std::ceil(t.size() * 0.99)) - 1)];
        std::fprintf(m_log, "line %d %s: %zu steps, median %.1f ms, 99th percentile %.1f ms, worst %.1f ms\n", c.line,
                     c.source.c_str(), t.size(), t[t.size() / 2], p99, t.back());
    }

    void End(Clock::time_point now, int waitMs)
    {
        if (!m_ended) {
            m_ended = true;
            m_endTime = now;
            std::fprintf(m_log, "end of the script: the desktop window is closed\n");
            std::fflush(m_log);
            Queue(display::EventKind::Quit, {});
            return;
        }
        if (Milliseconds(now - m_endTime) > 30000) {
            ScriptCommand last;
            last.line = m_commands.empty() ? 0 : m_commands.back().line + 1;
            Fail(last, "the program did not end within 30 seconds of its window's close");
        }
        Nap(waitMs);
    }

    // The clamp keeps a wait polling at least about every 20 ms, however long the caller would
    // allow, and turns a zero or negative time into 1 ms.
    static void Nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 1, 20))); }

    [[noreturn]] void Fail(const ScriptCommand& c, const std::string& why)
    {
        std::fprintf(m_log, "line %d: %s\n", c.line, why.c_str());
        std::fflush(m_log);
        std::fprintf(stderr, "orv: input script, line %d: %s\n", c.line, why.c_str());
        std::fflush(stderr);
        // _exit runs no destructors or exit handlers and flushes no stdio buffers, which is why
        // both streams are flushed by hand above.
        _exit(3);
    }

    std::vector<ScriptCommand> m_commands;
    std::string m_output;
    FILE* m_log;
    size_t m_index = 0;
    bool m_started = false;
    bool m_stepRunning = false;
    Clock::time_point m_stepStart;
    // Milliseconds per step of the current command: one entry, or one per part of a drag.
    std::vector<double> m_stepTimes;
    // Shared by the window waits and sleep, so whichever finishes has to clear it, or the next
    // wait would count from an old start.
    bool m_waiting = false;
    Clock::time_point m_waitStart;
    bool m_inDrag = false;
    int m_dragStep = 0;
    bool m_ended = false;
    Clock::time_point m_endTime;
};

}  // namespace

// All or nothing: at the first bad line commands is emptied and error, if not null, gets "line N:
// reason". Blank and comment lines yield no command but are counted, so N matches a text editor.
bool ParseInputScript(std::string_view text, std::vector<ScriptCommand>& commands, std::string* error)
{
    commands.clear();
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        std::vector<Word> words;
        std::string why;
        ScriptCommand c;
        if (!SplitWords(line, words, why) || (!words.empty() && !ParseCommand(words, c, why))) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + why;
            commands.clear();
            return false;
        }
        if (words.empty())
            continue;
        c.line = number;
        // Trims the line for the log, including the carriage return of a Windows line end. At
        // least one word was found, so neither search comes up empty.
        size_t end = line.find_last_not_of(" \t\r");
        size_t begin = line.find_first_not_of(" \t");
        c.source = std::string(line.substr(begin, end - begin + 1));
        commands.push_back(std::move(c));
    }
    return true;
}

// Installs the playing display only when everything before it has succeeded; on false the display
// is untouched and error, if not null, holds the reason.
bool StartInputScript(const std::string& path, const std::string& outputDir, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("the input script " + path + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > (1u << 20))
        return fail("the input script " + path + " is larger than 1 MB");
    std::vector<ScriptCommand> commands;
    std::string why;
    // Parsing comes before the log is opened, so a script with a mistake does not wipe the log of
    // an earlier run.
    if (!ParseInputScript(text.str(), commands, &why))
        return fail("the input script " + path + ", " + why);
    const std::string logPath = outputDir + "/script.log";
    // Truncates an old log; a new one is readable and writable by its owner only, and the
    // descriptor is not passed on through exec.
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE* log = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!log) {
        // When fdopen fails it does not take over the descriptor, so it must be closed here.
        if (fd >= 0)
            close(fd);
        return fail("the input script's log " + logPath + " cannot be written");
    }
    // Line buffering hands each finished line to the system at once, so the log shows how far the
    // script came even if the program crashes. It has to be set before the first write.
    std::setvbuf(log, nullptr, _IOLBF, 0);
    auto player = std::make_shared<Player>(std::move(commands), outputDir, log);
    // The callback shares ownership of the player, which keeps it alive after this function
    // returns.
    display::Install(display::CreatePlayed([player](int waitMs) { player->Idle(waitMs); }));
    return true;
}

}  // namespace user
