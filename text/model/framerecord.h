// The frame record (type 31): one frame of a story's chain, with its place, insets, columns,
// border effects, warp, wrap outline and the result of the last layout (first character,
// lines in a type-28 array, word entries in a type-22 array).
//
// Stored form: a sized block of 150 bytes (u16 length, then, little-endian; lengths 16.16
// inches unless said otherwise), then the wrap outline's stored form (a path):
//     0 i32 text record (type 30)   4 i32 previous frame   8 i32 next frame   12 i32 page record
//    16 i32 line array (type 28)   20 i32 word array (type 22)
//    24 first character: i32 position (-1 = shows nothing), i32 paragraph, i32 offset
//    36 4 x i32 frame rectangle (document units)   52 u16 mirror flags (0x4 across, 0x8 down)
//    54 u32 frame flags (0x01 fit, 0x02 auto width, 0x20 auto height, 0x08 0x10 typing rules)
//    58 4 x i32 text extent   74 i16 vertical alignment   76 2 x i32 fit box (document units)
//    84 4 x i32 insets   100 i16 column count   102 i32 gutter   106 i32 warp record (type 14)
//   110 u16 effects present   112 fill: i16 kind, i32 colour
//   118 outline: i16 kind, i16 on flag, i32 width, i16 extra, i32 colour
//   132 shadow: i16 kind, i16 on flag, i32 x, i32 y, i16 extra, i32 colour
// LineEntry, 32 bytes: i32 characters, i32 words, i32 baseline, i32 ascent, i32 descent,
//   i32 ink left, i32 ink right, i16 column, i16 line in column.
// WordEntry, 32 bytes: i32 characters, i16 kind, i16 flags, i32 x, i32 width, i32 ascent,
//   i32 descent, i32 ink left offset, i32 ink right offset.
#pragma once

#include <memory>
#include <vector>

#include "pageobjects/path.h"
#include "pageobjects/warprecord.h"
#include "platform/base/windef.h"
#include "storage/arrayrecord.h"
#include "storage/recordinterfaces.h"
#include "storage/styles.h"
#include "text/model/textentries.h"

class CDocumentDatabase;
class CLineIndex;
class CTextBlockRecord;
class CTextRecord;

struct LineEntry {
    static constexpr int kSize = 32;
    LONG m_characters = 0;
    LONG m_words = 0;
    LONG m_baseline = 0;
    LONG m_ascent = 0;
    LONG m_descent = 0;
    LONG m_inkLeft = 0;
    LONG m_inkRight = 0;
    int16_t m_column = 0;
    int16_t m_lineInColumn = 0;
    void Load(const BYTE* p);
    void Store(BYTE* p) const;
};

struct WordEntry {
    static constexpr int kSize = 32;
    LONG m_characters = 0;
    int16_t m_kind = 0;  // 0 text, 1 spaces, 2 tab, 3 paragraph end, 4 end of text
    int16_t m_flags = 0;
    LONG m_x = 0;
    LONG m_width = 0;
    LONG m_ascent = 0;
    LONG m_descent = 0;
    LONG m_inkLeft = 0;
    LONG m_inkRight = 0;
    void Load(const BYTE* p);
    void Store(BYTE* p) const;
};

struct FrameLocator {
    LONG m_frame = 0;
    LONG m_position = 0;
    LONG m_line = 0;
    LONG m_lineStart = 0;
    LONG m_wordsBefore = 0;
    LineEntry m_lineEntry;
    LONG m_word = 0;
    LONG m_wordStart = 0;
    WordEntry m_wordEntry;
    LONG m_columnLeft = 0;
    LONG m_columnRight = 0;
};

// The frame settings the frame dialogs show for a selection of frames: a value that differs
// between the frames holds its mixed marker (-1 for the vertical alignment, column count, gutter,
// colours and on flags; 0x80000000 for insets, outline width and shadow offsets; 0x7FFF for the
// kinds and extra words), and applying writes only the values that are not mixed.
struct FrameAttributes {
    BOOL m_set = FALSE;
    int16_t m_verticalAlign = 0;
    LONG m_insets[4] = {};
    int16_t m_columns = 0;
    LONG m_gutter = 0;
    std::unique_ptr<CWarpShape> m_warp;  // none: not warped
    FillStyle m_fill;
    OutlineStyle m_outline;
    ShadowStyle m_shadow;
};

class CFrameRecord : public CFrameRecordBase {
public:
    static constexpr int16_t kLineArray = 28;
    static constexpr int16_t kWordArray = 22;
    static constexpr uint16_t kBlockSize = 150;

    CFrameRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CFrameRecord() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;
    void OnDelete() override;
    void ReleaseChildRecords() override;
    virtual void GetShadowOffset(LONG* x, LONG* y);
    virtual void GetOutlineWidth(LONG* w, LONG* h);

    void SetTextRecord(LONG number) override;
    // Locked read-write; none when the number is 0 or the lock fails (its code in *error).
    CTextRecord* GetTextRecord(ERRORCODE* error = nullptr);
    CFrameRecord* GetPreviousFrame();
    CFrameRecord* GetNextFrame();
    ERRORCODE EnsureTextRecord();
    void SetWarp(LONG warp);

    LONG GetLineCount();
    void InsertLines(LONG index, const LineEntry* entries, LONG count);
    void RemoveLines(LONG index, LONG count);
    // Replaces the line in place.
    void ReplaceLine(LONG index, const LineEntry& entry);
    LineEntry GetLine(LONG index);
    // Moves the lines from the line on down by dy (up when below 0), numbering their places in
    // the column from firstInColumn on (at most 0x7FFF); answers the box of their ink before.
    RECT ShiftLines(LONG from, LONG dy, LONG firstInColumn);
    // The lowest bottom (baseline and descent) of the lines.
    int64_t GetLinesBottom();
    // The characters and word entries of the lines before the line (counts below 0 count as 0).
    void CountBeforeLine(LONG index, int64_t* chars, int64_t* words);
    // The line that holds the character that many characters after the frame's first: the
    // first line ending after it, or the last line.
    LONG LineOfOffset(int64_t offset);
    // The characters and word entries of all lines; negative: some line counts below 0.
    void GetLayoutTotals(int64_t* chars, int64_t* words, BOOL* negative);
    LONG GetWordCount();
    void InsertWords(LONG index, const WordEntry* entries, LONG count);
    void RemoveWords(LONG index, LONG count);
    // Replaces the word entry in place.
    void ReplaceWord(LONG index, const WordEntry& entry);
    WordEntry GetWord(LONG index);
    // Appends count word entries from index on to the list.
    void AppendWords(LONG index, LONG count, std::vector<WordEntry>& words);
    LONG GetCharCount();
    // Every line and word entry, read a block at a time.
    void ReadLayout(std::vector<LineEntry>& lines, std::vector<WordEntry>& words);

    void GetColumns(const RECT* rectangle, LONG* count, LONG* gutter, LONG* columnWidth);
    // Throws ERRORCODE_NotFound for a frame without layout or a position before it.
    LONG LocatePosition(FrameLocator& locator, LONG position);
    void ComputeTextExtent();
    void CollectFrameAttributes(FrameAttributes& attributes);
    void ApplyFrameAttributes(const FrameAttributes& attributes);
    // The character under a document point: through the frame object's rotation (radians) and
    // warp shape (none: not warped) and this frame's mirroring unless noTransform is set.
    // Throws ERRORCODE_NotFound for a frame without layout.
    LONG HitTest(BOOL noTransform, double rotation, CWarpShape* warp, FrameLocator& locator, POINT point);
    // Takes an older text block's flags, fit box and rectangle, and its word array's text into
    // this frame's text record (textblockrecord.cpp).
    ERRORCODE ConvertTextBlock(CTextBlockRecord* block);

    void StoreBlock(BYTE* block) const;
    void LoadBlock(const BYTE* block);

    LONG m_lines = 0;
    LONG m_words = 0;
    TextPosition m_firstChar;
    RECT m_rect{};
    WORD m_mirror = 0;
    DWORD m_flags = 0;
    RECT m_extent{};
    int16_t m_verticalAlign = 0;
    LONG m_fitWidth = 0;
    LONG m_fitHeight = 0;
    LONG m_insets[4] = {3276, 3276, 3276, 3276};
    int16_t m_columns = 1;
    LONG m_gutter = 6553;
    LONG m_warp = 0;
    WORD m_effects = 1;
    FillStyle m_fill{0, -2};
    OutlineStyle m_outline{0, 0, 0, 0, -2};
    ShadowStyle m_shadow{0, 0, 0, 0, 0, -2};
    CPathObject m_wrap;

private:
    CArrayRecord* Lines(BOOL create = TRUE);
    CArrayRecord* Words(BOOL create = TRUE);
    CLineIndex& Index();

    CDatabaseRecord* m_cachedLines = nullptr;
    CDatabaseRecord* m_cachedWords = nullptr;
    // What the lines add up to, kept in memory only.
    std::unique_ptr<CLineIndex> m_index;
};

void RegisterFrameRecordTypes();
