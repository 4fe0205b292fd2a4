// What printing a label or business-card sheet works out before it draws: how many sheets
// a job takes, which merge record each cell of each sheet prints, and where on the printed
// page each cell's design goes. The views' printing draws the design at those places.
#pragma once

#include "platform/base/windef.h"

#include <vector>

class CLabelSheetLayout;

struct CLabelJob {
    int records = 0;   // merge records (0: none, every label prints the fields as they are)
    int copies = 1;    // of each label, 1 to 99
    int cells = 1;     // of a sheet
    int startCell = 0; // of the first sheet (0-based)
    BOOL collate = FALSE;
    BOOL newSheetPerSet = FALSE;
};

// The sheets the job takes; *total (when given) the labels it prints.
int LabelSheetCount(const CLabelJob& job, int* total = nullptr);

// Each sheet's cells from its first printed one: the merge record (0-based) each prints, -1
// when there are no merge records. The first sheet starts at the start cell, the others at 0.
struct CLabelSheetRun {
    int firstCell = 0;
    std::vector<int> records;
};
std::vector<CLabelSheetRun> LabelJobSheets(const CLabelJob& job);

// Where the design of a cell goes on the printed page, in document units from the page's
// printable origin: the cell's place on the sheet, moved in by the cell's insets and back
// by the paper's unprintable margins. Printed landscape the sheet lies turned: by a quarter
// turn one way for a landscape angle of 90, the other way otherwise.
POINT LabelCellOrigin(const CLabelSheetLayout& sheet, const LONG* paperMargins, LONG cell, BOOL landscape,
                      int landscapeAngle);
// The same in 16.16 inches, as the printing's mapping takes it.
POINT LabelCellOffset(const CLabelSheetLayout& sheet, const LONG* paperMargins, LONG cell, BOOL landscape,
                      int landscapeAngle);
