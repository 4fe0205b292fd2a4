// A poster of rectangles, ellipses and lines in a document view of its own inside a frame
// window on the headless screen, and the same page drawn directly into a bitmap to compare.
#pragma once

#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "platform/user/testdriver.h"
#include "platform/winframework/afxwin.h"
#include "storage/documentdatabase.h"
#include "tests/app/document/support/document_fixture.h"
#include "view/backgrounds/pagebackground.h"
#include "view/core/orvview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// The pixels of a rectangle of a device context, row by row.
inline std::vector<COLORREF> ReadPixels(HDC dc, const RECT& r)
{
    std::vector<COLORREF> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.push_back(::GetPixel(dc, x, y));
    return out;
}

// The page at the view's mapping drawn into the memory context in one pass: the painter's
// background, then every object.
inline void DrawPageAsTheViewMapsIt(COrvDoc* doc, COrvView* view, HDC memory, const RECT& client)
{
    const CRenderContext& v = view->GetRenderContext();
    CRenderContext rc;
    rc.m_hDC = memory;
    rc.m_resolutionX = v.m_resolutionX, rc.m_resolutionY = v.m_resolutionY;
    rc.SetZoom(v.m_zoomNumerator, v.m_zoomDenominator);
    rc.m_originX = v.m_originX, rc.m_originY = v.m_originY;
    rc.m_deviceOffsetX = v.m_deviceOffsetX, rc.m_deviceOffsetY = v.m_deviceOffsetY;
    rc.m_docClipRect = v.m_docClipRect;
    rc.m_surfaceRect = client;
    rc.m_pOutlineGammaTable = rc.m_pBitmapGammaTable = DefaultGammaTable();
    rc.UpdateScaleFactors();
    rc.DetectRasterType(memory, FALSE);
    CPageBackground painter(doc);
    rc.m_pOverlay = &painter;
    painter.Draw(&rc, &client);
    CDrawRequest request;
    request.m_area = rc.m_docClipRect;
    for (int pass = 0; pass < 64 && doc->DrawPage(&rc, &request); ++pass) {
    }
}

class ViewTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDocument(1);
        ASSERT_TRUE(doc);
        int n = 0;
        for (LONG y = 900; y + 1800 < kPageHeight; y += 2400)
            for (LONG x = 900; x + 1800 < kPageWidth; x += 2300, ++n)
                Add(n % 3 == 0 ? OBJECT_RECTANGLE : n % 3 == 1 ? OBJECT_ELLIPSE : OBJECT_LINE,
                    RECT{x, y, x + 1800 + (n % 2) * 300, y + 1500});
        frame->Create(nullptr, "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480));
        frameWindow = frame->GetSafeHwnd();
        CCreateContext context;
        context.m_pCurrentDoc = doc.get();
        view = new COrvView;
        RECT client;
        ::GetClientRect(frame->GetSafeHwnd(), &client);
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame, 0xE900, &context));
        view->OnInitialUpdate();
        Settle();
    }
    void TearDown() override
    {
        if (::IsWindow(frameWindow))
            ::DestroyWindow(frameWindow);
        driver.RunUntilIdle();
        if (doc) {
            doc->OnCloseDocument();
            doc.reset();
        }
        DocumentTest::TearDown();
    }
    void Add(int type, RECT r)
    {
        auto* object = static_cast<CPlacedObject*>(doc->GetDatabase()->CreateObjectOfType(type, 0));
        ASSERT_TRUE(object);
        object->SetRect(r.left, r.top, r.right, r.bottom);
        doc->GetCurrentObjectList()->AddTail(object);
    }
    // Paints, then lets the idle steps draw the queue.
    void Settle()
    {
        for (int i = 0; i < 200; ++i) {
            driver.RunUntilIdle();
            if (!doc->OnIdleStep())
                break;
        }
        driver.RunUntilIdle();
    }
    static std::vector<COLORREF> Pixels(HDC dc, const RECT& r) { return ReadPixels(dc, r); }
    std::vector<COLORREF> Screen()
    {
        RECT client;
        ::GetClientRect(view->GetSafeHwnd(), &client);
        HDC dc = ::GetDC(view->GetSafeHwnd());
        std::vector<COLORREF> out = Pixels(dc, client);
        ::ReleaseDC(view->GetSafeHwnd(), dc);
        return out;
    }
    // The same page drawn at the view's mapping straight into a bitmap in one pass: the
    // painter's background, then every object.
    std::vector<COLORREF> Direct()
    {
        RECT client;
        ::GetClientRect(view->GetSafeHwnd(), &client);
        HDC screen = ::GetDC(view->GetSafeHwnd());
        HDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        DrawDirect(memory, client);
        std::vector<COLORREF> out = Pixels(memory, client);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(view->GetSafeHwnd(), screen);
        return out;
    }
    // The page at the view's mapping drawn into the memory context in one pass: the
    // painter's background, then every object.
    void DrawDirect(HDC memory, const RECT& client) { DrawPageAsTheViewMapsIt(doc.get(), view, memory, client); }
    static size_t Differences(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b)
    {
        size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i];
        return n;
    }
    static size_t Dark(const std::vector<COLORREF>& p)
    {
        size_t n = 0;
        for (COLORREF c : p)
            n += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
        return n;
    }

    TestDriver driver{800, 600};
    std::unique_ptr<COrvDoc> doc;
    CFrameWnd* frame = new CFrameWnd;  // deletes itself with its window
    COrvView* view = nullptr;
    HWND frameWindow{};
};
