/*
 * Holds INI text as a list of lines and works out sections and keys from them on each query, so
 * comments, blank lines and odd lines survive an edit of a value. Parse fills the list, the
 * finders turn names into line indexes for the reads and edits, and Serialize joins the lines
 * again. An index holds only until the next insert or erase. Names compare without regard to case,
 * and the first match wins.
 */
#include "platform/kernel/ini_text.h"

#include "platform/base/cp1252.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// A header's name, when the line is one.
std::optional<std::string_view> HeaderName(std::string_view line)
{
    std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    // A missing ']' still makes a header: "[Fonts" and "[Fonts] x" both give Fonts.
    size_t close = t.find(']');
    return Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// An entry's key, when the line is one (not a comment, holds '=').
std::optional<std::string_view> EntryKey(std::string_view line)
{
    std::string_view t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    // A line such as "=5" has no key left after trimming, so it is no entry, though it stays in
    // the text.
    std::string_view key = Trim(t.substr(0, eq));
    if (key.empty())
        return std::nullopt;
    return key;
}

}  // namespace

IniText IniText::Parse(std::string_view bytes)
{
    IniText ini;
    // Remembers whether the last line was ended, so that "a=1" without a line break is written
    // back without one.
    ini.m_finalEol = bytes.empty() || bytes.back() == '\n';
    bool eolKnown = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        std::string_view line = bytes.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // The first line break decides for the whole text; a file with mixed endings comes out of
        // Serialize with one kind.
        if (nl != std::string_view::npos && !eolKnown) {
            ini.m_eol = (!line.empty() && line.back() == '\r') ? "\r\n" : "\n";
            eolKnown = true;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ini.m_lines.emplace_back(line);
        // Text that ends in LF leaves through the loop condition instead, so no extra empty line
        // is stored after it.
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return ini;
}

std::string IniText::Serialize() const
{
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (i)
            out += m_eol;
        out += m_lines[i];
    }
    if (!m_lines.empty() && m_finalEol)
        out += m_eol;
    return out;
}

std::optional<size_t> IniText::FindSection(std::string_view name) const
{
    std::string_view wanted = Trim(name);
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (auto h = HeaderName(m_lines[i]); h && AnsiEqualNoCase(*h, wanted))
            return i;
    return std::nullopt;
}

// One past the section's last line: the next header or the end of the text. Comments and blank
// lines above the next header therefore count as part of this section.
size_t IniText::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < m_lines.size() && !HeaderName(m_lines[i]))
        ++i;
    return i;
}

std::optional<size_t> IniText::FindKey(size_t header, std::string_view key) const
{
    std::string_view wanted = Trim(key);
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (auto k = EntryKey(m_lines[i]); k && AnsiEqualNoCase(*k, wanted))
            return i;
    return std::nullopt;
}

std::vector<std::string> IniText::SectionNames() const
{
    std::vector<std::string> names;
    // A repeated section is listed once per header, though FindSection reaches just the first.
    for (const std::string& line : m_lines)
        if (auto h = HeaderName(line))
            names.emplace_back(*h);
    return names;
}

std::vector<std::string> IniText::KeyNames(size_t header) const
{
    std::vector<std::string> names;
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (auto k = EntryKey(m_lines[i]))
            names.emplace_back(*k);
    return names;
}

// Expects an index from FindKey and does not check its range. On a line without '=', npos + 1
// wraps to 0 and the whole trimmed line comes back.
std::string IniText::ValueAt(size_t line) const
{
    std::string_view t = m_lines[line];
    return std::string(Trim(t.substr(t.find('=') + 1)));
}

std::optional<std::string> IniText::Lookup(std::string_view section, std::string_view key) const
{
    auto header = FindSection(section);
    if (!header)
        return std::nullopt;
    auto line = FindKey(*header, key);
    if (!line)
        return std::nullopt;
    return ValueAt(*line);
}

bool IniText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string entry = std::string(Trim(key)) + "=" + std::string(value);
    auto header = FindSection(section);
    if (!header) {
        // A blank line sets the new section apart, unless the text is empty or already ends in
        // one.
        if (!m_lines.empty() && !Trim(m_lines.back()).empty())
            m_lines.emplace_back();
        m_lines.push_back('[' + std::string(Trim(section)) + ']');
        m_lines.push_back(entry);
        m_finalEol = true;
        return true;
    }
    if (auto line = FindKey(*header, key)) {
        // Keep the line's own key text and the blanks around '='.
        std::string& text = m_lines[*line];
        // For "Key = old" and the value new, valueStart ends at 6 and the line becomes "Key =
        // new".
        size_t valueStart = text.find('=') + 1;
        while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        std::string updated = text.substr(0, valueStart) + std::string(value);
        if (updated == text)
            return false;
        text = std::move(updated);
        return true;
    }
    // The new entry follows the section's last entry, or the header if there is none, so trailing
    // blank lines stay below it. With the lines [a], x=1, a blank and [b], insertAt is 2.
    size_t insertAt = *header + 1;
    size_t end = SectionEnd(*header);
    for (size_t i = *header + 1; i < end; ++i)
        if (EntryKey(m_lines[i]))
            insertAt = i + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    // size() already counts the new entry, so this asks whether it became the last line.
    if (insertAt == m_lines.size() - 1)
        m_finalEol = true;
    return true;
}

bool IniText::DeleteKey(std::string_view section, std::string_view key)
{
    auto header = FindSection(section);
    if (!header)
        return false;
    auto line = FindKey(*header, key);
    if (!line)
        return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
}

bool IniText::DeleteSection(std::string_view section)
{
    auto header = FindSection(section);
    if (!header)
        return false;
    // Comments and blank lines up to the next header go too. A later section of the same name
    // stays and is the one found from then on.
    size_t end = SectionEnd(*header);
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

std::optional<std::string> ReadHostFile(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    // Streaming an empty file sets failbit on ss, not on in, so the answer is an empty string and
    // not nullopt.
    ss << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return ss.str();
}
