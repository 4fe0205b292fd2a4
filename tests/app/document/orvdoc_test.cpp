// The document class: new projects of every type with their page, orientation and panels;
// saving as a compound file that the distribution's readers list; opening again; the
// working copy that goes with the document; files that are not projects.
#include "tests/app/document/support/document_fixture.h"

#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "platform/ole/storage.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "app/core/olderdocuments.h"
#include "pageobjects/objecttable.h"
#include "platform/commdlg/dlgs.h"
#include "platform/user/dialog.h"
#include "platform/user/testdriver.h"
#include "tests/pageobjects/objecttablewriter.h"
#include "tests/support/child_process.h"
#include "tests/support/file_state.h"
#include "tests/support/run_tool.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

std::string RunShell(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

std::string Quote(const std::string& s)
{
    std::string quoted = "'";
    for (char c : s)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// One panel as the project types' tables give it: per mille of the page, per mille of a
// quarter-inch margin (450 units) at the folds.
struct PanelRow {
    int l, t, r, b, fl, ft, fr, fb;
};
RECT Expected(const PanelRow& p, LONG w, LONG h)
{
    return RECT{w * p.l / 1000 + 450 * p.fl / 1000, h * p.t / 1000 + 450 * p.ft / 1000,
                w * p.r / 1000 - 450 * p.fr / 1000, h * p.b / 1000 - 450 * p.fb / 1000};
}

struct NewCase {
    const char* name;
    int16_t type;
    int16_t orientation;
    int16_t variant;
    LONG pages;
    std::vector<PanelRow> panels;
};
void PrintTo(const NewCase& c, std::ostream* os) { *os << c.name; }

const PanelRow kWhole{0, 0, 1000, 1000, 0, 0, 0, 0};

class NewProjectTest : public DocumentTest, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewProjectTest, TakesItsPageOrientationPanelsAndAWorkingCopy)
{
    const NewCase& c = GetParam();
    std::unique_ptr<COrvDoc> doc = NewDocument(c.type, c.orientation, c.variant);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetProjectInfo().m_type, c.type);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetKind(), 256);
    EXPECT_EQ(doc->GetPrinterIndex(), c.orientation);
    RECT page;
    doc->GetPageBounds(&page);
    const LONG w = c.orientation ? kPageHeight : kPageWidth, h = c.orientation ? kPageWidth : kPageHeight;
    EXPECT_EQ(page.right, w);
    EXPECT_EQ(page.bottom, h);
    EXPECT_EQ(doc->GetPageCount(), c.pages);
    EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
    ASSERT_EQ(doc->GetProjectInfo().m_panelCount, static_cast<int16_t>(c.panels.size()));
    for (size_t i = 0; i < c.panels.size(); ++i) {
        RECT r;
        doc->GetPanelBounds(&r, static_cast<int16_t>(i));
        RECT e = Expected(c.panels[i], w, h);
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({e.left, e.top, e.right, e.bottom}))
            << "panel " << i;
    }
    // The working copy: one private file in the user's temporary folder, gone with the document.
    std::vector<std::string> temps = TempFiles();
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(temps[0].rfind("~001D", 0), 0u) << temps[0];
    struct stat st {};
    ASSERT_EQ(stat(DosPathToHost("C:\\TMP\\" + temps[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    doc.reset();
    EXPECT_TRUE(TempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, NewProjectTest,
    ::testing::Values(
        NewCase{"poster", 1, 0, 0, 1, {kWhole}}, NewCase{"poster_landscape", 1, 1, 0, 1, {kWhole}},
        NewCase{"card_fold1", 2, 0, 1, 1,
                {{0, 0, 500, 500, 0, 0, 1000, 1000}, {0, 500, 1000, 1000, 0, 1000, 0, 0},
                 {500, 0, 1000, 500, 1000, 0, 0, 1000}}},
        NewCase{"card_fold2", 2, 0, 2, 1,
                {{0, 0, 500, 500, 0, 0, 1000, 1000}, {500, 0, 1000, 1000, 1000, 0, 0, 0},
                 {0, 500, 500, 1000, 0, 1000, 1000, 0}}},
        NewCase{"banner", 3, 1, 0, 1, {{0, 0, 1000, 1000, 2000, 0, 2000, 0}}},
        NewCase{"calendar", 4, 1, 0, 1, {kWhole}}, NewCase{"labels", 5, 0, 0, 1, {kWhole}},
        NewCase{"envelope", 6, 1, 0, 1, {kWhole}}, NewCase{"business_cards", 7, 1, 0, 1, {kWhole}},
        NewCase{"certificate", 8, 1, 0, 1, {kWhole}},
        NewCase{"note_card_fold2", 9, 0, 2, 1,
                {{0, 0, 500, 500, 0, 0, 1000, 1000}, {500, 0, 1000, 1000, 1000, 0, 0, 0},
                 {0, 500, 500, 1000, 0, 1000, 1000, 0}}},
        NewCase{"fax_cover", 10, 0, 0, 1, {kWhole}}, NewCase{"stationery", 11, 0, 0, 1, {kWhole}},
        NewCase{"newsletter", 12, 0, 0, 1, {kWhole}}, NewCase{"brochure", 13, 1, 3, 2, {kWhole}},
        NewCase{"half_fold_card", 14, 1, 1, 2,
                {{500, 0, 1000, 1000, 0, 0, 0, 0}, kWhole, {0, 0, 500, 1000, 0, 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<NewCase>& info) { return std::string(info.param.name); });

// A business-card sheet of ten cards 3.5 by 2 inches (the first 0.75 inch from the left and
// 0.5 from the top, the last row ending 0.5 inch above the bottom) on Letter paper: a card's
// page keeps empty as much of it as reaches past what the printer prints, at every edge; the
// two sides, and the top and bottom, take the larger of the two.
TEST_F(DocumentTest, ALabelPageKeepsEmptyWhatThePrinterCannotPrint)
{
    struct Case {
        const char* printer;
        double margins[4];  // the paper's left, top, right and bottom margins, inches
        LONG width, height;
    } cases[] = {
        {"prints to the edges", {0, 0, 0, 0}, 1800 * 7 / 2, 1800 * 2},
        {"a quarter inch all round: every card inside", {0.25, 0.25, 0.25, 0.25}, 1800 * 7 / 2, 1800 * 2},
        {"0.6 inch at the top: the top row 0.1 inch above", {0.25, 0.6, 0.25, 0.25}, 1800 * 7 / 2, 1800 * 9 / 5},
        {"0.6 inch at the bottom: the bottom row 0.1 inch below", {0.25, 0.25, 0.25, 0.6}, 1800 * 7 / 2,
         1800 * 9 / 5},
        {"an inch on the left: a quarter inch of the left column", {1.0, 0.25, 0.25, 0.25}, 1800 * 3, 1800 * 2},
        {"an inch on the right: a quarter inch of the right column", {0.25, 0.25, 1.0, 0.25}, 1800 * 3, 1800 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        LONG margins[4];
        for (int i = 0; i < 4; ++i)
            margins[i] = static_cast<LONG>(c.margins[i] * 0x10000);
        for (CLabelSheetLayout& p : paper) {
            p.InitSingleLabel(SIZE{0x88000, 0xB0000}, SIZE{0x88000, 0xB0000}, margins, 0, 0);
            std::copy(margins, margins + 4, p.m_minimum);
            p.RecomputeMargins();
        }
        settings.SetBusinessCardSheet();
        std::unique_ptr<COrvDoc> doc = NewDocument(PROJECT_BUSINESS_CARDS);
        ASSERT_TRUE(doc);
        RECT page;
        doc->GetPageBounds(&page);
        EXPECT_EQ(page.right - page.left, c.width);
        EXPECT_EQ(page.bottom - page.top, c.height);
    }
}

class DocumentFileTest : public DocumentTest {
protected:
    // A poster with one rectangle, saved as PROJECTS\<name>.
    std::string SavedPoster(const std::string& name, RECT rect = RECT{1800, 1800, 5400, 3600})
    {
        std::unique_ptr<COrvDoc> doc = NewDocument(1);
        if (!doc)
            return {};
        AddRectangle(doc.get(), rect);
        const std::string path = "P:\\USER001\\PROJECTS\\" + name;
        EXPECT_TRUE(doc->DoSave(path.c_str(), TRUE));
        EXPECT_FALSE(doc->IsModified());
        return path;
    }
    static void AddRectangle(COrvDoc* doc, RECT rect)
    {
        auto* object = static_cast<CPlacedObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
        ASSERT_TRUE(object);
        object->SetRect(rect.left, rect.top, rect.right, rect.bottom);
        doc->GetCurrentObjectList()->AddTail(object);
        doc->SetModifiedFlag(TRUE);
    }
    std::string Host(const std::string& dos) { return DosPathToHost(dos); }
};

TEST_F(DocumentFileTest, SavedProjectIsACompoundFileThatTheDistributionsReadersList)
{
    const std::string path = SavedPoster("FIRST.ORV");
    const std::string host = Host(path);
    ASSERT_EQ(StgIsStorageFile(host.c_str()), S_OK);
    // python3-olefile: the stream and its header (text, 0x1A, 0, tag 0x4E4A, kind 256, 0).
    const std::string script =
        "import sys, olefile\n"
        "ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
        "print(sorted('/'.join(p) for p in ole.listdir()))\n"
        "print(ole.openstream('ORV Document').read(35).hex())\n";
    std::ofstream(dir.File("list.py")) << script;
    const std::string out = RunShell("/usr/bin/python3 " + Quote(dir.File("list.py")) + " " + Quote(host));
    std::string header;
    for (unsigned char c : std::string("Corvelliant Opal Document\r\n\x1A"))
        header += "0123456789abcdef"[c >> 4], header += "0123456789abcdef"[c & 15];
    EXPECT_EQ(out, "['ORV Document']\n" + header + "004a4e00010000\n");
    // libgsf's tool.
    ASSERT_FALSE(FindTool("gsf").empty()) << "gsf is not installed (scripts/setup.sh installs libgsf-bin)";
    EXPECT_NE(RunShell("gsf list " + Quote(host)).find("ORV Document"), std::string::npos);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(DocumentFileTest, ReopenedProjectIsTheSameAndUnchanged)
{
    const std::string path = SavedPoster("AGAIN.ORV", RECT{900, 1800, 4500, 7200});
    std::unique_ptr<COrvDoc> doc = OpenDocument(Host(path));
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetKind(), 256);
    EXPECT_EQ(doc->GetProjectInfo().m_type, 1);
    RECT page;
    doc->GetPageBounds(&page);
    EXPECT_EQ(page.right, kPageWidth);
    EXPECT_EQ(page.bottom, kPageHeight);
    CPageObject* first = doc->GetFirstObject();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetType(), OBJECT_RECTANGLE);
    EXPECT_EQ(first->Next(), nullptr);
    RECT bounds = first->GetBounds();
    EXPECT_EQ(std::vector<LONG>({bounds.left, bounds.top, bounds.right, bounds.bottom}),
              std::vector<LONG>({900, 1800, 4500, 7200}));
    EXPECT_EQ(TempFiles().size(), 1u);
    doc.reset();
    EXPECT_TRUE(TempFiles().empty());
}

// A save over a project keeps the file the user's as it was: its permission bits stay, and a
// link to it stays a link while the project it names takes the new contents; nothing else is
// left in the folder.
TEST_F(DocumentFileTest, SavingOverAProjectKeepsItsModeAndGoesThroughALink)
{
    const std::string real = Host(SavedPoster("REAL.ORV"));
    const std::string folder = std::filesystem::path(real).parent_path().string();
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = folder + "/LINKED.ORV";
    std::filesystem::create_symlink("REAL.ORV", link);
    {
        std::unique_ptr<COrvDoc> doc = OpenDocument(link);
        ASSERT_TRUE(doc);
        AddRectangle(doc.get(), RECT{1800, 3600, 3600, 5400});
        EXPECT_TRUE(doc->DoSave(link.c_str(), TRUE));
    }
    EXPECT_TRUE(filestate::IsLink(link));
    EXPECT_EQ(filestate::Mode(real), 0640u);
    EXPECT_EQ(filestate::Names(folder), (std::vector<std::string>{"LINKED.ORV", "REAL.ORV"}));
    std::unique_ptr<COrvDoc> again = OpenDocument(real);
    ASSERT_TRUE(again);
    int objects = 0;
    for (CPageObject* o = again->GetFirstObject(); o; o = o->Next())
        ++objects;
    EXPECT_EQ(objects, 2);
}

// A file holding the document stream's bytes alone opens, and is saved as a compound file.
TEST_F(DocumentFileTest, APlainFileOfTheStreamOpensAndIsSavedAsACompoundFile)
{
    const std::string path = SavedPoster("WHOLE.ORV");
    std::vector<uint8_t> stream;
    {
        IStorage* root = nullptr;
        ASSERT_EQ(StgOpenStorage(Host(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root),
                  S_OK);
        IStream* s = nullptr;
        ASSERT_EQ(root->OpenStream("ORV Document", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
        uint8_t buffer[4096];
        ULONG got = 0;
        while (s->Read(buffer, sizeof buffer, &got) == S_OK && got > 0)
            stream.insert(stream.end(), buffer, buffer + got);
        s->Release();
        root->Release();
    }
    const std::string plain = Host("P:\\USER001\\PROJECTS\\PLAIN.ORV");
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    ASSERT_EQ(StgIsStorageFile(plain.c_str()), S_FALSE);
    std::unique_ptr<COrvDoc> doc = OpenDocument(plain);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->GetFirstObject());
    EXPECT_EQ(doc->GetFirstObject()->GetType(), OBJECT_RECTANGLE);
    doc->SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc->DoSave(plain.c_str(), TRUE));
    EXPECT_EQ(StgIsStorageFile(plain.c_str()), S_OK);
}

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;  // empty with missing: no file at all
    bool missing;
    const char* message;  // the box's text, %1 standing for the file
};
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public DocumentTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, OpeningSaysWhyAndLeavesNothingOpen)
{
    const BadFile& c = GetParam();
    const std::string host = dir.File(std::string(c.name) + ".ORV");
    if (!c.missing)
        std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(OpenDocument(host));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    std::string expected = c.message;
    expected.replace(expected.find("%1"), 2, host);
    EXPECT_EQ(boxes.Shown()[0].text, expected);
    EXPECT_TRUE(TempFiles().empty());
}

constexpr const char* kReadError = "An error happened while %1 was read.";

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// A stream image whose header says kind.
std::vector<uint8_t> Header(uint16_t tag, uint16_t kind)
{
    std::vector<uint8_t> bytes = Text(std::string("Corvelliant Opal Document\r\n\x1A", 28) + std::string(1, '\0'));
    for (uint16_t w : {tag, kind, uint16_t(0)})
        bytes.push_back(uint8_t(w)), bytes.push_back(uint8_t(w >> 8));
    bytes.resize(bytes.size() + 64, 0);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    NotProjects, BadFileTest,
    ::testing::Values(BadFile{"missing", {}, true, "%1 could not be found. Check the name and the folder."},
                      BadFile{"empty", {}, false, kReadError},
                      BadFile{"another_program", Text("%PDF-1.4\n%\xE2\xE3\n"), false, kReadError},
                      BadFile{"newer_kind", Header(0x4E4A, 0x0102), false, kReadError},
                      BadFile{"no_database", Header(0x4E4A, 0x0100), false, kReadError}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The kind word of the header as it stands in the document stream of a compound file (or of
// the working copy).
int StreamKind(const std::string& host)
{
    IStorage* root = nullptr;
    if (StgOpenStorage(host.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &root) != S_OK)
        return -1;
    IStream* s = nullptr;
    int kind = -1;
    if (root->OpenStream("ORV Document", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) == S_OK) {
        uint8_t head[35] = {};
        ULONG got = 0;
        if (s->Read(head, sizeof head, &got) == S_OK && got == sizeof head)
            kind = head[31] | head[32] << 8;
        s->Release();
    }
    root->Release();
    return kind;
}

class DocumentDialogTest : public DocumentFileTest {
protected:
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        DocumentFileTest::TearDown();
    }
    TestDriver driver;
    // The save dialog is the application's.
    CWinApp app{"orv"};
};

// A template opened for work is a document in its working copy, but keeps its kind, so that
// saving asks for a name instead of writing over the template; after saving it is a document.
TEST_F(DocumentDialogTest, ATemplateIsNotSavedOverWithoutANewName)
{
    GetDocumentContext().makeTemplates = TRUE;
    const std::string path = "P:\\USER001\\PROJECTS\\BASE.ORV";
    {
        std::unique_ptr<COrvDoc> doc = NewDocument(1);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->GetKind(), 257);
        ASSERT_TRUE(doc->SaveWithBackup(path.c_str(), TRUE, FALSE, FALSE, nullptr, nullptr));
    }
    GetDocumentContext().makeTemplates = FALSE;
    const std::vector<uint8_t> before = Bytes(Host(path));
    ASSERT_EQ(StreamKind(Host(path)), 257);

    std::unique_ptr<COrvDoc> doc = OpenDocument(Host(path));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetKind(), 257);
    EXPECT_EQ(StreamKind(DosPathToHost(doc->GetWorkingFile())), -1);  // held exclusively
    // Save asks for a name: Cancel leaves the template as it was.
    int asked = 0;
    ScriptModalDialogs({[&](HWND h) {
        ++asked;
        ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_FALSE(doc->DoSave(doc->GetPathName(), TRUE));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Bytes(Host(path)), before);
    // A name given: the document is saved there, as a document.
    ScriptModalDialogs({[&](HWND h) {
        ::SetDlgItemText(h, CDC_EDT1, "P:\\USER001\\PROJECTS\\MINE.ORV");
        ::SendMessage(h, WM_COMMAND, IDOK, 0);
    }});
    ASSERT_TRUE(doc->DoSave(doc->GetPathName(), TRUE));
    EXPECT_EQ(doc->GetKind(), 256);
    EXPECT_EQ(StreamKind(Host("P:\\USER001\\PROJECTS\\MINE.ORV")), 256);
    EXPECT_EQ(Bytes(Host(path)), before);
}

// Saving twice replaces the file whole; a save that cannot write where it is asked to says
// so, keeps the document modified and leaves the file and its folder as they were.
TEST_F(DocumentFileTest, ASaveThatCannotWriteSaysSoAndKeepsTheFile)
{
    const std::string path = SavedPoster("KEPT.ORV");
    const std::string host = Host(path);
    const std::vector<uint8_t> before = Bytes(host);
    std::unique_ptr<COrvDoc> doc = OpenDocument(host);
    ASSERT_TRUE(doc);
    AddRectangle(doc.get(), RECT{0, 0, 900, 900});
    // A folder that does not exist.
    {
        ScriptedMessageBoxes boxes;
        EXPECT_FALSE(doc->SaveWithBackup(dir.File("nowhere/X.ORV").c_str(), TRUE, FALSE, FALSE, nullptr, nullptr));
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, dir.File("nowhere/X.ORV") + " could not be saved: its folder cannot be found.");
        EXPECT_TRUE(doc->IsModified());
    }
    // A folder the user may not write (as an ordinary user: the superuser may write anywhere).
    const std::string folder = std::filesystem::path(host).parent_path().string();
    chmod(dir.Path().c_str(), 0755);
    for (const char* d : {"drive-p", "drive-p/USER001"})
        chmod(dir.File(d).c_str(), 0755);
    chmod(host.c_str(), 0644);
    chmod(folder.c_str(), 0555);
    auto attempt = [&]() -> int {
        ScriptedMessageBoxes boxes;
        if (doc->DoSave(host.c_str(), TRUE))
            return 1;
        if (boxes.Shown().size() != 1 || boxes.Shown()[0].text != host + " could not be written: it is read-only, "
                                                                         "in use, or you may not write it.")
            return 2;
        return doc->IsModified() ? 0 : 3;
    };
    if (geteuid() == 0) {
        CChildProcess child([&](CChildProcess&) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                return 10;
            return attempt();
        });
        ASSERT_TRUE(child.Started());
        const int result = child.Wait();
        EXPECT_EQ(result, 0) << CChildProcess::Describe(result);
    } else {
        EXPECT_EQ(attempt(), 0);
    }
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(Bytes(host), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    // Written again where it may: the file holds both rectangles now.
    ASSERT_TRUE(doc->DoSave(host.c_str(), TRUE));
    std::unique_ptr<COrvDoc> again = OpenDocument(host);
    ASSERT_TRUE(again && again->GetFirstObject() && again->GetFirstObject()->Next());
}

// The file system stops the save at every length the new file could reach (a file size
// limit, so every write, the working copy's and the new file's, is cut somewhere): the
// file on disk is always the previous one, whole, with nothing left beside it.
TEST_F(DocumentFileTest, ASaveInterruptedAtAnyWriteLeavesThePreviousFileWhole)
{
    const std::string path = SavedPoster("WHOLE.ORV");
    const std::string host = Host(path);
    const std::vector<uint8_t> before = Bytes(host);
    std::unique_ptr<COrvDoc> doc = OpenDocument(host);
    ASSERT_TRUE(doc);
    for (int i = 0; i < 20; ++i)
        AddRectangle(doc.get(), RECT{i * 100, i * 100, i * 100 + 900, i * 100 + 900});
    const std::string folder = std::filesystem::path(host).parent_path().string();
    size_t interrupted = 0;
    for (rlim_t limit = 0;; limit += 512) {
        CChildProcess child([&](CChildProcess&) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{limit, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0)
                return 10;
            ScriptedMessageBoxes boxes;
            return doc->DoSave(host.c_str(), TRUE) ? 0 : boxes.Shown().size() == 1 ? 1 : 2;
        });
        ASSERT_TRUE(child.Started());
        const int result = child.Wait();
        ASSERT_TRUE(result == 0 || result == 1) << "limit " << limit << ": " << CChildProcess::Describe(result);
        if (result == 0)
            break;
        ++interrupted;
        ASSERT_EQ(Bytes(host), before) << "limit " << limit;
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
            << "limit " << limit;
    }
    EXPECT_GT(interrupted, 2u);
    EXPECT_NE(Bytes(host), before);
}

// An older poster becomes a document with the objects the older file placed, marked
// modified, and saving it asks for a name.
TEST_F(DocumentDialogTest, AnOlderPosterIsConvertedAndSavingAsksForAName)
{
    const std::vector<uint8_t> bytes = OlderPosterWithOneFill();
    Put("P:\\USER001\\PROJECTS\\OLD.PST", std::string(bytes.begin(), bytes.end()));
    CConversionServices services;
    services.describeProject = [](const CConversionProject&, DirectoryCreationBlock&, RECT&) { return BOOL(TRUE); };
    SetConversionServices(services);
    InstallOlderDocumentImport();

    std::unique_ptr<COrvDoc> doc = OpenDocument(Host("P:\\USER001\\PROJECTS\\OLD.PST"));
    SetConversionServices(CConversionServices{});
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->GetFirstObject());
    EXPECT_EQ(doc->GetFirstObject()->GetType(), OBJECT_FILL);
    int asked = 0;
    ScriptModalDialogs({[&](HWND h) {
        ++asked;
        ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_FALSE(doc->DoSave(doc->GetPathName(), TRUE));
    EXPECT_EQ(asked, 1);
}

}  // namespace
