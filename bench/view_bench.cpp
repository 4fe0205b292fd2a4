// The document view on the headless screen: a letter page of 200 mixed objects (rectangles,
// ellipses, lines and drawn shapes with fills, outlines of several widths and some shadows) at
// 100 percent in a window of 640 x 480 (the view tests' own).
//
//   redraw     the whole window queued and drawn by the view's background redraw (the update
//              list, a clip region per area, the page background, every object it meets), beside
//              the same area drawn by the document straight into a bitmap at the same mapping.
//   scroll     the view moved down by a screen and the newly shown window drawn, beside the
//              new position drawn straight into a bitmap.
//   line       the view moved by a line of the scroll bar: the window's pixels move and only the
//              strip uncovered is drawn, beside the whole new position drawn into a bitmap.
// Each prints `ratio view-<what> <direct time / view time>` and counters of the view's median,
// 99th percentile and worst step in milliseconds; the goals are a redraw under 16 ms and a
// scroll step under 8 ms on one core.
#include "alternate.h"

#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/shaperecord.h"
#include "storage/color.h"
#include "tests/view/core/view_fixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kObjects = 200;

// The view test's document and window, set up once for the whole program.
class Page : public ViewTest {
public:
    void TestBody() override {}
    void Open()
    {
        SetUp();
        // Away with the fixture's own objects: the page below is the benchmark's.
        CPageObjectList* list = doc->GetCurrentObjectList();
        while (CPageObject* o = list->First()) {
            list->RemoveNode(o);
            view->ForgetObject(o);
            o->ReleaseReferences();
            delete o;
        }
        CPathObject star;
        for (int i = 0; i < 10; ++i) {
            const double a = i * 3.14159265 / 5, r = i % 2 ? 0.2 : 0.5;
            const Fixed x = static_cast<Fixed>((0.5 + r * std::sin(a)) * FIXED_ONE);
            const Fixed y = static_cast<Fixed>((0.5 - r * std::cos(a)) * FIXED_ONE);
            i == 0 ? star.MoveTo(x, y) : star.LineTo(x, y);
        }
        star.AddClose();
        star.AddEnd();
        ShapeDescription shape;
        shape.m_name = "Star";
        shape.m_outline = &star;
        const LONG starRecord = doc->GetDatabase()->AddShapeRecordRef(shape);
        std::mt19937 random(44);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        static constexpr int16_t kKinds[] = {OBJECT_RECTANGLE, OBJECT_ELLIPSE, OBJECT_LINE, OBJECT_SHAPE};
        static constexpr LONG kColours[] = {0x00FF00FF, 0x00FFFF00, 0x7F000000, 0x0000FF00, static_cast<LONG>(0xFF000000)};
        for (int i = 0; i < kObjects; ++i) {
            const int16_t type = kKinds[pick(4)];
            auto* o = static_cast<CPlacedObject*>(doc->GetDatabase()->CreateObjectOfType(type, 0));
            const LONG w = 600 + pick(2400), h = 600 + pick(2400);
            const LONG x = pick(kPageWidth - w), y = pick(kPageHeight - h);
            o->SetRect(x, y, x + w, y + h);
            if (auto* s = dynamic_cast<CShapeObject*>(o)) {
                if (type == OBJECT_SHAPE)
                    s->SetShapeRecord(doc->GetDatabase()->AddRefShapeRecord(starRecord) == 0 ? starRecord : 0);
                CObjectAttributes look(doc->GetDatabase());
                look.Set(ATTR_FILL_COLOR, kColours[pick(5)], FALSE);
                look.Set(ATTR_OUTLINE_WIDTH, (1 + pick(8)) * FIXED_ONE, FALSE);
                if (pick(4) == 0) {
                    look.Set(ATTR_SHADOW_KIND, 1, FALSE);
                    look.Set(ATTR_SHADOW_X, 2 * FIXED_ONE, FALSE);
                    look.Set(ATTR_SHADOW_Y, -2 * FIXED_ONE, FALSE);
                }
                s->ApplyAttributes(&look);
            }
            doc->GetCurrentObjectList()->AddTail(o);
        }
        view->SetZoom(zoom::k100, TRUE);
        Settle();
    }
    void Close()
    {
        if (m_memory) {
            ::SelectObject(m_memory, m_old);
            ::DeleteObject(m_bitmap);
            ::DeleteDC(m_memory);
        }
        TearDown();
    }

    // The view's own road: the window queued whole and drawn by the idle steps.
    void RedrawInView()
    {
        ::InvalidateRect(view->GetSafeHwnd(), nullptr, TRUE);
        Settle();
    }
    // The same area drawn by the document into a bitmap at the view's mapping: the painter's
    // background, then every object, in one pass (the bitmap made once, as the screen is).
    void DrawDirect()
    {
        RECT client;
        ::GetClientRect(view->GetSafeHwnd(), &client);
        if (!m_memory) {
            HDC screen = ::GetDC(view->GetSafeHwnd());
            m_memory = ::CreateCompatibleDC(screen);
            m_bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
            m_old = ::SelectObject(m_memory, m_bitmap);
            ::ReleaseDC(view->GetSafeHwnd(), screen);
        }
        ViewTest::DrawDirect(m_memory, client);
    }
    void ScrollScreen(bool down)
    {
        RECT target = view->GetVisibleRect();
        const LONG h = target.bottom - target.top;
        target.top += down ? h : -h;
        target.bottom += down ? h : -h;
        view->ScrollToRect(target, 1 | 4);
        Settle();
    }
    void ScrollLine(bool down)
    {
        view->OnScrollBar(1, down ? SB_LINEDOWN : SB_LINEUP, 0);
        Settle();
    }
    size_t CompareWithDirect() { return Differences(Screen(), Direct()); }

private:
    HDC m_memory{};
    HBITMAP m_bitmap{};
    HGDIOBJ m_old{};
};

Page* g_page = nullptr;

void Percentiles(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["worst_ms"] = ms.back();
}

void BM_Redraw(benchmark::State& state)
{
    std::vector<double> ms;
    orvbench::Alternate(
        state, "view-redraw", [&] { ms.push_back(1000 * orvbench::Seconds([] { g_page->RedrawInView(); })); },
        [] { g_page->DrawDirect(); });
    Percentiles(state, ms);
    if (g_page->CompareWithDirect() != 0)
        state.SkipWithError("the view's picture differs from the direct drawing");
}
BENCHMARK(BM_Redraw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Steps down the page and back (turning after `turn` steps), so that every step shows new
// objects.
void Scroll(benchmark::State& state, const char* what, bool byScreen, int turn)
{
    std::vector<double> ms;
    bool down = true;
    int steps = 0;
    orvbench::Alternate(
        state, what,
        [&] {
            ms.push_back(1000 * orvbench::Seconds([&] {
                             byScreen ? g_page->ScrollScreen(down) : g_page->ScrollLine(down);
                         }));
            if (++steps % turn == 0)
                down = !down;
        },
        [] { g_page->DrawDirect(); });
    Percentiles(state, ms);
    if (g_page->CompareWithDirect() != 0)
        state.SkipWithError("the scrolled picture differs from the direct drawing");
}

void BM_ScrollScreen(benchmark::State& state) { Scroll(state, "view-scroll", true, 3); }
BENCHMARK(BM_ScrollScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ScrollLine(benchmark::State& state) { Scroll(state, "view-line", false, 20); }
BENCHMARK(BM_ScrollLine)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    auto page = std::make_unique<Page>();
    page->Open();
    g_page = page.get();
    benchmark::RunSpecifiedBenchmarks();
    orvbench::PrintRatios();
    g_page = nullptr;
    page->Close();
    benchmark::Shutdown();
    return 0;
}
