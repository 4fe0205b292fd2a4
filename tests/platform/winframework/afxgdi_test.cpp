// The framework's drawing classes over the drawing calls.
#include <gtest/gtest.h>

#include "platform/winframework/afxgdi.h"

namespace {

// Checks that the framework's wrappers and the raw handles beneath them stay in step: which
// context a call reaches, which wrapper a handle answers, and who deletes the handle. Results are
// read back through raw calls, region queries or single pixels of small bitmaps. Handles that a
// wrapper merely borrows are taken out of it before it is destroyed, and where a bitmap was
// selected the previous one goes back first. Wrappers made on the fly live in a temporary map,
// which several tests empty themselves.
TEST(FrameworkDC, OutputGoesToTheOutputContextAndAttributesToBoth)
{
    CDC out, attrib;
    ASSERT_TRUE(out.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(attrib.CreateCompatibleDC(nullptr));
    CBitmap outBits, attribBits;
    outBits.CreateBitmap(8, 8, 1, 24, nullptr);
    attribBits.CreateBitmap(8, 8, 1, 24, nullptr);
    CBitmap* oldOut = out.SelectObject(&outBits);
    CBitmap* oldAttrib = attrib.SelectObject(&attribBits);
    out.PatBlt(0, 0, 8, 8, WHITENESS);
    attrib.PatBlt(0, 0, 8, 8, WHITENESS);

    CDC both;
    both.m_hDC = out.m_hDC;
    both.m_hAttribDC = attrib.m_hDC;
    both.SetTextColor(RGB(9, 8, 7));
    EXPECT_EQ(::GetTextColor(out.m_hDC), RGB(9, 8, 7));
    EXPECT_EQ(::GetTextColor(attrib.m_hDC), RGB(9, 8, 7));
    both.SetMapMode(MM_LOENGLISH);
    EXPECT_EQ(::GetMapMode(out.m_hDC), MM_LOENGLISH);
    both.SetMapMode(MM_TEXT);
    CBrush black(RGB(0, 0, 0));
    RECT r{0, 0, 2, 2};
    both.FillRect(&r, &black);
    EXPECT_EQ(out.GetPixel(1, 1), RGB(0, 0, 0));
    // The fill went to the output context alone: pixel 1,1 lies in the 2 by 2 square and is black
    // in out, while the attribute bitmap keeps its white.
    EXPECT_EQ(attrib.GetPixel(1, 1), RGB(255, 255, 255));
    // The two handles belong to out and attrib; cleared here, they cannot be deleted a second time
    // by the destructor of both.
    both.m_hDC = HDC();
    both.m_hAttribDC = HDC();

    // Locals are destroyed in reverse order, the bitmaps before their contexts, and a bitmap
    // cannot be deleted while it is selected.
    out.SelectObject(oldOut);
    attrib.SelectObject(oldAttrib);
}

TEST(FrameworkDC, FromHandleAnswersTheAttachedObjectOrATemporaryOne)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateDC("DISPLAY", nullptr, nullptr, nullptr));
    EXPECT_EQ(CDC::FromHandle(dc.m_hDC), &dc);
    HDC raw = ::CreateCompatibleDC(HDC());
    CDC* temp = CDC::FromHandle(raw);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hDC, raw);
    // The temporary map remembers the wrapper, so a second lookup answers the same one. After
    // DeleteTempMap the pointer must not be used.
    EXPECT_EQ(CDC::FromHandle(raw), temp);
    CDC::DeleteTempMap();
    EXPECT_TRUE(::DeleteDC(raw));  // the temporary wrapper did not own it
    // Detach gives the handle up to the caller, who then has to delete it.
    HDC detached = dc.Detach();
    EXPECT_FALSE(dc.m_hDC);
    EXPECT_TRUE(::DeleteDC(detached));
    EXPECT_FALSE(dc.Attach(HDC()));
}

TEST(FrameworkGdiObjects, AHandleMadeAgainAsAnotherKindGetsAWrapperOfThatKind)
{
    HBITMAP bitmap = ::CreateBitmap(4, 4, 1, 1, nullptr);
    CGdiObject* first = CGdiObject::FromHandle(bitmap);
    ASSERT_TRUE(first->IsKindOf(RUNTIME_CLASS(CBitmap)));
    // Deleted before the idle time that forgets the wrapper, and its handle given to a font.
    ASSERT_TRUE(::DeleteObject(bitmap));
    LOGFONT lf{};
    lf.lfHeight = 12;
    HFONT font = ::CreateFontIndirect(&lf);
    // The case needs the freed handle value to be given out again at once; with a new value there
    // would be no stale wrapper to replace.
    ASSERT_EQ(font.value, bitmap.value) << "the handle was expected to be used again";
    CFont* wrapper = CFont::FromHandle(font);
    EXPECT_TRUE(wrapper->IsKindOf(RUNTIME_CLASS(CFont)));
    EXPECT_EQ(wrapper->m_hObject.value, font.value);
    EXPECT_EQ(CFont::FromHandle(font), wrapper);
    EXPECT_FALSE(first->m_hObject) << "the old wrapper no longer names the handle";
    CGdiObject::DeleteTempMap();
    EXPECT_TRUE(::DeleteObject(font));
}

TEST(FrameworkDC, SelectAnswersWrappersOfThePreviousObjects)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc.SelectObject(&red);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->m_hObject == ::GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.SelectObject(old), &red);
    // The answer is the brush selected before the call, and a new memory context starts with the
    // white one.
    CGdiObject* stock = dc.SelectStockObject(NULL_BRUSH);
    ASSERT_NE(stock, nullptr);
    EXPECT_TRUE(stock->m_hObject == ::GetStockObject(WHITE_BRUSH));
    CGdiObject::DeleteTempMap();
}

TEST(FrameworkObjects, DestructorsDeleteTheirObjects)
{
    HGDIOBJ h;
    {
        CBrush b(HS_CROSS, RGB(1, 2, 3));
        h = b.m_hObject;
        LOGBRUSH lb;
        EXPECT_EQ(b.GetObject(sizeof lb, &lb), static_cast<int>(sizeof lb));
        EXPECT_EQ(lb.lbStyle, BS_HATCHED);
    }
    // The block's end ran the brush's destructor, so the handle names no object and its type is 0.
    EXPECT_EQ(::GetObjectType(h), 0);
    CRgn a, b, c;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 0, 15, 10);
    // CombineRgn writes into a region that already exists, so c is first made empty.
    c.CreateRectRgn(0, 0, 0, 0);
    // The squares span 0 to 10 and 5 to 15 across, so they share 5 to 10: one rectangle, hence a
    // simple region.
    EXPECT_EQ(c.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    RECT box;
    c.GetRgnBox(&box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    EXPECT_TRUE(c.PtInRegion(7, 7));
    EXPECT_FALSE(c.PtInRegion(2, 2));
}

TEST(FrameworkMetaFileDC, RecordsOutputAndMeasuresOnItsAttributeContext)
{
    CDC screen;
    ASSERT_TRUE(screen.CreateIC("DISPLAY", nullptr, nullptr, nullptr));
    CMetaFileDC mf;
    ASSERT_TRUE(mf.Create());
    EXPECT_FALSE(mf.m_hAttribDC);
    mf.SetAttribDC(screen.m_hDC);
    // A metafile context just records; the measure comes from the screen context set as its
    // attribute context.
    EXPECT_EQ(mf.GetDeviceCaps(LOGPIXELSX), 96);
    mf.SelectStockObject(BLACK_BRUSH);
    mf.SelectStockObject(NULL_PEN);
    // Without a pen the fill covers x 1 to 3 and y 1 to 2, so 3,2 is its last black pixel.
    mf.Rectangle(1, 1, 5, 4);
    // Lets go of the borrowed screen context, which screen still owns.
    mf.ReleaseAttribDC();
    HMETAFILE h = mf.Close();
    ASSERT_TRUE(h);
    EXPECT_FALSE(mf.m_hDC);

    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bits;
    bits.CreateBitmap(8, 8, 1, 24, nullptr);
    CBitmap* old = dc.SelectObject(&bits);
    dc.PatBlt(0, 0, 8, 8, WHITENESS);
    EXPECT_TRUE(::PlayMetaFile(dc.m_hDC, h));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(3, 2), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(4, 2), RGB(255, 255, 255));  // the null pen's fill stops one short
    dc.SelectObject(old);
    ::DeleteMetaFile(h);
    CGdiObject::DeleteTempMap();
}

}  // namespace
