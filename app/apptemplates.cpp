// The application's templates of the project types, every road that opens a project, and
// the printer and paper information the documents are laid on.
#include "app/orvapp.h"
#include "app/dialogs/envelopedialogs.h"
#include "app/newproject/calendarstyledialog.h"
#include "app/dialogs/labeldialogs.h"
#include "app/dialogs/projectfiledialog.h"

#include "app/core/pathmanager.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "app/core/startupsteps.h"
#include "app/calendarmenu.h"
#include "app/docframe.h"
#include "app/doublesidedwizard.h"
#include "app/textformat.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "app/document/projectdocs.h"
#include "app/picturecommands.h"
#include "controls/gallery/viewpalettes.h"
#include "controls/objectdialogs/objectdialogs.h"
#include "controls/shapedtext/warptextsheet.h"
#include "graphics/pictures/pictureobject.h"
#include "platform/registry/registry.h"
#include "platform/winframework/afxdlgs.h"
#include "storage/documentdatabase.h"
#include "storage/storagefile.h"
#include "view/clipboard/filedrops.h"
#include "view/clipboard/objectclipboard.h"
#include "view/core/typeviews.h"
#include "view/editing/warptextedit.h"
#include "view/rulers/rulers.h"
#include "view/printing/alignmentdialog.h"
#include "view/printing/bannerview.h"
#include "view/printing/printjob.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"
#include "view/types/calendarchooser.h"
#include "view/types/pageviews.h"
#include "view/types/sheetviews.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT IDS_TOO_MANY_DOCUMENTS = 337;
constexpr UINT kInPlaceMenu = 413;
// The same resource id as the newsletter's row in RegisterDocTemplates, so scratch documents take
// their document strings from the newsletter's resource.
constexpr UINT kScratchResource = 9;

// The program's class ids: the last four groups shared, the first counting up from the
// poster's.
constexpr DWORD kFirstClassId = 0x4F525601;
constexpr WORD kClassIdGroup2 = 0x4A4E, kClassIdGroup3 = 0x11D0;
constexpr BYTE kClassIdTail[8] = {0x8C, 0x72, 0x00, 0x60, 0x97, 0x0F, 0x4E, 0x4A};

// The number is added to the first group only: 5 gives 4F525606 there, and the other groups stay
// as they are. The text is 38 characters long, which with its end fits the 40 bytes.
CString ClassIdText(int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(kFirstClassId + static_cast<DWORD>(number)), kClassIdGroup2,
                  kClassIdGroup3, kClassIdTail[0], kClassIdTail[1], kClassIdTail[2], kClassIdTail[3], kClassIdTail[4],
                  kClassIdTail[5], kClassIdTail[6], kClassIdTail[7]);
    return text;
}

// RegSetValue writes the unnamed value of the subkey and creates the subkey when it is missing, so
// callers need not create keys first.
BOOL SetKeyValue(HKEY key, LPCSTR subKey, LPCSTR value)
{
    return ::RegSetValue(key, subKey, REG_SZ, value, static_cast<DWORD>(std::strlen(value))) == ERROR_SUCCESS;
}

}  // namespace

// ---- templates -----------------------------------------------------------------------------------

void COrvApp::RegisterTemplateClass(int slot, UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                    CRuntimeClass* viewClass, int classIdNumber, int iconIndex)
{
    // A filled slot is left as it is, so registering a type twice neither replaces its template
    // nor adds it to the framework's list again.
    if (m_templates[slot])
        return;
    auto* tpl = new COrvDocTemplate(resourceId, docClass, frameClass, viewClass);
    // From here on the template is usable. Everything after AddDocTemplate only decorates it or
    // writes the registry, and a failure there returns early without taking the template back.
    m_templates[slot] = tpl;
    AddDocTemplate(tpl);
    tpl->SetContainerInfo(kInPlaceMenu);
    const CString classId = ClassIdText(classIdNumber);
    char real[CPathManager::kPath];
    char icon[CPathManager::kPath + 16];
    // The icon is given as a file and an index, as the shell expects under DefaultIcon: the
    // resolved path followed by ",5" for index 5. The 16 bytes beyond the path's size hold the
    // comma and the number.
    std::snprintf(icon, sizeof icon, "%s,%d", GetPathManager().ResolvePath("orvres.dll", real, FALSE, FALSE, nullptr),
                  iconIndex);
    CString typeId, typeName;
    if (!tpl->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty())
        return;
    // Only the type id is indispensable, being the name of the registry key; a missing type name
    // is replaced by the id.
    if (!tpl->GetDocString(typeName, CDocTemplate::regFileTypeName) || typeName.IsEmpty())
        typeName = typeId;
    HKEY classes;
    if (::RegOpenKey(HKEY_CLASSES_ROOT, "CLSID", &classes) != ERROR_SUCCESS)
        return;
    // Each value is written only when the one before it succeeded, so the icon is not set for a
    // class whose own entries could not be written. A user without write access to these keys
    // simply gets no registration.
    if (SetKeyValue(HKEY_CLASSES_ROOT, typeId, typeName) &&
        SetKeyValue(HKEY_CLASSES_ROOT, CString(typeId + "\\CLSID"), classId) &&
        SetKeyValue(classes, classId, typeName))
        SetKeyValue(classes, CString(classId + "\\DefaultIcon"), icon);
    ::RegCloseKey(classes);
}

namespace {

// The envelope print dialog's Position: the choice goes into both printers' settings, and
// every open project places its envelope again.
BOOL ChooseEnvelopePosition(CWnd* parent, WORD current)
{
    auto* app = dynamic_cast<COrvApp*>(AfxGetApp());
    if (!app)
        return FALSE;
    CEnvelopePositionDialog dialog(parent);
    // The dialog starts from the first printer's settings, but OK writes to both, so the two
    // entries get the same choice. UpdatePaperInfo must follow, since it is what carries printer
    // settings into the open documents.
    dialog.ReadPrinter(*app->GetPrinterInfo(0), current);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    dialog.WritePrinters(app->GetPrinterInfo(0), app->GetPrinterInfo(1));
    app->UpdatePaperInfo();
    return TRUE;
}

// The calendar commands' style dialog: TRUE when the user changed the style.
BOOL ChooseStyle(CWnd* parent, CCalendarInfo& info)
{
    CCalendarStyleDialog dialog(info, parent);
    // ApplyTo runs only after OK, so a cancelled dialog leaves info untouched; OK without a change
    // also gives FALSE.
    return dialog.DoModal() == IDOK && dialog.ApplyTo(info);
}

// A shaped text's sheet over the object: TRUE when the user chose OK.
BOOL RunWarpTextSheet(CTextFrameObject* object, CWnd* owner)
{
    CWarpTextSheet sheet(object, owner);
    return sheet.DoModal() == IDOK;
}

}  // namespace

void COrvApp::RegisterDocTemplates()
{
    struct Row {
        int16_t type;
        UINT resource;
        CRuntimeClass* docClass;
        int icon;
        int classId;
        CRuntimeClass* viewClass = RUNTIME_CLASS(COrvView);
    };
    // In the order the framework's list takes them.
    const Row rows[] = {
        {PROJECT_POSTER, 3, RUNTIME_CLASS(CPosterDoc), 1, 0, RUNTIME_CLASS(CPosterView)},
        {PROJECT_CARD, 4, RUNTIME_CLASS(CCardDoc), 2, 1, RUNTIME_CLASS(CCardView)},
        {PROJECT_HALF_FOLD_CARD, 16, RUNTIME_CLASS(CHalfCardDoc), 14, 13, RUNTIME_CLASS(CHalfCardView)},
        {PROJECT_BANNER, 5, RUNTIME_CLASS(CBannerDoc), 3, 2, RUNTIME_CLASS(CBannerView)},
        {PROJECT_CALENDAR, 6, RUNTIME_CLASS(CCalendarDoc), 4, 3, RUNTIME_CLASS(CCalendarView)},
        {PROJECT_LABELS, 7, RUNTIME_CLASS(CLabelDoc), 5, 4, RUNTIME_CLASS(CLabelView)},
        {PROJECT_ENVELOPE, 8, RUNTIME_CLASS(CEnvelopeDoc), 6, 5, RUNTIME_CLASS(CEnvelopeView)},
        {PROJECT_BUSINESS_CARDS, 11, RUNTIME_CLASS(CBizCardDoc), 9, 6, RUNTIME_CLASS(CBizCardView)},
        {PROJECT_CERTIFICATE, 13, RUNTIME_CLASS(CCertificateDoc), 11, 7, RUNTIME_CLASS(CCertificateView)},
        {PROJECT_NOTE_CARD, 14, RUNTIME_CLASS(CNoteCardDoc), 12, 8, RUNTIME_CLASS(CNoteCardView)},
        {PROJECT_FAX_COVER, 12, RUNTIME_CLASS(CFaxCoverDoc), 10, 9, RUNTIME_CLASS(CFaxCoverView)},
        {PROJECT_STATIONERY, 15, RUNTIME_CLASS(CStationeryDoc), 13, 10, RUNTIME_CLASS(CStationeryView)},
        {PROJECT_NEWSLETTER, 9, RUNTIME_CLASS(CNewsletterDoc), 7, 11, RUNTIME_CLASS(CNewsletterView)},
        {PROJECT_BROCHURE, 10, RUNTIME_CLASS(CBrochureDoc), 8, 12, RUNTIME_CLASS(CBrochureView)},
    };
    // The slot is the project type less one, the same rule GetTemplate uses. The order of the rows
    // matters beyond the list itself: when two templates match a file equally well,
    // FindTemplateForFile keeps the earlier one.
    for (const Row& row : rows)
        RegisterTemplateClass(row.type - 1, row.resource, row.docClass, RUNTIME_CLASS(COrvMDIChild),
                              row.viewClass, row.classId, row.icon);
    // Needs the first loop to have filled the slot of each row, as the template is used here
    // without a null check.
    for (const Row& row : rows)
        m_templates[row.type - 1]->m_projectType = row.type;
    // The views' tools, rulers and palettes, with their commands.
    RegisterViewTools();
    RegisterObjectClipboard();
    RegisterFileDrops();
    RegisterViewText();
    RegisterTextFormatCommands();
    RegisterPrintCommands();
    SetDoubleSidedWizard(RunDuplexWizard);
    // The application is looked up when a scratch document is asked for, not now, and the maker
    // gives null when there is none. A null kind selects the scratch template's own document
    // class.
    SetScratchDocumentMaker([](int16_t orientation) -> COrvDoc* {
        return GetOrvApp() ? GetOrvApp()->CreateScratchDocument(nullptr, orientation) : nullptr;
    });
    RegisterSheetPrinting();
    CLabelPrintDialog::SetStartLabelChooser(CStartLabelDialog::Choose);
    CEnvelopePrintDialog::SetPositionChooser(ChooseEnvelopePosition);
    SetCalendarStyleChooser(ChooseStyle);
    SetWarpTextSheetRunner(RunWarpTextSheet);
    // This wraps the tool command handler that is set at this moment and passes other commands on
    // to it. A handler installed later must chain in the same way, or the calendar commands no
    // longer arrive.
    RegisterCalendarCommands();
    RegisterObjectDialogs();
    RegisterPictureCommands();
    RegisterViewRulers();
    RegisterViewPalettes(&GetGalleryPaletteWindows());
}

// Must have run before CreateScratchDocument, which gives null without the template. The template
// is not passed to AddDocTemplate, so walks over the framework's list do not meet scratch
// documents: they do not count towards the limit, and files are not matched against their
// template.
void COrvApp::CreateScratchTemplate()
{
    if (!m_scratchTemplate) {
        m_scratchTemplate = new COrvDocTemplate(kScratchResource, RUNTIME_CLASS(CNewsletterDoc),
                                                RUNTIME_CLASS(COrvMDIChild), RUNTIME_CLASS(COrvView));
        m_scratchTemplate->m_projectType = PROJECT_NEWSLETTER;
    }
}

COrvDocTemplate* COrvApp::GetTemplate(int16_t projectType) const
{
    // The type is checked before it is used as an index; type 1 lies in slot 0.
    return IsProjectType(projectType) ? m_templates[projectType - 1] : nullptr;
}

// Counts the documents of the listed templates only, which is the number the limit is held
// against. GetNextDoc moves the position on by reference, so it serves as the loop's step.
int COrvApp::CountOpenDocuments()
{
    int count = 0;
    for (POSITION tp = GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp; tpl->GetNextDoc(dp))
            ++count;
    }
    return count;
}

int COrvApp::CountAllDocuments()
{
    int count = CountOpenDocuments();
    // Scratch documents have to be added by hand, because their template is not in the framework's
    // list.
    if (m_scratchTemplate)
        for (POSITION dp = m_scratchTemplate->GetFirstDocPosition(); dp; m_scratchTemplate->GetNextDoc(dp))
            ++count;
    return count;
}

// Tells the user itself when the limit is reached, so callers just stop on FALSE without a message
// of their own.
BOOL COrvApp::CanOpenAnotherDocument()
{
    if (CountOpenDocuments() < kMaxDocuments)
        return TRUE;
    CString text;
    AfxMessageBox(LoadResourceString(IDS_TOO_MANY_DOCUMENTS, text));
    return FALSE;
}

// ---- opening ------------------------------------------------------------------------------------

CDocument* COrvApp::OpenDocumentFile(LPCSTR path)
{
    if (!path || !CanOpenAnotherDocument())
        return nullptr;
    CPathManager& paths = GetPathManager();
    char real[CPathManager::kPath];
    if (CPathManager::GetMacroKind(path) == pathkind::Collection) {
        // A project kept inside a container: copied out into the temporary folder, opened from
        // there as a template, and the copy removed again.
        BeginWaitCursor();
        CDocument* doc = nullptr;
        const char* name = std::strrchr(path, '\\');
        CString target = GetTempDirectory(paths);
        if (!target.IsEmpty() && target.Right(1) != "\\")
            target += "\\";
        // The copy keeps the item's own name, the part after the last backslash, or the whole path
        // when it has none.
        target += name ? name + 1 : path;
        CStorageFile item(path);
        item.SetOpenMode(CFile::modeRead | CFile::shareDenyWrite);
        CStorageFile copy(target);
        copy.SetOpenMode(CFile::modeReadWrite | CFile::shareExclusive);
        if (CopyStorageDevice(&item, &copy) == ERRORCODE_None) {
            // Both files are closed before the framework opens the copy: it was opened for
            // exclusive use, and a second open would be refused while it is held.
            copy.Close();
            item.Close();
            CDocumentOpenScope flags(docopen::Extracted);
            doc = CWinApp::OpenDocumentFile(paths.ResolvePath(target, real, FALSE, FALSE, nullptr));
            if (auto* project = dynamic_cast<COrvDoc*>(doc)) {
                // The document is tied to the path inside the container, and the recent file list
                // gets that path too, since the temporary copy is gone a moment later.
                project->MakeTemplateOf(path);
                AddToRecentFileList(path);
            }
        }
        // Reached whether or not the copying and the opening succeeded, so a partial copy is
        // removed as well.
        copy.Remove();
        EndWaitCursor();
        return doc;
    }
    return CWinApp::OpenDocumentFile(paths.ResolvePath(path, real, TRUE, FALSE, nullptr));
}

void COrvApp::AddToRecentFileList(LPCSTR path)
{
    if (m_pRecentFileList)
        CWinApp::AddToRecentFileList(path);
}

// Asks each listed template how well it fits and keeps the best. Only a strictly higher confidence
// replaces the current choice, so ties go to the template registered first, and null comes back
// when none makes an attempt.
CDocTemplate* COrvApp::FindTemplateForFile(LPCSTR path, BOOL nativeOnly)
{
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestConfidence = CDocTemplate::noAttempt;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tpl = GetNextDocTemplate(pos);
        CDocument* open = nullptr;
        CDocTemplate::Confidence c = tpl->MatchDocType(path, open);
        if (c > bestConfidence) {
            bestConfidence = c;
            best = tpl;
            // No confidence is higher than this one, so the remaining templates need not be asked.
            if (c == CDocTemplate::yesAlreadyOpen)
                break;
        }
    }
    // With nativeOnly, a template that would merely try a foreign file does not count as a match.
    if (nativeOnly && bestConfidence < CDocTemplate::yesAttemptNative)
        return nullptr;
    return best;
}

COrvDoc* COrvApp::OpenDocumentHidden(LPCSTR path, LPCSTR name)
{
    // The name, when given, decides the template while the contents still come from path. A file
    // stored under a neutral name can thus open as the project type its real name indicates.
    CDocTemplate* tpl = FindTemplateForFile(name ? name : path, FALSE);
    if (!tpl)
        return nullptr;
    // The flag must be set before the template opens the file and holds until this function
    // returns.
    CDocumentOpenScope flags(docopen::Hidden);
    return dynamic_cast<COrvDoc*>(tpl->OpenDocumentFile(path, FALSE));
}

// Makes a document without a window: of the template's class when kind is null, otherwise of the
// given class. The document limit is not checked here.
COrvDoc* COrvApp::CreateScratchDocument(CRuntimeClass* kind, int16_t orientation)
{
    if (!m_scratchTemplate)
        return nullptr;
    CDocumentOpenScope flags(docopen::Hidden);
    COrvDoc* doc = nullptr;
    if (!kind) {
        doc = dynamic_cast<COrvDoc*>(m_scratchTemplate->CreateNewDocument());
    } else if (CObject* made = kind->CreateObject()) {
        // An object that is no project document is deleted at once, as nothing else owns it. A
        // proper one is added to the scratch template, which makes CountAllDocuments see it.
        doc = dynamic_cast<COrvDoc*>(made);
        if (!doc)
            delete made;
        else
            m_scratchTemplate->AddDocument(doc);
    }
    if (!doc)
        return nullptr;
    if (!doc->CreateNewDocument(orientation, TRUE)) {
        // The framework's close is used instead of a plain delete, because the document already
        // belongs to the template's list.
        doc->OnCloseDocument();
        return nullptr;
    }
    return doc;
}

BOOL COrvApp::ChooseDocumentFile(CString& path, int kind)
{
    CPathManager& paths = GetPathManager();
    char real[CPathManager::kPath];
    CString folder, file;
    if (!m_rememberedFile.IsEmpty()) {
        CString resolved = paths.ResolvePath(m_rememberedFile, real, TRUE, FALSE, nullptr);
        // Either kind of slash may come last. For "C:\work\a.x" the cut is 7, giving the folder
        // "C:\work" and the file "a.x"; without a slash the cut is -1 and the whole text is the
        // file.
        const int cut = std::max(resolved.ReverseFind('\\'), resolved.ReverseFind('/'));
        folder = cut >= 0 ? resolved.Left(cut) : CString();
        file = cut >= 0 ? resolved.Mid(cut + 1) : resolved;
    } else {
        folder = paths.ResolvePath("[[D]]", real, FALSE, FALSE, nullptr);
    }
    CString filter;
    if (GetProductTexts())
        GetProductTexts()->GetProjectFileFilter(filter);
    CString initial = folder.IsEmpty() ? file : folder + "\\" + file;
    // A remembered file is offered with its full path and no separate folder; otherwise the dialog
    // gets only the folder to start in.
    CProjectFileDialog dialog(file.IsEmpty() ? nullptr : static_cast<LPCSTR>(initial),
                              file.IsEmpty() ? static_cast<LPCSTR>(folder) : nullptr, m_pMainWnd, filter);
    // The filter index counts from 1 and each kind moves it by two: kind 0 selects entry 1, kind 1
    // entry 3, kind 2 entry 5.
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(kind * 2 + 1);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // A virtual file opens where it really lies.
    path = dialog.GetChosenRealPath().IsEmpty() ? dialog.GetPathName() : dialog.GetChosenRealPath();
    // Stored as a file reference, which the next call turns back into a path with ResolvePath.
    // Cancelling returns earlier and leaves both this and the caller's path unchanged.
    m_rememberedFile = paths.MakeFileReference(path, nullptr);
    return TRUE;
}

BOOL COrvApp::PromptAndOpenDocument(int kind)
{
    CString path;
    // FALSE covers a cancelled dialog as well as a project that did not open.
    return ChooseDocumentFile(path, kind) && OpenDocumentFile(path) != nullptr;
}

void COrvApp::RefreshDocumentFonts()
{
    for (POSITION tp = GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = GetNextDocTemplate(tp);
        // GetNextDoc stands inside the condition, so the walk moves on even past a document that
        // is not a project.
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;)
            if (auto* doc = dynamic_cast<COrvDoc*>(tpl->GetNextDoc(dp)))
                doc->PurgeDocumentFaces();
    }
}

// ---- printers and paper -------------------------------------------------------------------------

HGLOBAL COrvApp::GetDevMode(BOOL refresh)
{
    // GetDevNames does the work for both handles, since selecting a printer sets the names and the
    // device mode together.
    if (refresh)
        GetDevNames(TRUE);
    return m_hDevMode;
}

HGLOBAL COrvApp::GetDevNames(BOOL refresh)
{
    // The framework's printer selection: the default printer when none is chosen yet.
    if (refresh && !m_hDevNames) {
        // GetDefaults fetches the default printer without showing a dialog. The handles it
        // allocates pass to the application through SelectPrinter, so they are not freed here.
        CPrintDialog defaults(TRUE);
        if (defaults.GetDefaults())
            SelectPrinter(defaults.m_pd.hDevNames, defaults.m_pd.hDevMode);
    }
    return m_hDevNames;
}

// SelectPrinter takes the names first, the reverse of this method's order.
void COrvApp::SetDevModeAndNames(HGLOBAL devMode, HGLOBAL devNames) { SelectPrinter(devNames, devMode); }

// Rebuilds both printer entries and their paper from the current printer selection, then tells the
// open documents. Call it after any change to the selection or to the printers' settings.
void COrvApp::UpdatePaperInfo()
{
    for (int16_t i = 0; i < 2; ++i) {
        CPrinterInfo& printer = m_printerInfo[i];
        printer.Update(m_hDevNames, m_hDevMode, i, TRUE);
        // The page as a sheet of one cell: the paper, the user's margins kept at least at
        // what the printer cannot print, in the configured margin style.
        CLabelSheetLayout& paper = m_paperInfo[i];
        paper.InitSingleLabel(SIZE{printer.m_paperSize[0], printer.m_paperSize[1]},
                              SIZE{printer.m_printableSize[0], printer.m_printableSize[1]}, printer.m_margins,
                              static_cast<WORD>(printer.m_continuousPaper), static_cast<WORD>(m_config.marginStyle));
        // The minimum must be in place before RecomputeMargins, which would otherwise work with an
        // older one.
        std::copy(printer.m_physicalMargins, printer.m_physicalMargins + 4, paper.m_minimum);
        paper.RecomputeMargins();
        // The page's origin is the alignment the user measured for the printer: every page
        // printed on this paper is moved by it.
        paper.m_originX = printer.m_offsets[0];
        paper.m_originY = printer.m_offsets[1];
        paper.m_name = printer.m_name;
    }
    // One program-wide setting, taken from the first printer entry only.
    SetFastBitmapPrinting(m_printerInfo[0].m_fastBitmaps);
    // Comes last, so that documents asking for the paper find both entries already renewed.
    for (POSITION tp = GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;)
            if (auto* doc = dynamic_cast<COrvDoc*>(tpl->GetNextDoc(dp)))
                doc->UpdatePaperInfo();
    }
}

void COrvApp::OnPrinterAlignment()
{
    if (RunPrinterAlignment(&m_printerInfo[0], &m_printerInfo[1], m_pMainWnd))
        UpdatePaperInfo();
}

void COrvApp::OnFilePrintSetup()
{
    CPrintDialog setup(TRUE);
    // DoPrintDialog puts the chosen printer into the framework's handles, which UpdatePaperInfo
    // then reads.
    if (DoPrintDialog(&setup) == IDOK)
        UpdatePaperInfo();
}

// ---- new projects -------------------------------------------------------------------------------

void COrvApp::OnUpdateFileNew(CCmdUI* ui) { ui->Enable(m_pMainWnd != nullptr); }

void COrvApp::OnFileNew()
{
    // The limit is checked first, so the user does not choose a new project only to be refused.
    if (CanOpenAnotherDocument())
        DoFileNew();
}
