// Documents outside the program: the services' small installation (drives P: and C: on
// folders of the test's own, the path manager with a user directory, the program's strings),
// the page objects', texts' and calendars' types, a temporary folder C:\TMP for working
// copies, and Letter paper in both orientations in the document context.
#pragma once

#include "app/core/newprojectsettings.h"
#include "app/core/pathmanager.h"
#include "app/document/documentcontext.h"
#include "app/document/projectdocs.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/warprecord.h"
#include "platform/user/messagebox.h"
#include "storage/labelsheetlayout.h"
#include "tests/app/core/services_fixture.h"
#include "text/calendar/calendarbuild.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/textblockrecord.h"
#include "text/model/wordarrayrecord.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class DocumentTest : public ServicesTest {
protected:
    static constexpr LONG kQuarter = 0x4000;
    // Letter paper less quarter-inch borders, in document units (1/1800 inch).
    static constexpr LONG kPageWidth = 8 * 1800, kPageHeight = 1800 * 21 / 2;

    void SetUp() override
    {
        ServicesTest::SetUp();
        for (CPathManager* p : {&paths, &GetPathManager()}) {
            p->SetDriveTable(&drives);
            p->Open();
            p->m_prompt = FALSE;
            p->SetUserDirectory("USER001");
            p->ReadSettings(profile);
        }
        std::filesystem::create_directories(DosPathToHost("P:\\") + "/USER001/PROJECTS");
        std::filesystem::create_directories(DosPathToHost("C:\\") + "/TMP");
        // What the program's document engine registers: page objects, texts and calendars.
        RegisterPageObjectTypes();
        RegisterWarpRecordType();
        RegisterTextRecordTypes();
        RegisterFrameRecordTypes();
        RegisterTextBlockRecordType();
        RegisterWordArrayRecordType();
        RegisterTextFrameObjectTypes();
        RegisterCalendarObjectTypes();
        for (int i = 0; i < 2; ++i) {
            const LONG margins[4] = {kQuarter, kQuarter, kQuarter, kQuarter};
            paper[i].InitSingleLabel(SIZE{0x88000, 0xB0000}, SIZE{0x88000, 0xB0000}, margins, 0, 3);
            std::copy(margins, margins + 4, paper[i].m_minimum);
            paper[i].RecomputeMargins();
            paper[i].m_name = "Letter";
        }
        CDocumentContext& context = GetDocumentContext();
        context = CDocumentContext();
        context.paperInfo[0] = &paper[0];
        context.paperInfo[1] = &paper[1];
        context.tempDirectory = "C:\\TMP";
        std::snprintf(context.tempPrefix, sizeof context.tempPrefix, "~001D");
        SetDocumentOpenFlags(0);
    }
    void TearDown() override
    {
        GetDocumentContext() = CDocumentContext();
        SetDocumentOpenFlags(0);
        GetPathManager().Close();
        ServicesTest::TearDown();
    }

    // A new document of the type (its orientation and layout variant as the new-project
    // choices say), or none with a failure.
    std::unique_ptr<COrvDoc> NewDocument(int16_t type, int16_t orientation = 0, int16_t variant = 0)
    {
        settings.m_paperIndex = orientation;
        settings.m_layoutVariant = variant;
        GetDocumentContext().newProject = &settings;
        std::unique_ptr<COrvDoc> doc(static_cast<COrvDoc*>(GetProjectDocumentClass(type)->CreateObject()));
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnNewDocument()) {
            ADD_FAILURE() << "type " << type << " made no new document";
            return nullptr;
        }
        return doc;
    }
    std::unique_ptr<COrvDoc> OpenDocument(const std::string& path, int16_t type = 1)
    {
        std::unique_ptr<COrvDoc> doc(static_cast<COrvDoc*>(GetProjectDocumentClass(type)->CreateObject()));
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnOpenDocument(path.c_str()))
            return nullptr;
        doc->SetPathName(path.c_str(), FALSE);
        return doc;
    }
    // The working copies in C:\TMP.
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(DosPathToHost("C:\\TMP")))
            names.push_back(entry.path().filename().string());
        return names;
    }
    static std::vector<uint8_t> Bytes(const std::string& host)
    {
        std::ifstream in(host, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CLabelSheetLayout paper[2];
    CNewProjectSettings settings;
};
