// Threads: one thread only.
// What documents take from the program they belong to: the choices a new document is made
// from, the paper and printer information of each orientation, the configuration's switches
// and book paths, where working copies live, and the program-wide document-open flags. The
// program fills the context at start-up (tests fill it themselves); documents read it while
// they are made, opened and saved.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

#include <cstdint>

class CDatabaseRecord;
class CDocument;
class CLabelSheetLayout;
class CNewProjectSettings;
class CPrinterInfo;

// What the program's naming of a project saved under a new name answers: the full path, and
// whether the pictures go into the project and the file into the user's own projects with
// its friendly name and description.
struct CSaveNameChoice {
    CString path;
    BOOL keepPictures = FALSE;
    BOOL addToCollection = FALSE;
    CString friendlyName;
    CString description;
};

struct CDocumentContext {
    // The File New flow's choices a new document is made from: its orientation, layout
    // variant and sheet (a sheet without a size: the paper information of the orientation).
    // None: portrait on the paper information.
    const CNewProjectSettings* newProject = nullptr;
    // The page of each orientation as a sheet of one cell, and the printers it comes from
    // (index 0 portrait, 1 landscape); none until the program has them.
    CLabelSheetLayout* paperInfo[2] = {};
    CPrinterInfo* printerInfo[2] = {};
    // [Debug] EditTemplates, MakeTemplates, FixTemplates.
    BOOL editTemplates = FALSE;
    BOOL makeTemplates = FALSE;
    BOOL fixTemplates = FALSE;
    // The program's default text size in points ([Fonts] DefaultSize).
    int16_t defaultTextSize = 36;
    // [Configuration] AddressBookV3 and SenderBook as configured (not resolved).
    CString addressBook = "[[A]]\\ADDRESS.ABK";
    CString senderBook = "[[A]]\\SENDER\\SENDER.ABK";
    // The folder of working copies (the user's temporary folder; empty: the system's) and
    // the prefix their names start with, numbered with the user ("~001D").
    CString tempDirectory;
    char tempPrefix[6] = "~xxxD";
    // While an older document is converted (the program shows its progress); none: nothing shown.
    void (*beginConversion)() = nullptr;
    void (*endConversion)() = nullptr;
    // The content catalogue: whether a file is an item of one of its collections, and adding
    // or updating a saved file there (FALSE when that failed); none while there is no catalogue.
    BOOL (*isCatalogueItem)(LPCSTR path) = nullptr;
    BOOL (*addToCatalogue)(LPCSTR path, LPCSTR description, LPCSTR keywords, BOOL noDescription) = nullptr;
    // Naming a project saved under a new name (the program's save-project dialog), from the
    // proposed name without its extension and folder (empty: the user's projects); TRUE with
    // the choice when the user confirmed. None: the framework's save dialog.
    BOOL (*chooseSaveName)(CDocument* document, LPCSTR name, LPCSTR folder, CSaveNameChoice& choice) = nullptr;
    // Choosing a label sheet or (envelope set) an envelope size for a project from the
    // program's lists, the current one offered first: TRUE with the choice when the user
    // chose one. None: the commands do nothing.
    BOOL (*chooseSheet)(CDocument* document, BOOL envelope, const CLabelSheetLayout& current,
                        CLabelSheetLayout& chosen) = nullptr;
    // A picture's file cannot be opened: 1 with another file's reference in the result (an
    // import info), 0 to leave it missing; tries (a WORD) persists between the calls for one
    // picture. None: pictures stay missing.
    LONG (*locateMissingPicture)(CDocument* document, CDatabaseRecord* graphic, LPARAM result, LPARAM tries) = nullptr;
};

CDocumentContext& GetDocumentContext();
// The new-project choices of the context: the orientation (0 or 1) and the layout variant.
int16_t NewPaperIndex();
int16_t NewLayoutVariant();
// The context's paper information of an orientation, or a Letter sheet with quarter-inch
// borders while the program has none.
const CLabelSheetLayout& ProgramPaper(int16_t index);

// The document-open flags: one program-wide value set around the creation of a document
// and copied by it.
namespace docopen {
constexpr WORD Hidden = 1;           // hidden or scratch documents
constexpr WORD Clipboard = 2;        // the clipboard's documents
constexpr WORD Preview = 4;          // previews and outside readers
constexpr WORD CommandLine = 8;      // opened from the command line or the shell
constexpr WORD Reader = 16;          // other readers of projects
constexpr WORD NewFromProject = 32;  // opened as the source of a new project
constexpr WORD Extracted = 64;       // extracted from a container
}  // namespace docopen

WORD GetDocumentOpenFlags();
void SetDocumentOpenFlags(WORD flags);

// Sets the flags for its life and puts the earlier value back.
class CDocumentOpenScope {
public:
    explicit CDocumentOpenScope(WORD flags) : m_saved(GetDocumentOpenFlags()) { SetDocumentOpenFlags(flags); }
    ~CDocumentOpenScope() { SetDocumentOpenFlags(m_saved); }
    CDocumentOpenScope(const CDocumentOpenScope&) = delete;
    CDocumentOpenScope& operator=(const CDocumentOpenScope&) = delete;

private:
    WORD m_saved;
};
