/*
 * Fills the sheet geometry for business cards with measures turned from hundredths of an inch into
 * 16.16 inches.
 */
#include "app/core/newprojectsettings.h"

#include "app/core/resourcestring.h"
#include "storage/fixed.h"

namespace {

// Hundredths of an inch as 16.16 inches.
constexpr LONG Inches100(LONG hundredths) { return hundredths * FIXED_ONE / 100; }

}  // namespace

void CNewProjectSettings::SetBusinessCardSheet()
{
    // Across, 0.75 + 2 * 3.5 + 0.75 gives 8.5 inches; down, 0.5 + 5 * 2 + 0.5 gives 11.
    m_sheetLayout.InitGrid(Inches100(850), Inches100(1100), Inches100(350), Inches100(200), 2, 5, Inches100(75),
                           Inches100(50), Inches100(350), Inches100(200));
    const LONG inner[4] = {FIXED_ONE / 8, FIXED_ONE / 8, FIXED_ONE / 8, FIXED_ONE / 8};
    m_sheetLayout.SetMargins(inner, TRUE);
    CString name;
    m_sheetLayout.m_name = LoadResourceString(IDS_BUSINESS_CARD_SHEET, name);
}
