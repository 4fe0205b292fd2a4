// The insert-field dialog of the program's resources over a target of the test's own: the list
// it opens with, which buttons a row turns on, a field and the two blocks inserted (a block's
// missing fields leave nothing, its separators stay), the user's own fields made, renamed and
// deleted (names taken, blanks and fields in use refused), and Cancel dropping all of it.
#include "addressbook/insertfielddialog.h"

#include "addressbook/smartfieldengine.h"
#include "app/core/resourcestring.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "platform/user/messagebox.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace smartfield;

// The document's side: its field list, what the text uses and what reaches the caret.
class FakeTarget : public CFieldInsertTarget {
public:
    void InsertField(int index) override { inserted.push_back(static_cast<WORD>(kFirstCode + list.GetAt(index)->m_id)); }
    void InsertCharacters(const WORD* characters, int count) override
    {
        inserted.insert(inserted.end(), characters, characters + count);
    }
    void Reflow() override { ++reflows; }
    CSmartFieldList* GetFieldList() override { return &list; }
    void CollectUsedCodes(std::vector<WORD>& codes) override { codes = used; }

    // The inserted characters with each field as <name>.
    std::string Inserted() const
    {
        std::string out;
        for (WORD c : inserted) {
            if (c < kFirstCode) {
                out += static_cast<char>(c);
                continue;
            }
            const CSmartField* item = list.FindById(static_cast<int16_t>(c - kFirstCode));
            // Appended piece by piece: "<" + std::string sums make g++ 12 at -O3 warn falsely.
            out += '<';
            out += item ? item->m_name.Get() : "?";
            out += '>';
        }
        return out;
    }
    CSmartField* Add(const char* name, int16_t kind, int16_t predefined)
    {
        CSmartField* item = list.Add(name, "");
        SetKind(*item, kind);
        SetPredefined(*item, predefined);
        return item;
    }

    CSmartFieldList list;
    std::vector<WORD> used;
    std::vector<WORD> inserted;
    int reflows = 0;
};

class InsertFieldDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        CInsertFieldDialog::LastChosenName().Empty();
        target.Add("First Name", AddressKind, 1);
        target.Add("Last Name", AddressKind, 1);
        target.Add("City", AddressKind, 1);
        target.Add("Greeting", GlobalKind, 1);
        target.Add("Pet", UserKind, 0);
    }
    void TearDown() override
    {
        CInsertFieldDialog::LastChosenName().Empty();
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    static int Row(HWND dlg, const char* name)
    {
        return static_cast<int>(SendDlgItemMessage(dlg, IDC_FIELD_LIST, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(name)));
    }
    // A click on the row, as a person picks it.
    void ClickRow(HWND dlg, int row)
    {
        HWND list = GetDlgItem(dlg, IDC_FIELD_LIST);
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        driver.Click(TestDriver::At(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver.RunUntilIdle();
    }
    void ClickButton(HWND dlg, int id) { driver.Click(TestDriver::At(GetDlgItem(dlg, id), 4, 4)); }
    static bool On(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
    static std::vector<std::string> Rows(HWND dlg)
    {
        std::vector<std::string> rows;
        const int n = static_cast<int>(SendDlgItemMessage(dlg, IDC_FIELD_LIST, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = {};
            SendDlgItemMessage(dlg, IDC_FIELD_LIST, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            rows.emplace_back(text);
        }
        return rows;
    }
    int Run()
    {
        CInsertFieldDialog dialog(&target);
        return static_cast<int>(dialog.DoModal());
    }

    FakeTarget target;
};

TEST_F(InsertFieldDialogTest, ARowTurnsInsertOnAndOnlyTheUsersOwnFieldsCanBeRenamedOrDeleted)
{
    struct Seen {
        bool insert, rename, remove;
    };
    std::vector<std::string> rows;
    std::vector<Seen> seen;
    auto look = [&](HWND dlg) { seen.push_back({On(dlg, IDC_FIELD_INSERT), On(dlg, IDC_FIELD_RENAME), On(dlg, IDC_FIELD_DELETE)}); };
    Script({[&](HWND dlg) {
        rows = Rows(dlg);
        look(dlg);
        ClickRow(dlg, Row(dlg, "City"));
        look(dlg);
        ClickRow(dlg, Row(dlg, "Pet"));
        look(dlg);
        const std::string shot = TempDir() + "/insert_field.png";
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/addressbook/fixtures/insert_field.png");
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::string>{"First Name", "Last Name", "City", "Greeting", "Pet"}))
        << "the document's fields in its order";
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].insert || seen[0].rename || seen[0].remove) << "no row chosen";
    EXPECT_TRUE(seen[1].insert);
    EXPECT_FALSE(seen[1].rename || seen[1].remove) << "a book's field is not the user's to change";
    EXPECT_TRUE(seen[2].insert && seen[2].rename && seen[2].remove);
    EXPECT_TRUE(target.inserted.empty());
}

// Insert, a double click and the two blocks: what reaches the caret.
struct InsertCase {
    const char* name;
    int button;           // 0: a double click on the row
    const char* row;      // the row picked first (none for the blocks)
    const char* inserted;
};

void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.name; }

class InsertFieldInsertsTest : public InsertFieldDialogTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertFieldInsertsTest, PutsAtTheCaret)
{
    const InsertCase& c = GetParam();
    Script({[&](HWND dlg) {
        if (c.row)
            ClickRow(dlg, Row(dlg, c.row));
        if (c.button) {
            ClickButton(dlg, c.button);
        } else {
            HWND list = GetDlgItem(dlg, IDC_FIELD_LIST);
            RECT r{};
            SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(Row(dlg, c.row)), reinterpret_cast<LPARAM>(&r));
            driver.DoubleClick(TestDriver::At(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        }
    }});
    EXPECT_EQ(Run(), IDOK) << "inserting ends the dialog";
    EXPECT_EQ(target.Inserted(), c.inserted);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InsertFieldInsertsTest,
    ::testing::Values(InsertCase{"InsertButton", IDC_FIELD_INSERT, "Greeting", "<Greeting>"},
                      InsertCase{"DoubleClick", 0, "City", "<City>"},
                      // Of the address block the document has the names and the city: the
                      // other fields leave nothing, not their names, and their separators stay.
                      InsertCase{"AddressBlock", IDC_ADDRESS_BLOCK, nullptr, "<First Name> <Last Name>\n\n\n\n\n<City>,  "},
                      InsertCase{"SenderBlockOfNoSenderFields", IDC_SENDER_BLOCK, nullptr, " \n\n\n\n\n,  "}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

TEST_F(InsertFieldDialogTest, OkRemembersTheChosenFieldForTheNextOpening)
{
    Script({[&](HWND dlg) {
        ClickRow(dlg, Row(dlg, "City"));
        driver.Key(VK_RETURN);
    }});
    // Enter is Insert, the default button.
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(std::string(CInsertFieldDialog::LastChosenName()), "City");
    int selected = -2;
    Script({[&](HWND dlg) {
        selected = static_cast<int>(SendDlgItemMessage(dlg, IDC_FIELD_LIST, LB_GETCURSEL, 0, 0));
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(selected, 2) << "the row of the field chosen last";
}

TEST_F(InsertFieldDialogTest, NewRenameAndDeleteReachTheDocumentOnlyWithOk)
{
    target.used.push_back(static_cast<WORD>(kFirstCode + target.list.FindByName("Pet")->m_id));
    ScriptedMessageBoxes boxes({IDOK, IDOK});
    CInsertFieldDialog dialog(&target);
    bool okWhileBlank = true;
    std::vector<std::string> rows;
    // One step at each idle point of the dialog shown then.
    Script({
        [&](HWND dlg) {
            // Delete on a field the text uses is refused (with a message), then New.
            ClickRow(dlg, Row(dlg, "Pet"));
            ClickButton(dlg, IDC_FIELD_DELETE);
            driver.RunUntilIdle();
            ClickButton(dlg, IDC_FIELD_NEW);
        },
        [&](HWND name) {
            // Blanks only cannot be confirmed; the name is kept without its outer blanks.
            Retype(name, IDC_FIELD_NAME, "   ");
            okWhileBlank = On(name, IDOK);
            Retype(name, IDC_FIELD_NAME, "  Nickname ");
            driver.Key(VK_RETURN);
        },
        // The new field, selected, renamed to a name another field has: refused.
        [&](HWND dlg) { ClickButton(dlg, IDC_FIELD_RENAME); },
        [&](HWND name) {
            Retype(name, IDC_FIELD_NAME, "City");
            driver.Key(VK_RETURN);
        },
        [&](HWND dlg) {
            ClickRow(dlg, Row(dlg, "Nickname"));
            ClickButton(dlg, IDC_FIELD_RENAME);
        },
        [&](HWND name) {
            // A name that differs from another only in case is the user's to have.
            Retype(name, IDC_FIELD_NAME, "city");
            driver.Key(VK_RETURN);
        },
        [&](HWND dlg) {
            rows = Rows(dlg);
            driver.Key(VK_ESCAPE);
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_NE(boxes.Shown()[0].text.find("uses"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_NE(boxes.Shown()[1].text.find("already"), std::string::npos) << boxes.Shown()[1].text;
    EXPECT_FALSE(okWhileBlank);
    EXPECT_EQ(rows, (std::vector<std::string>{"First Name", "Last Name", "City", "Greeting", "Pet", "city"}));
    EXPECT_EQ(target.list.GetCount(), 5) << "Cancel leaves the document's list as it was";
    EXPECT_EQ(target.reflows, 0);

    // A field deleted and a new one made, then OK: the document has them, its text laid out
    // again.
    target.used.clear();
    Script({
        [&](HWND dlg) {
            ClickRow(dlg, Row(dlg, "Pet"));
            ClickButton(dlg, IDC_FIELD_DELETE);
            driver.RunUntilIdle();
            ClickButton(dlg, IDC_FIELD_NEW);
        },
        [&](HWND name) {
            Retype(name, IDC_FIELD_NAME, "Nickname");
            driver.Key(VK_RETURN);
        },
        [&](HWND dlg) { ClickButton(dlg, IDOK); },
    });
    EXPECT_EQ(Run(), IDOK);
    ASSERT_EQ(target.list.GetCount(), 5);
    EXPECT_FALSE(target.list.FindByName("Pet"));
    const CSmartField* made = target.list.FindByName("Nickname");
    ASSERT_TRUE(made);
    EXPECT_EQ(GetKind(*made), UserKind);
    EXPECT_EQ(GetSource(*made), StoredValue);
    EXPECT_STREQ(made->m_category.Get(), "Standard");
    EXPECT_EQ(target.reflows, 1);
    EXPECT_TRUE(target.inserted.empty()) << "OK inserts nothing";
}

}  // namespace
