// The page object of a text frame: a placed rectangle tied to one frame record (type 31), which
// holds the layout, insets, columns, the frame's own fill, outline and shadow and its warp, and
// names the text record and the frame's neighbours in its chain. The object keeps almost nothing
// of its own; it turns page-object operations into work on those records and flows the text
// when its geometry changes.
//
// Stored form, after the placed object's geometry block: the frame record number as a sized
// block of 4 bytes. The older kinds store a text block record number (type 6) there instead;
// kind 16 adds a sized block of 44 bytes of older effects (little-endian):
//    0 i32 warp record   4 i32 text fill colour   8 i16 text fill on   10 i16 text outline width
//   12 i32 text outline colour   16 i16 text outline on   18 i32 text shadow colour
//   22 i16 text shadow on   24 i32 frame fill colour   28 i16 frame fill on
//   30 i16 frame outline width   32 i32 frame outline colour   36 i16 frame outline on
//   38 i32 frame shadow colour   42 i16 frame shadow on      (widths in whole points)
//
// Deriving (calendar cells, warped text): construct with the kind's type; override Initialize
// to make the frame another way, ReadOlderData for older stored kinds, DrawFrameEffects and
// DrawGuides for the frame's own marks, and ShowsGuides to keep the wrap outline and guides off.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "pageobjects/placedobject.h"
#include "storage/styles.h"
#include "text/flow/flowframeobject.h"

class CFrameRecord;
class CObjectTypeRegistry;
class CTextRecord;
class CTextStyle;
class CWarpShape;
struct CTextDrawList;
struct TabStop;
struct WordEntry;

enum : int16_t {
    OBJECT_TEXT_FRAME_OLD = 2,
    OBJECT_CALENDAR_TEXT_OLD = 7,
    OBJECT_TEXT_BLOCK_FRAME_OLD = 8,
    OBJECT_TEXT_FRAME = 14,
    OBJECT_CALENDAR_TEXT = 15,
    OBJECT_TEXT_FRAME_CONVERTING = 16,
};

// The member number document kinds give the text frame they make as the document's own.
constexpr int16_t kFixedFrameMember = 100;

// Resource strings of the text frame.
enum : UINT { IDS_TEXT_PROGRESS = 22365, IDS_TEXT_EMPTY = 22366, IDS_TEXT_FRAME = 22367 };

struct TextFrameParams {
    RECT m_rect{};
    int16_t m_unused1 = 0;
    int16_t m_verticalAlign = 0;
    DWORD m_flags = 0;
    LONG m_unused2 = 0;
    LONG m_insets[4] = {};  // document units
    FillStyle m_fill{0, -2};
    OutlineStyle m_outline{0, 0, 0, 0, -2};
    ShadowStyle m_shadow{0, 0, 0, 0, 0, -2};
};

// Holds one use of its warp record while it exists.
class CTextFrameState : public CPlacedObjectState {
public:
    ~CTextFrameState() override;

    LONG m_frame = 0;
    LONG m_warp = 0;
    FillStyle m_fill;
    OutlineStyle m_outline;
    ShadowStyle m_shadow;
};

// The half-drawn list of an interrupted text drawing.
class CTextDrawContinuation : public CRenderResult {
public:
    ~CTextDrawContinuation() override;
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    // Tests run out of memory here: the number of allocations that still succeed (-1: all).
    static int s_allocationsLeft;

    std::unique_ptr<CTextDrawList> m_list;
};

class CTextFrameObject : public CPlacedObject, public CFlowFrameObject {
public:
    CTextFrameObject(int16_t type, CDocumentDatabase* database);

    void ReleaseReferences() override;
    ERRORCODE CopyFrom(CDocumentObject* source) override;
    CObjectState* CreateState() override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    void SetTag(LONG tag) override;
    CRenderResult* Draw(CRenderContext* context, const RECT* area, const RECT* clip, CRenderResult* continuation,
                        WORD mode) override;
    HCURSOR GetCursor() override;
    BOOL HitTestPoint(POINT point) override;
    // As HitTestPoint, with the context's handle square around the point.
    BOOL HitTestPointIn(POINT point, CRenderContext* context);
    void PlaceInRect(const RECT* frame, WORD placement) override;
    void FlipHorizontal(BOOL turnAngle) override;
    void FlipVertical(BOOL turnAngle) override;
    void GetAttributes(CObjectAttributes* set, BOOL merge) override;
    BOOL ApplyAttributes(const CObjectAttributes* set) override;
    RECT GetRefreshRect(CRenderContext* context = nullptr) override;
    BOOL CreateClipRegion(HRGN* region, CRenderContext* context, int pass) override;
    BOOL IsOpaque(CRenderContext* context) override;
    BOOL GetDescription(char* buffer, int size) override;
    // Leaving the document takes the text out of the directory only when no other frame of
    // its chain shows it.
    BOOL SetInDocument(BOOL flag) override;
    BOOL ShowsSharedText(LONG text);

    // Makes the frame record and its empty text and lays it out; on failure nothing is left.
    virtual ERRORCODE Initialize(const TextFrameParams& params);
    // Older stored kinds (2, 7, 8): the text block number, converted into a frame and text.
    virtual ERRORCODE ReadOlderData(CStorageDevice* device);
    // The frame's fill, outline and shadow; the dotted guides of an edited page.
    virtual void DrawFrameEffects(CRenderContext* context);
    virtual void DrawGuides(CRenderContext* context);
    virtual BOOL ShowsGuides();

    void SetEditMode(BOOL on);
    BOOL IsEditMode() const { return m_editMode; }
    // The view's bitmap of the frame's drawn text and its device rectangle (left, top: origin).
    void SetCachedBitmap(HBITMAP bitmap, const RECT& device);
    // Insets in document units.
    void SetMargins(const RECT& insets);
    RECT GetMargins();
    LONG GetFrameNumber() const override { return m_frame; }
    void SetFrameNumber(LONG number) { m_frame = number; }
    // Locked read-write for the caller, who releases it; none when it cannot be locked.
    CFrameRecord* GetFrameRecord(ERRORCODE* error = nullptr);
    CTextRecord* GetTextRecord(ERRORCODE* error = nullptr);
    LONG GetTextRecordNumber();
    BOOL IsStandalone();
    BOOL IsFitText();
    ERRORCODE ApplyStyleToText(const CTextStyle& style);
    ERRORCODE ReflowWithMergeData(LONG fieldCount, const WORD* fields);
    // A rectangle of the frame's unrotated placement on the page; 1 when the result is only
    // the bound box of the mapped rectangle (rotated or warped).
    BOOL MapToPage(RECT* rect) override;
    // The frame's warp shape for the caller to delete; none when the frame is not warped.
    std::unique_ptr<CWarpShape> GetWarpShape();
    BOOL DrawUnderline(const CTextStyle& style, LONG baseline, LONG left, LONG right, CTextDrawList* list);
    // Fills the tab's width with the stop's leader characters from *x (the tab's start) and
    // leaves *x at the tab's end; *underline set when the leader is the underline. 0 when a
    // leader character could not be added.
    BOOL DrawTabLeader(CRenderContext* context, CTextDrawList* list, const WordEntry& word, const CTextStyle& style,
                       LONG* x, LONG baseline, LONG tabPosition, LONG columnLeft, LONG columnRight, BOOL* underline);
    ERRORCODE FitText(BOOL merge, LONG fieldCount, const WORD* fields);
    ERRORCODE AutoSize() override;
    // The object takes its frame's size after the text's editing sized the frame (an edit
    // flows the frame alone); 1 when it changed.
    BOOL FollowFrameSize();
    CPageObject* GetPageObject() override { return this; }
    // 1 when the outline of the objects above the frame changed and was stored.
    BOOL UpdateWrapOutline(BOOL reflow);

    // Flows the frame's text from first to last (-1: to the end), reporting the changed boxes.
    ERRORCODE FlowRange(LONG first, LONG last);

    LONG m_frame = 0;
    HBITMAP m_cachedBitmap{};
    RECT m_cachedRect{};
    BOOL m_editMode = FALSE;

protected:
    // The records of this object go: the text when this is its first frame, then the frame.
    void DetachRecords();
    ERRORCODE ConvertOlderEffects(const BYTE* block);
    ERRORCODE ReadOlderFrame(CStorageDevice* device, BOOL withEffects);

private:
    LONG FrameCharRange(CFrameRecord* frame, LONG* first);
};

// Makes new document databases create text frames (types 14, 2, 8 and 16), lets the document
// find the frame record a text frame shows and has the text flow report its changed boxes
// through the frame objects; run once at start-up.
void RegisterTextFrameObjectTypes();

// The dotted frame guides of the edited page (shown until switched off).
void SetTextFrameGuides(BOOL shown);

// The shared creator: the object of the type, initialised from TextFrameParams when given.
ERRORCODE CreateTextFrameObject(int16_t type, CObjectTypeRegistry* registry, LPARAM params,
                                CDocumentObject** object);

// Draws the laid-out text of the frame that meets the area (document units) through the font
// server: 0 when done, a continuation when interrupted, the draw-error record on failure.
CRenderResult* DrawFrameText(CRenderContext* context, const RECT& area, CRenderResult* continuation,
                             CTextFrameObject* object);
