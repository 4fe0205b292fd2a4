#include "app/document/labelprinting.h"

#include "storage/fixed.h"
#include "storage/labelsheetlayout.h"

#include <algorithm>

int LabelSheetCount(const CLabelJob& job, int* total)
{
    const int m = std::max(job.records, 1);
    const int c = std::max(job.copies, 1);
    const int cells = std::max(job.cells, 1);
    if (total)
        *total = m * c;
    // One stream of labels, or sets that each start a sheet: a pass through the records
    // (collated) or the copies of one record.
    int n = m * c, sets = 1;
    if (m >= 2 && c >= 2 && job.newSheetPerSet) {
        n = job.collate ? m : c;
        sets = job.collate ? c : m;
    }
    // Only the first sheet starts at the start cell: the first set may take a sheet more than
    // the others, which each start on a fresh sheet.
    auto sheetsOf = [cells](int labels, int room) {
        int sheets = 1;
        for (; room < labels; room = cells) {
            ++sheets;
            labels -= room;
        }
        return sheets;
    };
    return sheetsOf(n, cells - std::clamp(job.startCell, 0, cells - 1)) + (sets - 1) * sheetsOf(n, cells);
}

std::vector<CLabelSheetRun> LabelJobSheets(const CLabelJob& job)
{
    std::vector<CLabelSheetRun> sheets;
    const int records = std::max(job.records, 0);
    const int copies = std::max(job.copies, 1);
    const int cells = std::max(job.cells, 1);
    const int count = LabelSheetCount(job);
    // Sets start sheets only where the count makes them sets: with one copy, or one record,
    // the labels run on (a flag left set from before would otherwise print fewer labels
    // than there are records on the sheets counted).
    const BOOL newSheetPerSet = job.newSheetPerSet && records >= 2 && copies >= 2;
    int record = records > 0 ? 0 : -1;
    int copy = 0;
    BOOL done = FALSE;
    for (int sheet = 0; sheet < count && !done; ++sheet) {
        CLabelSheetRun run;
        run.firstCell = sheet == 0 ? std::clamp(job.startCell, 0, cells - 1) : 0;
        for (int cell = run.firstCell; cell < cells; ++cell) {
            run.records.push_back(record);
            BOOL endSheet = FALSE;
            if (job.collate) {
                // The next record; past the last, the next copy of the whole set.
                if (++record >= records) {
                    record = records > 0 ? 0 : -1;
                    ++copy;
                    done = copy >= copies;
                    endSheet = done || newSheetPerSet;
                }
            } else if (++copy >= copies) {
                // This record's copies are done: the next record.
                copy = 0;
                // Without records every label prints the fields as they are: one run of copies.
                if (records > 0)
                    ++record;
                done = records == 0 || record >= records;
                endSheet = done || newSheetPerSet;
            }
            if (endSheet)
                break;
        }
        sheets.push_back(std::move(run));
    }
    return sheets;
}

POINT LabelCellOffset(const CLabelSheetLayout& sheet, const LONG* paper, LONG cell, BOOL landscape,
                      int landscapeAngle)
{
    const LONG* insets = sheet.m_effective;
    RECT c = sheet.GetCellRect(cell);
    LONG x = insets[0] - paper[0], y = insets[1] - paper[1];
    if (landscape) {
        // The sheet turned on the page, and the insets with it.
        const LONG w = sheet.m_sheetWidth, h = sheet.m_sheetHeight;
        const LONG cw = c.right - c.left, ch = c.bottom - c.top;
        RECT turned;
        LONG in[4];
        if (landscapeAngle == 90) {
            turned.left = h - c.bottom, turned.top = c.left;
            in[0] = insets[3], in[1] = insets[0];
        } else {
            turned.left = c.top, turned.top = w - c.right;
            in[0] = insets[1], in[1] = insets[2];
        }
        turned.right = turned.left + ch, turned.bottom = turned.top + cw;
        c = turned;
        x = in[0] - paper[0], y = in[1] - paper[1];
    }
    return POINT{x + c.left, y + c.top};
}

POINT LabelCellOrigin(const CLabelSheetLayout& sheet, const LONG* paper, LONG cell, BOOL landscape,
                      int landscapeAngle)
{
    const POINT p = LabelCellOffset(sheet, paper, cell, landscape, landscapeAngle);
    return POINT{FixedMul(p.x, 1800), FixedMul(p.y, 1800)};
}
