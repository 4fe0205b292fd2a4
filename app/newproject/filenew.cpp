// File New: the project-type picker, then the choices the chosen type asks for (the
// orientation, fold and panels; for a calendar its month), then a new project of that type
// on the sheet the choices name. Back in a later step shows the picker again; Cancel ends
// File New with the choices made so far kept for the next time.
#include "app/orvapp.h"

#include "app/dialogs/labeldialogs.h"
#include "app/docframe.h"
#include "app/newproject/calendardatedialog.h"
#include "app/newproject/filenew.h"
#include "app/newproject/orientationdialog.h"
#include "app/newproject/projecttypedialog.h"
#include "app/pictureops.h"
#include "platform/framework/ctime.h"

#include <memory>

namespace {

// Back, Finish and Cancel.
constexpr WORD kCalendarDateButtons = CBackdropDialog::WIZ_BACK | CBackdropDialog::WIZ_FINISH | CBackdropDialog::WIZ_CANCEL;
// Back, Finish, Cancel and Help.
constexpr WORD kSheetButtons = CBackdropDialog::WIZ_BACK | CBackdropDialog::WIZ_FINISH | CBackdropDialog::WIZ_CANCEL |
                               CBackdropDialog::WIZ_HELP;

}  // namespace

int16_t WeekRowOfDay(int day, int weekday)
{
    int16_t week = 0;
    if (day - 1 > weekday)
        week = static_cast<int16_t>(week + (day - 1 - weekday + 6) / 7);
    return week;
}

void SetUpCalendarOfDate(CCalendarInfo& info, int year, int month, int day, int weekday)
{
    info = CCalendarInfo();
    InitCalendarInfo(CALENDAR_MONTH, info);
    info.year = static_cast<int16_t>(year);
    info.month = static_cast<int16_t>(month);
    info.week = WeekRowOfDay(day, weekday);
    // Every day of the week shown, Sunday to Saturday.
    info.firstWeekday = 0;
    info.lastWeekday = 6;
}

int COrvApp::RunProjectOptions()
{
    CNewProjectSettings& settings = m_newProject;
    switch (settings.m_type) {
    case PROJECT_BANNER:
        return IDOK;
    case PROJECT_LABELS:
    case PROJECT_ENVELOPE: {
        // The sheet chosen last is chosen again; a sheet not of the file (or none yet) is not.
        // One dialog made: each backdrop dialog made takes the next of the side pictures.
        std::unique_ptr<CSheetChooserDialog> dialog;
        if (settings.m_type == PROJECT_LABELS)
            dialog = std::make_unique<CLabelTypeDialog>(&settings.m_sheetLayout, m_pMainWnd, kSheetButtons,
                                                        GetPrinterInfo(0)->m_tractor == 1);
        else
            dialog = std::make_unique<CEnvelopeSizeDialog>(&settings.m_sheetLayout, m_pMainWnd, kSheetButtons);
        CSheetChooserDialog& chooser = *dialog;
        const int result = static_cast<int>(chooser.DoModal());
        if (result == IDCANCEL || result == -1)
            return IDCANCEL;
        if (result != IDOK)
            return CBackdropDialog::IDC_BACK;
        // Without a sheet to choose (the file could not be read) the project takes the paper.
        if (const CLabelFormat* chosen = chooser.GetSelection())
            settings.m_sheetLayout = chosen->layout;
        else
            settings.m_sheetLayout = *GetPaperInfo(settings.m_paperIndex);
        return IDOK;
    }
    default:
        break;
    }
    for (;;) {
        COrientationDialog orientation(settings, 0, 0, m_pMainWnd);
        const int result = static_cast<int>(orientation.DoModal());
        if (result == IDCANCEL || result == -1)
            return IDCANCEL;
        if (result != IDOK)
            return CBackdropDialog::IDC_BACK;
        orientation.StoreChoices(settings);
        if (settings.m_type == PROJECT_BUSINESS_CARDS)
            settings.SetBusinessCardSheet();
        if (settings.m_type != PROJECT_CALENDAR)
            return IDOK;
        // This month, with the week row of today, then the date step; its Back returns to
        // the orientation.
        const CTime now = CTime::GetCurrentTime();
        SetUpCalendarOfDate(m_calendarInfo, now.GetYear(), now.GetMonth() - 1, now.GetDay(), now.GetDayOfWeek() - 1);
        CCalendarDateDialog date(m_calendarInfo, TRUE, kCalendarDateButtons, kNewProjectBackdrop, m_pMainWnd);
        const int dated = static_cast<int>(date.DoModal());
        if (dated == IDCANCEL || dated == -1)
            return IDCANCEL;
        if (dated == IDOK) {
            date.ApplyTo(m_calendarInfo);
            settings.m_pCalendar = &m_calendarInfo;
            return IDOK;
        }
    }
}

BOOL COrvApp::DoFileNew()
{
    // A picture the art browser handed over is used once at most.
    const CPendingPicture picture = m_pendingPicture;
    m_pendingPicture = CPendingPicture();

    CNewProjectSettings& settings = m_newProject;
    for (;;) {
        CProjectTypeDialog picker(GetTemplateList(this), settings, 0, m_pMainWnd);
        if (picker.DoModal() != IDOK)
            return FALSE;
        picker.ApplyTo(settings);
        const int result = RunProjectOptions();
        if (result == IDCANCEL)
            return FALSE;
        if (result == IDOK)
            break;
    }
    auto* tpl = dynamic_cast<COrvDocTemplate*>(settings.m_pTemplate);
    if (!tpl)
        return FALSE;
    const INT16 type = settings.m_type;
    // The page of the project is the paper of its orientation; the calendar, labels,
    // envelopes and business cards have the sheets their steps gave.
    if (type != PROJECT_CALENDAR && type != PROJECT_LABELS && type != PROJECT_ENVELOPE &&
        type != PROJECT_BUSINESS_CARDS)
        settings.m_sheetLayout = *GetPaperInfo(settings.m_paperIndex);
    // Brochures, business cards and half-fold cards lie across the sheet of the other
    // orientation; a half-fold card keeps it for the next File New.
    const BOOL turned = type == PROJECT_BROCHURE || type == PROJECT_BUSINESS_CARDS || type == PROJECT_HALF_FOLD_CARD;
    if (turned)
        settings.m_paperIndex = settings.m_paperIndex ? 0 : 1;
    CDocument* doc = tpl->OpenDocumentFile(nullptr, TRUE);
    if (turned && type != PROJECT_HALF_FOLD_CARD)
        settings.m_paperIndex = settings.m_paperIndex ? 0 : 1;
    if (auto* project = dynamic_cast<COrvDoc*>(doc); project && picture.IsSet()) {
        project->ClearPictureInfo();
        project->m_pendingPicture.reference = picture.file;
        project->m_pendingPicture.name = picture.alternate;
        project->m_pendingPicture.flags = picture.value;
        InsertPendingPicture(project, nullptr, nullptr);
        project->ClearPictureInfo();
    }
    return doc != nullptr;
}
