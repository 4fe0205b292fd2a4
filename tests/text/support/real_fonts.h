// Tests that measure and draw with the installed fonts: a fixture that opens the font list on
// Liberation Sans with the TrueType engine and a glyph cache (skipping when the font is not
// installed), and a document database whose font server uses them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "storage/documentdatabase.h"
#include "tests/storage/support/failing_device.h"
#include "text/flow/textflow.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"

// The font list opened on Liberation Sans with the TrueType engine and a glyph cache, and
// everything put back again; for fixtures that cannot derive from RealFontTest.
struct RealFontSession {
    static constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

    static bool Installed() { return std::filesystem::exists(kLiberation); }
    void Start()
    {
        saved = g_defaultFaceName;
        g_defaultFaceName = "Liberation Sans";
        g_fontList.SetProgramDirectory(nullptr);
        ASSERT_EQ(g_fontList.Open("Liberation Sans"), 1);
        ASSERT_EQ(CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, ""), 1);
        g_bitmapCache = new CBitmapCache(512 * 1024, 64000);
        started = true;
    }
    void Stop()
    {
        if (!started)
            return;
        FlushFontCaches();
        delete g_bitmapCache;
        g_bitmapCache = nullptr;
        DestroyTrueTypeEngine();
        g_fontList.Clear();
        g_defaultFaceName = saved;
        started = false;
    }

    std::string saved;
    bool started = false;
};

class RealFontTest : public ::testing::Test {
protected:
    static constexpr const char* kLiberation = RealFontSession::kLiberation;

    void SetUp() override
    {
        if (!RealFontSession::Installed())
            GTEST_SKIP() << kLiberation << " is not installed (scripts/setup.sh installs it)";
        fonts.Start();
    }
    void TearDown() override { fonts.Stop(); }

    RealFontSession fonts;
};

// A new document over bytes in memory with records 1 (of the creator given) and 2 (the
// directory), its font server on the installed fonts at 12 points.
struct RealFontDatabase {
    CByteVectorDevice device;
    CFontServer server;
    std::unique_ptr<CDocumentDatabase> db;

    explicit RealFontDatabase(RecordCreator firstRecord)
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.SetDatabase(db.get());
        server.SetDefaultSize(12);
        db->RegisterCreator(1, firstRecord);
        EXPECT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
    }
    ~RealFontDatabase()
    {
        if (db && db->IsOpen()) {
            db->Close();
            db->Flush(FALSE);
        }
    }
};
