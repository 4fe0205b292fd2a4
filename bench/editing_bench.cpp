// Editing a page of many objects: random object commands (moves, resizes, turns, flips,
// stacking, duplicates, deletes, groups and ungroups) made one after another and then all
// undone, each step followed by the redraw of the area it changed at 100 dpi, as the view
// draws it. Interactive work: each step's time is measured on its own, and the run reports
// the median, the 99th percentile and the worst step (the goal: a step and its redraw in
// under 16 ms), and the undo list's memory per recorded step on pages of 100 and 500
// objects (it should grow with what a step changed, not with the page).
//
//   Steps/<objects>   10,000 commands, then 10,000 undos.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/document/orvdoc.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "pageobjects/rendercontext.h"
#include "storage/documentdatabase.h"
#include "storage/geometry.h"
#include "tests/pageobjects/dibtarget.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

namespace {

constexpr LONG kInch = 1800;
// In units of 1800 to the inch, 8.5 by 11 inches is 15300 by 19800.
constexpr LONG kPageWidth = 17 * kInch / 2, kPageHeight = 11 * kInch;
constexpr int kDpi = 100;
constexpr int kSteps = 10000;

// A document on its own object list, without a view.
class BenchDocument : public COrvDoc {
public:
    // The list is built on the database of the base class, which is constructed before the
    // members.
    explicit BenchDocument(int objects) : m_list(GetDatabase())
    {
        m_objects = &m_list;
        // A fixed seed gives the same page on every run with the same object count.
        std::mt19937 random(20261228);
        const int16_t kinds[] = {OBJECT_RECTANGLE, OBJECT_ELLIPSE, OBJECT_LINE};
        for (int i = 0; i < objects; ++i) {
            auto* o = static_cast<CPlacedObject*>(GetDatabase()->CreateObjectOfType(kinds[i % 3], 0));
            if (!o) {
                std::fprintf(stderr, "editing_bench: no object\n");
                std::abort();
            }
            // Objects stay on the page: x is at most 13499 and a side at most 1799, so the right
            // edge reaches 15298 of 15300; the bottom edge reaches 19798 of 19800.
            const LONG x = LONG(random() % (kPageWidth - kInch)), y = LONG(random() % (kPageHeight - kInch));
            o->SetRect(x, y, x + 300 + LONG(random() % 1500), y + 300 + LONG(random() % 1500));
            m_list.AddTail(o);
        }
    }
    ~BenchDocument() override
    {
        // The editing state goes first, while the objects still exist. m_objects is cleared last
        // because m_list is destroyed before the base class destructor runs, which must not find a
        // pointer to it.
        m_pEditing.reset();
        m_list.DeleteAll();
        m_objects = nullptr;
    }
    void GetPageBounds(RECT* out) override { *out = RECT{0, 0, kPageWidth, kPageHeight}; }

    CPageObjectList m_list;
};

struct Canvas {
    // The page at 100 dpi: 15300 * 100 / 1800 = 850 pixels wide and 1100 high.
    DibTarget target{kPageWidth * kDpi / kInch, kPageHeight* kDpi / kInch, 24};
    CRenderContext rc;
    Canvas()
    {
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = kDpi;
        rc.SetZoom(1, 1);
        rc.UpdateScaleFactors();
        rc.m_rasterType = RASTER_24BIT;
        rc.m_noOverlay = 1;
        target.Fill(WHITENESS);
    }
    // The page's objects that meet the area, drawn over it.
    void Redraw(CPageObjectList* list, const RECT& area)
    {
        // The clip is kept in document units; only the copy is mapped to pixels, for the white
        // fill that removes the old picture before the objects are drawn.
        rc.m_docClipRect = area;
        RECT device = area;
        rc.MapRectToDevice(device, TRUE);
        ::PatBlt(rc.m_hDC, device.left, device.top, device.right - device.left, device.bottom - device.top, WHITENESS);
        // A result handed back by the drawing belongs to this caller and is deleted at once.
        if (CRenderResult* result = DrawObjectList(list, &rc, &area, nullptr, nullptr, 0))
            DeleteRenderResult(result);
    }
};

RECT SelectionArea(COrvDoc* doc)
{
    // Starts empty, so there is a defined area even when nothing is written to it.
    RECT r{0, 0, 0, 0};
    GetSelectionRefreshRect(doc, &r);
    return r;
}

void RandomCommand(BenchDocument& doc, std::mt19937& random)
{
    CPageObjectList* list = doc.GetCurrentObjectList();
    DeselectAll(&doc);
    const int count = list->GetCount();
    // One to three picks, and the same object may be picked twice, so the selection can be smaller
    // than picks. An empty page selects nothing.
    const int picks = 1 + int(random() % 3);
    for (int i = 0; i < picks && count > 0; ++i)
        SelectObject(&doc, static_cast<CPageObject*>(list->GetAt(int(random() % unsigned(count)))));
    switch (random() % 10) {
    case 0:
    case 1:
    case 2: {
        auto* command = new CObjectStateCommand(cmdname::kMove);
        // Before must run ahead of the change and After behind it, so the command sees both
        // states. If After or AddCommand fails, the command is still owned here and is deleted.
        command->Before(&doc, TRUE);
        // Each shift lies between -900 and 899 units, about half an inch either way.
        const LONG dx = LONG(random() % 1800) - 900, dy = LONG(random() % 1800) - 900;
        for (CPageObject* o : GetSelection(&doc)) {
            auto* p = static_cast<CPlacedObject*>(o);
            const RECT r = p->GetRect();
            p->SetRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
            p->PlaceInRect(nullptr, 0);
        }
        if (!command->After() || !AddCommand(&doc, command, FALSE))
            delete command;
        break;
    }
    // Whole degrees turned into radians: 90 gives about 1.5708.
    case 3: RotateSelection(&doc, double(random() % 360) * 0.017453292519943295); break;
    case 4: FlipSelection(&doc, random() % 2); break;
    case 5: random() % 2 ? BringObjectsToFront(&doc) : SendObjectsToBack(&doc); break;
    // Together with the next case this steers the object count: at 100 objects both duplicate, at
    // 500 one duplicates and the other deletes, and from 600 both delete.
    case 6: count < 600 ? DuplicateSelection(&doc) : DeleteSelection(&doc, FALSE, 0); break;
    case 7: count > 400 ? DeleteSelection(&doc, FALSE, 0) : DuplicateSelection(&doc); break;
    case 8: GroupSelection(&doc); break;
    default: UngroupSelection(&doc); break;
    }
}

// The bytes malloc has handed out from its arenas, as glibc counts them.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Takes the vector by value because it sorts it, and the caller's order is left alone. For 4
// values p = 0.5 gives index 2, the third smallest; the min keeps p = 1 on the last one.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void Steps(benchmark::State& state)
{
    RegisterPageObjectTypes();
    // Undoing back to the first page needs every recorded step, so the list must not drop old
    // ones.
    SetUndoLimit(-1);
    const int objects = int(state.range(0));
    std::vector<double> times;
    double bytesPerStep = 0;
    for (auto _ : state) {
        state.PauseTiming();
        times.clear();
        auto doc = std::make_unique<BenchDocument>(objects);
        Canvas canvas;
        std::mt19937 random(7);
        // Read after the page and the canvas are built, so their memory stays out of the figure
        // per step.
        const size_t heap = HeapInUse();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) {
            // The time of a step covers finding both areas, the command itself and the redraw of
            // their union.
            const auto start = std::chrono::steady_clock::now();
            RECT before = SelectionArea(doc.get());
            RandomCommand(*doc, random);
            RECT after = SelectionArea(doc.get()), both;
            UnionRect32(both, before, after);
            canvas.Redraw(doc->GetCurrentObjectList(), both);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // Counted from the list, not taken as kSteps: a command that records nothing leaves no
        // step to undo. It also guards the division below.
        const int recorded = DocumentCommands(doc.get()).GetCount();
        bytesPerStep = recorded ? double(HeapInUse() - heap) / recorded : 0.0;
        for (int i = 0; i < recorded; ++i) {
            const auto start = std::chrono::steady_clock::now();
            CCommand* step = DocumentCommands(doc.get()).GetUndoCommand();
            (void)step;
            // A failed undo ends the program, since the steps after it would be timed on a wrong
            // page.
            if (!UndoEdit(doc.get())) {
                std::fprintf(stderr, "editing_bench: undo %d failed\n", i);
                std::abort();
            }
            canvas.Redraw(doc->GetCurrentObjectList(), SelectionArea(doc.get()));
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        // Checks the number of objects only, not their places or their order.
        if (doc->GetCurrentObjectList()->GetCount() != objects) {
            std::fprintf(stderr, "editing_bench: undoing everything left %d objects of %d\n",
                         doc->GetCurrentObjectList()->GetCount(), objects);
            std::abort();
        }
        // The document is destroyed while the timer is paused, so its cleanup is not measured.
        doc.reset();
        state.ResumeTiming();
    }
    // Forward steps and undos share one vector, so the three figures describe both together.
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["worst_ms"] = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    state.counters["undo_bytes_per_step"] = bytesPerStep;
}

// One iteration is enough, as it already holds all the steps; the arguments are the starting
// object counts.
BENCHMARK(Steps)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
