/*
 * Puts the calendar commands in front of the view's tool command handler and carries them out.
 * CalendarCommand serves both the menu state, when a CCmdUI is given, and the command itself, when
 * it is null; its result tells Chained whether the earlier handler should have the id. The date,
 * layout and style commands let a dialog work on a copy and hand it to the document's change
 * functions only once accepted. InsertCalendarMenu separately adds the popup from the resources to
 * a given menu.
 */
#include "app/calendarmenu.h"

#include "app/newproject/calendardatedialog.h"
#include "app/picturecommands.h"
#include "app/pictureops.h"
#include "graphics/pictures/pictureobject.h"
#include "app/newproject/projecttypedialog.h"
#include "controls/objectdialogs/fontsheet.h"
#include "text/calendar/calendarobject.h"
#include "view/editing/calendarcommands.h"
#include "view/types/calendarchooser.h"
#include "view/editing/documentedits.h"
#include "view/selection/selection.h"

#include <cstring>

namespace {

constexpr UINT kCalendarMenu = 123;

// The handler that was set before Chained took its place; null when there was none, and commands
// left over then count as not handled.
COrvView::ToolCommandProc g_next = nullptr;

BOOL Chained(COrvView* view, UINT id, CCmdUI* ui)
{
    if (CalendarCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

CWnd* Owner(COrvView* view)
{
    return view->GetParentFrame() ? static_cast<CWnd*>(view->GetParentFrame()) : static_cast<CWnd*>(view);
}

void EditDate(COrvView* view, COrvDoc* doc, CCalendarObject* calendar)
{
    // A selected calendar or a selected day is kept; any other selection is dropped before the
    // dialog opens, even if it is then cancelled.
    if (!IsObjectSelected(doc, calendar) && SelectedCalendarDay(doc) < 0)
        DeselectAll(doc);
    CCalendarInfo info = calendar->m_info;
    CCalendarDateDialog dialog(info, FALSE, CBackdropDialog::WIZ_OK | CBackdropDialog::WIZ_CANCEL, kNewProjectBackdrop,
                               Owner(view));
    if (dialog.DoModal() != IDOK)
        return;
    dialog.ApplyTo(info);
    // Text editing ends only after OK, so cancelling leaves the user's editing as it was, and
    // before the change, so that no text is being edited while the calendar changes.
    view->EndTextEditing();
    ChangeCalendarDate(doc, calendar, info);
}

void EditLayout(COrvView* view, COrvDoc* doc, CCalendarObject* calendar)
{
    CCalendarInfo info = calendar->m_info;
    if (!ChooseCalendarStyle(Owner(view), info))
        return;
    view->EndTextEditing();
    ChangeCalendarLayout(doc, calendar, info);
}

void EditStyle(COrvView* view, COrvDoc* doc, CCalendarObject* calendar, BOOL weekdays)
{
    CTextStyle style(doc->GetDatabase());
    // The weekday names take the label style, the day numbers the day style; the sheet edits a
    // copy of it.
    style.Assign(weekdays ? calendar->m_labelStyle : calendar->m_dayStyle);
    if (RunFontPropertySheet(doc->GetDatabase(), style, Owner(view)) != 1)
        return;
    ChangeCalendarStyle(doc, calendar, weekdays, style);
}

}  // namespace

void RegisterCalendarCommands()
{
    COrvView::ToolCommandProc current = COrvView::GetToolCommands();
    // Registering twice must not store Chained as its own successor: any command that is not the
    // calendar's would then call itself without end.
    if (current != Chained) {
        g_next = current;
        COrvView::SetToolCommands(Chained);
    }
}

void InsertCalendarMenu(HMENU menu)
{
    HMENU holder = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kCalendarMenu));
    if (!menu || !holder)
        return;
    char name[64] = {};
    ::GetMenuString(holder, 0, name, sizeof name, MF_BYPOSITION);
    // After the Page menu, or last when there is none.
    UINT at = static_cast<UINT>(::GetMenuItemCount(menu));
    // The text must match exactly, ampersand included. With "&Page" at position 2 the popup goes
    // to 3; with no match the count stays, which places it last.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        ::GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (std::strcmp(text, "&Page") == 0)
            at = static_cast<UINT>(i + 1);
    }
    // The popup is detached from its holder before the holder is destroyed, since DestroyMenu also
    // destroys the submenus still attached. The target menu owns it afterwards.
    HMENU popup = ::GetSubMenu(holder, 0);
    ::RemoveMenu(holder, 0, MF_BYPOSITION);
    ::InsertMenu(menu, at, MF_BYPOSITION | MF_POPUP, popup.value, name);
    ::DestroyMenu(holder);
}

BOOL CalendarCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (id != calcmd::kDate && id != calcmd::kLayout && id != calcmd::kTitle && id != calcmd::kDayText && id != calcmd::kClearDay &&
        id != calcmd::kDayStyle && id != calcmd::kWeekdayStyle && id != calcmd::kDayPicture &&
        id != calcmd::kDayPictureOptions)
        return FALSE;
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return FALSE;
    CCalendarObject* calendar = SelectedCalendar(doc, TRUE);
    // Without a calendar the commands are others' (the day's text shares its number with the
    // Text menu's Paragraph, which is the text being edited's).
    if (!calendar || (id == calcmd::kDayText && view->IsTextEditing()))
        return FALSE;
    const int day = SelectedCalendarDay(doc);
    BOOL enabled = TRUE;
    // Stays null for no selected day, for a day without a picture and for an object of another
    // class, and so disables the picture options.
    auto* dayPicture = day >= 0 ? dynamic_cast<CPictureObject*>(calendar->GetDayPicture(day)) : nullptr;
    if (id == calcmd::kDayText || id == calcmd::kDayPicture)
        enabled = day >= 0;
    else if (id == calcmd::kDayPictureOptions)
        enabled = dayPicture != nullptr;
    else if (id == calcmd::kClearDay)
        enabled = day >= 0 && SelectedDayParts(doc) != 0;
    else if (id == calcmd::kTitle)
        enabled = calendar->GetTitleText() != nullptr;
    if (ui) {
        ui->Enable(enabled);
        return TRUE;
    }
    // A disabled command still counts as handled, so it is not passed on to the earlier handler.
    if (!enabled)
        return TRUE;
    switch (id) {
    case calcmd::kDate: EditDate(view, doc, calendar); break;
    case calcmd::kLayout: EditLayout(view, doc, calendar); break;
    case calcmd::kWeekdayStyle: EditStyle(view, doc, calendar, TRUE); break;
    case calcmd::kDayStyle: EditStyle(view, doc, calendar, FALSE); break;
    case calcmd::kTitle: view->BeginTextEditing(calendar->GetTitleText(), nullptr); break;
    case calcmd::kDayText:
        // The day is 0 or more here, as the command is disabled without one.
        if (CTextFrameObject* text = calendar->GetDayText(day, TRUE))
            view->BeginTextEditing(text, nullptr);
        break;
    case calcmd::kClearDay:
        view->EndTextEditing();
        ClearSelectedDay(doc, TRUE, calname::kClearDay);
        break;
    case calcmd::kDayPicture:
        view->EndTextEditing();
        ChangeCalendarPicture(doc, view);
        break;
    case calcmd::kDayPictureOptions:
        view->EndTextEditing();
        // After OK the day's cell is selected again, so that further day commands still find it.
        if (EditPictureOptions(doc, dayPicture, view) == IDOK)
            SelectCalendarCell(doc, calendar, day);
        break;
    default: break;
    }
    return TRUE;
}
