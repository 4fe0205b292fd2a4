// A project's merge fields through the document storage with the engine installed: the storage
// makes the engine and hands it the new field list, text with merge characters is laid out and
// drawn with the engine's texts, and the list comes back with the reopened project.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "addressbook/smartfieldengine.h"
#include "app/core/documentstorage.h"
#include "pageobjects/objecttypes.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "tests/app/core/services_fixture.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/text/support/real_fonts.h"
#include "tests/text/support/text_document.h"
#include "text/fonts/fontserver.h"
#include "text/model/framerecord.h"
#include "text/fonts/textdraw.h"
#include "text/flow/textframeobject.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"

using namespace smartfield;

namespace {

constexpr const char* kProject = "[[D]]\\MERGE.ORV";

struct Deleted {
    void operator()(CPageObject* object) const
    {
        object->ReleaseReferences();
        delete object;
    }
};
using FrameObject = std::unique_ptr<CTextFrameObject, Deleted>;

class DocumentFields : public ServicesTest {
protected:
    void SetUp() override
    {
        if (!RealFontSession::Installed())
            GTEST_SKIP() << RealFontSession::kLiberation << " is not installed (scripts/setup.sh installs it)";
        ServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        paths.SetUserDirectory("USER001");
        paths.ReadSettings(profile);
        std::filesystem::create_directories(DosPathToHost("P:\\") + "/USER001/PROJECTS");
        // The storage resolves names through the program-wide path manager.
        CPathManager& global = GetPathManager();
        global.SetDriveTable(&drives);
        global.Open();
        global.SetUserDirectory("USER001");
        global.ReadSettings(profile);
        // The database takes the record and object types when it is made.
        RegisterTextRecordTypes();
        RegisterPageObjectTypes();
        RegisterTextFrameObjectTypes();
        fonts.Start();
        InstallSmartFieldEngine();
    }
    void TearDown() override
    {
        SetSmartFieldServices(CSmartFieldServices{});
        fonts.Stop();
        if (!IsSkipped())
            ServicesTest::TearDown();
    }

    static CSmartFieldEngine* Engine(const CDocumentStorage& storage)
    {
        return dynamic_cast<CSmartFieldEngine*>(storage.GetSmartFieldEngine());
    }
    static LONG FieldListNumber(CDocumentDatabase* db)
    {
        ERRORCODE error = 0;
        auto* directory = static_cast<CDocumentDirectory*>(db->LockRecord(2, &error, 2));
        EXPECT_NE(directory, nullptr) << error;
        const LONG number = directory ? directory->m_fieldList : 0;
        ReleaseRecord(directory);
        return number;
    }
    static DirectoryCreationBlock Block()
    {
        DirectoryCreationBlock block;
        block.m_kind = 2;
        block.m_pageWidth = 0x3F480;
        block.m_pageHeight = 0x49D40;
        return block;
    }
    // The codes of the stretches the frame's drawing measures, a blank between stretches.
    static std::string Measured(CTextFrameObject* frame)
    {
        DibContext dib(480, 120);
        dib.rc.SetAbortCallback([](void*) -> BOOL { return TRUE; }, nullptr);
        std::unique_ptr<CRenderResult> result(DrawFrameText(&dib.rc, kArea, nullptr, frame));
        auto* pending = dynamic_cast<CTextDrawContinuation*>(result.get());
        EXPECT_NE(pending, nullptr) << "the drawing was not interrupted";
        std::string codes;
        if (pending && pending->m_list)
            for (const auto& run : pending->m_list->m_runs) {
                if (run->m_box)
                    continue;
                codes += codes.empty() ? "" : " ";
                for (const TextGlyph& g : run->m_glyphs)
                    codes += static_cast<char>(g.m_code);
            }
        return codes;
    }
    // The pixels a whole drawing inks.
    static int Inked(CTextFrameObject* frame)
    {
        DibContext dib(480, 120);
        std::unique_ptr<CRenderResult> result(DrawFrameText(&dib.rc, kArea, nullptr, frame));
        EXPECT_EQ(result, nullptr) << "the drawing did not finish";
        int inked = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 480; ++x)
                inked += dib.target.Pixel(x, y) != RGB(255, 255, 255);
        return inked;
    }

    static constexpr RECT kArea{0, 0, 7200, 1800};
    RealFontSession fonts;
};

TEST_F(DocumentFields, AProjectsMergeFieldsShowTheEnginesTextsAndComeBackWithIt)
{
    LONG frameNumber = 0;
    WORD first = 0, last = 0;
    {
        CDocumentStorage storage;
        ASSERT_EQ(storage.CreateProject(kProject), 0);
        CSmartFieldEngine* engine = Engine(storage);
        ASSERT_NE(engine, nullptr);
        // Merge characters are measured and drawn, and copies find their list, through it.
        EXPECT_EQ(storage.GetDatabase()->GetMergeFieldSource(), engine);
        EXPECT_EQ(storage.GetFontServer()->GetMergeFieldSource(), engine);
        EXPECT_EQ(engine->GetFieldListRecord(), nullptr);
        ASSERT_EQ(storage.InitDocumentRecord(Block()), 0);
        ASSERT_NE(engine->GetFieldListRecord(), nullptr);
        EXPECT_EQ(engine->GetFieldListRecord()->GetNumber(), FieldListNumber(storage.GetDatabase()));
        storage.GetFontServer()->SetDefaultSize(12);

        engine->SetAddressFieldNames({"First", "Last"});
        engine->AddBookFields();
        first = engine->GetFieldCode(0);
        last = engine->GetFieldCode(1);
        engine->SetAddressValue("Address:First", "Ann");

        TextFrameParams params;
        params.m_rect = kArea;
        CDocumentObject* made = nullptr;
        ASSERT_EQ(storage.GetDatabase()->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made),
                  0);
        FrameObject frame(dynamic_cast<CTextFrameObject*>(made));
        ASSERT_NE(frame, nullptr);
        frameNumber = frame->GetFrameNumber();
        CTextRecord* text = frame->GetTextRecord();
        const WORD codes[] = {'a', 'b', first, 'c', last, static_cast<WORD>(kFirstCode + 77), kFirstCode};
        ASSERT_EQ(text->InsertText(0, codes, static_cast<LONG>(std::size(codes))), 0);
        ReleaseRecord(text, TRUE);
        ASSERT_EQ(frame->FlowRange(0, -1), 0);
        // An empty field shows its name on screen; fields without an item show nothing.
        EXPECT_EQ(Measured(frame.get()), "ab Ann c Last?");
        const int onScreen = Inked(frame.get());
        EXPECT_GT(onScreen, 0);
        // Printing shows nothing for it, once the text is laid out again.
        engine->SetBlankEmptyFields(1);
        ASSERT_EQ(frame->FlowRange(0, -1), 0);
        EXPECT_EQ(Measured(frame.get()), "ab Ann c");
        EXPECT_LT(Inked(frame.get()), onScreen);
        engine->SetBlankEmptyFields(0);
        // The frame and its text stay in the document; only the object in memory goes.
        delete frame.release();
        ASSERT_EQ(storage.Flush(), 0);
        ASSERT_EQ(storage.Commit(), 0);
        // The engine still holds the list here; closing releases it before the database goes.
    }

    CDocumentStorage storage;
    ASSERT_EQ(storage.Open(kProject, FALSE), 0);
    uint16_t tag = 0, kind = 0, reserved = 0;
    ASSERT_EQ(storage.CheckHeader(&tag, &kind, &reserved, FALSE), 0);
    CSmartFieldEngine* engine = Engine(storage);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(storage.GetDatabase()->GetMergeFieldSource(), engine);
    // The document hands its stored list to the new engine.
    CDatabaseRecord* list =
        storage.GetDatabase()->LockRecord(FieldListNumber(storage.GetDatabase()), nullptr, CSmartFieldListRecord::kType);
    ASSERT_NE(list, nullptr);
    engine->SetFieldListRecord(list);
    ASSERT_EQ(engine->GetFieldCount(), 2);
    EXPECT_EQ(engine->GetFieldCode(0), first);
    EXPECT_EQ(engine->GetBlankEmptyFields(), 0);
    const CSmartField* item = engine->GetFieldList()->FindById(static_cast<int16_t>(first - kFirstCode));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(GetKind(*item), AddressKind);
    EXPECT_EQ(GetSource(*item), LookedUpValue);
    EXPECT_STREQ(item->m_category.Get(), "Address");
    // The stored text's merge characters show this engine's values.
    auto* frame = static_cast<CFrameRecord*>(storage.GetDatabase()->LockRecord(frameNumber, nullptr, CFrameRecord::kType));
    ASSERT_NE(frame, nullptr);
    auto* text = static_cast<CTextRecord*>(storage.GetDatabase()->LockRecord(frame->m_textRecord));
    ReleaseRecord(frame);
    ASSERT_NE(text, nullptr);
    WORD stored[3] = {};
    text->GetChars(2, stored, 3);
    ReleaseRecord(text);
    EXPECT_EQ(stored[0], first);
    engine->SetAddressValue("Address:First", "Bo");
    const WORD* shown = engine->GetCodeText(stored[0]);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shown)), u"Bo");
    shown = engine->GetCodeText(stored[2]);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shown)), u"Last?");
}

TEST_F(DocumentFields, WithoutTheEngineInstalledAStorageHasNone)
{
    SetSmartFieldServices(CSmartFieldServices{});
    CDocumentStorage storage;
    ASSERT_EQ(storage.CreateProject(kProject), 0);
    EXPECT_EQ(storage.GetSmartFieldEngine(), nullptr);
    EXPECT_EQ(storage.GetDatabase()->GetMergeFieldSource(), nullptr);
    ASSERT_EQ(storage.InitDocumentRecord(Block()), 0);
    // The list is made all the same, and found through the directory.
    CDatabaseRecord* list = storage.GetDatabase()->LockMergeFieldList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetNumber(), FieldListNumber(storage.GetDatabase()));
    ReleaseRecord(list);
    // A factory that cannot make one fails the storage's parts.
    CSmartFieldServices failing;
    failing.createEngine = []() -> CMergeFieldSource* { return nullptr; };
    SetSmartFieldServices(failing);
    CDocumentStorage other;
    EXPECT_EQ(other.CreateProject("[[D]]\\OTHER.ORV"), ERRORCODE_OutOfMemory);
}

}  // namespace
