// A document database in memory with the text engine's record types and a font server that
// makes a default style record ("Normal", face "Serif", 12 points) and measures every
// character as its size in points times 10 document units, times the width ratio; its ascent
// is 20 units a point and its descent 5.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "text/flow/textflow.h"
#include "text/fonts/fontserver.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/stylerecord.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

class CTestFontServer : public CFontServer {
public:
    void GetDefaultStyle(CTextStyle* style) override
    {
        if (!m_database)
            return;
        if (m_default == 0) {
            CTextStyle made(m_database);
            ERRORCODE error = 0;
            made.SetFont(m_database->AddFontFaceRef("Serif", 1, &error));
            m_database->ReleaseFontFace(made.GetFace(), 1);
            made.m_size = made.m_nominalSize = 12 << 16;
            made.m_widthRatio = 1 << 16;
            made.m_lineSpacing = 1 << 16;
            made.m_color = static_cast<LONG>(0xFF000000);
            made.m_effects = 1;
            made.m_fill = FillStyle{1, static_cast<LONG>(0xFF000000)};
            made.m_outline = OutlineStyle{0, 0, 0, 0, -2};
            made.m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
            ComputeMetrics(&made);
            m_default = m_database->AddStyleRecordRef("Normal", 2, &made);
        }
        ERRORCODE error = 0;
        CDatabaseRecord* record = m_database->LockRecord(m_default, &error, CStyleRecordBase::kType, FALSE);
        if (auto* named = dynamic_cast<CStyleRecordBase*>(record))
            style->Assign(*named->GetStyleValue());
        if (record)
            ReleaseRecord(record);
    }
    void ComputeMetrics(CTextStyle* style) override
    {
        style->m_metrics[CTextStyle::Ascent] = static_cast<LONG>(int64_t(style->m_size) * 20 >> 16);
        style->m_metrics[CTextStyle::Descent] = static_cast<LONG>(int64_t(style->m_size) * 5 >> 16);
    }
    LONG GetCharacterAdvance(const CTextStyle* style, WORD c) override
    {
        if (c >= 0xE000 && m_fieldAdvance)
            return m_fieldAdvance;
        const int64_t ratio = style->m_widthRatio > 0 ? style->m_widthRatio : 0x10000;
        return static_cast<LONG>(int64_t(style->m_size) * 10 * ratio >> 32);
    }

    CDocumentDatabase* m_database = nullptr;
    LONG m_default = 0;
    LONG m_fieldAdvance = 0;  // the width of a merge field's data; 0: as any character
};

struct TextDocument {
    CByteVectorDevice device;
    CTestFontServer server;
    std::unique_ptr<CDocumentDatabase> db;

    TextDocument()
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.m_database = db.get();
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        EXPECT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        CDatabaseRecord* directory = db->NewRecord(2, 0);
        EXPECT_NE(directory, nullptr);
        ReleaseRecord(directory, TRUE);
    }
    // The document stored in the bytes, opened.
    explicit TextDocument(const std::vector<uint8_t>& bytes) : device(bytes)
    {
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.m_database = db.get();
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        EXPECT_EQ(db->Open(TRUE, FALSE), 0);
    }
    ~TextDocument()
    {
        if (db && db->IsOpen()) {
            db->Close();
            db->Flush(FALSE);
        }
    }

    // The number of the default style record.
    LONG DefaultStyle()
    {
        CTextStyle style(db.get());
        style.SetDefault();
        return server.m_default;
    }

    // A named style based on the default with the paragraph alignment and left indent given.
    LONG NamedStyle(const char* name, int16_t alignment, LONG leftIndent)
    {
        CTextStyle style(db.get());
        style.SetDefault();
        style.m_alignment = alignment;
        style.m_leftIndent = leftIndent;
        const LONG number = db->AddStyleRecordRef(name, 1, &style);
        db->ReleaseStyleRecord(number);
        return number;
    }

    // A new text of one empty paragraph with the style record (default: the document default),
    // answered locked.
    CTextRecord* NewText(LONG style = -1)
    {
        auto* text = dynamic_cast<CTextRecord*>(db->NewTextRecord());
        EXPECT_NE(text, nullptr);
        ParagraphEntry entry = ParagraphEntry::Init();
        entry.SetStyle(style < 0 ? DefaultStyle() : style);
        text->InsertParagraphs(0, &entry, 1);
        return text;
    }

    // A face the document keeps (one stored use).
    LONG Face(const char* name)
    {
        ERRORCODE error = 0;
        return db->AddFontFaceRef(name, 0, &error);
    }

    // Writes every record, then opens the same bytes again.
    void Reopen()
    {
        ASSERT_EQ(db->Close(), 0);
        ASSERT_EQ(db->Flush(FALSE), 0);
        ASSERT_EQ(device.Seek(0, 0), 0);
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.m_database = db.get();
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        ASSERT_EQ(db->Open(TRUE, FALSE), 0);
    }

    template <class T>
    T* Lock(LONG number)
    {
        ERRORCODE error = 0;
        auto* record = dynamic_cast<T*>(db->LockRecord(number, &error, -1, FALSE));
        EXPECT_NE(record, nullptr) << error;
        return record;
    }
};

inline std::vector<WORD> Codes(const std::string& text)
{
    std::vector<WORD> codes;
    for (char c : text)
        codes.push_back(c == '\n' ? 10 : static_cast<WORD>(static_cast<unsigned char>(c)));
    return codes;
}

inline std::string TextOf(CTextRecord* text)
{
    std::vector<WORD> codes(static_cast<size_t>(text->GetLength()));
    text->GetChars(0, codes.data(), text->GetLength());
    std::string s;
    for (WORD c : codes)
        s += c == 10 ? '\n' : static_cast<char>(c);
    return s;
}

inline void Insert(CTextRecord* text, LONG position, const std::string& s)
{
    const std::vector<WORD> codes = Codes(s);
    ASSERT_EQ(text->InsertText(position, codes.data(), static_cast<LONG>(codes.size())), 0);
}
