// The text of one INI file as lines, with the queries and edits the profile functions
// make. Internal to the kernel (the drive-table settings are read with it too).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniText {
public:
    // Splits at LF (a CR before it is dropped); remembers the file's line ending.
    static IniText Parse(std::string_view bytes);
    std::string Serialize() const;

    // Index of the first section header with this name (no case), if any.
    std::optional<size_t> FindSection(std::string_view name) const;
    // Index of the first entry of the section (header index given) with this key.
    std::optional<size_t> FindKey(size_t header, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(size_t header) const;
    // The value of an entry line: the text after '=', trimmed of blanks and tabs.
    std::string ValueAt(size_t line) const;
    // Value of section/key, if present.
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

    // Edits; each answers whether the text changed.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

private:
    size_t SectionEnd(size_t header) const;

    std::vector<std::string> m_lines;
    std::string m_eol = "\r\n";
    bool m_finalEol = true;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& hostPath);
