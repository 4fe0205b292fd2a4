// The editing context of one text: caret, selection, the style typed characters get, and the
// txp_ operations the views, dialogs and browsers edit text with. It edits the text record,
// keeps the frames' stored line and word counts in step until the flow has laid the text out
// again, and finds carets and lines from what the flow stored. It has no undo of its own.
//
// Positions are character indexes (0 before the first character, the length after the last);
// rectangles are document coordinates of the frame's unrotated placement.
#pragma once

#include <vector>

#include "platform/base/windef.h"
#include "text/model/framerecord.h"
#include "text/model/textstyle.h"

class CDocumentDatabase;
class CTextRecord;
class CTxp;

// Called with bit 1 (caret) or 2 (selection) when they are shown, hidden or change.
using TxpCallback = void (*)(CTxp* txp, WORD bits, LPARAM data);

class CTxp {
public:
    explicit CTxp(CDocumentDatabase* database);
    CTxp(const CTxp&) = delete;
    CTxp& operator=(const CTxp&) = delete;
    virtual ~CTxp() = default;

    CDocumentDatabase* m_database = nullptr;
    LONG m_frame = 0;
    LONG m_text = 0;
    TxpCallback m_callback = nullptr;
    LPARAM m_callbackData = 0;
    LONG m_caret = -1;
    LONG m_goalX = 0;
    CTextStyle m_caretStyle;
    CTextStyle m_selectionStyle;
    LONG m_selectionStart = 0;
    LONG m_selectionEnd = 0;
    LONG m_startFrame = 0;
    LONG m_endFrame = 0;
    WORD m_display = 0;
    RECT m_caretRect{};
    LONG m_caretColumn = 0;
    LONG m_caretFrame = 0;
    WORD m_caretFlags = 0;
    FrameAttributes m_frameAttributes;  // merged over the selection's frames
    std::vector<RECT> m_selectionRects;
    BOOL m_rectsValid = FALSE;
    BOOL m_stylesStale = TRUE;
    BOOL m_layoutFollows = TRUE;
};

// Selection modes of txp_move.
enum : int16_t { TXP_COLLAPSE = 0, TXP_MOVE_START = 1, TXP_MOVE_END = 2, TXP_EXTEND_TO = 3, TXP_EXTEND_CARET_END = 4 };

void txp_reset(CTxp* txp, BOOL keepCaretStyle);
BOOL txp_is_active(CTxp* txp);
ERRORCODE txp_attach_record(CTxp* txp, LONG frame, CDocumentDatabase* database, LONG position, TxpCallback callback,
                            LPARAM data);
void txp_show(CTxp* txp, WORD bits);
void txp_hide(CTxp* txp, WORD bits);
ERRORCODE txp_update_styles(CTxp* txp);
// The text record locked (the caller releases it); throws -1 when inactive, the lock's error.
CTextRecord* txp_get_text_record(CTxp* txp);
// A frame record of the chain (-1: the current one) locked, with the same errors.
CFrameRecord* txp_lock_frame(CTxp* txp, LONG frame);
void txp_get_selection_frames(CTxp* txp, LONG* first, LONG* last);
ERRORCODE txp_get_selected_paragraphs(CTxp* txp, LONG* first, LONG* last);
// What a change of the attributes of the paragraphs holding first and last reaches: from the
// first one's start to the start of the paragraph after the last (the text's length after the
// last paragraph). The next paragraph's first line moves with the space after of the last.
ERRORCODE txp_paragraph_range(CTxp* txp, LONG first, LONG last, LONG* start, LONG* end);
// Gives the selection's paragraphs the alignment and lays them out again: 1 on success, 0 not.
LONG txp_set_alignment(CTxp* txp, int16_t alignment);
ERRORCODE txp_find_caret_frame(CTxp* txp);
ERRORCODE txp_compute_caret(CTxp* txp);
ERRORCODE txp_update_caret(CTxp* txp);
ERRORCODE txp_move(CTxp* txp, LONG position, int16_t mode, BOOL updateGoal);
ERRORCODE txp_select_all(CTxp* txp);
ERRORCODE txp_select_range(CTxp* txp, LONG a, LONG b, BOOL updateGoal);
void txp_collapse_selection(CTxp* txp);
void txp_get_selection(CTxp* txp, LONG* start, LONG* end);
ERRORCODE txp_insert(CTxp* txp, const WORD* characters, LONG count, BOOL repeat);
ERRORCODE txp_insert_string(CTxp* txp, const char* string);
ERRORCODE txp_delete(CTxp* txp, LONG count);
ERRORCODE txp_delete_before(CTxp* txp, LONG count);
ERRORCODE txp_move_to_point(CTxp* txp, LONG x, LONG y, int16_t mode, BOOL updateGoal);
ERRORCODE txp_move_left(CTxp* txp, BOOL extend);
ERRORCODE txp_move_right(CTxp* txp, BOOL extend);
ERRORCODE txp_move_word_left(CTxp* txp, BOOL extend);
ERRORCODE txp_move_word_right(CTxp* txp, BOOL extend);
ERRORCODE txp_move_lines(CTxp* txp, LONG count, BOOL extend);
ERRORCODE txp_move_up(CTxp* txp, BOOL extend);
ERRORCODE txp_move_down(CTxp* txp, BOOL extend);
LONG txp_line_start(CTxp* txp);
LONG txp_line_end(CTxp* txp);
ERRORCODE txp_move_to_line_start(CTxp* txp, BOOL extend);
ERRORCODE txp_move_to_line_end(CTxp* txp, BOOL extend);
ERRORCODE txp_move_to_start(CTxp* txp, BOOL extend);
ERRORCODE txp_move_to_end(CTxp* txp, BOOL extend);
ERRORCODE txp_reflow(CTxp* txp, LONG first, LONG last);
// Reflows the range (none: the selection) and reports the area of its lines, frame by frame on
// the current page, as changed (code 1).
ERRORCODE txp_refresh_range(CTxp* txp, const LONG* range);
// The selection's rectangles, rebuilt when out of date: per column of each frame on the
// current page, the part of the start line from the start, the lines between whole and the
// part of the end line up to the end.
ERRORCODE txp_get_selection_rects(CTxp* txp);
