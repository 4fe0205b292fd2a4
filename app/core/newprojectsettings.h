// The choices of the File New flow. The application keeps them for the whole run, so the
// next File New starts from them; the dialogs of the flow are preset from them and store
// into them, and the new document reads them while it initialises itself.
#pragma once

#include "app/core/projecttypes.h"
#include "storage/labelsheetlayout.h"

class CDocTemplate;
struct CCalendarInfo;

// The resource string naming the business-card sheet.
constexpr UINT IDS_BUSINESS_CARD_SHEET = 11006;

class CNewProjectSettings {
public:
    CNewProjectSettings() = default;
    CNewProjectSettings(const CNewProjectSettings&) = delete;
    CNewProjectSettings& operator=(const CNewProjectSettings&) = delete;

    // A sheet of 8.5 by 11 inches holding two columns and five rows of cards of 3.5 by 2
    // inches, the first 0.75 inch from the left and 0.5 inch from the top, with inner
    // margins of 0.125 inch; named with string 11006.
    void SetBusinessCardSheet();

    INT16 m_type = PROJECT_POSTER;
    // Cards, note cards and half-fold cards: 1 or 2 (the two fold variants); brochures: 2
    // plus the panel choice (2 to 4 panels); otherwise 0.
    INT16 m_layoutVariant = 0;
    // The orientation, 0 or 1; also the index of the printer and paper information.
    INT16 m_paperIndex = 0;
    CDocTemplate* m_pTemplate = nullptr;  // the template of the chosen type, set by the picker
    CLabelSheetLayout m_sheetLayout;      // the page or label-sheet geometry of the new project
    // The calendar description after the calendar dialogs, else none; the new calendar
    // document takes it over. Not owned: the description is the program's one.
    CCalendarInfo* m_pCalendar = nullptr;
};
