// The open and save dialogs driven through their controls and keys: filters, initial
// folder and file, browsing, the hook's notices in order, the answers written back,
// custom templates, and bad input that must leave the caller's buffer alone.
#include "commdlg_fixture.h"

#include "platform/kernel/memory.h"

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace cdtest;

namespace {

// Labels and patterns alternate, each ended by a zero, and the literal's own terminator supplies
// the extra zero that ends the list. Filter indexes count pairs from 1, so 1 is text, 2 is
// pictures and 3 is all files.
const char kFilter[] = "Text Files (*.txt)\0*.txt\0Pictures (*.bmp;*.orp)\0*.bmp;*.orp\0All Files (*.*)\0*.*\0";

// One notice as RecordingHook saw it. The label is copied at that moment because it changes as the
// dialog moves between folders.
struct HookCall {
    UINT msg;
    WPARAM wParam;
    DWORD lParam;
    std::string label;  // the current-directory label when the notice came
};

// The hook is a plain function with no pointer to the test, so both reach the record through this
// static. It outlives a test, which is why SetUp clears it.
std::vector<HookCall>& Calls()
{
    static std::vector<HookCall> calls;
    return calls;
}
// How many more file-OK notices RecordingHook will refuse; a test sets it before opening the
// dialog.
UINT& RejectOks()
{
    static UINT n = 0;
    return n;
}

// Writes down the dialog's initialisation and registered notices; the first
// RejectOks() file-OK notices keep the dialog open.
UINT RecordingHook(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Registered messages get their numbers at run time, so they are looked up by name and can't
    // be used as case labels.
    static const UINT lbsel = RegisterWindowMessage(LBSELCHSTRING);
    static const UINT fileOk = RegisterWindowMessage(FILEOKSTRING);
    char label[256] = {};
    GetDlgItemText(dlg, CDC_STC1, label, sizeof label);
    if (msg == WM_INITDIALOG) {
        Calls().push_back({msg, 0, 0, label});
        return TRUE;
    }
    if (msg == lbsel || msg == fileOk) {
        Calls().push_back({msg, wParam, static_cast<DWORD>(lParam), label});
        // A nonzero answer to file-OK refuses the file. With the counter at 1, the first notice is
        // refused and the second goes through.
        if (msg == fileOk && RejectOks() > 0) {
            --RejectOks();
            return 1;
        }
    }
    return 0;
}

// Each test starts from a fresh OPENFILENAME whose buffers belong to the fixture and are zeroed.
// Tests set only the fields they care about, and may point lpstrFile at a smaller buffer of their
// own.
class FileDialogTest : public CommDlgTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the folders and maps the drives the
        // dialogs browse.
        CommDlgTest::SetUp();
        Calls().clear();
        // Left over from a failed test, a count above zero would make the next recording test
        // refuse a file it should accept.
        RejectOks() = 0;
        std::memset(file, 0, sizeof file);
        std::memset(title, 0, sizeof title);
        ofn = OPENFILENAME{};
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = sizeof title;
    }
    char file[260];
    char title[64];
    OPENFILENAME ofn;
};

// The steps copy what the dialog shows into locals while its window exists, and the expectations
// run after GetOpenFileName has returned.
TEST_F(FileDialogTest, OpensInTheInitialFolderWithTheChosenFilterAndAnswersThePickedFile)
{
    ofn.nFilterIndex = 1;
    ofn.lpstrInitialDir = "C:\\ORV";
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    std::vector<std::string> types, files, dirs, places;
    std::string label, edit;
    // Both start as true so that the expectations below fail if the script never ran.
    bool readOnlyShown = true, helpShown = true;
    std::string caption;
    Script({[&](HWND h) {
                types = Items(h, CDC_CMB1, true);
                files = Items(h, CDC_LST1);
                dirs = Items(h, CDC_LST2);
                places = Items(h, CDC_CMB2, true);
                label = Text(h, CDC_STC1);
                edit = Text(h, CDC_EDT1);
                readOnlyShown = IsWindowVisible(GetDlgItem(h, CDC_CHX1));
                helpShown = IsWindowVisible(GetDlgItem(h, CDC_HELP));
                char c[64] = {};
                GetWindowText(h, c, sizeof c);
                caption = c;
                Shot(h, "open");
                ClickItem(h, CDC_LST1, 1);  // NOTES.TXT after README.TXT? sorted: NOTES, README
            },
            [&](HWND h) {
                // This overwrites the value from the first step, so the later expectation is about
                // the edit after the click, when it holds the selected name.
                edit = Text(h, CDC_EDT1);
                driver.Key(VK_RETURN);
            }});
    ASSERT_TRUE(GetOpenFileName(&ofn)) << CommDlgExtendedError();
    EXPECT_EQ(types, (std::vector<std::string>{"Text Files (*.txt)", "Pictures (*.bmp;*.orp)", "All Files (*.*)"}));
    EXPECT_EQ(files, (std::vector<std::string>{"NOTES.TXT", "README.TXT"}));
    // The folder list runs from the root down to the current folder, followed by that folder's
    // subfolders, here ART and USER001.
    EXPECT_EQ(dirs, (std::vector<std::string>{"C:\\", "ORV", "ART", "USER001"}));
    EXPECT_EQ(label, "C:\\ORV");
    // The drives come first, then Home, then the XDG folders. The fixture also names a desktop
    // folder that is the home itself and a videos folder that doesn't exist, and neither is
    // listed.
    EXPECT_EQ(places, (std::vector<std::string>{"c:", "d: [DISK2]", "Home", "Pictures", "Music"}));
    EXPECT_FALSE(readOnlyShown);
    EXPECT_FALSE(helpShown);
    EXPECT_EQ(caption, "Open");
    EXPECT_EQ(edit, "README.TXT");
    EXPECT_STREQ(file, "C:\\ORV\\README.TXT");
    EXPECT_STREQ(title, "README.TXT");
    // Both offsets count from 0. "C:\ORV\" is 7 characters, so the name starts at 7; README takes
    // 7 to 12 and the dot 13, so the extension starts at 14.
    EXPECT_EQ(ofn.nFileOffset, 7);
    EXPECT_EQ(ofn.nFileExtension, 14);
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogTest, TheTypeComboAndTypedPatternsRefilterTheList)
{
    ofn.nFilterIndex = 3;
    // The buffer starts with a name so that the check at the end can tell an untouched buffer from
    // a cleared one.
    std::strcpy(file, "C:\\ORV\\PAGE.ORP");
    std::vector<std::string> all, pictures, typed;
    std::string editAfterType;
    Script({[&](HWND h) {
                all = Items(h, CDC_LST1);
                SetFocus(GetDlgItem(h, CDC_CMB1));
                driver.Key(VK_UP);  // from "All Files" to "Pictures"
            },
            [&](HWND h) {
                pictures = Items(h, CDC_LST1);
                Type(h, CDC_EDT1, "*.ini");
            },
            [&](HWND h) { driver.Key(VK_RETURN); },
            [&](HWND h) {
                // Enter on a typed pattern refilters the list instead of closing the dialog.
                // Nothing in C:\ORV matches *.ini, because USER.INI is one level down in USER001,
                // so the list is empty while the edit keeps the pattern.
                typed = Items(h, CDC_LST1);
                editAfterType = Text(h, CDC_EDT1);
                driver.Key(VK_ESCAPE);
            }});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // A cancelled dialog and a failed one both return FALSE; the zero code marks this as a cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(all, (std::vector<std::string>{"COVER.BMP", "NOTES.TXT", "PAGE.ORP", "README.TXT"}));
    EXPECT_EQ(pictures, (std::vector<std::string>{"COVER.BMP", "PAGE.ORP"}));
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(editAfterType, "*.ini");
    EXPECT_STREQ(file, "C:\\ORV\\PAGE.ORP");  // a cancelled dialog leaves the buffer as it was
}

TEST_F(FileDialogTest, BrowsingFoldersNotifiesTheHookAndTheFileOkVerdictDecides)
{
    ofn.lpstrInitialDir = "C:\\ORV";
    ofn.nFilterIndex = 3;
    ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    ofn.lpfnHook = RecordingHook;
    RejectOks() = 1;
    bool openAfterReject = false;
    std::vector<std::string> userFiles;
    // The row is looked up by name because the list also holds the folders above the current one.
    Script({[&](HWND h) { DoubleClickItem(h, CDC_LST2, IndexOf(h, CDC_LST2, "USER001")); },
            [&](HWND h) {
                userFiles = Items(h, CDC_LST1);
                DoubleClickItem(h, CDC_LST1, 0);  // USER.INI: the hook says stay
            },
            [&](HWND h) {
                openAfterReject = IsWindow(h) && IsWindowVisible(h);
                // The refused file is still in the edit, so Enter offers it again, and this time
                // the hook accepts it.
                driver.Key(VK_RETURN);
            }});
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_TRUE(openAfterReject);
    EXPECT_EQ(userFiles, (std::vector<std::string>{"USER.INI"}));
    EXPECT_STREQ(file, "C:\\ORV\\USER001\\USER.INI");
    // Without OFN_NOCHANGEDIR the current directory follows the folder browsed.
    EXPECT_EQ(GetCurrentDirectoryString(), "C:\\ORV\\USER001");

    // Registering the same strings again gives the numbers the hook got, so the recorded messages
    // can be compared.
    const UINT lbsel = RegisterWindowMessage(LBSELCHSTRING), fileOk = RegisterWindowMessage(FILEOKSTRING);
    std::vector<std::pair<UINT, std::string>> got;
    for (const HookCall& c : Calls())
        got.emplace_back(c.msg, c.label);
    // Order matters here. The double-click's first click gives a notice while the label still
    // shows C:\ORV, and opening the folder gives the next one with the new label. The two file-OK
    // entries at the end are the refused one and the accepted one.
    const std::vector<std::pair<UINT, std::string>> want = {
        {WM_INITDIALOG, "C:\\ORV"},   {lbsel, "C:\\ORV"},           // the first notice shows the initial folder
        {lbsel, "C:\\ORV"},                                         // the click that selects USER001
        {lbsel, "C:\\ORV\\USER001"},  {lbsel, "C:\\ORV\\USER001"},  // USER.INI selected in the file list
        {fileOk, "C:\\ORV\\USER001"}, {fileOk, "C:\\ORV\\USER001"},
    };
    EXPECT_EQ(got, want);
    // A failed EXPECT_EQ doesn't stop the test, so the size is asserted before entries 1 and 4 are
    // read by index.
    ASSERT_EQ(Calls().size(), want.size());
    EXPECT_EQ(Calls()[1].wParam, static_cast<WPARAM>(CDC_LST2));
    EXPECT_EQ(Calls()[4].wParam, static_cast<WPARAM>(CDC_LST1));
    // The low word is the index of the selected item, 0 for USER.INI, and the high word is the
    // kind of selection change.
    EXPECT_EQ(Calls()[4].lParam, MAKELONG(0, CD_LBSELCHANGE));
}

// Subclasses the file list and writes down what reaches it, as the program's virtual
// file list does to add its own entries once the dialog has refilled the list.
std::vector<std::string>& ListLog()
{
    static std::vector<std::string> log;
    return log;
}
// The list's previous window procedure, stored by SubclassingHook. LoggingList hands every message
// on to it, so the list keeps working while it is watched.
WNDPROC& ListSuper()
{
    static WNDPROC p = nullptr;
    return p;
}
LRESULT LoggingList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == LB_RESETCONTENT)
        ListLog().push_back("reset");
    else if (msg == LB_ADDSTRING)
        ListLog().push_back(reinterpret_cast<const char*>(lParam));
    else if (msg == WM_SETREDRAW) {
        ListLog().push_back(wParam ? "redraw on" : "redraw off");
        if (wParam) {
            // The list handles the message first, so redrawing is already on when the extra entry
            // goes in. Its result is kept, because the caller must get the answer to WM_SETREDRAW
            // and not the one to LB_ADDSTRING.
            LRESULT r = CallWindowProc(ListSuper(), hwnd, msg, wParam, lParam);
            // Calling the previous procedure directly bypasses LoggingList, so VIRTUAL.TXT appears
            // in the list but not in the log.
            CallWindowProc(ListSuper(), hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("VIRTUAL.TXT"));
            return r;
        }
    }
    return CallWindowProc(ListSuper(), hwnd, msg, wParam, lParam);
}
UINT SubclassingHook(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        // At WM_INITDIALOG the controls already exist, so the list can be subclassed before the
        // user does anything.
        ListSuper() = SetWindowProc(GetDlgItem(dlg, CDC_LST1), LoggingList);
        return TRUE;
    }
    return 0;
}

TEST_F(FileDialogTest, TheFileListIsRefilledWithRedrawingOffAndTurnedOnLast)
{
    ofn.lpstrInitialDir = "C:\\ORV";
    ofn.nFilterIndex = 1;
    ofn.Flags = OFN_ENABLEHOOK;
    ofn.lpfnHook = SubclassingHook;
    // The log is static and the fixture doesn't clear it, so the test does so before the dialog
    // opens.
    ListLog().clear();
    std::vector<std::string> shown;
    Script({[&](HWND h) {
                // Choosing another type refills the list: this is the refill after subclassing.
                SetFocus(GetDlgItem(h, CDC_CMB1));
                driver.Key(VK_DOWN);
            },
            [&](HWND h) {
                shown = Items(h, CDC_LST1);
                driver.Key(VK_ESCAPE);
            }});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // The log must hold exactly one refill. If redrawing came on before the last name was added, a
    // subclass that adds its entries at that point would act on a half-filled list.
    EXPECT_EQ(ListLog(), (std::vector<std::string>{"redraw off", "reset", "COVER.BMP", "PAGE.ORP", "redraw on"}));
    // VIRTUAL.TXT is still there, which shows that the dialog didn't reset the list after turning
    // redrawing on.
    EXPECT_EQ(shown, (std::vector<std::string>{"COVER.BMP", "PAGE.ORP", "VIRTUAL.TXT"}));
}

TEST_F(FileDialogTest, SaveAppendsTheDefaultExtensionAndAsksBeforeReplacing)
{
    struct Case {
        const char* name;
        const char* typed;
        std::vector<int> answers;  // message boxes, in order
        bool ok;
        const char* result;
        size_t boxes;
        // Rows that give six values get "txt"; only the last row sets its own.
        const char* defExt = "txt";
    };
    // "NOTES" becomes NOTES.txt, which names the existing NOTES.TXT because case doesn't count, so
    // the replace question appears. "picture.bmp" already has an extension and gets no second one.
    const Case cases[] = {
        {"new_name_gets_extension", "LETTER", {}, true, "C:\\ORV\\LETTER.txt", 0},
        {"existing_replaced_on_yes", "NOTES", {IDYES}, true, "C:\\ORV\\NOTES.txt", 1},
        {"existing_kept_on_no", "NOTES", {IDNO}, false, "", 1},
        {"other_extension_kept", "picture.bmp", {}, true, "C:\\ORV\\picture.bmp", 0},
        {"relative_folder", "USER001\\NEW", {}, true, "C:\\ORV\\USER001\\NEW.txt", 0},
        {"drive_absolute", "D:\\OUT", {}, true, "D:\\OUT.txt", 0},
        // A default extension given as a pattern ("*.txt") still gives "name.txt".
        {"pattern_as_default_extension", "LETTER", {}, true, "C:\\ORV\\LETTER.txt", 0, "*.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the previous row's answer would still be in the buffer, serving as the
        // starting name and hiding a row that wrote nothing.
        std::memset(file, 0, sizeof file);
        ofn.lpstrInitialDir = "C:\\ORV";
        ofn.lpstrDefExt = c.defExt;
        ofn.lpstrTitle = "Export";
        ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        ScriptedMessageBoxes boxes(c.answers);
        std::string caption;
        Script({[&](HWND h) {
                    char t[64] = {};
                    GetWindowText(h, t, sizeof t);
                    caption = t;
                    Type(h, CDC_EDT1, c.typed);
                },
                [&](HWND h) {
                    // The loop variable is a reference, so its address identifies the first row
                    // and the picture is taken only once.
                    if (&c == &cases[0])
                        Shot(h, "save");
                    driver.Key(VK_RETURN);
                },
                [&](HWND h) { driver.Key(VK_ESCAPE); }});
        EXPECT_EQ(GetSaveFileName(&ofn) != 0, c.ok);
        // Drops any step that didn't run, so that it can't act on the next row's dialog.
        SetModalDialogHook(nullptr);
        EXPECT_EQ(caption, "Export");
        EXPECT_STREQ(file, c.result);
        EXPECT_EQ(boxes.Shown().size(), c.boxes);
        if (c.ok) {
            // The flag reports an extension other than the default, so it is set for picture.bmp
            // and clear for the names that were given "txt".
            EXPECT_EQ((ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0, std::string(c.result).ends_with(".bmp"));
        }
    }
}

// Each bad entry shows its message, keeps the dialog open and writes nothing back.
TEST_F(FileDialogTest, BadNamesAndMissingPlacesAreRefusedWithAMessage)
{
    std::string longName(300, 'A');
    struct Case {
        const char* name;
        std::string typed;
        DWORD flags;
        bool save;
        const char* says;
    };
    // The rows through a missing folder pass no flags, so that refusal doesn't depend on
    // OFN_PATHMUSTEXIST.
    const Case cases[] = {
        {"wildcard_free_bad_characters", "A<B>.TXT", 0, true, "not valid"},
        {"pipe_in_name", "A|B.TXT", 0, false, "not valid"},
        {"quote_in_name", "A\"B.TXT", 0, true, "not valid"},
        {"path_past_the_limit", longName, 0, true, "not valid"},
        {"missing_folder", "NOWHERE\\A.TXT", OFN_PATHMUSTEXIST, true, "path does not exist"},
        // The system walks a path as it is written: a folder that is not there leads nowhere,
        // even when stepping back out of it would reach a file that is.
        {"through_missing_folder", "NOWHERE\\..\\NOTES.TXT", 0, false, "path does not exist"},
        {"through_missing_folder_saved", "GONE\\..\\NEW.TXT", 0, true, "path does not exist"},
        {"missing_file", "ABSENT.TXT", OFN_FILEMUSTEXIST, false, "cannot be found"},
        {"unmapped_drive", "Q:\\A.TXT", 0, true, "path does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker: any write to the buffer on a refused entry would change it.
        std::strcpy(file, "KEEP");
        ofn.lpstrInitialDir = "C:\\ORV";
        ofn.Flags = c.flags;
        ScriptedMessageBoxes boxes;
        bool stillOpen = false;
        Script({[&](HWND h) { Type(h, CDC_EDT1, c.typed); }, [&](HWND h) { driver.Key(VK_RETURN); },
                [&](HWND h) {
                    // The step runs only if the modal loop is still going after Enter, so an entry
                    // that was wrongly accepted leaves this false.
                    stillOpen = IsWindowVisible(h) != 0;
                    driver.Key(VK_ESCAPE);
                }});
        BOOL ok = c.save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
        SetModalDialogHook(nullptr);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(stillOpen);
        // The dialog ends by Escape, so a refused entry must not leave an error code behind.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_STREQ(file, "KEEP");
        // Asserted because the next line reads the first box.
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find(c.says), std::string::npos) << boxes.Shown()[0].text;
    }
    // Nothing was created along the way.
    EXPECT_FALSE(fs::exists(root / "c/ORV/NOWHERE"));
    // The fixture puts six entries in this folder: USER001, ART and four files. A seventh would
    // mean a refused name had been created.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "c/ORV"), fs::directory_iterator()), 6);
}

TEST_F(FileDialogTest, AFolderDeletedWhileShownMovesTheDialogToTheNearestFolderLeft)
{
    // The extra level makes the dialog climb two folders: once ART is deleted, both OLD and its
    // parent are gone, and C:\ORV is the nearest one left.
    fs::create_directories(root / "c/ORV/ART/OLD");
    ofn.lpstrInitialDir = "C:\\ORV\\ART\\OLD";
    ScriptedMessageBoxes boxes;
    std::string label;
    Script({[&](HWND h) {
                // The folder goes while the dialog is showing it, so the loss comes to light only
                // when Enter tries to use the typed name.
                fs::remove_all(root / "c/ORV/ART");
                Type(h, CDC_EDT1, "A.TXT");
            },
            [&](HWND h) { driver.Key(VK_RETURN); },
            [&](HWND h) {
                label = Text(h, CDC_STC1);
                driver.Key(VK_ESCAPE);
            }});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(label, "C:\\ORV");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("is gone"), std::string::npos);
    EXPECT_STREQ(file, "");
}

TEST_F(FileDialogTest, MultipleSelectionAnswersTheFolderThenTheNames)
{
    ofn.lpstrInitialDir = "C:\\ORV";
    ofn.nFilterIndex = 3;
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    std::string edit;
    // Ctrl adds PAGE.ORP, at index 2, to the selected COVER.BMP and leaves out NOTES.TXT between
    // them. A plain click would have replaced the selection.
    Script({[&](HWND h) { ClickItem(h, CDC_LST1, 0); }, [&](HWND h) { ClickItem(h, CDC_LST1, 2, VK_CONTROL); },
            [&](HWND h) {
                edit = Text(h, CDC_EDT1);
                SetFocus(GetDlgItem(h, CDC_LST1));
                driver.Key(VK_RETURN);
            }});
    ASSERT_TRUE(GetOpenFileName(&ofn)) << CommDlgExtendedError();
    EXPECT_EQ(edit, "COVER.BMP PAGE.ORP");
    EXPECT_STREQ(file, "C:\\ORV COVER.BMP PAGE.ORP");
    // "C:\ORV" is 6 characters and the separating space is the seventh, so the first name starts
    // at 7.
    EXPECT_EQ(ofn.nFileOffset, 7);
}

TEST_F(FileDialogTest, ABufferTooSmallFailsWithItsCodeAndMultipleNamesKeepWhatFits)
{
    // One name: nothing is written.
    char small[10] = "KEEP";
    // "C:\ORV\NOTES.TXT" needs 16 characters and a zero, which 10 bytes can't hold.
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    ofn.lpstrInitialDir = "C:\\ORV";
    Script({[&](HWND h) {
        Type(h, CDC_EDT1, "NOTES.TXT");
        driver.Key(VK_RETURN);
    }});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_STREQ(small, "KEEP");

    // Several names: the folder and the whole names that fit.
    char some[22] = {};
    // The folder and the first name take 16 characters and a zero. README.TXT with its space would
    // need 28 bytes in all, so with 22 it is dropped whole, although part of it would fit.
    ofn.lpstrFile = some;
    ofn.nMaxFile = sizeof some;
    ofn.Flags = OFN_ALLOWMULTISELECT;
    Script({[&](HWND h) {
        Type(h, CDC_EDT1, "NOTES.TXT README.TXT");
        driver.Key(VK_RETURN);
    }});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_STREQ(some, "C:\\ORV NOTES.TXT");

    // A name with spaces is kept whole or left out, never cut at a space of its own.
    Touch("c/ORV/A B C D.TXT");
    char quoted[24] = {};
    // The first name again takes 17 bytes, and the quoted one would bring the total to 31. The 7
    // bytes left could hold a piece ending at a space inside that name, which is the cut this
    // rules out. Multiple selection is still on from the part above.
    ofn.lpstrFile = quoted;
    ofn.nMaxFile = sizeof quoted;
    Script({[&](HWND h) {
        Type(h, CDC_EDT1, "NOTES.TXT \"A B C D.TXT\"");
        driver.Key(VK_RETURN);
    }});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_STREQ(quoted, "C:\\ORV NOTES.TXT");
}

TEST_F(FileDialogTest, NamesThatCannotBeShownAreLeftOutWithAMessageAndTheRestOpenTheirOwnFiles)
{
    const fs::path odd = root / "c/ORV/ODD";
    fs::create_directories(odd / "a");
    Touch("c/ORV/ODD/caf\xC3\xA9.txt", "cafe");             // Windows-1252 holds it
    Touch("c/ORV/ODD/\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon");  // another script
    Touch("c/ORV/ODD/latin\xE9.txt", "latin");               // not UTF-8
    Touch("c/ORV/ODD/a\\b.txt", "backslash");                // a DOS path reads a folder "a"
    Touch("c/ORV/ODD/a/b.txt", "the other file");
    fs::create_directories(odd / "\xE6\x97\xA5");            // a folder of the other script
    ofn.lpstrInitialDir = "C:\\ORV\\ODD";
    ofn.nFilterIndex = 3;
    std::vector<std::string> files, folders;
    ScriptedMessageBoxes boxes;
    Script({[&](HWND h) {
                files = Items(h, CDC_LST1);
                folders = Items(h, CDC_LST2);
                ClickItem(h, CDC_LST1, 0);
            },
            [&](HWND h) { driver.Key(VK_RETURN); }});
    ASSERT_TRUE(GetOpenFileName(&ofn)) << CommDlgExtendedError();
    SetModalDialogHook(nullptr);
    // On disk the accented letter is the two UTF-8 bytes C3 A9, and in the list it is the single
    // Windows-1252 byte E9.
    EXPECT_EQ(files, std::vector<std::string>{"caf\xE9.txt"});
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "a"), 1);
    EXPECT_EQ(folders.size(), 4u);  // "c:\", "ORV", "ODD" and "a"
    // Three files and one folder are left out, yet there is one message for the folder as a whole
    // rather than one per name.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("cannot be shown"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_NE(boxes.Shown()[0].text.find("C:\\ORV\\ODD"), std::string::npos) << boxes.Shown()[0].text;
    // The name chosen opens the file of that name.
    EXPECT_STREQ(file, "C:\\ORV\\ODD\\caf\xE9.txt");
    // Each file was written with its own text, so the content proves which one the answered path
    // opens after it is turned back into a host path.
    std::ifstream in(DosPathToHost(file));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "cafe");
}

TEST_F(FileDialogTest, MultipleSelectionKeepsNamesWithSpacesWhole)
{
    Touch("c/ORV/MY NOTES.TXT", "mine");
    ofn.lpstrInitialDir = "C:\\ORV";
    ofn.nFilterIndex = 3;
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    std::string edit;
    // IndexOf compares whole entries, so looking for NOTES.TXT in the next step can't land on MY
    // NOTES.TXT.
    Script({[&](HWND h) { ClickItem(h, CDC_LST1, IndexOf(h, CDC_LST1, "MY NOTES.TXT")); },
            [&](HWND h) { ClickItem(h, CDC_LST1, IndexOf(h, CDC_LST1, "NOTES.TXT"), VK_CONTROL); },
            [&](HWND h) {
                edit = Text(h, CDC_EDT1);
                SetFocus(GetDlgItem(h, CDC_LST1));
                driver.Key(VK_RETURN);
            }});
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(GetOpenFileName(&ofn)) << CommDlgExtendedError();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(edit, "\"MY NOTES.TXT\" NOTES.TXT");
    // Only the name with spaces is quoted, so a reader that splits at spaces outside quotes gets
    // both names back.
    EXPECT_STREQ(file, "C:\\ORV \"MY NOTES.TXT\" NOTES.TXT");
    EXPECT_EQ(ofn.nFileOffset, 7);
    // One name with spaces, typed with or without quotes, is that one file.
    for (const char* typed : {"MY NOTES.TXT", "\"MY NOTES.TXT\""}) {
        SCOPED_TRACE(typed);
        std::memset(file, 0, sizeof file);
        Script({[&](HWND h) {
            Type(h, CDC_EDT1, typed);
            driver.Key(VK_RETURN);
        }});
        ASSERT_TRUE(GetOpenFileName(&ofn)) << CommDlgExtendedError();
        EXPECT_STREQ(file, "C:\\ORV\\MY NOTES.TXT");
    }
    SetModalDialogHook(nullptr);
}

TEST_F(FileDialogTest, ANameAfterADriveLetterIsInThatDrivesCurrentFolder)
{
    fs::create_directories(root / "d/SUB");
    Touch("d/SUB/X.TXT", "in sub");
    Touch("d/X.TXT", "in the root");
    // Each drive keeps its own current folder. The first call leaves D: in SUB, and the second
    // puts C: back in ORV without disturbing that.
    ASSERT_EQ(_chdir("D:\\SUB"), 0);
    ASSERT_EQ(_chdir("C:\\ORV"), 0);
    ofn.lpstrInitialDir = "C:\\ORV";
    ofn.Flags = OFN_FILEMUSTEXIST;
    Script({[&](HWND h) {
        Type(h, CDC_EDT1, "D:X.TXT");
        driver.Key(VK_RETURN);
    }});
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(GetOpenFileName(&ofn)) << CommDlgExtendedError();
    SetModalDialogHook(nullptr);
    EXPECT_TRUE(boxes.Shown().empty());
    // X.TXT exists in both folders of D:, so the file-must-exist check would pass either way and
    // only the path shows which one was chosen.
    EXPECT_STREQ(file, "D:\\SUB\\X.TXT");
}

TEST_F(FileDialogTest, PlacesReachTheHomeAndXdgFolders)
{
    ofn.nFilterIndex = 3;
    std::string label;
    std::vector<std::string> files;
    Script({[&](HWND h) {
                SetFocus(GetDlgItem(h, CDC_CMB2));
                driver.Key(VK_DOWN);  // d:
                driver.Key(VK_DOWN);  // Home
                driver.Key(VK_DOWN);  // Pictures
            },
            [&](HWND h) {
                label = Text(h, CDC_STC1);
                files = Items(h, CDC_LST1);
                Type(h, CDC_EDT1, "SUN.BMP");
            },
            [&](HWND h) { driver.Key(VK_RETURN); }});
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The home folder lies outside the folders mapped to C: and D:, so the label and the answer
    // are host paths instead of drive paths.
    EXPECT_EQ(label, (root / "home/Pictures").string());
    EXPECT_EQ(files, (std::vector<std::string>{"SUN.BMP"}));
    EXPECT_EQ(std::string(file), (root / "home/Pictures/SUN.BMP").string());
}

TEST_F(FileDialogTest, CustomTemplatesComeFromALibraryOrABlock)
{
    HINSTANCE inst = LoadScript(kFolderTemplate);
    ofn.hInstance = inst;
    ofn.lpTemplateName = MAKEINTRESOURCE(30810);
    ofn.Flags = OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    ofn.lpstrInitialDir = "C:\\ORV";
    std::string caption;
    bool hasOwn = false;
    Script({[&](HWND h) {
        char t[64] = {};
        GetWindowText(h, t, sizeof t);
        caption = t;
        // Control 1200 exists only in the test's template, and the filled label shows that the
        // dialog still drives the standard controls there.
        hasOwn = GetDlgItem(h, 1200) && Text(h, CDC_STC1) == "C:\\ORV";
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(caption, "Choose Folder");  // no title given: the template's own
    EXPECT_TRUE(hasOwn);

    // The same template as an encoded block.
    orv::res::DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(inst, MAKEINTRESOURCE(30810), t));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(orv::res::EncodeDialogTemplate(t, bytes));
    // The block is movable, so its address is valid only between GlobalLock and GlobalUnlock.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    // With OFN_ENABLETEMPLATEHANDLE this field carries the handle of the memory block instead of a
    // library.
    ofn.hInstance = HINSTANCE(block.value);
    ofn.Flags = OFN_ENABLETEMPLATEHANDLE;
    ofn.lpstrTitle = "Pick";
    // Reset so that the first dialog's result can't make the second check pass.
    hasOwn = false;
    Script({[&](HWND h) {
        char title2[64] = {};
        GetWindowText(h, title2, sizeof title2);
        caption = title2;
        hasOwn = GetDlgItem(h, 1200) != HWND();
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(caption, "Pick");
    EXPECT_TRUE(hasOwn);
    // The block remains the caller's, so the test frees it once the dialog has returned.
    GlobalFree(block);
}

TEST_F(FileDialogTest, CallsThatCannotRunAnswerTheirCodeWithoutShowingAnything)
{
    struct Case {
        const char* name;
        // Damages one thing in an otherwise usable structure, so the code returned can be traced
        // to that change.
        std::function<void(OPENFILENAME&)> spoil;
        DWORD code;
    };
    const Case cases[] = {
        {"struct_size", [](OPENFILENAME& o) { o.lStructSize = 12; }, CDERR_STRUCTSIZE},
        {"no_buffer", [](OPENFILENAME& o) { o.lpstrFile = nullptr; }, CDERR_INITIALIZATION},
        {"hook_flag_without_hook", [](OPENFILENAME& o) { o.Flags = OFN_ENABLEHOOK; }, CDERR_NOHOOK},
        {"template_without_library",
         [](OPENFILENAME& o) {
             o.Flags = OFN_ENABLETEMPLATE;
             o.lpTemplateName = "X";
         },
         CDERR_NOHINSTANCE},
        {"missing_template",
         [this](OPENFILENAME& o) {
             o.Flags = OFN_ENABLETEMPLATE;
             // The library loads but holds only a string table, so the failure is the missing
             // dialog and not a missing library.
             o.hInstance = LoadScript("STRINGTABLE BEGIN 1, \"x\" END");
             o.lpTemplateName = MAKEINTRESOURCE(4321);
         },
         CDERR_FINDRESFAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row spoils its own copy, so one row's damage doesn't carry over to the next.
        OPENFILENAME o = ofn;
        c.spoil(o);
        bool shown = false;
        SetModalDialogHook([&](HWND h) {
            shown = true;
            // Ends a dialog that shouldn't have opened, so that a failure is reported instead of
            // leaving the test waiting in the modal loop.
            EndDialog(h, IDCANCEL);
        });
        EXPECT_FALSE(GetOpenFileName(&o));
        SetModalDialogHook(nullptr);
        EXPECT_EQ(CommDlgExtendedError(), c.code);
        EXPECT_FALSE(shown);
    }
}

TEST(GetFileTitleTest, AnswersTheNameOrTheSizeOrInvalid)
{
    struct Case {
        const char* file;
        WORD size;
        short result;
        const char* title;
    };
    // The name starts after the last backslash, slash or colon. Zero means success, a positive
    // answer is the size needed with its zero (README.TXT is 10 + 1 = 11), and -1 means the text
    // names no file, as with a folder or a wildcard.
    const Case cases[] = {
        {"C:\\ORV\\README.TXT", 64, 0, "README.TXT"},
        {"README.TXT", 64, 0, "README.TXT"},
        {"C:PAGE.ORP", 64, 0, "PAGE.ORP"},
        {"/home/ann/a long name.orp", 64, 0, "a long name.orp"},
        {"C:\\ORV\\README.TXT", 5, 11, ""},
        {"C:\\ORV\\", 64, -1, ""},
        {"C:\\ORV\\*.TXT", 64, -1, ""},
        {"C:\\A<B", 64, -1, ""},
        {"", 64, -1, ""},
    };
    for (const Case& c : cases) {
        char title[64] = {};
        EXPECT_EQ(GetFileTitle(c.file, title, c.size), c.result) << c.file;
        EXPECT_STREQ(title, c.title) << c.file;
    }
}

}  // namespace
