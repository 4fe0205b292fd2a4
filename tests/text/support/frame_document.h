// A test document with page objects and text frame objects: frames made through the registry
// from creation parameters, linked into chains, filled with text and flowed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/fixed.h"
#include "tests/text/support/text_document.h"
#include "text/flow/textflow.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/textrecord.h"

struct FrameTypesRegistered {
    FrameTypesRegistered()
    {
        RegisterPageObjectTypes();
        RegisterTextFrameObjectTypes();
    }
};

struct FrameDocument : FrameTypesRegistered {
    TextDocument doc;

    struct Deleter {
        void operator()(CPageObject* object) const
        {
            object->ReleaseReferences();
            delete object;
        }
    };
    using Object = std::unique_ptr<CTextFrameObject, Deleter>;

    // A frame of the rectangle without insets (or with the insets given, in document units).
    Object NewFrame(RECT rect, DWORD flags = 0, LONG inset = 0)
    {
        TextFrameParams params;
        params.m_rect = rect;
        params.m_flags = flags;
        for (LONG& i : params.m_insets)
            i = inset;
        CDocumentObject* made = nullptr;
        EXPECT_EQ(doc.db->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
        auto* frame = dynamic_cast<CTextFrameObject*>(made);
        EXPECT_NE(frame, nullptr);
        return Object(frame);
    }

    CFrameRecord* Frame(CTextFrameObject* object) { return doc.Lock<CFrameRecord>(object->GetFrameNumber()); }

    // Makes b the frame after a, showing a's text (b's own empty text goes).
    void Link(CTextFrameObject* a, CTextFrameObject* b)
    {
        CFrameRecord* second = Frame(b);
        doc.db->DeleteTextRecord(second->m_textRecord);
        CFrameRecord* first = Frame(a);
        first->m_nextFrame = second->GetNumber();
        second->m_previousFrame = first->GetNumber();
        second->m_textRecord = first->m_textRecord;
        second->m_firstChar = TextPosition{-1, -1, 0};
        ReleaseRecord(first, TRUE);
        ReleaseRecord(second, TRUE);
    }

    // Puts the characters at the end of the text before its last paragraph end and flows it all.
    void SetText(CTextFrameObject* object, const std::string& s)
    {
        CTextRecord* text = object->GetTextRecord();
        ASSERT_NE(text, nullptr);
        Insert(text, 0, s);
        ReleaseRecord(text, TRUE);
        ASSERT_EQ(object->FlowRange(0, -1), 0);
    }

    std::string Text(CTextFrameObject* object)
    {
        CTextRecord* text = object->GetTextRecord();
        if (!text)
            return "<none>";
        const std::string s = TextOf(text);
        ReleaseRecord(text);
        return s;
    }

    // The characters of each line of the frame, lines apart by "|".
    std::string Lines(CTextFrameObject* object)
    {
        CFrameRecord* frame = Frame(object);
        std::ostringstream out;
        for (LONG i = 0; i < frame->GetLineCount(); ++i)
            out << (i ? "|" : "") << frame->GetLine(i).m_characters;
        ReleaseRecord(frame);
        return out.str();
    }

    // Numbers of deleted records are given out again: the type tells them apart.
    BOOL Exists(LONG number, int16_t type = -1)
    {
        ERRORCODE error = 0;
        CDatabaseRecord* record = doc.db->LockRecord(number, &error, type, TRUE);
        if (record)
            ReleaseRecordReadOnly(record);
        return record != nullptr;
    }
};
