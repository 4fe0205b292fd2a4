/*
 * Describes each project type as a constant record and finds a record by its type. A record pairs
 * the type and layout variant with a pointer to a panel table; several records point at the same
 * table, so an edit to one table moves the panels of each type that shares it. FindProjectInfo
 * returns the address of a static record, which callers may keep and must not free. Only the card,
 * note-card and half-fold types look at the variant.
 */
#include "app/document/projectinfo.h"

namespace {

// left, top, right, bottom (per mille of the page); margin factors left, top, right, bottom
// (per mille of the margin); flip flags, kind, page.
constexpr CPanelInfo Panel(int16_t l, int16_t t, int16_t r, int16_t b, int16_t fl, int16_t ft, int16_t fr, int16_t fb,
                           int16_t flips, int16_t kind, int16_t page)
{
    CPanelInfo p{};
    p.m_left = l, p.m_top = t, p.m_right = r, p.m_bottom = b;
    p.m_leftFactor = fl, p.m_topFactor = ft, p.m_rightFactor = fr, p.m_bottomFactor = fb;
    // Flips(), Kind() and Page() read these slots by index, so the order here must match theirs.
    p.m_extra[0] = flips, p.m_extra[1] = kind, p.m_extra[2] = page;
    return p;
}

// The whole sheet: the calendar's (kind 1) and the others' (kind 2).
constexpr CPanelInfo kCalendarPanels[] = {Panel(0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 0)};
constexpr CPanelInfo kPagePanels[] = {Panel(0, 0, 1000, 1000, 0, 0, 0, 0, 0, 2, 0)};
// The same values, kept apart for the label, envelope, business-card, newsletter and
// brochure documents.
constexpr CPanelInfo kSheetPanels[] = {Panel(0, 0, 1000, 1000, 0, 0, 0, 0, 0, 2, 0)};
// Quarter-fold cards: front, inside, back.
constexpr CPanelInfo kCardLayout1[] = {
    Panel(0, 0, 500, 500, 0, 0, 1000, 1000, 12, 1, 0),
    Panel(0, 500, 1000, 1000, 0, 1000, 0, 0, 0, 1, 0),
    Panel(500, 0, 1000, 500, 1000, 0, 0, 1000, 12, 1, 0),
};
// The inside is the right half at full height, where layout 1 has the lower half. The factor 1000
// stands on the edges that meet at a fold: the front ends at 500 across and 500 down, so its right
// and bottom edges move in by the whole margin.
constexpr CPanelInfo kCardLayout2[] = {
    Panel(0, 0, 500, 500, 0, 0, 1000, 1000, 12, 1, 0),
    Panel(500, 0, 1000, 1000, 1000, 0, 0, 0, 0, 1, 0),
    Panel(0, 500, 500, 1000, 0, 1000, 1000, 0, 0, 1, 0),
};
// Half-fold cards: the inside is the whole second side of the sheet.
constexpr CPanelInfo kHalfCardLayout1[] = {
    Panel(500, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 0),
    Panel(0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 1),
    Panel(0, 0, 500, 1000, 0, 0, 0, 0, 0, 1, 0),
};
// The front is the upper half, turned (12), and the back the lower half, upright, both on page 0.
// The inside names page 1, so a document using this table needs two pages.
constexpr CPanelInfo kHalfCardLayout2[] = {
    Panel(0, 0, 1000, 500, 0, 0, 0, 0, 12, 1, 0),
    Panel(0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 1),
    Panel(0, 500, 1000, 1000, 0, 0, 0, 0, 0, 1, 0),
};
// The banner's margin factors are also the lengths of its empty ends (thousandths of an inch).
constexpr CPanelInfo kBannerPanels[] = {Panel(0, 0, 1000, 1000, 2000, 0, 2000, 0, 0, 2, 0)};

// Keeps the pointer to the panel table without copying it, so the table must outlive the record.
// The count is passed by hand and must equal the table's length, because CProjectInfo::Panel
// checks an index against this count.
constexpr CProjectInfo Info(int16_t type, int16_t variant, int16_t flag, const CPanelInfo* panels, int16_t count,
                            int16_t list0, int16_t list1, int16_t list2)
{
    CProjectInfo info;
    info.m_type = type, info.m_variant = variant, info.m_typeFlag = flag;
    info.m_panelCount = count;
    info.m_layoutLists[0] = list0, info.m_layoutLists[1] = list1, info.m_layoutLists[2] = list2;
    info.m_panels = panels;
    return info;
}

const CProjectInfo kCalendar = Info(PROJECT_CALENDAR, 0, 0, kCalendarPanels, 1, 23, 24, 25);
const CProjectInfo kPoster = Info(PROJECT_POSTER, 0, 0, kPagePanels, 1, 29, 30, 31);
const CProjectInfo kCertificate = Info(PROJECT_CERTIFICATE, 0, 0, kPagePanels, 1, 29, 30, 31);
const CProjectInfo kFaxCover = Info(PROJECT_FAX_COVER, 0, 0, kPagePanels, 1, 29, 30, 31);
const CProjectInfo kStationery = Info(PROJECT_STATIONERY, 0, 0, kPagePanels, 1, 29, 30, 31);
const CProjectInfo kCard1 = Info(PROJECT_CARD, 1, 0, kCardLayout1, 3, 26, 27, 28);
const CProjectInfo kCard2 = Info(PROJECT_CARD, 2, 0, kCardLayout2, 3, 26, 27, 28);
const CProjectInfo kHalfCard1 = Info(PROJECT_HALF_FOLD_CARD, 1, 0, kHalfCardLayout1, 3, 26, 27, 28);
const CProjectInfo kHalfCard2 = Info(PROJECT_HALF_FOLD_CARD, 2, 0, kHalfCardLayout2, 3, 26, 27, 28);
const CProjectInfo kNoteCard1 = Info(PROJECT_NOTE_CARD, 1, 0, kCardLayout1, 3, 26, 27, 28);
const CProjectInfo kNoteCard2 = Info(PROJECT_NOTE_CARD, 2, 0, kCardLayout2, 3, 26, 27, 28);
const CProjectInfo kBanner = Info(PROJECT_BANNER, 0, 1, kBannerPanels, 1, 406, 407, 408);
const CProjectInfo kLabels = Info(PROJECT_LABELS, 0, 0, kSheetPanels, 1, 29, 30, 31);
const CProjectInfo kEnvelope = Info(PROJECT_ENVELOPE, 0, 0, kSheetPanels, 1, 29, 30, 31);
const CProjectInfo kBusinessCards = Info(PROJECT_BUSINESS_CARDS, 0, 0, kSheetPanels, 1, 29, 30, 31);
const CProjectInfo kNewsletter = Info(PROJECT_NEWSLETTER, 0, 0, kSheetPanels, 1, 29, 30, 31);
const CProjectInfo kBrochure = Info(PROJECT_BROCHURE, 0, 0, kSheetPanels, 1, 29, 30, 31);

}  // namespace

// Only variant 2 selects layout 2; 0, 3 or a negative number falls to layout 1. A poster asked for
// with variant 2 gives the record whose variant is 0, so the variant in force is the one in the
// result.
const CProjectInfo* FindProjectInfo(int16_t type, int16_t variant)
{
    switch (type) {
    case PROJECT_POSTER: return &kPoster;
    case PROJECT_CARD: return variant == 2 ? &kCard2 : &kCard1;
    case PROJECT_BANNER: return &kBanner;
    case PROJECT_CALENDAR: return &kCalendar;
    case PROJECT_LABELS: return &kLabels;
    case PROJECT_ENVELOPE: return &kEnvelope;
    case PROJECT_BUSINESS_CARDS: return &kBusinessCards;
    case PROJECT_CERTIFICATE: return &kCertificate;
    case PROJECT_NOTE_CARD: return variant == 2 ? &kNoteCard2 : &kNoteCard1;
    case PROJECT_FAX_COVER: return &kFaxCover;
    case PROJECT_STATIONERY: return &kStationery;
    case PROJECT_NEWSLETTER: return &kNewsletter;
    case PROJECT_BROCHURE: return &kBrochure;
    case PROJECT_HALF_FOLD_CARD: return variant == 2 ? &kHalfCard2 : &kHalfCard1;
    // A type such as 0 or 15 gives null, which the caller must test before using the record.
    default: return nullptr;
    }
}
