// Sending a card: the two pictures (read back by netpbm's giftopnm) and the text file go into
// the user's NETCARD folder and reach the send-files plug-in of the settings, here the tests'
// own, which records what it got; every failure is told with its message and sends nothing.
// The default plug-in uploads the folder to the address of its setting (a file address here,
// so that no server is needed).
#include "app/sendcard/sendcard.h"

#include "platform/kernel/dosfs.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/outside/sendfiles/sendfiles.h"
#include "platform/user/messagebox.h"
#include "platform/user/testdriver.h"
#include "tests/app/core/services_fixture.h"
#include "tests/support/run_tool.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An unreadable file gives an empty string, which the comparisons below then report as a
// difference.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Panels of the given sizes drawn in one grey each; a panel listed in `failing` cannot be drawn.
class FakePanels : public CCardPanels {
public:
    // The index is the panel number, so the length of the list decides which panels exist.
    std::vector<RECT> bounds;
    // Panels count from 0, so -1 lets every panel be drawn.
    int failing = -1;
    std::vector<SIZE> asked;

    BOOL GetPanelBounds(int panel, RECT& r) override
    {
        // For a panel that does not exist the caller's rectangle is left untouched.
        if (panel < 0 || panel >= static_cast<int>(bounds.size()))
            return FALSE;
        r = bounds[static_cast<size_t>(panel)];
        return TRUE;
    }
    std::vector<uint8_t> RenderPanel(int panel, int width, int height) override
    {
        asked.push_back(SIZE{width, height});
        // An empty vector is how a panel says it could not be drawn.
        if (panel == failing)
            return {};
        // Rows of a DIB are padded to a multiple of four bytes: 425 pixels take 428 bytes, 212
        // stay 212.
        const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
        // The 40 bytes of header and 1024 of palette (256 entries of 4 bytes) come before the
        // pixels; 425 by 212 makes 1064 + 428 * 212 = 91800 bytes. Everything is filled with the
        // panel number first, and as header and palette are overwritten next, that number remains
        // as the colour index of each pixel.
        std::vector<uint8_t> dib(40 + 1024 + stride * static_cast<size_t>(height), static_cast<uint8_t>(panel));
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        *h = BITMAPINFOHEADER{};
        h->biSize = 40;
        h->biWidth = width;
        h->biHeight = height;
        h->biPlanes = 1;
        h->biBitCount = 8;
        h->biClrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            // The multiplication copies the level into blue, green and red and leaves the fourth
            // byte 0: level 2 becomes 0x00020202.
            const uint32_t grey = static_cast<uint32_t>(i) * 0x010101;
            std::memcpy(dib.data() + 40 + 4 * i, &grey, 4);
        }
        return dib;
    }
};

class SendCardTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // The drive table and the user directory are set before Open. The path manager keeps a
        // pointer to the table, which TearDown takes back before the base fixture is torn down.
        GetPathManager().SetDriveTable(&drives);
        GetPathManager().SetUserDirectory("USER001");
        GetPathManager().Open();
        GetPathManager().m_prompt = FALSE;
        fs::create_directories(dir.File("config/orv"));
        fs::create_directories(dir.File("record"));
        env.Set("ORV_TEST_SEND_RECORD", dir.File("record"));
        // Without this variable the recording plug-in reports success; a value set by the failure
        // test must not carry over.
        env.Unset("ORV_TEST_SEND_RESULT");
        UsePlugin(ORV_TEST_SEND_PLUGIN);
        panels.bounds = {RECT{0, 0, 3600, 1800}, RECT{0, 0, 3600, 1800}};
    }
    void TearDown() override
    {
        GetPathManager().SetDriveTable(nullptr);
        UnregisterBuiltinModule(orv::sendfiles::kLibraryName);
        ServicesTest::TearDown();
    }
    // Writes the setting first and registers the library after it. A test may call it again to
    // replace the plug-in chosen in SetUp.
    void UsePlugin(const std::string& path)
    {
        WritePrivateProfileString("SendFiles", "Plugin", path.c_str(), orv::sendfiles::kSettingsFile);
        orv::sendfiles::RegisterSendFilesLibrary();
    }
    std::string CardFolder() const { return DosPathToHost("P:\\USER001\\NETCARD"); }
    // Sends, answering the one message box with OK; its text lands in `told`.
    sendcard::Result Send()
    {
        told.clear();
        int boxes = 0;
        // The answerer refers to locals of this call, so the previous one is put back before
        // returning.
        MessageBoxAnswerer previous = SetMessageBoxAnswerer([&](const MessageBoxRequest& box) {
            ++boxes;
            told = box.text;
            return IDOK;
        });
        const sendcard::Result result =
            sendcard::SendCard(nullptr, panels, "Ann Smith", "Happy birthday!", "See you soon");
        SetMessageBoxAnswerer(previous);
        // Holds for success and for each failure alike: the user is told once, neither left
        // without an answer nor told twice.
        EXPECT_EQ(boxes, 1) << "one message ends the sending";
        return result;
    }
    // The beginning of a message of the program's library, up to its first argument.
    static std::string Library(UINT id)
    {
        CString text;
        LoadResourceString(id, text);
        std::string s(static_cast<LPCSTR>(text));
        // The arguments are filled in when the message is shown, so only the part before the first
        // % can be compared. Without a %, find gives npos and the whole text is kept.
        s = s.substr(0, s.find('%'));
        // An empty beginning would be found in any message and make the callers' checks pass for
        // nothing.
        EXPECT_FALSE(s.empty()) << "no message " << id;
        return s;
    }
    // The recording plug-in writes folder.txt when it is called, so the file tells whether the
    // sending got that far.
    bool PluginRan() const { return fs::exists(dir.File("record/folder.txt")); }

    TestDriver driver;
    FakePanels panels;
    std::string told;
};

TEST_F(SendCardTest, WritesThePicturesAndTheTextAndHandsTheFolderToThePlugin)
{
    EXPECT_TRUE(sendcard::IsWinsockAvailable());
    EXPECT_EQ(Send(), sendcard::Result::Sent);
    EXPECT_NE(told.find(Library(sendcard::IDS_SENT)), std::string::npos) << told;
    // The plug-in is handed the host's path of the folder, not the DOS one.
    EXPECT_EQ(Slurp(dir.File("record/folder.txt")), CardFolder());
    EXPECT_EQ(Slurp(dir.File("record/files/CARD.INI")), "From Ann Smith\r\nHappy birthday!\r\nSee you soon\r\n");
    // A panel twice as wide as high: 425 by 212 pixels, the inside at the same scale.
    const std::vector<std::pair<const char*, std::string>> pictures = {{"front.gif", "P5\n425 212\n255\n"},
                                                                       {"inside.gif", "P5\n425 212\n255\n"}};
    for (const auto& [name, header] : pictures) {
        const std::string pnm = dir.File(std::string(name) + ".pnm");
        ASSERT_EQ(RunTool({"giftopnm", dir.File(std::string("record/files/") + name)}, "", pnm), 0) << name;
        const std::string bytes = Slurp(pnm);
        ASSERT_GE(bytes.size(), header.size());
        // giftopnm writes a grey picture as PGM or PPM; both say the size first.
        EXPECT_NE(bytes.find("425 212"), std::string::npos) << name << ": " << bytes.substr(0, 20);
    }
}

TEST_F(SendCardTest, PicturesKeepOneScaleForBothPanels)
{
    SIZE front{}, inside{};
    // The larger side, 3600, becomes 425, and the other sides follow at the same scale with the
    // fraction dropped: 1800 gives 212.5, so 212, and 900 gives 106.25, so 106. Scaled on its own
    // measure, the narrower inside would no longer fit the front.
    sendcard::PictureSizes(RECT{0, 0, 1800, 3600}, RECT{0, 0, 900, 3600}, front, inside);
    EXPECT_EQ(front.cx, 212);
    EXPECT_EQ(front.cy, 425);
    EXPECT_EQ(inside.cx, 106);
    EXPECT_EQ(inside.cy, 425);
}

TEST_F(SendCardTest, AFailingInsidePictureSendsNothing)
{
    // Only the inside fails; the front can still be drawn, so this covers a sending that breaks
    // off halfway.
    panels.failing = 1;
    EXPECT_EQ(Send(), sendcard::Result::NoPictures);
    EXPECT_NE(told.find(Library(sendcard::IDS_NO_PICTURES)), std::string::npos) << told;
    EXPECT_FALSE(PluginRan());
    EXPECT_FALSE(fs::exists(CardFolder() + "/inside.gif"));
}

TEST_F(SendCardTest, APluginThatFailsIsToldAsNotSent)
{
    env.Set("ORV_TEST_SEND_RESULT", "3");
    EXPECT_EQ(Send(), sendcard::Result::NotSent);
    EXPECT_NE(told.find(Library(sendcard::IDS_NOT_SENT)), std::string::npos) << told;
    // The plug-in did run, which sets this failure apart from those that stop before it is called.
    EXPECT_TRUE(PluginRan());
}

TEST_F(SendCardTest, AMissingPluginIsNamedAndNothingIsSent)
{
    const std::string missing = dir.File("no-such-plugin.so");
    UsePlugin(missing);
    EXPECT_EQ(Send(), sendcard::Result::NoLibrary);
    // The message must be the right one and also carry the path that was tried, so that the user
    // can find the wrong setting.
    EXPECT_NE(told.find(Library(sendcard::IDS_NO_LIBRARY)), std::string::npos) << told;
    EXPECT_NE(told.find(missing), std::string::npos) << told;
    EXPECT_FALSE(PluginRan());
    // The card's files stay in the folder.
    EXPECT_TRUE(fs::exists(CardFolder() + "/front.gif"));
}

TEST_F(SendCardTest, AFolderThatCannotBeMadeIsNamed)
{
    // A file stands where the folder would be.
    fs::create_directories(DosPathToHost("P:\\USER001"));
    // A plain file of that name keeps the directory from being created, whatever rights the test
    // runs with.
    std::ofstream(DosPathToHost("P:\\USER001") + "/NETCARD") << "in the way";
    EXPECT_EQ(Send(), sendcard::Result::NoFolder);
    EXPECT_NE(told.find(Library(sendcard::IDS_NO_FOLDER)), std::string::npos) << told;
    EXPECT_NE(told.find("NETCARD"), std::string::npos) << told;
    EXPECT_FALSE(PluginRan());
}

// The default plug-in, loaded as the program loads it, uploads over libcurl.
class DefaultPluginTest : public SendCardTest {
protected:
    int16_t SendFolder(const std::string& folder)
    {
        void* plugin = dlopen(ORV_SEND_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        EXPECT_TRUE(plugin) << dlerror();
        if (!plugin)
            return -1;
        // A plug-in without the entry point gives a null pointer here, and the result is then -1,
        // as when it cannot be loaded.
        auto entry = reinterpret_cast<orv::sendfiles::SendFilesProc>(dlsym(plugin, "send_files"));
        std::vector<int16_t> stages;
        // The callback is a plain function pointer, so the lambda captures nothing and reaches the
        // list of stages through the data pointer.
        const int16_t result = entry ? entry(folder.c_str(), [](int16_t stage, void* data) {
            static_cast<std::vector<int16_t>*>(data)->push_back(stage);
        }, &stages) : -1;
        if (result == orv::sendfiles::kSent) {
            EXPECT_FALSE(stages.empty());
            // A successful upload ends by reporting stage 100; after a failure the stages are not
            // looked at.
            EXPECT_EQ(stages.back(), 100);
        }
        dlclose(plugin);
        return result;
    }
    void Address(const std::string& address)
    {
        // Opening the file this way empties it, so each call replaces the address before.
        // SendFolder loads its plug-in by path and needs no other setting from here.
        std::ofstream(dir.File("config/orv/sendfiles.ini")) << "[SendFiles]\nAddress=" << address << "\n";
    }
};

TEST_F(DefaultPluginTest, UploadsEveryFileToTheAddressOfItsSetting)
{
    fs::create_directories(dir.File("card"));
    fs::create_directories(dir.File("sent"));
    std::ofstream(dir.File("card/CARD.INI")) << "From Ann\r\n";
    std::ofstream(dir.File("card/front.gif")) << "GIF87a...";
    // The address names the folder only; each file must arrive in it under its own name.
    Address("file://" + dir.File("sent"));
    EXPECT_EQ(SendFolder(dir.File("card")), orv::sendfiles::kSent);
    EXPECT_EQ(Slurp(dir.File("sent/CARD.INI")), "From Ann\r\n");
    EXPECT_EQ(Slurp(dir.File("sent/front.gif")), "GIF87a...");
}

TEST_F(DefaultPluginTest, RefusesToSendWithoutAUsableAddress)
{
    fs::create_directories(dir.File("card"));
    std::ofstream(dir.File("card/CARD.INI")) << "x";
    // No address has been written yet, so the plug-in must refuse although the card's folder is
    // there.
    EXPECT_EQ(SendFolder(dir.File("card")), orv::sendfiles::kNoAddress);
    Address("gopher://example.invalid/");
    EXPECT_EQ(SendFolder(dir.File("card")), orv::sendfiles::kBadAddress);
    // This address is well formed but its folder does not exist, so the failure comes from the
    // transfer and not from the check of the address.
    Address("file://" + dir.File("card-missing-folder") + "/");
    EXPECT_EQ(SendFolder(dir.File("card")), orv::sendfiles::kTransferFailed);
    // The address is still the one that just failed, yet the answer is kNoFolder: a missing card
    // folder is noticed before an upload is tried.
    EXPECT_EQ(SendFolder(dir.File("no-card")), orv::sendfiles::kNoFolder);
}

}  // namespace
