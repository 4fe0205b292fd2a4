/*
 * Keeps a text style in memory, moves it to and from its stored form, and works out where tabs
 * land on a line. The stored blocks also serve for copying and comparing: Assign and IsEqual pack
 * styles with the Store methods, so Load and Store must agree field by field. Those methods treat
 * the face as a bare number; SetFont, Assign, Read and the destructor keep the database's use
 * counts in step with it. Defaults and metrics come from the database's text server, when there is
 * one.
 */
#include "text/model/textstyle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/storagedevice.h"
#include "text/model/textentries.h"
#include "text/model/textserver.h"

namespace {

void Check(ERRORCODE error)
{
    if (error)
        ThrowErrorcode(error);
}

void LoadTab(const BYTE* p, TabStop* tab)
{
    tab->m_kind = static_cast<int16_t>(GetWord(p));
    tab->m_alignChar = GetWord(p + 2);
    tab->m_position = GetLong(p + 4);
    tab->m_leader = GetLong(p + 8);
}

void StoreTab(const TabStop& tab, BYTE* p)
{
    PutWord(p, static_cast<WORD>(tab.m_kind));
    PutWord(p + 2, tab.m_alignChar);
    PutLong(p + 4, tab.m_position);
    PutLong(p + 8, tab.m_leader);
}

}  // namespace

bool operator==(const TabStop& a, const TabStop& b)
{
    return a.m_kind == b.m_kind && a.m_alignChar == b.m_alignChar && a.m_position == b.m_position &&
           a.m_leader == b.m_leader;
}

// ---- tab stops -------------------------------------------------------------------------------------

ERRORCODE CTabStopList::Copy(const CTabStopList& source)
{
    m_interval = source.m_interval;
    return m_tabs.Copy(source.m_tabs);
}

TabStop CTabStopList::GetTab(int index) const
{
    TabStop tab;
    if (const auto* p = static_cast<const BYTE*>(m_tabs.GetAt(index)))
        LoadTab(p, &tab);
    return tab;
}

// Neither sorts nor looks for a tab already at that position; a caller that wants one tab per
// position calls RemoveTabs first.
ERRORCODE CTabStopList::AddTab(const TabStop& tab)
{
    BYTE bytes[kTabSize];
    StoreTab(tab, bytes);
    return m_tabs.InsertAt(bytes, m_tabs.GetCount());
}

int CTabStopList::FindTab(LONG position) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetTab(i).m_position == position)
            return i;
    return -1;
}

void CTabStopList::RemoveTabs(LONG position)
{
    if (position == kAllTabs) {
        m_tabs.RemoveAll();
        return;
    }
    // Runs from the end because a removal moves the later tabs down; going forward would skip the
    // one after it.
    for (int i = GetCount() - 1; i >= 0; --i)
        if (GetTab(i).m_position == position)
            m_tabs.RemoveAt(i);
}

// Scales 16.16 inches to 1800 units an inch, so 0x8000 gives 900. A repeating tab, for x at or
// past the edge, lands on the first multiple beyond x: with the edge at 0 and x at 2000, 2000 /
// 900 + 1 = 3 gives 2700. A kind outside 0 to 4 gives coordinate 0.
LONG CTabStopList::GetTabPosition(LONG referenceX, LONG x, const TabStop& tab)
{
    if (tab.m_kind < 0 || tab.m_kind > 4)
        return 0;
    int64_t d = FixedMul(tab.m_position, 1800);
    // The test on d keeps a repeating tab of width 0 from dividing by zero; it then sits at the
    // edge.
    if (tab.m_kind == 4 && d > 0)
        d = d * ((int64_t(x) - referenceX) / d + 1);
    return static_cast<LONG>(std::clamp<int64_t>(referenceX + d, INT32_MIN, INT32_MAX));
}

// Picks the nearest tab strictly beyond x; the list needs no order, and the earlier of two equal
// tabs wins. The default interval is tried only when the list offers nothing, even if it would
// stop sooner. On FALSE the output tab is left as it was.
BOOL CTabStopList::FindNextTab(LONG referenceX, LONG x, TabStop* tab) const
{
    BOOL found = FALSE;
    int64_t best = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const TabStop t = GetTab(i);
        const LONG p = GetTabPosition(referenceX, x, t);
        if (p > x && (!found || int64_t(p) - x < best)) {
            found = TRUE;
            best = int64_t(p) - x;
            *tab = t;
        }
    }
    if (found)
        return TRUE;
    TabStop repeating;
    repeating.m_kind = 4;
    repeating.m_position = m_interval;
    if (GetTabPosition(referenceX, x, repeating) > x) {
        *tab = repeating;
        return TRUE;
    }
    return FALSE;
}

ERRORCODE CTabStopList::Read(CStorageDevice* device)
{
    if (ERRORCODE error = m_tabs.Read(device))
        return error;
    BYTE block[4] = {};
    if (ERRORCODE error = device->ReadSized(block, sizeof block))
        return error;
    m_interval = GetLong(block);
    return 0;
}

ERRORCODE CTabStopList::Write(CStorageDevice* device) const
{
    if (ERRORCODE error = m_tabs.Write(device))
        return error;
    BYTE block[4];
    PutLong(block, m_interval);
    return device->WriteSized(block, sizeof block);
}

LONG CTabStopList::GetStoredSize(CStorageDevice* device) const
{
    return m_tabs.GetStoredSize() + device->SizeOfSized(4);
}

// Packs the kind and the alignment character into the low and high halves of m_previous, so for
// this opcode that field holds no earlier value. Kind 3 with '.' gives 0x002E0003. The cast
// through WORD stops the sign of kind -1 from spreading into the character's half.
void CTabStopList::TabToChange(const TabStop& tab, StyleChange* change)
{
    change->m_kind = OpTabStop;
    change->m_value = tab.m_position;
    change->m_previous = static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(tab.m_kind)) |
                                           (static_cast<DWORD>(tab.m_alignChar) << 16));
    change->m_runLength = tab.m_leader;
}

// Reverses TabToChange; the int16_t cast turns a low half of 0xFFFF back into -1.
TabStop CTabStopList::ChangeToTab(const StyleChange& change)
{
    TabStop tab;
    tab.m_position = change.m_value;
    tab.m_kind = static_cast<int16_t>(change.m_previous & 0xFFFF);
    tab.m_alignChar = static_cast<WORD>(static_cast<DWORD>(change.m_previous) >> 16);
    tab.m_leader = change.m_runLength;
    return tab;
}

// ---- text style --------------------------------------------------------------------------------------

CTextStyle::CTextStyle(CDocumentDatabase* database, int16_t faceUseKind)
    : m_database(database), m_faceUseKind(faceUseKind)
{}

// Starting without a database makes Assign adopt the source's and take a face use there, so the
// copy holds its own.
CTextStyle::CTextStyle(const CTextStyle& source) : m_database(nullptr), m_faceUseKind(1) { Assign(source); }

// A style of another use kind leaves its face use standing, so its holder has to end that use, for
// instance through ReleaseFace.
CTextStyle::~CTextStyle()
{
    if (m_faceUseKind == 1)
        ReleaseFace();
}

// Moves the style's use from the old face to the new one. Numbers of 0 or less, the mixed marker
// among them, are stored but not counted.
void CTextStyle::SetFont(LONG face)
{
    if (m_database) {
        if (m_face > 0)
            m_database->ReleaseFontFace(m_face, m_faceUseKind);
        if (face > 0)
            m_database->AddRefFontFace(face, m_faceUseKind);
    }
    m_face = face;
}

void CTextStyle::Assign(const CTextStyle& source)
{
    if (&source == this)
        return;
    // Compared now because the loads below overwrite m_face and m_database may change. When both
    // match, the use already held carries over.
    const BOOL sameDatabase = m_database == source.m_database;
    const BOOL sameFace = sameDatabase && m_face == source.m_face;
    if (!sameFace && m_database && m_face > 0)
        m_database->ReleaseFontFace(m_face, m_faceUseKind);

    BYTE block[kCharacterBlock];
    source.StoreParagraphGroup(block);
    LoadParagraphGroup(block);
    if (m_tabs.Copy(source.m_tabs))
        ThrowErrorcode(ERRORCODE_OutOfMemory);
    source.StoreCharacterGroup(block);
    LoadCharacterGroup(block);
    std::memcpy(m_metrics, source.m_metrics, sizeof m_metrics);
    std::memcpy(m_olderWords, source.m_olderWords, sizeof m_olderWords);
    // A kind 1 style moves to the source's document, while another kind stays in its own if it has
    // one. Only the latter can reach the by-name branch below, so m_database is set there.
    if (m_faceUseKind == 1 || !m_database)
        m_database = source.m_database;

    if (m_face <= 0) {
        m_face = 0;
    } else if (m_database == source.m_database) {
        if (!sameFace && m_database)
            m_database->AddRefFontFace(m_face, m_faceUseKind);
    } else {
        // Another document: the face of the same name in this style's document.
        char name[256];
        ERRORCODE error =
            source.m_database ? source.m_database->GetFontFaceName(m_face, name, sizeof name) : ERRORCODE_NotFound;
        m_face = error ? 0 : m_database->AddFontFaceRef(name, m_faceUseKind, &error);
    }
}

void CTextStyle::SetDefault()
{
    if (CTextServer* server = GetTextServer(m_database))
        server->GetDefaultStyle(this);
}

// A size below 1.0 in 16.16, a mixed one included, is raised in the style itself, server or not.
// SetFont and the Load methods do not call this, so their callers must when metrics matter.
void CTextStyle::UpdateMetrics()
{
    if (m_size < 0x10000)
        m_size = 0x10000;
    if (CTextServer* server = GetTextServer(m_database))
        server->ComputeMetrics(this);
}

// Compares packed bytes, so faces match by number; numbers from two documents cannot be compared,
// hence the early FALSE.
BOOL CTextStyle::IsEqual(const CTextStyle& other) const
{
    if (m_database && other.m_database && m_database != other.m_database)
        return FALSE;
    BYTE a[kCharacterBlock], b[kCharacterBlock];
    StoreParagraphGroup(a);
    other.StoreParagraphGroup(b);
    if (std::memcmp(a, b, kParagraphBlock) != 0)
        return FALSE;
    StoreCharacterGroup(a);
    other.StoreCharacterGroup(b);
    return std::memcmp(a, b, kCharacterBlock) == 0 && std::memcmp(m_metrics, other.m_metrics, sizeof m_metrics) == 0 &&
           std::memcmp(m_olderWords, other.m_olderWords, sizeof m_olderWords) == 0;
}

void CTextStyle::SetFromTextAttributes(const TextAttributes& a)
{
    // Supplies what the older block lacks, and the lines below override the rest. The given face
    // must be a number of this style's document.
    SetDefault();
    SetFont(a.m_face);
    m_size = a.m_size;
    m_nominalSize = a.m_secondSize;
    // The second size over 1000: 12.0 gives 0.012, about 786 in 16.16.
    m_widthRatio = FixedDiv(a.m_secondSize, 1000 << 16);
    SetFillFromKind(&m_fill, a.m_color, a.m_fillKind);
    SetOutlineFromIndex(&m_outline, a.m_color, a.m_outlineIndex);
    SetShadowFromIndex(&m_shadow, a.m_color, a.m_shadowIndex);
    // Marks the effects as present, so a later Read does not rebuild them from the older indexes.
    m_effects = 1;
    std::memcpy(m_olderWords, a.m_words, sizeof m_olderWords);
    m_alignment = a.m_alignment;
    m_leftIndent = 0;
    m_rightIndent = 0;
    m_spacingMode = 0;
    m_lineSpacing = 0xE000;
    m_underline = a.m_underline;
    UpdateMetrics();
}

// Fills all 36 bytes, which IsEqual relies on because its buffers start uninitialised.
void CTextStyle::StoreParagraphGroup(BYTE* p) const
{
    PutLong(p, m_styleRecord);
    PutLong(p + 4, m_paragraphReserved);
    PutWord(p + 8, static_cast<WORD>(m_alignment));
    PutWord(p + 10, static_cast<WORD>(m_spacingMode));
    PutLong(p + 12, m_lineSpacing);
    PutLong(p + 16, m_firstIndent);
    PutLong(p + 20, m_leftIndent);
    PutLong(p + 24, m_rightIndent);
    PutLong(p + 28, m_spaceBefore);
    PutLong(p + 32, m_spaceAfter);
}

void CTextStyle::LoadParagraphGroup(const BYTE* p)
{
    m_styleRecord = GetLong(p);
    m_paragraphReserved = GetLong(p + 4);
    m_alignment = static_cast<int16_t>(GetWord(p + 8));
    m_spacingMode = static_cast<int16_t>(GetWord(p + 10));
    m_lineSpacing = GetLong(p + 12);
    m_firstIndent = GetLong(p + 16);
    m_leftIndent = GetLong(p + 20);
    m_rightIndent = GetLong(p + 24);
    m_spaceBefore = GetLong(p + 28);
    m_spaceAfter = GetLong(p + 32);
}

void CTextStyle::StoreCharacterGroup(BYTE* p) const
{
    PutLong(p, m_characterReserved);
    PutLong(p + 4, m_face);
    p[8] = m_bold;
    p[9] = m_italic;
    PutLong(p + 10, m_size);
    PutLong(p + 14, m_nominalSize);
    PutLong(p + 18, m_widthRatio);
    PutLong(p + 22, m_spacing);
    p[26] = m_underline;
    p[27] = m_reserved8;
    PutWord(p + 28, m_reserved16);
    PutLong(p + 30, m_color);
    PutWord(p + 34, static_cast<WORD>(m_oldFill));
    PutWord(p + 36, static_cast<WORD>(m_oldOutline));
    PutWord(p + 38, static_cast<WORD>(m_oldShadow));
    PutWord(p + 40, m_effects);
    PutWord(p + 42, m_halo);
    PackStyles(p + 44, m_fill, m_outline, m_shadow);
}

// Overwrites m_face without touching use counts; a caller that counts uses releases the old face
// before and adds the new one after.
void CTextStyle::LoadCharacterGroup(const BYTE* p)
{
    m_characterReserved = GetLong(p);
    m_face = GetLong(p + 4);
    m_bold = p[8];
    m_italic = p[9];
    m_size = GetLong(p + 10);
    m_nominalSize = GetLong(p + 14);
    m_widthRatio = GetLong(p + 18);
    m_spacing = GetLong(p + 22);
    m_underline = p[26];
    m_reserved8 = p[27];
    m_reserved16 = GetWord(p + 28);
    m_color = GetLong(p + 30);
    m_oldFill = static_cast<int16_t>(GetWord(p + 34));
    m_oldOutline = static_cast<int16_t>(GetWord(p + 36));
    m_oldShadow = static_cast<int16_t>(GetWord(p + 38));
    m_effects = GetWord(p + 40);
    m_halo = GetWord(p + 42);
    UnpackStyles(p + 44, m_fill, m_outline, m_shadow);
}

void CTextStyle::Read(CStorageDevice* device)
{
    // One buffer of the largest block's size serves all parts; clearing it between them keeps a
    // short part from picking up bytes of the one before.
    BYTE block[kCharacterBlock] = {};
    Check(device->ReadSized(block, kParagraphBlock));
    LoadParagraphGroup(block);
    Check(m_tabs.Read(device));
    std::memset(block, 0, sizeof block);
    Check(device->ReadSized(block, kCharacterBlock));
    // The stored face holds its own use (kept by the record the style lives in); a style in
    // memory takes one of its kind.
    if (m_database && m_faceUseKind == 1 && m_face > 0)
        m_database->ReleaseFontFace(m_face, m_faceUseKind);
    LoadCharacterGroup(block);
    if (m_database && m_faceUseKind == 1 && m_face > 0)
        m_database->AddRefFontFace(m_face, m_faceUseKind);
    std::memset(block, 0, sizeof block);
    Check(device->ReadSized(block, kMetricsBlock));
    for (int i = 0; i < 6; ++i)
        m_metrics[i] = GetLong(block + 4 * i);
    std::memset(block, 0, 6);
    Check(device->ReadSized(block, 6));
    for (int i = 0; i < 3; ++i)
        m_olderWords[i] = GetWord(block + 2 * i);
    block[0] = 0;
    Check(device->ReadSized(block, 1));
    m_extra = block[0];
    // Zero marks a style stored without the newer effects. They are derived from the older colour
    // and indexes, and with m_effects now 1 the next Write stores the result.
    if (m_effects == 0) {
        m_effects = 1;
        m_halo = 1;
        SetFillFromKind(&m_fill, m_color, m_oldFill);
        SetOutlineFromIndex(&m_outline, m_color, m_oldOutline);
        SetShadowFromIndex(&m_shadow, m_color, m_oldShadow);
    }
}

void CTextStyle::Write(CStorageDevice* device) const
{
    BYTE block[kCharacterBlock];
    StoreParagraphGroup(block);
    Check(device->WriteSized(block, kParagraphBlock));
    Check(m_tabs.Write(device));
    StoreCharacterGroup(block);
    Check(device->WriteSized(block, kCharacterBlock));
    for (int i = 0; i < 6; ++i)
        PutLong(block + 4 * i, m_metrics[i]);
    Check(device->WriteSized(block, kMetricsBlock));
    for (int i = 0; i < 3; ++i)
        PutWord(block + 2 * i, m_olderWords[i]);
    Check(device->WriteSized(block, 6));
    block[0] = m_extra;
    Check(device->WriteSized(block, 1));
}

// Has to list the same parts, with the same sizes, as Write.
LONG CTextStyle::GetStoredSize(CStorageDevice* device) const
{
    return device->SizeOfSized(kParagraphBlock) + m_tabs.GetStoredSize(device) + device->SizeOfSized(kCharacterBlock) +
           device->SizeOfSized(kMetricsBlock) + device->SizeOfSized(6) + device->SizeOfSized(1);
}
