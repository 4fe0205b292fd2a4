// The print and print setup dialogs over the printer list.
#include "platform/commdlg/common.h"

#include "platform/gdi/wingdi.h"
#include "platform/kernel/memory.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "platform/user/winuser.h"

#include <cstdio>
#include <cstring>
#include <optional>

using namespace orv::commdlg;

namespace {

// OnOK uses both texts as printf formats and passes them two ints, the lower and upper bound, so
// they may ask for nothing else.
constexpr UINT kMsgRange = 400, kMsgCopies = 401;
// Three digits at most, which matches the text limit Init sets on the copies field, and small
// enough for the int16_t cast of dmCopies.
constexpr UINT kMaxCopies = 999;

struct Paper {
    int16_t id;
    const char* name;
};
// The index here doubles as the row in the paper box: SetupProc adds the names in this order and
// maps the chosen row straight back, so the box must keep its rows in insertion order.
constexpr Paper kPapers[] = {{DMPAPER_A4, "A4"}, {DMPAPER_LETTER, "Letter"},       {DMPAPER_LEGAL, "Legal"},
                             {DMPAPER_A5, "A5"}, {DMPAPER_ENV_10, "Envelope #10"}, {DMPAPER_ENV_DL, "Envelope DL"}};

// The drawing library's printers: the print scheduler's queues and the PDF printer.
class SystemPrinters : public PrinterList {
public:
    std::vector<Printer> Printers() override
    {
        std::vector<Printer> out;
        for (const gdi::PrinterDescription& p : gdi::EnumPrinters())
            out.push_back(Printer{p.device, p.driver, p.port, p.isDefault});
        return out;
    }
};

// Returns the owning pointer by reference so that SetPrinterList can swap the list; the system
// list is built on first use.
std::unique_ptr<PrinterList>& List()
{
    static std::unique_ptr<PrinterList> list = std::make_unique<SystemPrinters>();
    return list;
}

// The printer chosen and its settings, shared by the print dialog and its setup dialog.
struct Choice {
    std::vector<Printer> printers;
    // Index into printers, used without a check by the dialogs and by FinishChoice, so it must
    // stay in range.
    size_t printer = 0;
    // Belongs to the printer at that index; whoever changes the index must also rebuild or rename
    // the mode.
    DEVMODE mode;
};

DEVMODE DefaultMode(const Printer& p)
{
    // A printer the drawing library knows starts from its own defaults.
    std::optional<gdi::PrinterDescription> known = gdi::FindPrinter(p.device);
    if (known) {
        DEVMODE m = known->defaults;
        // StartChoice refuses a block whose dmSize differs from sizeof(DEVMODE), so the size is
        // set here to let a returned block be passed in again.
        m.dmSize = sizeof(DEVMODE);
        return m;
    }
    DEVMODE m;
    m.dmSize = sizeof(DEVMODE);
    std::strncpy(m.dmDeviceName, p.device.c_str(), sizeof m.dmDeviceName - 1);
    m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    m.dmPaperSize = DMPAPER_A4;
    return m;
}

// The caller's blocks, or the default printer; 0 or the error.
DWORD StartChoice(const PRINTDLG& pd, Choice& c)
{
    c.printers = AvailablePrinters();
    if (c.printers.empty())
        return PDERR_NODEVICES;
    // Starts from the first printer flagged as default, or entry 0 if none is flagged.
    c.printer = 0;
    for (size_t i = 0; i < c.printers.size(); ++i)
        if (c.printers[i].isDefault) {
            c.printer = i;
            break;
        }
    DevNames names;
    // Names from the caller override the default printer. Only the device name is matched; driver
    // and output then come from the list entry, not from the block.
    if (pd.hDevNames) {
        if (!ReadDevNames(pd.hDevNames, names))
            return PDERR_DNDMMISMATCH;
        bool found = false;
        for (size_t i = 0; i < c.printers.size() && !found; ++i)
            if (c.printers[i].device == names.device) {
                c.printer = i;
                found = true;
            }
        // An unknown device is an error, without falling back to the default printer.
        if (!found)
            return PDERR_PRINTERNOTFOUND;
    }
    // Must follow the choice of printer, since the defaults are that printer's own; the caller's
    // mode, if given, replaces them whole.
    c.mode = DefaultMode(c.printers[c.printer]);
    if (pd.hDevMode) {
        const auto* m = static_cast<const DEVMODE*>(GlobalLock(pd.hDevMode));
        if (!m)
            return PDERR_GETDEVMODEFAIL;
        // The block's real size is tested first, so dmSize is read only once the block is known to
        // hold a whole DEVMODE.
        bool fits = GlobalSize(pd.hDevMode) >= sizeof(DEVMODE) && m->dmSize == sizeof(DEVMODE);
        if (fits)
            c.mode = *m;
        // Unlocked before the result is judged, so the refusing path does not leave the block
        // locked.
        GlobalUnlock(pd.hDevMode);
        if (!fits)
            return PDERR_GETDEVMODEFAIL;
        // The caller's mode may name another printer: a mode for A passed with names for B gives B
        // with A's settings. Clearing the field first guarantees the terminating zero, because
        // strncpy copies at most one byte less than its size.
        std::memset(c.mode.dmDeviceName, 0, sizeof c.mode.dmDeviceName);
        std::strncpy(c.mode.dmDeviceName, c.printers[c.printer].device.c_str(), sizeof c.mode.dmDeviceName - 1);
    }
    return 0;
}

// Gives the caller new blocks for the choice (freeing the ones it passed) and, when
// asked, the printer's device context.
DWORD FinishChoice(PRINTDLG& pd, const Choice& c)
{
    // Both new blocks are built before either old one is freed, so running out of memory leaves
    // the caller's handles as they were.
    const Printer& p = c.printers[c.printer];
    HGLOBAL mode = GlobalAlloc(GHND, sizeof(DEVMODE));
    void* at = GlobalLock(mode);
    if (!at)
        return CDERR_MEMALLOCFAILURE;
    std::memcpy(at, &c.mode, sizeof(DEVMODE));
    GlobalUnlock(mode);
    HGLOBAL names = MakeDevNames(DevNames{p.driver, p.device, p.output, p.isDefault});
    if (!names) {
        GlobalFree(mode);
        return CDERR_MEMALLOCFAILURE;
    }
    // From here the old handles are dead, and the caller owns the new ones stored in their place.
    if (pd.hDevMode)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames)
        GlobalFree(pd.hDevNames);
    pd.hDevMode = mode;
    pd.hDevNames = names;
    // The blocks are already exchanged at this point, so when no context can be made the caller
    // gets an error but still holds the new blocks.
    if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
        pd.hDC = CreateDC(p.driver.c_str(), p.device.c_str(), p.output.c_str(), &c.mode);
        if (!pd.hDC)
            return PDERR_CREATEICFAILURE;
    }
    return 0;
}

// Lives on RunSetup's stack while the modal dialog runs; SetupProc reaches it through the dialog's
// user data. Its choice points to RunSetup's working copy, not to the caller's.
struct SetupDialog {
    PRINTDLG* pd = nullptr;
    Choice* choice = nullptr;
    HWND dlg;
    // Gives 0 when the hook is not enabled, which SetupProc reads as "not handled" and goes on
    // with its own work.
    UINT Hook(UINT msg, WPARAM w, LPARAM l) const
    {
        return (pd->Flags & PD_ENABLESETUPHOOK) ? CallHook(pd->lpfnSetupHook, dlg, msg, w, l) : 0;
    }
};

BOOL SetupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* sd = reinterpret_cast<SetupDialog*>(GetDialogUserData(hwnd));
    if (msg == WM_INITDIALOG) {
        sd = reinterpret_cast<SetupDialog*>(lParam);
        SetDialogUserData(hwnd, lParam);
        sd->dlg = hwnd;
        const Choice& c = *sd->choice;
        for (const Printer& p : c.printers)
            SendDlgItemMessage(hwnd, CDC_CMB1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.device.c_str()));
        // Rows were added in list order, so the printer's index is also its row; the selection has
        // to follow the filling.
        SendDlgItemMessage(hwnd, CDC_CMB1, CB_SETCURSEL, c.printer, 0);
        CheckRadioButton(hwnd, CDC_RAD1, CDC_RAD2, c.mode.dmOrientation == DMORIENT_LANDSCAPE ? CDC_RAD2 : CDC_RAD1);
        for (const Paper& p : kPapers) {
            SendDlgItemMessage(hwnd, CDC_CMB2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
            // A paper that is not in the table leaves the box without a selection. For
            // DMPAPER_LEGAL the pointer difference is 2, the third row.
            if (p.id == c.mode.dmPaperSize)
                SendDlgItemMessage(hwnd, CDC_CMB2, CB_SETCURSEL, static_cast<WPARAM>(&p - kPapers), 0);
        }
        if (!(sd->pd->Flags & PD_SHOWHELP))
            ShowWindow(GetDlgItem(hwnd, CDC_HELP), SW_HIDE);
        // The hook runs after the controls are filled, so it can alter them, and it receives the
        // PRINTDLG in lParam instead of this dialog's own data.
        if (sd->pd->Flags & PD_ENABLESETUPHOOK)
            return static_cast<BOOL>(sd->Hook(WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(sd->pd)));
        return TRUE;
    }
    // Messages can arrive before WM_INITDIALOG has stored the pointer.
    if (!sd)
        return FALSE;
    // The hook sees each later message first; a nonzero answer keeps it from the code below, OK
    // and Cancel included.
    if (sd->Hook(msg, wParam, lParam))
        return TRUE;
    if (msg != WM_COMMAND)
        return FALSE;
    if (wParam == IDOK) {
        Choice& c = *sd->choice;
        LRESULT printer = SendDlgItemMessage(hwnd, CDC_CMB1, CB_GETCURSEL, 0, 0);
        // A negative row means that nothing is selected. The mode is rebuilt only for a different
        // printer, so confirming the same one keeps its other settings.
        if (printer >= 0 && static_cast<size_t>(printer) < c.printers.size() &&
            static_cast<size_t>(printer) != c.printer) {
            c.printer = static_cast<size_t>(printer);
            // Takes the new printer's defaults and carries over just orientation and paper; the
            // rest, such as the copies in dmCopies, starts from the new printer's values.
            DEVMODE fresh = DefaultMode(c.printers[c.printer]);
            fresh.dmOrientation = c.mode.dmOrientation;
            fresh.dmPaperSize = c.mode.dmPaperSize;
            c.mode = fresh;
        }
        c.mode.dmOrientation =
            IsDlgButtonChecked(hwnd, CDC_RAD2) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        LRESULT paper = SendDlgItemMessage(hwnd, CDC_CMB2, CB_GETCURSEL, 0, 0);
        // With no row selected the paper stays as it was, so a size outside the table survives OK.
        if (paper >= 0 && static_cast<size_t>(paper) < std::size(kPapers))
            c.mode.dmPaperSize = kPapers[paper].id;
        // Marks the two fields as set, since a driver goes by dmFields; the other bits are kept.
        c.mode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
        EndDialog(hwnd, IDOK);
        return TRUE;
    }
    if (wParam == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Runs the setup dialog over the choice; IDOK, IDCANCEL or -1 (the error set).
int RunSetup(PRINTDLG* pd, Choice& choice, HWND owner)
{
    orv::res::DialogTemplate t;
    HINSTANCE from;
    // With a template handle, that handle takes the place of the instance passed to
    // ChooseTemplate.
    bool byHandle = pd->Flags & PD_ENABLESETUPTEMPLATEHANDLE;
    if (DWORD error = ChooseTemplate(byHandle, pd->Flags & PD_ENABLESETUPTEMPLATE,
                                     byHandle ? HINSTANCE(pd->hSetupTemplate.value) : pd->hInstance,
                                     pd->lpSetupTemplateName, CDT_PRINTSETUP, t, from)) {
        SetExtendedError(error);
        return -1;
    }
    // The dialog edits a copy, so Cancel or a failure leaves the choice untouched; only IDOK
    // copies it back.
    Choice working = choice;
    SetupDialog sd;
    sd.pd = pd;
    sd.choice = &working;
    int r = DialogBoxIndirectParam(from, &t, owner, SetupProc, reinterpret_cast<LPARAM>(&sd));
    if (r == -1)
        SetExtendedError(CDERR_DIALOGFAILURE);
    if (r == IDOK)
        choice = working;
    return r;
}

// Lives in PrintDlg's frame for the whole modal run, and its choice is what FinishChoice later
// hands to the caller.
struct PrintDialog {
    PRINTDLG* pd = nullptr;
    Choice choice;
    HWND dlg;
    // Set while Init writes the page fields, so that PrintProc does not take those changes for
    // typing.
    bool filling = false;
    UINT Hook(UINT msg, WPARAM w, LPARAM l) const
    {
        return (pd->Flags & PD_ENABLEPRINTHOOK) ? CallHook(pd->lpfnPrintHook, dlg, msg, w, l) : 0;
    }
    void ShowPrinter() const
    {
        // A default printer "Office" on LPT1: reads "Office (default) on LPT1:".
        const Printer& p = choice.printers[choice.printer];
        std::string text = p.device + (p.isDefault ? " (default)" : "") + " on " + p.output;
        SetDlgItemText(dlg, CDC_STC1, text.c_str());
    }
    void Init();
    void OnOK();
};

void PrintDialog::Init()
{
    const PRINTDLG& p = *pd;
    filling = true;
    ShowPrinter();
    bool pages = !(p.Flags & PD_NOPAGENUMS);
    for (int id : {CDC_RAD3, CDC_EDT1, CDC_EDT2, CDC_STC3, CDC_STC4})
        EnableWindow(GetDlgItem(dlg, id), pages);
    EnableWindow(GetDlgItem(dlg, CDC_RAD2), !(p.Flags & PD_NOSELECTION));
    // Pages win over the selection, and the selection over printing all. A flag whose option is
    // disabled is passed over: PD_PAGENUMS and PD_SELECTION together with PD_NOPAGENUMS choose the
    // selection.
    int range = (p.Flags & PD_PAGENUMS) && pages                          ? CDC_RAD3
                : (p.Flags & PD_SELECTION) && !(p.Flags & PD_NOSELECTION) ? CDC_RAD2
                                                                          : CDC_RAD1;
    CheckRadioButton(dlg, CDC_RAD1, CDC_RAD3, range);
    if (pages) {
        SetDlgItemInt(dlg, CDC_EDT1, p.nFromPage, FALSE);
        SetDlgItemInt(dlg, CDC_EDT2, p.nToPage, FALSE);
    }
    UINT copies = (p.Flags & PD_USEDEVMODECOPIES) ? static_cast<UINT>(choice.mode.dmCopies) : p.nCopies;
    // A count of 0 is shown as 1, because OnOK would refuse 0.
    SetDlgItemInt(dlg, CDC_EDT3, copies ? copies : 1, FALSE);
    SendDlgItemMessage(dlg, CDC_EDT3, EM_LIMITTEXT, 3, 0);
    if (p.Flags & PD_HIDEPRINTTOFILE)
        ShowWindow(GetDlgItem(dlg, CDC_CHX1), SW_HIDE);
    EnableWindow(GetDlgItem(dlg, CDC_CHX1), !(p.Flags & PD_DISABLEPRINTTOFILE));
    CheckDlgButton(dlg, CDC_CHX1, (p.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, CDC_CHX2, (p.Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
    if (!(p.Flags & PD_SHOWHELP))
        ShowWindow(GetDlgItem(dlg, CDC_HELP), SW_HIDE);
    filling = false;
}

// All input is checked before the first write to the PRINTDLG, so a refused entry leaves the
// dialog open and the caller's structure unchanged.
void PrintDialog::OnOK()
{
    PRINTDLG& p = *pd;
    auto say = [&](UINT id, int a, int b, int focus) {
        char text[256];
        std::snprintf(text, sizeof text, OwnString(id).c_str(), a, b);
        MessageBox(dlg, text, "Print", MB_OK | MB_ICONEXCLAMATION);
        HWND edit = GetDlgItem(dlg, focus);
        SetFocus(edit);
        // The start 0 and end 0xFFFF are packed in lParam, which selects the whole text so that
        // typing replaces the wrong value.
        SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    };
    bool pages = IsDlgButtonChecked(dlg, CDC_RAD3) == BST_CHECKED;
    UINT from = 0, to = 0;
    if (pages) {
        BOOL okFrom = FALSE, okTo = FALSE;
        from = GetDlgItemInt(dlg, CDC_EDT1, &okFrom, FALSE);
        to = GetDlgItemInt(dlg, CDC_EDT2, &okTo, FALSE);
        // Only an empty field counts as "one page": 5 and nothing prints 5 to 5, while text that
        // is not a number is still refused.
        if (!okTo && GetWindowTextLength(GetDlgItem(dlg, CDC_EDT2)) == 0) {
            to = from;  // one page: "from" alone
            okTo = okFrom;
        }
        if (!okFrom || !okTo || from < p.nMinPage || to > p.nMaxPage || from > to) {
            // Puts the cursor in the field to correct. With pages 1 to 10 allowed, 0 to 3 goes to
            // the first field, and 7 to 3 to the second.
            say(kMsgRange, p.nMinPage, p.nMaxPage, !okFrom || from < p.nMinPage ? CDC_EDT1 : CDC_EDT2);
            return;
        }
    }
    // A template of the caller's may leave the copies out: the count stays as it was.
    BOOL okCopies = TRUE;
    UINT copies = (p.Flags & PD_USEDEVMODECOPIES) ? static_cast<UINT>(choice.mode.dmCopies) : p.nCopies;
    if (GetDlgItem(dlg, CDC_EDT3))
        copies = GetDlgItemInt(dlg, CDC_EDT3, &okCopies, FALSE);
    else if (copies == 0)
        copies = 1;
    // An empty or non-numeric field clears okCopies and is refused like a number out of range.
    if (!okCopies || copies < 1 || copies > kMaxCopies) {
        say(kMsgCopies, 1, kMaxCopies, CDC_EDT3);
        return;
    }
    // These four flags are both input and result, so the old ones are cleared before the user's
    // choices are set; the other flags stay.
    p.Flags &= ~(PD_SELECTION | PD_PAGENUMS | PD_PRINTTOFILE | PD_COLLATE);
    if (pages) {
        p.Flags |= PD_PAGENUMS;
        p.nFromPage = static_cast<WORD>(from);
        p.nToPage = static_cast<WORD>(to);
    } else if (IsDlgButtonChecked(dlg, CDC_RAD2) == BST_CHECKED) {
        p.Flags |= PD_SELECTION;
    }
    if (IsDlgButtonChecked(dlg, CDC_CHX1) == BST_CHECKED)
        p.Flags |= PD_PRINTTOFILE;
    if (IsDlgButtonChecked(dlg, CDC_CHX2) == BST_CHECKED)
        p.Flags |= PD_COLLATE;
    // The count goes to one place only, so it is not applied twice: 3 copies give dmCopies 3 and
    // nCopies 1 with the flag, else nCopies 3 and an unchanged dmCopies.
    if (p.Flags & PD_USEDEVMODECOPIES) {
        choice.mode.dmCopies = static_cast<int16_t>(copies);
        p.nCopies = 1;
    } else {
        p.nCopies = static_cast<WORD>(copies);
    }
    EndDialog(dlg, IDOK);
}

BOOL PrintProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* d = reinterpret_cast<PrintDialog*>(GetDialogUserData(hwnd));
    if (msg == WM_INITDIALOG) {
        d = reinterpret_cast<PrintDialog*>(lParam);
        SetDialogUserData(hwnd, lParam);
        d->dlg = hwnd;
        // Fills the controls before the hook is called, so the hook finds them ready and has the
        // last word.
        d->Init();
        if (d->pd->Flags & PD_ENABLEPRINTHOOK)
            return static_cast<BOOL>(d->Hook(WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(d->pd)));
        return TRUE;
    }
    if (!d)
        return FALSE;
    if (d->Hook(msg, wParam, lParam))
        return TRUE;
    if (msg != WM_COMMAND)
        return FALSE;
    // The control id fills wParam and the notification code sits in the high word of lParam, so
    // the switch can compare wParam whole.
    WORD code = HIWORD(static_cast<DWORD>(lParam));
    switch (wParam) {
    case IDOK: d->OnOK(); return TRUE;
    case IDCANCEL: EndDialog(hwnd, IDCANCEL); return TRUE;
    case CDC_PSH1:
        // The choice changes only on IDOK, so only then does the printer line need to be
        // rewritten.
        if (RunSetup(d->pd, d->choice, hwnd) == IDOK)
            d->ShowPrinter();
        return TRUE;
    case CDC_EDT1:
    case CDC_EDT2:
        // Typing a page number chooses the page range.
        if (code == EN_CHANGE && !d->filling && IsWindowEnabled(GetDlgItem(hwnd, CDC_RAD3)))
            CheckRadioButton(hwnd, CDC_RAD1, CDC_RAD3, CDC_RAD3);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

// Builds four 16-bit words, low byte first (offsets of driver, device and output, then the flags),
// followed by the three zero-terminated strings. "drv", "dev1" and "LPT1:" start at 8, 12 and 17,
// and the block is 23 bytes. The caller owns the block; a null handle means failure.
HGLOBAL MakeDevNames(const DevNames& names)
{
    std::vector<BYTE> bytes(8);
    auto put16 = [&](size_t at, size_t v) {
        bytes[at] = static_cast<BYTE>(v & 0xFF);
        bytes[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
    };
    size_t offsets[3];
    const std::string* texts[3] = {&names.driver, &names.device, &names.output};
    for (int i = 0; i < 3; ++i) {
        offsets[i] = bytes.size();
        bytes.insert(bytes.end(), texts[i]->begin(), texts[i]->end());
        bytes.push_back(0);
    }
    // Offsets are 16 bits wide, so a larger block could not be described.
    if (bytes.size() > 0xFFFF)
        return HGLOBAL();
    for (int i = 0; i < 3; ++i)
        put16(static_cast<size_t>(i) * 2, offsets[i]);
    put16(6, names.isDefault ? DN_DEFAULTPRN : 0);
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(bytes.size()));
    void* at = GlobalLock(block);
    if (!at)
        return HGLOBAL();
    std::memcpy(at, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Reads the layout MakeDevNames writes, without trusting its offsets. On false, names may be
// partly filled and must not be used.
bool ReadDevNames(HGLOBAL block, DevNames& names)
{
    const auto* b = static_cast<const BYTE*>(GlobalLock(block));
    if (!b)
        return false;
    size_t size = GlobalSize(block);
    bool ok = size >= 8;
    auto text = [&](size_t field, std::string& out) {
        size_t at = static_cast<size_t>(b[field] | (b[field + 1] << 8));
        // An offset below 8 would point into the header, and one at or past the size outside the
        // block.
        if (at < 8 || at >= size) {
            ok = false;
            return;
        }
        // The search ends at the block's end, so a string without its zero is refused instead of
        // read beyond it.
        const void* end = std::memchr(b + at, 0, size - at);
        if (!end) {
            ok = false;
            return;
        }
        out.assign(reinterpret_cast<const char*>(b + at), static_cast<const BYTE*>(end) - (b + at));
    };
    if (ok) {
        text(0, names.driver);
        text(2, names.device);
        text(4, names.output);
        names.isDefault = ((b[6] | (b[7] << 8)) & DN_DEFAULTPRN) != 0;
    }
    GlobalUnlock(block);
    return ok;
}

BOOL PrintDlg(PRINTDLG* pd)
{
    // Cleared first so that the caller can tell Cancel (FALSE with error 0) from a failure.
    SetExtendedError(0);
    if (!pd || pd->lStructSize != sizeof(PRINTDLG)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (((pd->Flags & PD_ENABLEPRINTHOOK) && !pd->lpfnPrintHook) ||
        ((pd->Flags & PD_ENABLESETUPHOOK) && !pd->lpfnSetupHook)) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    // Asking for the defaults requires both handles to be null, since the call creates the blocks
    // itself.
    if ((pd->Flags & PD_RETURNDEFAULT) && (pd->hDevMode || pd->hDevNames)) {
        SetExtendedError(PDERR_RETDEFFAILURE);
        return FALSE;
    }
    // The page bounds matter only when the print dialog will let the user enter pages, so the
    // other modes skip this test.
    if (!(pd->Flags & (PD_NOPAGENUMS | PD_RETURNDEFAULT | PD_PRINTSETUP)) && pd->nMinPage > pd->nMaxPage) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    PrintDialog d;
    d.pd = pd;
    if (DWORD error = StartChoice(*pd, d.choice)) {
        SetExtendedError(error);
        return FALSE;
    }
    int result = IDOK;
    // Shows no dialog: the starting choice goes straight to FinishChoice.
    if (pd->Flags & PD_RETURNDEFAULT) {
        result = IDOK;
    } else if (pd->Flags & PD_PRINTSETUP) {
        result = RunSetup(pd, d.choice, pd->hwndOwner);
    } else {
        orv::res::DialogTemplate t;
        HINSTANCE from;
        bool byHandle = pd->Flags & PD_ENABLEPRINTTEMPLATEHANDLE;
        if (DWORD error = ChooseTemplate(byHandle, pd->Flags & PD_ENABLEPRINTTEMPLATE,
                                         byHandle ? HINSTANCE(pd->hPrintTemplate.value) : pd->hInstance,
                                         pd->lpPrintTemplateName, CDT_PRINT, t, from)) {
            SetExtendedError(error);
            return FALSE;
        }
        result = DialogBoxIndirectParam(from, &t, pd->hwndOwner, PrintProc, reinterpret_cast<LPARAM>(&d));
        if (result == -1)
            SetExtendedError(CDERR_DIALOGFAILURE);
    }
    // IDCANCEL leaves the extended error at 0; for -1 it has been set already.
    if (result != IDOK)
        return FALSE;
    if (DWORD error = FinishChoice(*pd, d.choice)) {
        SetExtendedError(error);
        return FALSE;
    }
    return TRUE;
}

namespace orv::commdlg {

std::unique_ptr<PrinterList> SetPrinterList(std::unique_ptr<PrinterList> list)
{
    std::unique_ptr<PrinterList> old = std::move(List());
    // A null list puts the system's printers back. The old list goes to the caller, who can
    // install it again later.
    List() = list ? std::move(list) : std::make_unique<SystemPrinters>();
    return old;
}

// Merges the installed printers behind the PDF entry, so the result is never empty and has at
// least one default.
std::vector<Printer> AvailablePrinters()
{
    // The PDF printer is always there, first, whatever the installed list holds.
    std::vector<Printer> out = {Printer{kPdfPrinterName, gdi::kPdfDriver, "FILE:", false}};
    bool anyDefault = false;
    for (Printer& p : List()->Printers()) {
        // The PDF printer's own entry in the list is not added twice; it only passes on whether it
        // is the default.
        if (p.device == kPdfPrinterName) {
            out[0].isDefault = p.isDefault;
            anyDefault = anyDefault || p.isDefault;
            continue;
        }
        // Once a default has been seen, later printers lose their flag.
        if (anyDefault)
            p.isDefault = false;
        anyDefault = anyDefault || p.isDefault;
        out.push_back(std::move(p));
    }
    if (!anyDefault)
        out[0].isDefault = true;
    return out;
}

}  // namespace orv::commdlg
