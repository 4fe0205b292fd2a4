// The program's scanning commands, driven through its File menu with SANE's "test" device of
// the test's own configuration: the scanned picture previewed and saved in the acquired
// folder under the name proposed or typed, with the device's size and pixels as netpbm reads
// the file back; a cancelled scan, a device that fails and no device at all leave nothing
// behind; an existing file is asked about, and a folder that cannot be written is told.
#include "tests/app/support/program_fixture.h"

#include "app/core/pathmanager.h"
#include "app/dialogs/acquiredpicturedialog.h"
#include "app/scancommands.h"
#include "platform/kernel/memory.h"
#include "platform/outside/twain/twain.h"
#include "storage/pathutil.h"
#include "tests/support/pnm_reader.h"
#include "tests/support/run_tool.h"
#include "tests/support/sane_configuration.h"

#include <cstring>
#include <regex>

namespace {

constexpr const char* kSmallGrey =
    "number_of_devices 1\nmode Gray\ndepth 8\nresolution 30.0\nbr_x 40.0\nbr_y 30.0\n"
    "test-picture \"Color pattern\"\n";

class ScanningTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        acquired::ResetPictureCounter();
        ASSERT_TRUE(Start());
    }
    // The acquired folder of the user's art folder, on the host.
    static std::string Acquired(const std::string& name = "")
    {
        char out[CPathManager::kPath] = {};
        GetPathManager().ResolvePath("[[P]]\\acquired", out, FALSE, FALSE, nullptr);
        return DosPathToHost(out) + (name.empty() ? "" : "/" + name);
    }
    static HWND Source() { return TestDriver::FindByClass(orv::twain::kSourceWindowClass); }
    // The step once the window of the class is up (the scan's own loop is running then).
    void WhenWindow(const char* className, std::function<void(HWND)> step, int tries = 200)
    {
        driver.Then([this, className, step, tries] {
            if (HWND w = TestDriver::FindByClass(className))
                step(w);
            else if (tries > 0)
                WhenWindow(className, step, tries - 1);
            else
                ADD_FAILURE() << "no window of " << className;
        });
    }
    void ClickInSource(int id)
    {
        WhenWindow(orv::twain::kSourceWindowClass, [this, id](HWND source) {
            RECT r{};
            ::GetWindowRect(::GetDlgItem(source, id), &r);
            driver.Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        });
    }
    // File > the item of the mnemonic; the rest of the script runs inside it.
    void FileMenu(char item)
    {
        driver.KeyWith(VK_MENU, 'F');
        driver.Then([this, item] { driver.Key(static_cast<UINT>(item)); });
        Idle();
        SetModalDialogHook(nullptr);
    }
    std::vector<std::string> AcquiredFiles() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(Acquired()))
            for (const auto& e : std::filesystem::directory_iterator(Acquired()))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The whole road: File > Scan a Picture, Scan in the scanner's window, the dialog's preview and
// its proposal after the pictures already there, a picture name typed, OK: the file holds the
// device's picture, pixel for pixel.
TEST_F(ScanningTest, AScannedPictureIsSavedWithTheDevicesSizeAndPixels)
{
    SaneConfiguration::Configure(kSmallGrey);
    const std::string reference = dir.File("reference.pnm");
    ASSERT_EQ(RunTool({"scanimage", "-d", "test:0", "--format=pnm"}, "", reference), 0);
    Pnm expected;
    ASSERT_TRUE(ReadPnm(reference, expected));
    std::filesystem::create_directories(Acquired());
    for (const char* name : {"pict0000.bmp", "pict0001.bmp", "pict0002.bmp"})
        std::ofstream(Acquired(name)) << "taken";

    std::string proposal, dialogTitle;
    RECT preview{};
    bool previewShown = false;
    ScriptModalDialogs({[&](HWND h) {
        dialogTitle = Text(h);
        proposal = ItemText(h, CAcquiredPictureDialog::IDC_FILE);
        HWND box = ::GetDlgItem(h, CAcquiredPictureDialog::IDC_PREVIEW);
        previewShown = ::IsWindowVisible(box);
        ::GetWindowRect(box, &preview);
        EXPECT_EQ(::IsDlgButtonChecked(h, CAcquiredPictureDialog::IDC_ADD_TO_COLLECTION), BST_CHECKED);
        TestDriver::Screenshot(h, dir.Picture("scan-save-dialog.png"));
        Type(h, CAcquiredPictureDialog::IDC_NAME, "Beach");
        driver.Then([this] { driver.Key(VK_RETURN); });
    }});
    ClickInSource(orv::twain::kScanButton);
    FileMenu('P');

    EXPECT_EQ(dialogTitle, "Save the Scanned Picture");
    EXPECT_EQ(proposal, "pict0003.bmp");
    // The preview keeps the picture's proportions (40 by 30 mm) inside its room, framed.
    EXPECT_TRUE(previewShown);
    const double shown = double(preview.right - preview.left - 2) / (preview.bottom - preview.top - 2);
    EXPECT_NEAR(shown, double(expected.width) / expected.height, 0.05);
    EXPECT_FALSE(Source()) << "the scanner's window is gone";
    EXPECT_TRUE(Frame()->IsWindowEnabled());

    const std::string saved = Acquired("pict0003.bmp");
    ASSERT_TRUE(std::filesystem::is_regular_file(saved));
    const std::string converted = dir.File("saved.pnm");
    ASSERT_EQ(RunTool({"bmptopnm", saved}, "", converted), 0);
    Pnm got;
    ASSERT_TRUE(ReadPnm(converted, got));
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    int wrong = 0;
    for (size_t i = 0; i < size_t(got.width) * got.height && wrong < 5; ++i)
        if (got.samples[i * got.channels] != expected.samples[i * expected.channels]) {
            ++wrong;
            ADD_FAILURE() << "pixel " << i % got.width << "," << i / got.width << " differs";
        }
}

// Cancel in the scanner's window, and Cancel in the dialog: no message, no file.
TEST_F(ScanningTest, CancellingLeavesNothingBehind)
{
    SaneConfiguration::Configure(kSmallGrey);
    ScriptedMessageBoxes boxes;
    int dialogs = 0;
    ScriptModalDialogs({[&](HWND) { ++dialogs; driver.Key(VK_ESCAPE); }});
    ClickInSource(orv::twain::kCancelButton);
    FileMenu('P');
    EXPECT_EQ(dialogs, 0);

    ScriptModalDialogs({[&](HWND) { ++dialogs; driver.Key(VK_ESCAPE); }});
    ClickInSource(orv::twain::kScanButton);
    FileMenu('P');
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(AcquiredFiles(), std::vector<std::string>{});
    EXPECT_TRUE(Frame()->IsWindowEnabled());
}

struct FailureCase {
    const char* name;
    const char* settings;
    bool withDevice;
    const char* message;  // the start of the box's text
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ScanFailureTest : public ScanningTest, public ::testing::WithParamInterface<FailureCase> {};

// A device that fails while it is read, one that reports a picture no picture can be, and no
// device: the message, no dialog, no file, the main window usable again.
TEST_P(ScanFailureTest, IsToldAndLeavesNothingBehind)
{
    const FailureCase& c = GetParam();
    SaneConfiguration::Configure(c.settings, c.withDevice);
    ScriptedMessageBoxes boxes;
    int dialogs = 0;
    ScriptModalDialogs({[&](HWND) { ++dialogs; driver.Key(VK_ESCAPE); }});
    if (c.withDevice)
        ClickInSource(orv::twain::kScanButton);
    FileMenu('P');
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text.rfind(c.message, 0), 0u) << boxes.Shown()[0].text;
    EXPECT_EQ(AcquiredFiles(), std::vector<std::string>{});
    EXPECT_FALSE(Source());
    EXPECT_TRUE(Frame()->IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ScanFailureTest,
    ::testing::Values(FailureCase{"ReadFails", "number_of_devices 1\nread-status-code \"SANE_STATUS_IO_ERROR\"\n",
                                  true, "The picture could not be scanned."},
                      FailureCase{"ImpossibleSize",
                                  "number_of_devices 1\nmode Color\nresolution_max 1200.0\nresolution 1200.0\n"
                                  "geometry_max 30000.0\nbr_x 30000.0\nbr_y 30000.0\n",
                                  true, "The picture could not be scanned."},
                      FailureCase{"NoScanner", "", false, "No scanner was found."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// What the user types into the file name: the empty parts come from the proposal, a folder
// alone gets a unique picture name in it, an existing file is asked about (No keeps the
// dialog open, Yes replaces it).
TEST_F(ScanningTest, TheTypedNameIsCompletedAndAnExistingFileIsAskedAbout)
{
    SaneConfiguration::Configure(kSmallGrey);
    const std::string other = dir.File("install/mine");
    std::filesystem::create_directories(other);
    std::filesystem::create_directories(Acquired());
    std::ofstream(Acquired("scan.bmp")) << "an older scan";

    // "scan": scan.bmp in the acquired folder exists; No, then a folder with nothing else.
    ScriptedMessageBoxes boxes({IDNO});
    std::vector<std::string> after;
    ScriptModalDialogs({[&](HWND h) { Type(h, CAcquiredPictureDialog::IDC_FILE, "scan"); },
                        [&](HWND) { driver.Key(VK_RETURN); },
                        [&](HWND h) {
                            after.push_back(::IsWindow(h) ? "open" : "closed");
                            Type(h, CAcquiredPictureDialog::IDC_FILE, "P:\\mine\\");
                        },
                        [&](HWND) { driver.Key(VK_RETURN); }});
    ClickInSource(orv::twain::kScanButton);
    FileMenu('P');
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("scan.bmp is there already"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_EQ(after, std::vector<std::string>{"open"});
    std::ifstream older(Acquired("scan.bmp"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "an older scan");
    // The folder alone: a numbered picture name in it (the run's count goes on from the
    // proposal's).
    std::vector<std::string> mine;
    for (const auto& e : std::filesystem::directory_iterator(other))
        mine.push_back(e.path().filename().string());
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_TRUE(std::regex_match(mine[0], std::regex("pict[0-9]{4}\\.bmp"))) << mine[0];

    // Yes replaces it.
    ScriptedMessageBoxes yes({IDYES});
    ScriptModalDialogs({[&](HWND h) { Type(h, CAcquiredPictureDialog::IDC_FILE, "scan"); },
                        [&](HWND) { driver.Key(VK_RETURN); }});
    ClickInSource(orv::twain::kScanButton);
    FileMenu('P');
    ASSERT_EQ(yes.Shown().size(), 1u);
    char magic[2] = {};
    std::ifstream(Acquired("scan.bmp"), std::ios::binary).read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
}

// A file that cannot be written (a folder of its name is in the way): the message names it,
// nothing else is left there, and the dialog stays open for another name.
TEST_F(ScanningTest, AFileThatCannotBeWrittenIsToldAndTheDialogStays)
{
    SaneConfiguration::Configure(kSmallGrey);
    std::filesystem::create_directories(Acquired("scan.bmp"));
    ScriptedMessageBoxes boxes;
    bool stayed = false;
    std::string left;
    ScriptModalDialogs({[&](HWND h) { Type(h, CAcquiredPictureDialog::IDC_FILE, "scan"); },
                        [&](HWND) { driver.Key(VK_RETURN); },
                        [&](HWND h) {
                            stayed = ::IsWindow(h) && ItemText(h, CAcquiredPictureDialog::IDC_FILE) == "scan";
                            driver.Key(VK_ESCAPE);
                        }});
    ClickInSource(orv::twain::kScanButton);
    FileMenu('P');
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("could not be written"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_NE(boxes.Shown()[0].text.find("scan.bmp"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_EQ(AcquiredFiles(), std::vector<std::string>{"scan.bmp"});
    EXPECT_TRUE(std::filesystem::is_directory(Acquired("scan.bmp")));
}

// The file's header: the size of what the file holds and the bits' offset past the colour
// table, which an 8-bit picture that counts no colours has whole; netpbm reads it.
TEST_F(ScanningTest, ABitmapWithoutAColourCountIsWrittenWithItsWholeTable)
{
    constexpr int kWidth = 3, kHeight = 2, kStride = 4;
    const DWORD size = 40 + 256 * 4 + kStride * kHeight;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* dib = static_cast<uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 8;
    std::memcpy(dib, &h, sizeof h);
    for (int i = 0; i < 256; ++i)
        std::memset(dib + 40 + 4 * i, i, 3);
    const uint8_t rows[kHeight][kStride] = {{10, 20, 30, 0}, {200, 100, 50, 0}};  // bottom row first
    std::memcpy(dib + 40 + 1024, rows, sizeof rows);
    GlobalUnlock(block);

    const std::string path = dir.File("install/scans/TABLE.BMP");
    ASSERT_TRUE(acquired::SaveAcquiredBitmap(Frame(), "P:\\scans\\TABLE.BMP", block));
    GlobalFree(block);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 14u + size);
    uint32_t fileSize, offset;
    std::memcpy(&fileSize, bytes.data() + 2, 4);
    std::memcpy(&offset, bytes.data() + 10, 4);
    EXPECT_EQ(fileSize, 14u + size);
    EXPECT_EQ(offset, 14u + 40 + 1024);
    const std::string converted = dir.File("table.pnm");
    ASSERT_EQ(RunTool({"bmptopnm", path}, "", converted), 0);
    Pnm pnm;
    ASSERT_TRUE(ReadPnm(converted, pnm));
    ASSERT_EQ(pnm.width, kWidth);
    ASSERT_EQ(pnm.height, kHeight);
    EXPECT_EQ(pnm.samples[0], 200);  // the top row's first pixel
    EXPECT_EQ(pnm.samples[size_t(pnm.channels) * 5], 30);
}

// The proposal's number goes on from where the run's last one stopped, past taken names.
TEST_F(ScanningTest, UniqueNamesCountOnThroughTheRun)
{
    std::filesystem::create_directories(Acquired());
    std::ofstream(Acquired("pict0001.bmp")) << "taken";
    CString first, second;
    ASSERT_TRUE(acquired::MakeUniquePictureName(first, "[[P]]\\acquired\\pict.bmp"));
    ASSERT_TRUE(acquired::MakeUniquePictureName(second, "[[P]]\\acquired\\pict.bmp"));
    EXPECT_STRCASEEQ(FindFileName(first), "pict0000.bmp");
    EXPECT_STRCASEEQ(FindFileName(second), "pict0002.bmp");
}

// File > Select Scanner: the devices SANE finds in the chooser; a choice and a cancelled
// choice tell nothing; without a device the message says so and no chooser comes.
TEST_F(ScanningTest, SelectScannerListsTheDevicesAndTellsWhenThereAreNone)
{
    SaneConfiguration::Configure("number_of_devices 2\n");
    ScriptedMessageBoxes boxes;
    LRESULT listed = -1;
    WhenWindow(orv::twain::kChooserWindowClass, [&](HWND chooser) {
        TestDriver::Screenshot(chooser, dir.Picture("select-scanner.png"));
        HWND list = ::GetDlgItem(chooser, orv::twain::kChooserList);
        listed = ::SendMessage(list, LB_GETCOUNT, 0, 0);
        ::SendMessage(list, LB_SETCURSEL, 1, 0);
        ::PostMessage(chooser, WM_COMMAND, IDOK, 0);
    });
    FileMenu('R');
    EXPECT_EQ(listed, 2);
    WhenWindow(orv::twain::kChooserWindowClass,
               [](HWND chooser) { ::PostMessage(chooser, WM_COMMAND, IDCANCEL, 0); });
    FileMenu('R');
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(TestDriver::FindByClass(orv::twain::kChooserWindowClass));
    EXPECT_TRUE(Frame()->IsWindowEnabled());

    SaneConfiguration::Configure("", false);
    FileMenu('R');
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text.rfind("No scanner was found.", 0), 0u) << boxes.Shown()[0].text;
}

}  // namespace
