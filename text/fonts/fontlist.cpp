/*
 * Builds the sorted list of font families and opens the font behind a face word. Build merges
 * three sources in turn: the installed fonts, the program's numbered font files and the preview
 * file; then it drops unreadable faces and picks a default family. OpenFontSource splits a face
 * word into family index and style, tries that family's faces in fallback order and then the
 * default family's. The family vector must stay in CompareNames order, because lookups are binary
 * searches, and an index holds only until the vector changes.
 */
#include "text/fonts/fontlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/gdi/fontengine.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/user/winuser.h"
#include "storage/bufferedstoragefile.h"
#include "storage/fileutil.h"
#include "storage/graphiccachebase.h"
#include "storage/listfilereader.h"
#include "storage/storagefile.h"
#include "text/fonts/truetypeengine.h"

CFontList g_fontList;

namespace {

// Orders names with only A to Z folded, so "Arial" equals "ARIAL", and a name that is a prefix of
// another comes first. Lookup and insertion must both use this order.
int CompareNames(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        const unsigned char x = static_cast<unsigned char>(lower(a[i])), y = static_cast<unsigned char>(lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Face order tried for each style (regular, bold, italic, bold italic).
const int kFallback[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};

// The leading control character sorts this family ahead of names that begin with a printable
// character.
const char kPreviewName[] = "\x01Preview";

std::string Join(const std::string& directory, const char* name)
{
    if (directory.empty())
        return name;
    const char last = directory.back();
    return directory + (last == '/' || last == '\\' ? "" : "/") + name;
}

// The face records of an installed family, from the platform's enumeration. The layer
// answers as the older version, so installed faces are read from their files, whose paths
// the enumeration already knows (what the GDI export would answer).
void AddInstalledFaces(CFontFamily* family, const gdi::InstalledFamily& installed)
{
    for (const gdi::InstalledFace& f : installed.faces) {
        // Bit 0 is bold and bit 1 italic, matching the rows of kFallback: weight 700 in italic
        // gives 3.
        const int index = (f.location.weight >= FW_SEMIBOLD ? 1 : 0) | (f.location.italic ? 2 : 0);
        CFontFace& face = family->m_faces[index];
        // The first face found for a style keeps the slot, and widths other than 100 are passed
        // over.
        if (face.m_kind != CFontFace::None || f.width != 100)
            continue;
        face.m_kind = CFontFace::InstalledFile;
        // Packed as FillLogFont unpacks it: italic in bit 0, quality from bit 3, output precision
        // from bit 5. For a numbered face the same field holds the file number instead.
        face.m_bits = WORD((f.location.italic ? 1 : 0) | (OUT_STROKE_PRECIS << 5) | (DRAFT_QUALITY << 3));
        face.m_charSet = ANSI_CHARSET;
        face.m_pitchAndFamily = f.location.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
        face.m_clipPrecision = CLIP_STROKE_PRECIS;
        face.m_weight = f.location.weight;
        // Points into the enumeration's own entry, which must outlive this use; OpenFace copies
        // the path when the face is first opened.
        face.m_installedPath = &f.location.file;
    }
}

void FillLogFont(const CFontFamily& family, const CFontFace& face, LOGFONT* lf)
{
    *lf = LOGFONT();
    lf->lfHeight = face.m_height;
    lf->lfWidth = face.m_width;
    lf->lfWeight = face.m_weight;
    lf->lfItalic = face.m_bits & 1;
    lf->lfUnderline = (face.m_bits >> 1) & 1;
    lf->lfStrikeOut = (face.m_bits >> 2) & 1;
    lf->lfQuality = BYTE((face.m_bits >> 3) & 3);
    lf->lfOutPrecision = BYTE((face.m_bits >> 5) & 7);
    lf->lfCharSet = face.m_charSet;
    lf->lfClipPrecision = face.m_clipPrecision;
    lf->lfPitchAndFamily = face.m_pitchAndFamily;
    // A family name longer than the field is cut off but stays terminated.
    std::snprintf(lf->lfFaceName, sizeof lf->lfFaceName, "%s", family.m_name.c_str());
}

}  // namespace

void CFontList::SetProgramDirectory(const char* directory) { m_programDirectory = directory ? directory : ""; }

void CFontList::SetPreviewFile(const char* path)
{
    // A missing file counts as no preview. The preview family itself enters the list only at the
    // next Build.
    m_previewPath = path && *path && FileExists(path) ? path : "";
}

void CFontList::Clear()
{
    // Family pointers handed out by GetAt or FindOrAdd end here, and the default index loses its
    // meaning with them.
    m_families.clear();
    m_defaultIndex = -1;
    m_fontDirectory.clear();
}

int CFontList::Open(const char* defaultFace)
{
    HMODULE gdi = GetModuleHandle("GDI");
    // Without the GDI call that reports font information the list stays as it was and is not
    // marked open.
    if (gdi == HMODULE() || !GetProcAddressByOrdinal(gdi, GDI_FONT_INFO_ORDINAL))
        return 0;
    m_open = TRUE;
    m_defaultFace = defaultFace ? defaultFace : "";
    return Build();
}

CFontFamily* CFontList::FindOrAdd(const std::string& name)
{
    // The position found is either the family itself or the place where inserting keeps the order.
    // An insertion shifts the indexes of later families, but pointers to families stay good, since
    // the vector holds owning pointers.
    auto at = std::lower_bound(m_families.begin(), m_families.end(), name,
                               [](const std::unique_ptr<CFontFamily>& f, const std::string& n) {
                                   return CompareNames(f->m_name, n) < 0;
                               });
    if (at != m_families.end() && CompareNames((*at)->m_name, name) == 0)
        return at->get();
    auto family = std::make_unique<CFontFamily>();
    family->m_name = name;
    return m_families.insert(at, std::move(family))->get();
}

int CFontList::Build()
{
    Clear();
    const std::vector<gdi::InstalledFamily>& installed = gdi::InstalledFamilies();
    m_families.reserve(installed.size());
    for (const gdi::InstalledFamily& family : installed) {
        // The enumeration comes in name order: each family goes at the end.
        if (m_families.empty() || CompareNames(m_families.back()->m_name, family.name) < 0) {
            m_families.push_back(std::make_unique<CFontFamily>());
            m_families.back()->m_name = family.name;
            AddInstalledFaces(m_families.back().get(), family);
        } else {
            // A name that is out of order or equal to the last one is searched for, so its faces
            // join an existing family of that name.
            AddInstalledFaces(FindOrAdd(family.name), family);
        }
    }
    ReadFontFileList();
    if (!m_previewPath.empty()) {
        // All four styles get the preview file, so a request for any style reaches it directly.
        CFontFamily* preview = FindOrAdd(kPreviewName);
        for (CFontFace& face : preview->m_faces)
            face.m_kind = CFontFace::Preview;
    }
    // Must come before the default is chosen: erasing a family moves the later ones down and would
    // leave the index on the wrong one.
    LeaveOutUnreadableFaces();
    // The default family: the configured face when its font opens, else the first usable one.
    auto opens = [this](int index) {
        CBufferedStorageFile probe;
        LOGFONT lf;
        // TryFamily is called directly, so a family counts only when one of its own faces opens; a
        // GDI answer of 2 counts as well.
        const int got = TryFamily(GetAt(index), 0, &lf, &probe);
        probe.Close();
        return got != 0;
    };
    const int wanted = FindFontByName(m_defaultFace.c_str(), FALSE);
    if (wanted >= 0 && opens(wanted))
        m_defaultIndex = wanted;
    // Runs only when the configured face was unknown or did not open, and stops at the first
    // family that does. The preview family is passed over.
    for (int i = 0; m_defaultIndex < 0 && i < GetCount(); ++i)
        if (FontFamilyIsUsable(GetAt(i)) && opens(i))
            m_defaultIndex = i;
    return m_defaultIndex >= 0 ? 1 : 0;
}

// The installed faces come through the system's enumeration, which reads every font file
// and passes over those it cannot; the program's own files and the preview font come
// straight from their folders. Each of those that is there is read by the rasteriser as a
// face's first use would, and one it cannot read is left out, with its family when no face
// is left. A missing file stays: its volume may come back, and the family falls back to the
// default meanwhile.
void CFontList::LeaveOutUnreadableFaces()
{
    // With no rasteriser nothing can be checked, so every face stays.
    if (!g_trueTypeEngine)
        return;
    std::map<std::string, ERRORCODE> checked;  // faces may share a file
    for (auto it = m_families.begin(); it != m_families.end();) {
        CFontFamily& family = **it;
        bool leftOut = false, kept = false;
        for (CFontFace& face : family.m_faces) {
            if (face.m_kind != CFontFace::Numbered && face.m_kind != CFontFace::Preview) {
                // Installed faces are not checked here, but one is enough to keep the family.
                kept = kept || face.m_kind != CFontFace::None;
                continue;
            }
            const std::string path = face.m_kind == CFontFace::Numbered ? NumberedFileName(face.m_bits) : m_previewPath;
            if (!FileExists(path.c_str())) {
                kept = true;
                continue;
            }
            const auto [at, fresh] = checked.try_emplace(path, 0);
            // Only the first face with this path has the file checked; the others take the stored
            // result.
            if (fresh) {
                at->second = g_trueTypeEngine->CheckFontFile(path.c_str());
                if (at->second != 0)
                    DebugTrace("Font file '%s' cannot be read (error %d): left out of the font list\r\n", path.c_str(),
                               int(at->second));
            }
            if (at->second == 0) {
                kept = true;
            } else {
                // A blank face lets the style fall back to the family's remaining faces.
                face = CFontFace();
                leftOut = true;
            }
        }
        // Erased only if a face was left out and none remains. A family that never had a face,
        // such as an installed one with only narrow widths, stays in the list.
        it = leftOut && !kept ? m_families.erase(it) : it + 1;
    }
    // When the preview family was dropped, its path goes too, so GetPreviewFamilyName answers
    // null.
    if (!m_previewPath.empty() && FindFontByName(kPreviewName, FALSE) < 0)
        m_previewPath.clear();
}

void CFontList::ReadFontFileList()
{
    // The list is found as every program file is, through the path manager (the storage files'
    // name hook), which looks for a plain name in the program directory; without it (tools and
    // tests), in the program directory given.
    std::string name = "ORV.FFL";
    if (!CStorageFile::HasFileNameHook()) {
        if (m_programDirectory.empty())
            return;
        name = Join(m_programDirectory, "ORV.FFL");
    }
    CFontFileListReader reader(name.c_str());
    // Without a readable list the build simply goes on with the installed families.
    if (reader.Open() != 0)
        return;
    const char* directory = reader.ReadBaseLine();
    if (!directory)
        return;
    // The base line names the folder in which NumberedFileName looks, and is read before the
    // entries.
    m_fontDirectory = directory;
    while (const char* entry = reader.ReadEntry()) {
        int numbers[4];
        char family[81];
        // Room for the 80 characters sscanf may store and the terminator. Since %80s stops at
        // white space, spaces in a name are written as '|': "12 13 -1 -1 Old|Style" gives the
        // family "Old Style" file 12 for regular and 13 for bold.
        if (std::sscanf(entry, "%d %d %d %d %80s", &numbers[0], &numbers[1], &numbers[2], &numbers[3], family) != 5)
            continue;
        for (char* c = family; *c; ++c)
            if (*c == '|')
                *c = ' ';
        CFontFamily* found = FindOrAdd(family);
        // -1 means the style has no file. A face that is already filled wins, so an installed font
        // is not replaced by a numbered one.
        for (int i = 0; i < 4; ++i)
            if (numbers[i] != -1 && found->m_faces[i].m_kind == CFontFace::None) {
                found->m_faces[i].m_kind = CFontFace::Numbered;
                found->m_faces[i].m_bits = WORD(numbers[i]);
            }
    }
}

int CFontList::FindFontByName(const char* name, BOOL fallBack) const
{
    const std::string wanted = name ? name : "";
    const auto at = std::lower_bound(m_families.begin(), m_families.end(), wanted,
                                     [](const std::unique_ptr<CFontFamily>& f, const std::string& n) {
                                         return CompareNames(f->m_name, n) < 0;
                                     });
    if (at != m_families.end() && CompareNames((*at)->m_name, wanted) == 0)
        return int(at - m_families.begin());
    // With fallBack set, the result can still be -1 when no default was found.
    return fallBack ? m_defaultIndex : -1;
}

CFontFamily* CFontList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_families[size_t(index)].get() : nullptr;
}

const char* CFontList::GetPreviewFamilyName() const { return m_previewPath.empty() ? nullptr : kPreviewName; }

BOOL CFontList::FontFamilyIsUsable(const CFontFamily* family)
{
    return family && family->m_name != kPreviewName;
}

// Follows the order of TryFamily but opens nothing, so the face that finally opens can be a later
// one.
int16_t CFontList::GetFirstFaceKind(int style, const CFontFamily* family) const
{
    if (!family)
        return 0;
    for (int index : kFallback[style & 3])
        if (family->m_faces[index].m_kind != CFontFace::None)
            return family->m_faces[index].m_kind;
    return 0;
}

// The first face present decides: if it is not a numbered one the answer is -1, even when a later
// style has a number.
int CFontList::GetFirstFaceFontNumber(int style, const CFontFamily* family) const
{
    if (!family)
        return -1;
    for (int index : kFallback[style & 3])
        if (family->m_faces[index].m_kind != CFontFace::None)
            return family->m_faces[index].m_kind == CFontFace::Numbered ? family->m_faces[index].m_bits : -1;
    return -1;
}

std::string CFontList::NumberedFileName(int number) const
{
    char name[12];
    // The number becomes two letters in base 26: 0 gives TRBAA.TTF, and 53 = 2 * 26 + 1 gives
    // TRBCB.TTF. From 676 on the letters repeat.
    std::snprintf(name, sizeof name, "TRB%c%c.TTF", 'A' + number / 26 % 26, 'A' + number % 26);
    return Join(m_fontDirectory, name);
}

int CFontList::OpenFile(CStorageFile* stream, const std::string& path)
{
    stream->Reset();  // it may have been a view of the graphics cache
    if (path.empty() || !FileExists(path.c_str()) || stream->SetName(path.c_str()) != 0)
        return 0;
    stream->SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    return stream->Open() == 0 ? 1 : 0;
}

// A numbered file on a slow volume is read from its copy in the program's graphics cache,
// made on first use; the file itself when it may not be cached or the copy fails.
int CFontList::OpenNumberedFile(CStorageFile* stream, const std::string& path)
{
    CGraphicCacheBase* cache = GetProgramGraphicCache();
    const BOOL cacheable = cache && cache->IsCacheable(path.c_str());
    if (cacheable) {
        stream->Reset();
        // Tried before the original is looked for, so a cached font still opens while its volume
        // is away.
        const ERRORCODE error = cache->OpenCachedFile(path.c_str(), stream);
        DebugTrace("Cacheable with error %d\r\n", int(error));
        if (error == 0) {
            DebugTrace("Using cached font '%s'!\r\n", path.c_str());
            return 1;
        }
    }
    if (!FileExists(path.c_str()))
        return 0;
    if (cacheable) {
        DebugTrace("Caching font '%s'\r\n", path.c_str());
        stream->Reset();
        // The new copy is opened through the cache again; if either step fails, the original is
        // opened below.
        if (cache->AddFile(path.c_str()) == 0 && cache->OpenCachedFile(path.c_str(), stream) == 0) {
            DebugTrace("Using newly cached font '%s'!\r\n", path.c_str());
            return 1;
        }
    }
    return OpenFile(stream, path);
}

// Returns 1 when the stream is open on a font file, 2 when only logFont was filled for GDI to make
// the font, and 0 when the face gives nothing.
int CFontList::OpenFace(CFontFamily* family, int faceIndex, LOGFONT* logFont, CStorageFile* stream)
{
    CFontFace& face = family->m_faces[faceIndex];
    switch (face.m_kind) {
    case CFontFace::InstalledFile:
        if (face.m_path.empty() && face.m_installedPath)
            face.m_path = *face.m_installedPath;
        // Without a path from the enumeration, the font is selected into a screen context and GDI
        // is asked for its file. A path found is kept in the face, so this is not repeated.
        if (face.m_path.empty()) {
            LOGFONT lf;
            FillLogFont(*family, face, &lf);
            lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
            HDC dc = GetDC(HWND());
            HFONT font = CreateFontIndirect(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            using InfoCall = HGLOBAL (*)(HDC);
            auto call = reinterpret_cast<InfoCall>(GetProcAddressByOrdinal(GetModuleHandle("GDI"), GDI_FONT_INFO_ORDINAL));
            HGLOBAL block = call ? call(dc) : HGLOBAL();
            if (const auto* info = block != HGLOBAL() ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr) {
                WORD flags;
                std::memcpy(&flags, info + 24, 2);
                const BYTE* names = nullptr;
                std::memcpy(&names, info + 80, sizeof names);
                // The path is copied into the face here, because the names belong to the block
                // unlocked below.
                if ((flags & 4) && names)
                    face.m_path = reinterpret_cast<const char*>(names + 40);
                GlobalUnlock(block);
            }
            // The font must be out of the context before it is deleted.
            SelectObject(dc, old);
            DeleteObject(font);
            ReleaseDC(HWND(), dc);
        }
        return OpenFile(stream, face.m_path);
    case CFontFace::InstalledGdi:
        FillLogFont(*family, face, logFont);
        return 2;
    case CFontFace::Numbered: {
        const std::string path = NumberedFileName(face.m_bits);
        DebugTrace("Read from font number %d (%s)\r\n", face.m_bits, path.c_str());
        return OpenNumberedFile(stream, path);
    }
    case CFontFace::Preview: return m_previewPath.empty() ? 0 : OpenFile(stream, m_previewPath);
    default: return 0;
    }
}

int CFontList::TryFamily(CFontFamily* family, int style, LOGFONT* logFont, CStorageFile* stream)
{
    if (!family)
        return 0;
    // A face that is absent or fails to open only moves the search on: bold italic tries italic,
    // then bold, then regular.
    for (int index : kFallback[style & 3])
        if (const int got = OpenFace(family, index, logFont, stream))
            return got;
    return 0;
}

int CFontList::OpenFontSource(int16_t face, LOGFONT* logFont, CStorageFile* stream)
{
    // The two special values come before decoding, since both have the bold and italic bits set
    // and would otherwise be read as ordinary face words.
    if (face == -2)
        return OpenFile(stream, Join(m_programDirectory, "TRBSYM.TT"));
    if (face == -3)
        return OpenFile(stream, Join(m_programDirectory, "TRBZA.TT"));
    const int index = FaceWordIndex(face);
    // 0x4000 is bold and 0x8000 italic; both together give style 3.
    const int style = ((face & 0x4000) ? 1 : 0) | ((WORD(face) & 0x8000) ? 2 : 0);
    CFontFamily* family = GetAt(index);
    // An index outside the list fails at once; the default stands in only for a listed family
    // whose faces do not open.
    if (!family)
        return 0;
    if (const int got = TryFamily(family, style, logFont, stream))
        return got;
    // The default family is not tried a second time when it is the one that just failed.
    if (m_defaultIndex >= 0 && m_defaultIndex != index)
        return TryFamily(GetAt(m_defaultIndex), style, logFont, stream);
    return 0;
}

int CFontList::OpenFontSourceCallback(int16_t face, LOGFONT* logFont, CStorageFile* stream)
{
    return g_fontList.OpenFontSource(face, logFont, stream);
}
