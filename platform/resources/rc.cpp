/*
 * Turns resource script text into a binary bundle in two passes. A lexer first reads the script
 * and its includes to the end, carrying out the # lines and gathering tokens and macro bodies; a
 * recursive-descent compiler then pulls tokens through a stream that replaces macro names as it
 * reaches them. Each finished resource goes into one list, where a repeated type and name pair is
 * an error, and strings wait until the end to be packed in blocks. Paths of files read in either
 * pass are added to one shared input list. Errors are exceptions that carry file and line, so the
 * first one ends the run.
 */
#include "platform/resources/rc.h"

#include "platform/base/cp1252.h"
#include "platform/resources/bundle.h"
#include "platform/resources/symbols.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace orv::res {

// Builds the text shown to the user in the usual compiler form, so "app.rc", 12 and "END missing"
// give "app.rc:12: error: END missing". File and line are also kept apart from the text.
ScriptError::ScriptError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + message), file_(file), line_(line)
{}

namespace {

namespace fs = std::filesystem;

struct Token {
    enum Kind { Ident, Number, String, Punct, End } kind = End;
    std::string text;  // identifier, punctuation or the string's Windows-1252 bytes
    DWORD value = 0;
    // Set by an L suffix on a number. It decides whether a value in a raw data block takes four
    // bytes or two.
    bool isLong = false;
    std::string file;
    int line = 0;
};

// Result of an expression. A plain number has clear == 0, while NOT x has value 0 and x in clear,
// so the bits to remove survive until they meet a default style in ApplyStyle.
struct Value {
    DWORD value = 0;
    DWORD clear = 0;  // bits a NOT removes, also from a default style
    bool isLong = false;
};

// fromFile and fromLine name the place that asked for the file, so a missing file is reported at
// the #include or resource statement and not at the missing path itself.
std::string ReadFile(const std::string& path, const std::string& fromFile, int fromLine)
{
    // Binary mode keeps the bytes as they are on disk; bitmap and icon parsing relies on exact
    // offsets. An empty file gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ScriptError(fromFile, fromLine, "cannot open file \"" + path + "\"");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Plain ASCII ranges instead of isalpha, so the result depends neither on the locale nor on the
// sign of char for bytes above 0x7F.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Reads files into tokens, running the preprocessor lines as it goes.
class Lexer {
public:
    explicit Lexer(std::vector<std::string>& inputs) : inputs_(inputs) {}

    // Reads one file and appends its tokens to out. An #include comes back here through Directive,
    // so the tokens of an included file land exactly where the directive stood.
    void LexFile(const std::string& path, const std::string& fromFile, int fromLine, std::vector<Token>& out)
    {
        // The starting script counts as level 1. The limit also ends a file that includes itself
        // without a guard, which would otherwise recurse until the stack runs out.
        if (++depth_ > 32)
            throw ScriptError(fromFile, fromLine, "#include nested too deeply");
        std::string text = ReadFile(path, fromFile, fromLine);
        inputs_.push_back(path);
        std::string ext = fs::path(path).extension().string();
        // From a header just the # lines are used. C declarations in it are skipped, since
        // characters such as ';' are not part of the script language and would stop the lexer. The
        // comparison is case-sensitive.
        bool headerOnly = ext == ".h" || ext == ".hpp" || ext == ".hh";
        LexText(text, path, headerOnly, out);
        --depth_;
    }

    // Scans text once from left to right. It serves whole files and also the body of a #define,
    // which is handed in as a short text of its own. Each pass of the loop consumes a blank, a
    // comment, a directive, a skipped line or one token.
    void LexText(std::string_view text, const std::string& file, bool headerOnly, std::vector<Token>& out)
    {
        // Depth on entry, compared again at the end, so that a #if left open in an included file
        // is reported for that file and does not silently switch off text in the file that
        // included it.
        size_t conditionalDepth = conditions_.size();
        size_t i = 0;
        int line = 1;
        // Stays true through blanks and comments and turns false at the first token, so '#' starts
        // a directive only as the first real character of a line.
        bool lineStart = true;
        // Captures line by reference, so the message carries the line reached when the error is
        // found, not the one where the lambda was made.
        auto fail = [&](const std::string& why) { throw ScriptError(file, line, why); };
        while (i < text.size()) {
            char c = text[i];
            if (c == '\n') {
                ++line;
                ++i;
                lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
                continue;
            }
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                // The opening line is kept because an unclosed comment is noticed only at the end
                // of the text, where the current line would be of little help.
                int startLine = line;
                i += 2;
                while (i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/')) {
                    if (text[i] == '\n')
                        ++line;
                    ++i;
                }
                if (i + 1 >= text.size())
                    throw ScriptError(file, startLine, "comment not closed");
                i += 2;
                continue;
            }
            if (c == '#' && lineStart) {
                std::string directive;
                int directiveLine = line;
                // Collects the directive up to the newline. A backslash directly before the
                // newline joins the lines without adding a space; line still advances, so later
                // tokens keep the right number. The final newline is left for the main loop to
                // count.
                while (i < text.size() && text[i] != '\n') {
                    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
                        i += 2;
                        ++line;
                        continue;
                    }
                    directive.push_back(text[i++]);
                }
                Directive(directive, file, directiveLine, out);
                continue;
            }
            if (headerOnly || !Active()) {
                // Skip the rest of the line (but stay aware of strings and comments
                // only in active script text).
                while (i < text.size() && text[i] != '\n')
                    ++i;
                continue;
            }
            lineStart = false;
            Token t;
            t.file = file;
            t.line = line;
            if (IsIdentStart(c)) {
                size_t start = i;
                while (i < text.size() && IsIdentChar(text[i]))
                    ++i;
                t.kind = Token::Ident;
                t.text = std::string(text.substr(start, i - start));
            } else if (c >= '0' && c <= '9') {
                t.kind = Token::Number;
                // A wider type than the 32-bit result, so each step can be checked before it
                // wraps: 4294967295 passes and 4294967296 is rejected. A leading zero does not
                // mean octal here, so 010 is ten.
                unsigned long long v = 0;
                if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                    i += 2;
                    size_t start = i;
                    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
                        char d = text[i++];
                        // Setting bit 0x20 folds 'A' to 'F' onto 'a' to 'f', so both cases give 10
                        // to 15. For 0x1F, v goes 1, then 1 * 16 + 15 = 31.
                        int digit = (d <= '9') ? d - '0' : (d | 0x20) - 'a' + 10;
                        v = v * 16 + digit;
                        if (v > 0xFFFFFFFFull)
                            fail("number too large");
                    }
                    if (i == start)
                        fail("hex number without digits");
                } else {
                    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                        v = v * 10 + (text[i++] - '0');
                        if (v > 0xFFFFFFFFull)
                            fail("number too large");
                    }
                }
                // Suffix letters may come in any order and number. L marks the value as long; U is
                // accepted and has no effect.
                while (i < text.size() && (text[i] == 'L' || text[i] == 'l' || text[i] == 'U' || text[i] == 'u')) {
                    if (text[i] == 'L' || text[i] == 'l')
                        t.isLong = true;
                    ++i;
                }
                // Rejects input such as 12ab, which would otherwise split into a number and a
                // separate name.
                if (i < text.size() && IsIdentChar(text[i]))
                    fail("bad number");
                t.value = static_cast<DWORD>(v);
            } else if (c == '"') {
                t.kind = Token::String;
                ++i;
                for (;;) {
                    // A string must end on its own line. Longer text is written as several
                    // adjacent strings, which the parser joins.
                    if (i >= text.size() || text[i] == '\n')
                        throw ScriptError(file, t.line, "string not closed");
                    char ch = text[i];
                    if (ch == '"') {
                        // Two quotes in a row stand for one quote inside the string, so "a""b"
                        // gives a"b. A single quote ends it.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            t.text.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (ch == '\\') {
                        i = Escape(text, i + 1, t.text, fail);
                        continue;
                    }
                    // Ordinary characters are converted from the UTF-8 of the script to one
                    // Windows-1252 byte each. Escapes go round this conversion, so \x80 puts the
                    // byte 0x80 in directly.
                    i = Utf8(text, i, t.text, fail);
                }
            } else if (std::strchr(",|&+-~(){}", c)) {
                t.kind = Token::Punct;
                t.text = std::string(1, c);
                ++i;
            } else {
                fail(std::string("unexpected character '") + c + "'");
            }
            out.push_back(std::move(t));
        }
        if (conditions_.size() != conditionalDepth)
            throw ScriptError(file, conditions_.back().line, "#if without #endif");
    }

    const std::map<std::string, std::vector<Token>>& Macros() const { return macros_; }

private:
    // Appends the byte for the escape whose first character after the backslash is at i, and
    // returns the index just past it. fail is expected to throw; the return after the switch only
    // gives that path a value.
    template <class Fail>
    static size_t Escape(std::string_view text, size_t i, std::string& out, Fail& fail)
    {
        if (i >= text.size())
            fail("string not closed");
        char e = text[i];
        switch (e) {
        case 'n': out.push_back('\n'); return i + 1;
        case 't': out.push_back('\t'); return i + 1;
        case 'r': out.push_back('\r'); return i + 1;
        case 'a': out.push_back('\a'); return i + 1;
        case '\\': out.push_back('\\'); return i + 1;
        case '"': out.push_back('"'); return i + 1;
        case '\'': out.push_back('\''); return i + 1;
        case 'x':
        case 'X': {
            int v = 0;
            size_t j = i + 1;
            // Takes at most two hex digits, so \x41B is 'A' followed by a plain 'B', and the value
            // cannot exceed 0xFF.
            while (j < text.size() && j < i + 3 && std::isxdigit(static_cast<unsigned char>(text[j]))) {
                char d = text[j++];
                v = v * 16 + ((d <= '9') ? d - '0' : (d | 0x20) - 'a' + 10);
            }
            if (j == i + 1)
                fail("\\x without hex digits");
            out.push_back(static_cast<char>(v));
            return j;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = 0;
                size_t j = i;
                // Takes up to three octal digits: \101 is 1 * 64 + 0 * 8 + 1 = 65. Three digits
                // can reach 0777, hence the check that follows; \400 would be 256 and is refused.
                while (j < text.size() && j < i + 3 && text[j] >= '0' && text[j] <= '7')
                    v = v * 8 + (text[j++] - '0');
                if (v > 0xFF)
                    fail("octal escape too large");
                out.push_back(static_cast<char>(v));
                return j;
            }
            fail(std::string("unknown escape \\") + e);
        }
        return i;
    }

    // Decodes one UTF-8 character at i, appends its Windows-1252 byte and returns the index after
    // its last byte. Characters that code page lacks are errors and are not replaced by '?'.
    template <class Fail>
    static size_t Utf8(std::string_view text, size_t i, std::string& out, Fail& fail)
    {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            return i + 1;
        }
        // The lead byte tells how many continuation bytes follow: 110xxxxx one, 1110xxxx two,
        // 11110xxx three. A stray continuation byte or any other lead gives -1 and is refused.
        int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size())
            fail("invalid UTF-8 in string");
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three extra bytes. For E2 82 AC the lead gives 2, then 2 * 64 + 2 = 0x82, then 0x82 * 64
        // + 0x2C = 0x20AC.
        char32_t cp = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size())
                fail("invalid UTF-8 in string");
            unsigned char cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80)
                fail("invalid UTF-8 in string");
            cp = (cp << 6) | (cb & 0x3F);
        }
        int mapped = UnicodeToCp1252(cp);
        if (mapped < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            fail(std::string("character ") + hex + " has no Windows-1252 form");
        }
        out.push_back(static_cast<char>(mapped));
        return i + extra + 1;
    }

    // Text counts only if each enclosing condition holds. Testing the whole stack, not just the
    // top, keeps an inner #ifdef or #else from switching text back on inside a disabled outer
    // block.
    bool Active() const
    {
        for (const Condition& c : conditions_)
            if (!c.active)
                return false;
        return true;
    }

    // Carries out one directive, given with its '#' at index 0 and continuation lines already
    // joined. Conditionals come first and are handled even in disabled text, because nested #if
    // and #endif must still pair up there. The other directives take effect only in active text.
    void Directive(const std::string& line, const std::string& file, int lineNo, std::vector<Token>& out)
    {
        auto fail = [&](const std::string& why) { throw ScriptError(file, lineNo, why); };
        size_t p = 1;
        auto skipSpace = [&]() {
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r'))
                ++p;
        };
        auto word = [&]() {
            skipSpace();
            size_t start = p;
            while (p < line.size() && IsIdentChar(line[p]))
                ++p;
            return line.substr(start, p - start);
        };
        std::string name = word();
        if (name == "ifdef" || name == "ifndef") {
            std::string macro = word();
            if (macro.empty())
                fail("#" + name + " without a name");
            bool defined = macros_.count(macro) != 0;
            // One comparison covers both forms. #ifdef with a known name is true == true, and
            // #ifndef with an unknown name is false == false; both make the branch active.
            conditions_.push_back({(name == "ifdef") == defined, false, lineNo});
            return;
        }
        if (name == "if") {
            std::string rest = line.substr(p);
            char* end = nullptr;
            // Base 0 accepts decimal, 0x and leading-zero octal. Macro names and expressions are
            // not evaluated; text that is not one number with blanks around it is an error.
            long v = std::strtol(rest.c_str(), &end, 0);
            while (end && (*end == ' ' || *end == '\t' || *end == '\r'))
                ++end;
            if (end == rest.c_str() || (end && *end))
                fail("#if takes only a number here");
            conditions_.push_back({v != 0, false, lineNo});
            return;
        }
        if (name == "else") {
            if (conditions_.empty() || conditions_.back().seenElse)
                fail("#else without #if");
            // Flips just this level. Whether the text is really active still depends on the outer
            // conditions through Active.
            conditions_.back().active = !conditions_.back().active;
            conditions_.back().seenElse = true;
            return;
        }
        if (name == "endif") {
            if (conditions_.empty())
                fail("#endif without #if");
            conditions_.pop_back();
            return;
        }
        // From here on directives have effects, so in disabled text they are ignored, even unknown
        // ones.
        if (!Active())
            return;
        if (name == "pragma")
            return;
        if (name == "include") {
            skipSpace();
            if (p >= line.size() || (line[p] != '"' && line[p] != '<'))
                fail("#include needs a quoted file name");
            // Angle brackets and quotes differ only in the closing character. Both are looked up
            // relative to the directory of the including file; there is no search path.
            char close = line[p] == '"' ? '"' : '>';
            size_t end = line.find(close, p + 1);
            if (end == std::string::npos)
                fail("#include file name not closed");
            std::string target = line.substr(p + 1, end - p - 1);
            fs::path resolved =
                fs::path(target).is_absolute() ? fs::path(target) : fs::path(file).parent_path() / target;
            LexFile(resolved.lexically_normal().string(), file, lineNo, out);
            return;
        }
        if (name == "define") {
            std::string macro = word();
            if (macro.empty())
                fail("#define without a name");
            // Only a parenthesis that touches the name marks a function-like macro. In "#define A
            // (1)" a blank stands at p, so (1) is an ordinary body.
            if (p < line.size() && line[p] == '(')
                fail("function-like macros are not supported");
            std::vector<Token> body;
            std::vector<Condition> saved;
            // The enclosing conditions are set aside while the body is lexed, so the body starts
            // with an empty stack and cannot touch the block around the #define.
            saved.swap(conditions_);
            LexText(std::string_view(line).substr(p), file, false, body);
            saved.swap(conditions_);
            for (Token& t : body)
                t.line = lineNo;
            // The body is stored as tokens and not evaluated, so names in it are resolved when the
            // macro is used. A later definition replaces an earlier one, and a missing body is
            // stored as an empty list.
            macros_[macro] = std::move(body);
            return;
        }
        if (name == "undef") {
            macros_.erase(word());
            return;
        }
        fail("unknown directive #" + name);
    }

    // One open #if, #ifdef or #ifndef. active describes this level alone, seenElse makes a second
    // #else an error, and line is used to report a missing #endif.
    struct Condition {
        bool active;
        bool seenElse;
        int line;
    };
    std::vector<std::string>& inputs_;
    std::map<std::string, std::vector<Token>> macros_;
    std::vector<Condition> conditions_;
    int depth_ = 0;
};

// Tokens with #define names replaced by their bodies.
class TokenStream {
public:
    TokenStream(std::vector<Token> tokens, const std::map<std::string, std::vector<Token>>& macros, std::string file)
        : macros_(macros), endFile_(std::move(file))
    {
        // Tokens from the script start at depth 0; tokens that come out of a macro get the depth
        // of their name plus one.
        for (Token& t : tokens)
            pending_.push_back({std::move(t), 0});
        if (!pending_.empty())
            endLine_ = pending_.back().token.line;
    }

    // Returns the next expanded token without consuming it. The reference points into the queue
    // and is stale after Next, so callers that need the token longer must copy it. At the end it
    // yields an End token placed on the line of the last script token.
    const Token& Peek()
    {
        Expand();
        if (pending_.empty()) {
            end_.kind = Token::End;
            end_.file = endFile_;
            end_.line = endLine_;
            return end_;
        }
        return pending_.front().token;
    }

    // Returns a copy, because the queue entry is removed. At the end nothing is removed, so
    // repeated calls keep returning End.
    Token Next()
    {
        Token t = Peek();
        if (!pending_.empty())
            pending_.pop_front();
        return t;
    }

private:
    struct Item {
        Token token;
        int depth;
    };

    // Replaces the front token until it is not a macro name. The loop is needed because a body may
    // begin with another macro, or be empty, in which case the name just vanishes and the next
    // token moves up.
    void Expand()
    {
        while (!pending_.empty() && pending_.front().token.kind == Token::Ident) {
            auto it = macros_.find(pending_.front().token.text);
            if (it == macros_.end())
                return;
            Item front = pending_.front();
            // A macro that leads back to itself, such as "#define A A", gains one level per round
            // and is stopped here instead of looping forever.
            if (front.depth > 32)
                throw ScriptError(front.token.file, front.token.line,
                                  "#define " + front.token.text + " expands without end");
            pending_.pop_front();
            // Pushed to the front in reverse so the body reads in its own order. The copies take
            // file and line from the place of use, so errors point there and file names that come
            // from a macro are resolved from there too.
            for (auto b = it->second.rbegin(); b != it->second.rend(); ++b) {
                Token copy = *b;
                copy.file = front.token.file;
                copy.line = front.token.line;
                pending_.push_front({std::move(copy), front.depth + 1});
            }
        }
    }

    const std::map<std::string, std::vector<Token>>& macros_;
    std::deque<Item> pending_;
    Token end_;
    std::string endFile_;
    int endLine_ = 1;
};

// Only an unquoted name matches, and case counts, so a quoted "END" in a script is text and does
// not close a block.
bool IsWord(const Token& t, const char* word) { return t.kind == Token::Ident && t.text == word; }
bool IsPunct(const Token& t, char c) { return t.kind == Token::Punct && t.text.size() == 1 && t.text[0] == c; }

std::string Describe(const Token& t)
{
    switch (t.kind) {
    case Token::Ident: return "'" + t.text + "'";
    case Token::Number: return "number " + std::to_string(t.value);
    case Token::String: return "a string";
    case Token::Punct: return "'" + t.text + "'";
    case Token::End: return "end of file";
    }
    return "?";
}

// Words that may stand between a resource type and its contents. They are accepted and dropped,
// and have no effect on the bundle.
constexpr const char* kMemoryOptions[] = {"PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED",    "DISCARDABLE",
                                          "PURE",    "IMPURE",     "SHARED",   "NONSHARED"};

// One row per control keyword. form picks the order of the arguments that Control reads, className
// and style supply defaults, and WS_CHILD and WS_VISIBLE are added to the style there.
struct ControlKind {
    const char* keyword;
    enum Form { Text, NoText, Icon, Control } form;
    const char* className;
    DWORD style;
    DWORD replacedByGiven = 0;  // default bits that only hold when no style is given
};
// COMBOBOX drops its defaults when a style is given because the combo box type is a number and not
// a set of flags: CBS_SIMPLE (1) or-ed with CBS_DROPDOWN (2) would become 3, which is
// CBS_DROPDOWNLIST.
const ControlKind kControls[] = {
    {"LTEXT", ControlKind::Text, "Static", SS_LEFT | WS_GROUP},
    {"RTEXT", ControlKind::Text, "Static", SS_RIGHT | WS_GROUP},
    {"CTEXT", ControlKind::Text, "Static", SS_CENTER | WS_GROUP},
    {"PUSHBUTTON", ControlKind::Text, "Button", BS_PUSHBUTTON | WS_TABSTOP},
    {"DEFPUSHBUTTON", ControlKind::Text, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"CHECKBOX", ControlKind::Text, "Button", BS_CHECKBOX | WS_TABSTOP},
    {"AUTOCHECKBOX", ControlKind::Text, "Button", BS_AUTOCHECKBOX | WS_TABSTOP},
    {"RADIOBUTTON", ControlKind::Text, "Button", BS_RADIOBUTTON},
    {"AUTORADIOBUTTON", ControlKind::Text, "Button", BS_AUTORADIOBUTTON},
    {"STATE3", ControlKind::Text, "Button", BS_3STATE | WS_TABSTOP},
    {"AUTO3STATE", ControlKind::Text, "Button", BS_AUTO3STATE | WS_TABSTOP},
    {"GROUPBOX", ControlKind::Text, "Button", BS_GROUPBOX},
    {"EDITTEXT", ControlKind::NoText, "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP},
    {"LISTBOX", ControlKind::NoText, "ListBox", LBS_NOTIFY | WS_BORDER | WS_VSCROLL},
    {"COMBOBOX", ControlKind::NoText, "ComboBox", CBS_SIMPLE | WS_TABSTOP, CBS_SIMPLE | WS_TABSTOP},
    {"SCROLLBAR", ControlKind::NoText, "ScrollBar", SBS_HORZ},
    {"ICON", ControlKind::Icon, "Static", SS_ICON},
    {"CONTROL", ControlKind::Control, "", 0},
};

// Unquoted class words allowed in a CONTROL statement. Other window classes have to be quoted.
constexpr const char* kClassWords[][2] = {
    {"BUTTON", "Button"},   {"EDIT", "Edit"},           {"STATIC", "Static"},
    {"LISTBOX", "ListBox"}, {"SCROLLBAR", "ScrollBar"}, {"COMBOBOX", "ComboBox"},
};

// Clears first and sets second, so a bit that is both removed and given ends up set. With defaults
// WS_CHILD | WS_VISIBLE, the style "NOT WS_VISIBLE | WS_TABSTOP" leaves WS_CHILD | WS_TABSTOP.
DWORD ApplyStyle(DWORD defaults, const Value& v) { return (defaults & ~v.clear) | v.value; }

// Recursive-descent parser that looks one token ahead. The Take functions consume a token only if
// it matches and return false otherwise; the Expect functions always consume and throw on a
// mismatch.
class Compiler {
public:
    Compiler(TokenStream& in, std::vector<std::string>& inputs) : in_(in), inputs_(inputs) {}

    std::vector<BYTE> Run()
    {
        while (in_.Peek().kind != Token::End)
            Statement();
        // String blocks follow the other resources, in id order.
        struct Slots {
            std::string text[16];
        };
        std::map<WORD, Slots> blocks;
        for (const auto& [id, text] : strings_)
            blocks[static_cast<WORD>(id / 16 + 1)].text[id % 16] = text;
        // There is no single statement to blame for a block, so an empty token stands in for the
        // position.
        for (auto& [block, slots] : blocks)
            Add(ResourceKey::Ordinal(kRtString), ResourceKey::Ordinal(block), EncodeStringBlock(slots.text), Token{});
        return WriteBundle(entries_);
    }

private:
    [[noreturn]] void Fail(const Token& at, const std::string& why) { throw ScriptError(at.file, at.line, why); }

    Token Expect(Token::Kind kind, const char* what)
    {
        Token t = in_.Next();
        if (t.kind != kind)
            Fail(t, std::string("expected ") + what + ", found " + Describe(t));
        return t;
    }

    void ExpectPunct(char c)
    {
        Token t = in_.Next();
        if (!IsPunct(t, c))
            Fail(t, std::string("expected '") + c + "', found " + Describe(t));
    }

    bool TakePunct(char c)
    {
        if (IsPunct(in_.Peek(), c)) {
            in_.Next();
            return true;
        }
        return false;
    }

    bool TakeWord(const char* w)
    {
        if (IsWord(in_.Peek(), w)) {
            in_.Next();
            return true;
        }
        return false;
    }

    void Begin()
    {
        Token t = in_.Next();
        if (!IsWord(t, "BEGIN") && !IsPunct(t, '{'))
            Fail(t, "expected BEGIN, found " + Describe(t));
    }

    // Serves as the loop condition of block parsers. Running out of input is an error here;
    // otherwise a missing END would surface as a confusing message from whatever the block
    // expected next.
    bool TakeEnd()
    {
        const Token& t = in_.Peek();
        if (IsWord(t, "END") || IsPunct(t, '}')) {
            in_.Next();
            return true;
        }
        if (t.kind == Token::End)
            Fail(t, "END missing");
        return false;
    }

    // The reference from Peek is used up before Next is called, and a fresh one is taken on each
    // round.
    void SkipMemoryOptions()
    {
        for (;;) {
            const Token& t = in_.Peek();
            bool option = false;
            for (const char* o : kMemoryOptions)
                option = option || IsWord(t, o);
            if (!option)
                return;
            in_.Next();
        }
    }

    // ---- expressions

    Value Primary()
    {
        Token t = in_.Next();
        if (IsWord(t, "NOT")) {
            Value v = Primary();
            // NOT contributes no bits of its own; its operand becomes the mask to remove. The '~'
            // below differs in that it gives the complement as an ordinary value.
            return Value{0, v.value, v.isLong};
        }
        if (IsPunct(t, '~')) {
            Value v = Primary();
            return Value{~v.value, 0, v.isLong};
        }
        if (IsPunct(t, '-')) {
            Value v = Primary();
            // Unsigned subtraction wraps by definition, so -1 becomes 0xFFFFFFFF. Word and
            // Coordinate later accept such values when they fit 16 bits.
            return Value{static_cast<DWORD>(0u - v.value), 0, v.isLong};
        }
        if (IsPunct(t, '(')) {
            Value v = Expression();
            ExpectPunct(')');
            return v;
        }
        if (t.kind == Token::Number)
            return Value{t.value, 0, t.isLong};
        if (t.kind == Token::Ident) {
            DWORD v = 0;
            // Names get here only if no #define replaced them, so a script's own definition wins
            // over a built-in symbol of the same name.
            if (!LookupResourceSymbol(t.text, v))
                Fail(t, "unknown name '" + t.text + "'");
            return Value{v, 0, false};
        }
        Fail(t, "expected a number, found " + Describe(t));
    }

    // Operators have no precedence and apply from left to right: 1 | 1 + 1 is (1 | 1) + 1 = 2.
    // Parentheses change the order. A token that is not one of the four operators ends the
    // expression and is left in the stream.
    Value Expression()
    {
        Value left = Primary();
        for (;;) {
            const Token& t = in_.Peek();
            if (t.kind != Token::Punct || t.text.size() != 1 || !std::strchr("|+-&", t.text[0]))
                return left;
            char op = in_.Next().text[0];
            Value right = Primary();
            // A NOT on the right takes its bits out of what has been gathered so far: 0x50000000 |
            // NOT 0x10000000 leaves 0x40000000. The mask is also carried along in clear, so a
            // default style added later loses the same bits.
            DWORD base = left.value & ~right.clear;
            switch (op) {
            case '|': left.value = base | right.value; break;
            case '+': left.value = base + right.value; break;
            case '-': left.value = base - right.value; break;
            case '&': left.value = base & right.value; break;
            }
            left.clear |= right.clear;
            // One long operand makes the whole result long.
            left.isLong = left.isLong || right.isLong;
        }
    }

    // Accepts 0 to 65535 and, in wrapped form, -32768 to -1. So -1 (0xFFFFFFFF) gives 0xFFFF,
    // while 65536 and -32769 (0xFFFF7FFF) are refused. The first token is copied beforehand
    // because the expression consumes it, and the error should point to its start.
    WORD Word(const char* what)
    {
        const Token at = in_.Peek();
        DWORD v = Expression().value;
        if (v > 0xFFFF && v < 0xFFFF8000u)  // negative 16-bit values pass
            Fail(at, std::string(what) + " out of the 16-bit range");
        return static_cast<WORD>(v);
    }

    int16_t Coordinate()
    {
        const Token at = in_.Peek();
        // Read as signed, so the wrapped form of a negative number turns back into it: 0xFFFFFFFB
        // is -5.
        int32_t v = static_cast<int32_t>(Expression().value);
        if (v < -32768 || v > 32767)
            Fail(at, "coordinate out of range");
        return static_cast<int16_t>(v);
    }

    // Joins adjacent strings, so long text can be spread over several lines. At least one string
    // is required, though it may be empty.
    std::string StringLiteral(const char* what)
    {
        Token t = Expect(Token::String, what);
        std::string text = t.text;
        while (in_.Peek().kind == Token::String)
            text += in_.Next().text;
        return text;
    }

    // ---- statements

    void Add(ResourceKey type, ResourceKey name, std::vector<BYTE> data, const Token& at)
    {
        if (!seen_.insert({type, name}).second)
            Fail(at, "duplicate resource " + (name.IsName() ? name.name : std::to_string(name.ordinal)));
        entries_.push_back(BundleEntry{std::move(type), std::move(name), std::move(data)});
    }

    // A number gives an ordinal key and a word or string a named one. Since macros are already
    // replaced, "IDD_MAIN DIALOG" makes resource 101 if the script defines IDD_MAIN as 101, and a
    // resource named IDD_MAIN if it does not.
    ResourceKey NameOf(const Token& t)
    {
        if (t.kind == Token::Number) {
            if (t.value == 0 || t.value > 0xFFFF)
                Fail(t, "resource id must be 1 to 65535");
            return ResourceKey::Ordinal(static_cast<WORD>(t.value));
        }
        if (t.kind == Token::Ident || t.kind == Token::String) {
            if (t.text.empty())
                Fail(t, "empty resource name");
            // Bundles store names zero-terminated: a zero inside would cut the name.
            if (t.text.find('\0') != std::string::npos)
                Fail(t, "resource name contains a zero byte");
            return ResourceKey::Named(t.text);
        }
        Fail(t, "expected a resource name, found " + Describe(t));
    }

    // Handles one top-level statement. STRINGTABLE and LANGUAGE stand alone; the others start with
    // a name followed by a type. The name token is passed on so that errors about the whole
    // resource point to its first line.
    void Statement()
    {
        Token first = in_.Next();
        if (IsWord(first, "STRINGTABLE")) {
            StringTable();
            return;
        }
        if (IsWord(first, "LANGUAGE")) {
            // The two language numbers are checked as expressions and then dropped; they do not
            // change later resources.
            Expression();
            ExpectPunct(',');
            Expression();
            return;
        }
        ResourceKey name = NameOf(first);
        Token type = in_.Next();
        if (IsWord(type, "DIALOG") || IsWord(type, "DIALOGEX"))
            Dialog(name, IsWord(type, "DIALOGEX"), first);
        else if (IsWord(type, "MENU"))
            Menu(name, first);
        else if (IsWord(type, "ACCELERATORS"))
            Accelerators(name, first);
        else if (IsWord(type, "BITMAP"))
            Bitmap(name, first);
        else if (IsWord(type, "ICON") || IsWord(type, "CURSOR"))
            IconOrCursor(name, IsWord(type, "CURSOR"), first);
        else if (IsWord(type, "RCDATA"))
            Data(ResourceKey::Ordinal(kRtRcData), name, first);
        else if (IsWord(type, "MENUEX") || IsWord(type, "STRINGTABLE") || IsWord(type, "VERSIONINFO") ||
                 IsWord(type, "FONT"))
            Fail(type, type.text + " resources are not supported");
        else if (type.kind == Token::Number || type.kind == Token::Ident || type.kind == Token::String)
            Data(NameOf(type), name, first);
        else
            Fail(type, "expected a resource type, found " + Describe(type));
    }

    void StringTable()
    {
        SkipMemoryOptions();
        Begin();
        while (!TakeEnd()) {
            // Copied, not held by reference, because reading the id and the text moves the stream
            // on before a duplicate can be noticed.
            Token at = in_.Peek();
            WORD id = Word("string id");
            // The comma between id and text is optional.
            TakePunct(',');
            std::string text = StringLiteral("the string's text");
            if (!strings_.emplace(id, text).second)
                Fail(at, "duplicate string id " + std::to_string(id));
        }
    }

    // Reads the file named by the next string token, returns its bytes and hands back the resolved
    // path for messages. Relative names start from the directory of the file in which the name is
    // written, so an included script can sit in a folder with its own images.
    std::string FileArgument(const Token& at, std::string& path)
    {
        Token t = Expect(Token::String, "a file name");
        fs::path p = fs::path(t.text);
        if (!p.is_absolute())
            p = fs::path(t.file).parent_path() / p;
        path = p.lexically_normal().string();
        std::string bytes = ReadFile(path, t.file, t.line);
        inputs_.push_back(path);
        (void)at;
        return bytes;
    }

    // Little-endian read assembled from bytes, so alignment does not matter. The casts to BYTE
    // stop values above 0x7F from being sign-extended. There is no bounds check; callers compare
    // with the file size first.
    static WORD Le16(const std::string& b, size_t at)
    {
        return static_cast<WORD>(static_cast<BYTE>(b[at]) | (static_cast<BYTE>(b[at + 1]) << 8));
    }
    static DWORD Le32(const std::string& b, size_t at)
    {
        return Le16(b, at) | (static_cast<DWORD>(Le16(b, at + 2)) << 16);
    }
    static std::vector<BYTE> Bytes(const std::string& b, size_t from, size_t n)
    {
        return std::vector<BYTE>(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
    }

    // Stores a BMP file without its 14-byte file header, since a bitmap resource starts directly
    // at the info header.
    void Bitmap(const ResourceKey& name, const Token& at)
    {
        SkipMemoryOptions();
        std::string path;
        std::string file = FileArgument(at, path);
        // 26 bytes are the file header plus the smallest info header, of 12 bytes. This also makes
        // the read of the header size at offset 14 stay inside the file.
        if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M')
            Fail(at, path + " is not a BMP file");
        DWORD header = Le32(file, 14);
        if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
            Fail(at, path + ": unknown bitmap header size " + std::to_string(header));
        if (14 + header > file.size())
            Fail(at, path + " is truncated");
        Add(ResourceKey::Ordinal(kRtBitmap), name, Bytes(file, 14, file.size() - 14), at);
    }

    // Splits an icon or cursor file into one resource per image plus a group resource that lists
    // them. The script's name goes to the group; the images get running numbers, by which the
    // group refers to them.
    void IconOrCursor(const ResourceKey& name, bool cursor, const Token& at)
    {
        SkipMemoryOptions();
        std::string path;
        std::string file = FileArgument(at, path);
        // The file starts with three 16-bit fields: zero, the kind (1 for icons, 2 for cursors)
        // and the image count.
        if (file.size() < 6 || Le16(file, 0) != 0 || Le16(file, 2) != (cursor ? 2 : 1))
            Fail(at, path + (cursor ? " is not a cursor file" : " is not an icon file"));
        WORD count = Le16(file, 4);
        // The directory has 16 bytes per image after the 6-byte header, so two images need at
        // least 38 bytes. Once this holds, the field reads in the loop stay inside the file.
        if (count == 0 || file.size() < 6 + 16u * count)
            Fail(at, path + " has a damaged image directory");
        std::vector<IconGroupEntry> group;
        for (WORD i = 0; i < count; ++i) {
            size_t e = 6 + 16u * i;
            BYTE width = static_cast<BYTE>(file[e]);
            BYTE height = static_cast<BYTE>(file[e + 1]);
            BYTE colors = static_cast<BYTE>(file[e + 2]);
            // The same two fields mean planes and bit count in an icon file, but the hotspot's x
            // and y in a cursor file.
            WORD planesOrX = Le16(file, e + 4);
            WORD bitsOrY = Le16(file, e + 6);
            DWORD size = Le32(file, e + 8);
            DWORD offset = Le32(file, e + 12);
            // The offset is tested first, so the subtraction cannot wrap. Adding offset and size
            // instead could overflow 32 bits and let a bad entry through.
            if (offset > file.size() || size > file.size() - offset || size < 4)
                Fail(at, path + ": image " + std::to_string(i + 1) + " lies outside the file");
            std::vector<BYTE> image = Bytes(file, offset, size);
            // A DIB image carries its planes and bit count; PNG images do not.
            bool dib = size >= 16 && Le32(file, offset) >= 12 && Le32(file, offset) <= 124;
            WORD dibPlanes = dib ? Le16(file, offset + 12) : 0;
            WORD dibBits = dib ? Le16(file, offset + 14) : 0;
            IconGroupEntry g;
            g.colorCount = colors;
            if (cursor) {
                // The file stores sizes in one byte with 0 for 256, while a cursor's group entry
                // has 16-bit sizes. The height is doubled because the image holds the colour and
                // mask parts one above the other: 32 becomes 64 and 0 becomes 512.
                g.width = width ? width : 256;
                g.height = static_cast<WORD>((height ? height : 256) * 2);
                g.planes = 1;
                g.bitCount = dibBits;
                // A cursor resource begins with the hotspot, two 16-bit values in front of the
                // image. The group entry has no place for it.
                ByteWriter w;
                w.U16(planesOrX);
                w.U16(bitsOrY);
                w.Bytes(image);
                image = std::move(w.Data());
            } else {
                g.width = width;
                g.height = height;
                // Icon files often leave these fields zero, so the values from the image header
                // fill in.
                g.planes = planesOrX ? planesOrX : dibPlanes;
                g.bitCount = bitsOrY ? bitsOrY : dibBits;
            }
            // Taken after the hotspot was added, so a cursor's size includes those 4 bytes, and
            // before Add, which moves the image away.
            g.bytes = static_cast<DWORD>(image.size());
            // The counters run across the whole script, so images of different groups do not
            // collide. Icons and cursors count separately because their resource types differ. The
            // first id is 1.
            WORD& next = cursor ? nextCursorId_ : nextIconId_;
            g.imageId = ++next;
            Add(ResourceKey::Ordinal(cursor ? kRtCursor : kRtIcon), ResourceKey::Ordinal(g.imageId), std::move(image),
                at);
            group.push_back(g);
        }
        Add(ResourceKey::Ordinal(cursor ? kRtGroupCursor : kRtGroupIcon), name, EncodeIconGroup(cursor, group), at);
    }

    // Stores raw data of any type, either the whole contents of a named file or a block of values.
    // A string directly after the options means a file; strings inside BEGIN and END are data.
    void Data(const ResourceKey& type, const ResourceKey& name, const Token& at)
    {
        SkipMemoryOptions();
        if (in_.Peek().kind == Token::String) {
            std::string path;
            std::string file = FileArgument(at, path);
            Add(type, name, std::vector<BYTE>(file.begin(), file.end()), at);
            return;
        }
        Begin();
        ByteWriter w;
        while (!TakeEnd()) {
            if (in_.Peek().kind == Token::String) {
                // The bytes go in without a terminating zero; a script that wants one writes \0
                // itself.
                std::string text = in_.Next().text;
                w.Bytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()));
            } else {
                Value v = Expression();
                // Two bytes by default, four with an L: 1 gives 01 00 and 1L gives 01 00 00 00. A
                // value without L keeps just its low 16 bits.
                if (v.isLong)
                    w.U32(v.value);
                else
                    w.U16(static_cast<WORD>(v.value));
            }
            // Commas are optional, but a minus after a number continues the expression: "1, -2" is
            // two values and "1 -2" is the single value -1.
            TakePunct(',');
        }
        Add(type, name, std::move(w.Data()), at);
    }

    // Each entry is a key, a command id and options. The key is a one-character string, a control
    // letter such as "^C", or a number.
    void Accelerators(const ResourceKey& name, const Token& at)
    {
        SkipMemoryOptions();
        Begin();
        std::vector<AcceleratorEntry> table;
        while (!TakeEnd()) {
            Token event = in_.Peek();
            AcceleratorEntry e;
            bool fromString = event.kind == Token::String;
            bool control = false;
            if (fromString) {
                in_.Next();
                const std::string& s = event.text;
                if (s.size() == 2 && s[0] == '^') {
                    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
                    if (c < 'A' || c > 'Z')
                        Fail(event, "^ must be followed by a letter");
                    // Control letters count from 1, so "^C" or "^c" gives 'C' - 'A' + 1 = 3.
                    e.key = static_cast<WORD>(c - 'A' + 1);
                    control = true;
                } else if (s.size() == 1) {
                    e.key = static_cast<BYTE>(s[0]);
                } else {
                    Fail(event, "an accelerator key is one character or ^ and a letter");
                }
            } else {
                e.key = Word("key");
            }
            ExpectPunct(',');
            e.command = Word("command id");
            // The options may come in any order, so the rules that combine them are checked after
            // the loop has seen the last one.
            bool virtkey = false;
            bool shiftOrControl = false;
            while (TakePunct(',')) {
                Token opt = Expect(Token::Ident, "an accelerator option");
                if (opt.text == "VIRTKEY") {
                    virtkey = true;
                    e.flags |= FVIRTKEY;
                } else if (opt.text == "ASCII") {
                } else if (opt.text == "NOINVERT") {
                    e.flags |= FNOINVERT;
                } else if (opt.text == "SHIFT") {
                    e.flags |= FSHIFT;
                    shiftOrControl = true;
                } else if (opt.text == "CONTROL") {
                    e.flags |= FCONTROL;
                    shiftOrControl = true;
                } else if (opt.text == "ALT") {
                    e.flags |= FALT;
                } else {
                    Fail(opt, "unknown accelerator option '" + opt.text + "'");
                }
            }
            if (shiftOrControl && !virtkey)
                Fail(event, "SHIFT and CONTROL need VIRTKEY");
            // Virtual-key codes of letters equal their upper-case ASCII codes. Lower-case 'a' is
            // 0x61, which as a virtual key is VK_NUMPAD1, so letting it pass would bind a
            // different key.
            if (virtkey && fromString && (control || (e.key >= 'a' && e.key <= 'z')))
                Fail(event, "a VIRTKEY key must be an upper-case letter, a digit or a VK_ name");
            table.push_back(e);
        }
        if (table.empty())
            Fail(at, "empty ACCELERATORS table");
        Add(ResourceKey::Ordinal(kRtAccelerator), name, EncodeAcceleratorTable(table), at);
    }

    // Collects option words with or without commas between them and returns their flags or-ed
    // together.
    WORD MenuOptions()
    {
        WORD flags = 0;
        while (TakePunct(',') || in_.Peek().kind == Token::Ident) {
            Token opt = in_.Peek();
            WORD f = 0;
            if (opt.text == "CHECKED")
                f = MF_CHECKED;
            else if (opt.text == "GRAYED")
                f = MF_GRAYED;
            else if (opt.text == "INACTIVE")
                f = MF_DISABLED;
            else if (opt.text == "MENUBREAK")
                f = MF_MENUBREAK;
            else if (opt.text == "MENUBARBREAK")
                f = MF_MENUBARBREAK;
            else if (opt.text == "HELP")
                f = MF_HELP;
            else if (opt.kind == Token::Ident &&
                     (opt.text == "MENUITEM" || opt.text == "POPUP" || opt.text == "END" || opt.text == "BEGIN"))
                break;
            else
                Fail(opt, "unknown menu option " + Describe(opt));
            in_.Next();
            flags |= f;
        }
        return flags;
    }

    // Reads one BEGIN to END block and calls itself for each POPUP, so the nesting of the script
    // becomes the nesting of the items. owner is the menu's name or the POPUP word, used to report
    // an empty block.
    void MenuItems(std::vector<MenuItemTemplate>& items, const Token& owner)
    {
        Begin();
        while (!TakeEnd()) {
            Token t = in_.Next();
            MenuItemTemplate item;
            if (IsWord(t, "MENUITEM")) {
                if (TakeWord("SEPARATOR")) {
                    // A separator is an item template left at its defaults.
                    items.push_back(item);
                    continue;
                }
                item.text = StringLiteral("the menu item's text");
                ExpectPunct(',');
                item.id = Word("menu item id");
                item.flags = MenuOptions();
            } else if (IsWord(t, "POPUP")) {
                item.text = StringLiteral("the popup's text");
                // MF_POPUP is added here since it comes from the statement and not from an option
                // word. A popup has no id in the script.
                item.flags = static_cast<WORD>(MenuOptions() | MF_POPUP);
                MenuItems(item.items, t);
            } else {
                Fail(t, "expected MENUITEM or POPUP, found " + Describe(t));
            }
            items.push_back(std::move(item));
        }
        if (items.empty())
            Fail(owner, "empty menu");
    }

    void Menu(const ResourceKey& name, const Token& at)
    {
        SkipMemoryOptions();
        std::vector<MenuItemTemplate> items;
        MenuItems(items, at);
        std::vector<BYTE> data;
        if (!EncodeMenuTemplate(items, data))
            Fail(at, "empty menu");
        Add(ResourceKey::Ordinal(kRtMenu), name, std::move(data), at);
    }

    // Reads the argument of a dialog's MENU or CLASS line. A word that no #define replaced is
    // taken as a name; built-in symbols are not looked up.
    NameOrOrdinal NameOrOrdinalArgument()
    {
        Token t = in_.Next();
        NameOrOrdinal v;
        v.present = true;
        if (t.kind == Token::Number) {
            v.isOrdinal = true;
            v.ordinal = static_cast<WORD>(t.value);
        } else if (t.kind == Token::Ident || t.kind == Token::String) {
            v.name = t.text;
        } else {
            Fail(t, "expected a name or number, found " + Describe(t));
        }
        return v;
    }

    // DIALOG and DIALOGEX fill the same template. extended only decides whether help ids are
    // allowed, for the dialog and for its controls.
    void Dialog(const ResourceKey& name, bool extended, const Token& at)
    {
        SkipMemoryOptions();
        DialogTemplate d;
        Rect(d.x, d.y, d.cx, d.cy);
        if (extended && TakePunct(','))
            d.helpId = Expression().value;
        std::optional<Value> style;
        bool caption = false;
        bool font = false;
        // The optional lines may come in any order, and a repeated one overrides the earlier. The
        // first token that is not such a line ends the header and must open the control block.
        for (;;) {
            Token t = in_.Peek();
            if (IsWord(t, "STYLE")) {
                in_.Next();
                style = Expression();
            } else if (IsWord(t, "EXSTYLE")) {
                in_.Next();
                d.exStyle = Expression().value;
            } else if (IsWord(t, "CAPTION")) {
                in_.Next();
                d.caption = StringLiteral("the caption");
                caption = true;
            } else if (IsWord(t, "FONT")) {
                in_.Next();
                d.pointSize = Word("point size");
                ExpectPunct(',');
                d.faceName = StringLiteral("the font's face name");
                while (TakePunct(','))  // weight, italic, character set: not kept
                    Expression();
                font = true;
            } else if (IsWord(t, "MENU")) {
                in_.Next();
                d.menu = NameOrOrdinalArgument();
            } else if (IsWord(t, "CLASS")) {
                in_.Next();
                d.windowClass = NameOrOrdinalArgument();
            } else {
                break;
            }
        }
        // A given style replaces the default completely, so there are no default bits left for NOT
        // to remove.
        d.style = style ? ApplyStyle(0, *style) : (WS_POPUP | WS_BORDER | WS_SYSMENU);
        // Added after the loop, so a STYLE line following CAPTION or FONT cannot lose these bits.
        // DS_SETFONT tells the reader of the template that font data is present.
        if (caption)
            d.style |= WS_CAPTION;
        if (font)
            d.style |= DS_SETFONT;
        Begin();
        while (!TakeEnd())
            d.items.push_back(Control(extended));
        std::vector<BYTE> data;
        if (!EncodeDialogTemplate(d, data))
            Fail(at, "a dialog holds at most 255 controls");
        Add(ResourceKey::Ordinal(kRtDialog), name, std::move(data), at);
    }

    // The text field holds a string, the name of a resource, or a number. A word that is a
    // built-in symbol is read as a number; one that is not known becomes a name.
    NameOrOrdinal ControlText()
    {
        Token t = in_.Peek();
        NameOrOrdinal v;
        v.present = true;
        if (t.kind == Token::String) {
            v.name = StringLiteral("the control's text");
        } else if (t.kind == Token::Ident && !LookupSymbol(t.text)) {
            in_.Next();
            v.name = t.text;  // a named icon
        } else {
            v.isOrdinal = true;
            v.ordinal = Word("control text id");
        }
        return v;
    }

    static bool LookupSymbol(const std::string& name)
    {
        DWORD unused;
        return LookupResourceSymbol(name, unused);
    }

    // Reads four coordinates with the three commas between them. A comma after the last is left
    // for the caller, as it introduces the optional arguments.
    void Rect(int16_t& x, int16_t& y, int16_t& cx, int16_t& cy)
    {
        x = Coordinate();
        ExpectPunct(',');
        y = Coordinate();
        ExpectPunct(',');
        cx = Coordinate();
        ExpectPunct(',');
        cy = Coordinate();
    }

    void Rect(DialogItem& item) { Rect(item.x, item.y, item.cx, item.cy); }

    // Reads one control statement: the keyword selects a row of kControls, and the row's form
    // gives the argument order.
    DialogItem Control(bool extended)
    {
        Token t = in_.Next();
        const ControlKind* kind = nullptr;
        for (const ControlKind& k : kControls)
            if (IsWord(t, k.keyword))
                kind = &k;
        if (!kind)
            Fail(t, "expected a control, found " + Describe(t));
        DialogItem item;
        item.className = kind->className;
        DWORD defaults = WS_CHILD | WS_VISIBLE | kind->style;
        // Reads the optional arguments at the end in fixed order: style, extended style, help id.
        // Each needs the one before it, since an empty place between two commas is not a valid
        // expression. styleAllowed is false for CONTROL, which has read its style earlier.
        auto tail = [&](bool styleAllowed) {
            if (styleAllowed && TakePunct(','))
                item.style = ApplyStyle(defaults & ~kind->replacedByGiven, Expression());
            if (TakePunct(','))
                item.exStyle = Expression().value;
            if (TakePunct(',')) {
                if (!extended)
                    Fail(in_.Peek(), "a help id needs DIALOGEX");
                item.helpId = Expression().value;
            }
        };
        // Set before the arguments are read, so it holds when no style is given.
        item.style = defaults;
        switch (kind->form) {
        case ControlKind::Text:
            item.text = ControlText();
            ExpectPunct(',');
            item.id = Word("control id");
            ExpectPunct(',');
            Rect(item);
            tail(true);
            break;
        case ControlKind::NoText:
            // These controls have no text argument in the script, so the text is marked present
            // and left empty.
            item.text.present = true;
            item.id = Word("control id");
            ExpectPunct(',');
            Rect(item);
            tail(true);
            break;
        case ControlKind::Icon:
            item.text = ControlText();
            ExpectPunct(',');
            item.id = Word("control id");
            ExpectPunct(',');
            item.x = Coordinate();
            ExpectPunct(',');
            item.y = Coordinate();
            // An icon's size is optional, but once a comma follows y, both width and height are
            // needed, and a style can come only after them.
            if (TakePunct(',')) {
                item.cx = Coordinate();
                ExpectPunct(',');
                item.cy = Coordinate();
                tail(true);
            }
            break;
        case ControlKind::Control: {
            item.text = ControlText();
            ExpectPunct(',');
            item.id = Word("control id");
            ExpectPunct(',');
            Token cls = in_.Next();
            if (cls.kind == Token::String) {
                item.className = cls.text;
            } else if (cls.kind == Token::Ident) {
                for (const auto& w : kClassWords)
                    if (cls.text == w[0])
                        item.className = w[1];
                // className started out as the empty string from the CONTROL row, so still being
                // empty means that no class word matched.
                if (item.className.empty())
                    Fail(cls, "unknown control class '" + cls.text + "' (quote a registered class name)");
            } else {
                Fail(cls, "expected a class name, found " + Describe(cls));
            }
            if (item.className.empty())
                Fail(cls, "empty control class");
            ExpectPunct(',');
            item.style = ApplyStyle(defaults, Expression());
            ExpectPunct(',');
            Rect(item);
            tail(false);
            break;
        }
        }
        return item;
    }

    TokenStream& in_;
    std::vector<std::string>& inputs_;
    std::vector<BundleEntry> entries_;
    // Type and name pairs already stored, used by Add to find duplicates.
    std::set<std::pair<ResourceKey, ResourceKey>> seen_;
    // Collected from the STRINGTABLE statements and kept sorted by id. Run turns them into blocks
    // at the end.
    std::map<WORD, std::string> strings_;
    WORD nextIconId_ = 0;
    WORD nextCursorId_ = 0;
};

// Runs both passes. The lexer finishes before the stream is built, and it stays alive until Run
// returns because the stream refers to its macro table. Lexer and compiler write to the same
// inputs list, so includes come before the image and data files.
CompiledScript Compile(std::string_view text, const std::string& fileName, bool fromFile)
{
    CompiledScript result;
    Lexer lexer(result.inputs);
    std::vector<Token> tokens;
    if (fromFile)
        lexer.LexFile(fileName, fileName, 0, tokens);
    else
        lexer.LexText(text, fileName, false, tokens);
    TokenStream stream(std::move(tokens), lexer.Macros(), fileName);
    Compiler compiler(stream, result.inputs);
    result.bundle = compiler.Run();
    return result;
}

}  // namespace

CompiledScript CompileScriptFile(const std::string& path) { return Compile({}, path, true); }

// fileName need not exist. It appears in error messages, and its directory is the base for
// relative includes and resource files. It is not added to the inputs, as it is not read.
CompiledScript CompileScriptText(std::string_view text, const std::string& fileName)
{
    return Compile(text, fileName, false);
}

}  // namespace orv::res
