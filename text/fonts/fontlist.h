// The program-wide list of font families: installed TrueType families, the numbered font
// files of the font file list "ORV.FFL" and the preview font, each family with up to four
// faces; and the rasteriser's font-source callback that opens a face's font.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "platform/gdi/font.h"

class CStorageFile;
class CTextStyle;

struct CFontFace {
    enum Kind : int16_t { None = 0, InstalledFile = 1, InstalledGdi = 2, Numbered = 3, Preview = 5 };
    int16_t m_kind = None;
    WORD m_bits = 0;  // LOGFONT bits (installed) or the font number (numbered)
    BYTE m_charSet = 0;
    BYTE m_pitchAndFamily = 0;
    BYTE m_clipPrecision = 0;
    int16_t m_weight = 0;
    int16_t m_width = 0;
    int16_t m_height = 0;
    std::string m_path;  // empty while unknown
    // An installed face's file as the platform's enumeration knows it (which lasts as long as
    // the program): what the path becomes, without a copy for every face at start-up.
    const std::string* m_installedPath = nullptr;
};

struct CFontFamily {
    std::string m_name;
    CFontFace m_faces[4];  // index: bit 0 bold, bit 1 italic
    // Kept for the font server, 0 until it fills them.
    int16_t m_factsKnown = 0;
    int16_t m_smallestSize = 0;
    int16_t m_textFont = 0;
};

// Face word: bits 0-13 the family's index, bit 14 bold, bit 15 italic.
inline int16_t MakeFaceWord(int index, BOOL bold, BOOL italic)
{
    return int16_t((index & 0x3FFF) | (bold ? 0x4000 : 0) | (italic ? 0x8000 : 0));
}
inline int FaceWordIndex(int16_t face) { return WORD(face) & 0x3FFF; }

class CFontList {
public:
    // Where the program's own font files are: the list file, the symbol fonts.
    void SetProgramDirectory(const char* directory);
    const std::string& GetProgramDirectory() const { return m_programDirectory; }
    // The preview font file (empty: none); kept only when the file exists.
    void SetPreviewFile(const char* path);

    // Opens and builds the list; 1 when a default family was found.
    int Open(const char* defaultFace);
    // Rebuilds the list; 1 when a default family exists.
    int Build();
    void Clear();

    int FindFontByName(const char* name, BOOL fallBack) const;
    CFontFamily* GetAt(int index) const;
    int GetCount() const { return int(m_families.size()); }
    int GetDefaultIndex() const { return m_defaultIndex; }
    const char* GetPreviewFamilyName() const;
    static BOOL FontFamilyIsUsable(const CFontFamily* family);
    int16_t GetFirstFaceKind(int style, const CFontFamily* family) const;
    int GetFirstFaceFontNumber(int style, const CFontFamily* family) const;
    const std::string& GetFontDirectory() const { return m_fontDirectory; }

    // The rasteriser's font-source callback on the list.
    int OpenFontSource(int16_t face, LOGFONT* logFont, CStorageFile* stream);
    static int OpenFontSourceCallback(int16_t face, LOGFONT* logFont, CStorageFile* stream);

    // The file name of numbered font n.
    std::string NumberedFileName(int number) const;

private:
    CFontFamily* FindOrAdd(const std::string& name);
    void ReadFontFileList();
    void LeaveOutUnreadableFaces();
    int OpenFace(CFontFamily* family, int faceIndex, LOGFONT* logFont, CStorageFile* stream);
    int TryFamily(CFontFamily* family, int style, LOGFONT* logFont, CStorageFile* stream);
    static int OpenFile(CStorageFile* stream, const std::string& path);
    static int OpenNumberedFile(CStorageFile* stream, const std::string& path);

    std::string m_programDirectory;
    std::string m_previewPath;
    std::string m_fontDirectory;
    std::vector<std::unique_ptr<CFontFamily>> m_families;  // sorted by name without case
    BOOL m_open = FALSE;
    std::string m_defaultFace;
    int m_defaultIndex = -1;
};

extern CFontList g_fontList;
