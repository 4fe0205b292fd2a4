// A poster of rectangles, ellipses and lines in a document view (ViewTest), with the page's
// records as bytes and the selection picked by hand.
#pragma once

#include "pageobjects/groupobject.h"
#include "storage/directoryrecord.h"
#include "tests/storage/support/failing_device.h"
#include "tests/view/core/view_fixture.h"
#include "view/editing/documentedits.h"
#include "view/editing/editcommands.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <initializer_list>
#include <vector>

class EditingTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        RegisterViewTools();
        SetUndoLimit(-1);
    }
    void TearDown() override
    {
        SetUndoLimit(-1);
        ViewTest::TearDown();
    }
    COrvDoc* Doc() const { return doc.get(); }
    CPageObjectList* List() const { return doc->GetCurrentObjectList(); }
    CPlacedObject* At(int index) const { return static_cast<CPlacedObject*>(List()->GetAt(index)); }
    // The page's object list in its stored form.
    std::vector<uint8_t> Records() const
    {
        CByteVectorDevice out;
        EXPECT_EQ(WriteObjectList(&out, List()), 0);
        return out.Bytes();
    }
    void Pick(std::initializer_list<int> indices)
    {
        DeselectAll(Doc());
        for (int i : indices)
            SelectObject(Doc(), At(i));
    }
    std::vector<CPageObject*> Order() const
    {
        std::vector<CPageObject*> out;
        for (CPageObject* o = List()->First(); o; o = o->Next())
            out.push_back(o);
        return out;
    }
    CCommandList& Commands() { return DocumentCommands(Doc()); }
    // A move of the selection by (dx, dy) as the view records one.
    void MoveSelection(LONG dx, LONG dy)
    {
        auto* command = new CObjectStateCommand(cmdname::kMove);
        ASSERT_TRUE(command->Before(Doc(), TRUE));
        for (CPageObject* o : GetSelection(Doc())) {
            auto* p = static_cast<CPlacedObject*>(o);
            const RECT r = p->GetRect();
            p->SetRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
            p->PlaceInRect(nullptr, 0);
        }
        ASSERT_TRUE(command->After());
        ASSERT_TRUE(AddCommand(Doc(), command, FALSE));
    }
};
