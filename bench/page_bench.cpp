// A letter page (8.5 x 11 in) at 300 dpi drawn into a 24-bit DIB context (2550 x 3300) the
// way the program draws a page: the page's object list through DrawObjectList, each object's
// Draw with the rendering context.
//
//   page          200 objects of every kind, from a fixed seed: rectangles, ellipses, drawn
//                 shapes (an arrow, a star, a curved blob, some of them warped), lines,
//                 plain and hatched fills and groups of three; plain fills or none, outlines of several widths
//                 (hairline to 12 points), some shadows, turns and flips. Counters give the
//                 time per page and per object.
//   Kind/<n>      50 objects of one kind made the same way, drawn as a list: the time per
//                 object of that kind.
//   clear         the whole page filled white (PatBlt): the yardstick an object's cost is
//                 held against.
// The page is cleared outside the timed part of each run.
//
//   page_bench --png=<file> [--kind=<n>]   writes the page (or the list of kind n) once as a
//                                          PNG and exits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "pageobjects/fillobject.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/lineobject.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/shaperecord.h"
#include "pageobjects/warp.h"
#include "platform/gdi/wingdi.h"
#include "storage/color.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr LONG kInch = 1800;
constexpr int kDpi = 300;
constexpr LONG kPageWidth = 17 * kInch / 2, kPageHeight = 11 * kInch;
constexpr int kWidth = 2550, kHeight = 3300;
constexpr int kPageObjects = 200;
constexpr int kKindObjects = 50;

enum Kind {
    KIND_RECTANGLE,
    KIND_ELLIPSE,
    KIND_SHAPE,
    KIND_WARPED,
    KIND_LINE,
    KIND_FILL,
    KIND_HATCH,
    KIND_GROUP,
    KIND_COUNT
};
const char* const kKindNames[KIND_COUNT] = {"rectangle", "ellipse", "shape", "warped_shape",
                                            "line",      "fill",    "hatch", "group"};
// Shares of the page's 200 objects, in percent.
const int kKindShares[KIND_COUNT] = {24, 20, 18, 6, 16, 5, 3, 8};

const LONG kInks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, static_cast<LONG>(COLOR_BLACK),
                      0x0000FFFF, 0x00FF00FF, 0x00FFFF00, 0x00804000,
                      0x40000000, 0x00206080};

// A document database with the page-object kinds, as the program opens one.
struct Document {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CDatabaseRecord* directory = nullptr;
    LONG shapes[4] = {};  // shape records: arrow, star, blob, warped blob

    Document()
    {
        RegisterPageObjectTypes();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        RegisterDocumentRecordCreators(db.get());
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        if (db->CreateNew(0) != 0) {
            std::fprintf(stderr, "page_bench: no document database\n");
            std::abort();
        }
        ReleaseRecord(db->NewRecord(1, 0));
        directory = db->NewRecord(2, 0);
        MakeShapes();
    }
    ~Document()
    {
        if (directory)
            ReleaseRecord(directory, TRUE);
    }

    void MakeShapes();

    template <class T>
    T* Make(int16_t type, LPARAM data = 0)
    {
        CDocumentObject* made = nullptr;
        if (db->CallObjectCreator(type, data, &made) != 0 || made == nullptr) {
            std::fprintf(stderr, "page_bench: no object of type %d\n", type);
            std::abort();
        }
        return static_cast<T*>(made);
    }
};

Fixed F(double v) { return static_cast<Fixed>(v * 65536); }

// Outlines in a 0 .. 1000 box (warped there, then brought into the unit square).
void Arrow(CPathObject& p)
{
    p.MoveTo(F(0), F(333));
    p.LineTo(F(500), F(333));
    p.LineTo(F(500), F(0));
    p.LineTo(F(1000), F(500));
    p.LineTo(F(500), F(1000));
    p.LineTo(F(500), F(667));
    p.LineTo(F(0), F(667));
    p.AddClose();
    p.AddEnd();
}

void Star(CPathObject& p)
{
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 200 : 500, a = kPi / 2 + i * kPi / 5;
        const double x = 500 + r * std::cos(a), y = 500 - r * std::sin(a);
        i == 0 ? p.MoveTo(F(x), F(y)) : p.LineTo(F(x), F(y));
    }
    p.AddClose();
    p.AddEnd();
}

// A closed curve of cubics with a hole of quadratics.
void Blob(CPathObject& p)
{
    p.MoveTo(F(500), F(0));
    p.CurveTo(F(900), F(0), F(1000), F(300), F(1000), F(500));
    p.CurveTo(F(1000), F(800), F(700), F(1000), F(500), F(1000));
    p.CurveTo(F(200), F(1000), F(0), F(700), F(0), F(500));
    p.CurveTo(F(0), F(200), F(200), F(0), F(500), F(0));
    p.AddClose();
    p.MoveTo(F(350), F(500));
    p.QuadTo(F(500), F(250), F(650), F(500));
    p.QuadTo(F(500), F(750), F(350), F(500));
    p.AddClose();
    p.AddEnd();
}

// From the 0 .. 1000 box into the unit square a shape record's outline lies in.
void ToUnitSquare(CPathObject& p)
{
    DWORD* words = p.GetWords();
    for (LONG i = 0; i < p.GetWordCount();) {
        const int n = PathRecordWords(words[i]);
        if (n == 0)
            break;
        for (int k = 1; k < n; ++k)
            words[i + k] = static_cast<DWORD>(static_cast<Fixed>(words[i + k]) / 1000);
        i += n;
    }
}

void Document::MakeShapes()
{
    const RECT box{0, 0, FIXED_ONE, FIXED_ONE};
    CPathObject arrow, star, blob, warped;
    Arrow(arrow);
    Star(star);
    Blob(blob);
    // A blob bent through an arching envelope (the top bulges up, the bottom sags).
    CWarpShape warp;
    warp.m_envelope.m_direction = WARP_VERTICAL;
    warp.m_envelope.m_sides[0].SetQuadratic(POINT{F(0), F(250)}, POINT{F(500), F(-250)}, POINT{F(1000), F(250)});
    warp.m_envelope.m_sides[1].SetLine(POINT{F(1000), F(250)}, POINT{F(1000), F(1000)});
    warp.m_envelope.m_sides[2].SetCubic(POINT{F(1000), F(1000)}, POINT{F(700), F(800)}, POINT{F(300), F(1200)},
                                        POINT{F(0), F(1000)});
    warp.m_envelope.m_sides[3].SetLine(POINT{F(0), F(1000)}, POINT{F(0), F(250)});
    warp.SetSourceRect(RECT{0, 0, 1000, 1000});
    if (!CPathObject::Warp(warp, &warped, &blob)) {
        std::fprintf(stderr, "page_bench: the warp failed\n");
        std::abort();
    }
    CPathObject* outlines[4] = {&arrow, &star, &blob, &warped};
    const char* names[4] = {"Arrow", "Star", "Blob", "Warped blob"};
    for (int i = 0; i < 4; ++i) {
        ToUnitSquare(*outlines[i]);
        ShapeDescription d;
        d.m_name = names[i];
        d.m_outline = outlines[i];
        d.m_box = &box;
        shapes[i] = AddShapeRecordRef(db.get(), d);
        if (shapes[i] <= 0) {
            std::fprintf(stderr, "page_bench: no shape record\n");
            std::abort();
        }
    }
}

// Makes the objects of a kind from a seeded generator.
class ObjectMaker {
public:
    ObjectMaker(Document& doc, unsigned seed) : m_doc(doc), m_rng(seed) {}

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }

    Kind PickKind()
    {
        int n = Uniform(0, 99);
        for (int k = 0; k < KIND_COUNT; ++k) {
            if (n < kKindShares[k])
                return static_cast<Kind>(k);
            n -= kKindShares[k];
        }
        return KIND_RECTANGLE;
    }

    CPageObject* Make(Kind kind)
    {
        switch (kind) {
        case KIND_FILL: return Fill(false);
        case KIND_HATCH: return Fill(true);
        case KIND_GROUP: return Group();
        case KIND_LINE: return Line();
        default: return Shape(kind, RandomRect(kInch / 4, 3 * kInch), true);
        }
    }

private:
    RECT RandomRect(LONG smallest, LONG largest)
    {
        const LONG w = Uniform(smallest, largest), h = Uniform(smallest, largest);
        const LONG x = Uniform(0, kPageWidth - w), y = Uniform(0, kPageHeight - h);
        return RECT{x, y, x + w, y + h};
    }

    LONG Ink() { return kInks[Uniform(0, static_cast<int>(std::size(kInks)) - 1)]; }

    // Outline widths in points: 0 is a hairline.
    LONG OutlinePoints()
    {
        static const LONG widths[] = {0, 1, 1, 2, 3, 4, 6, 12};
        return widths[Uniform(0, static_cast<int>(std::size(widths)) - 1)];
    }

    CShapeObject* Shape(Kind kind, RECT r, bool standalone)
    {
        static const int16_t types[] = {OBJECT_RECTANGLE, OBJECT_ELLIPSE, OBJECT_SHAPE, OBJECT_SHAPE};
        auto* shape = m_doc.Make<CShapeObject>(types[kind]);
        const bool filled = Chance(85), outlined = !filled || Chance(75);
        SetFillStyle(&shape->m_shape.m_fill, filled ? Ink() : -2, filled ? 0 : -1);
        shape->m_shape.m_outline.m_kind = outlined ? 1 : 0;
        shape->m_shape.m_outline.m_width = OutlinePoints() << 16;
        shape->m_shape.m_outline.m_color = outlined ? Ink() : -2;
        if (Chance(20)) {
            SetShadowKind(&shape->m_shape.m_shadow, static_cast<int16_t>(Uniform(1, 8)), 0x1000 * Uniform(1, 3));
            SetShadowColor(&shape->m_shape.m_shadow, 0, 0x80000000);
        }
        if (kind == KIND_SHAPE)
            shape->m_shape.m_shapeRecord = m_doc.shapes[Uniform(0, 2)];
        else if (kind == KIND_WARPED)
            shape->m_shape.m_shapeRecord = m_doc.shapes[3];
        if (shape->m_shape.m_shapeRecord > 0)
            AddRefShapeRecord(m_doc.db.get(), shape->m_shape.m_shapeRecord);
        shape->SetRect(r.left, r.top, r.right, r.bottom);
        if (Chance(20))
            shape->FlipHorizontal(FALSE);
        if (Chance(15))
            shape->FlipVertical(FALSE);
        if (standalone && Chance(35)) {
            shape->m_common.m_angle = Uniform(1, 359) * kPi / 180;
            shape->RecomputeBounds();
        }
        return shape;
    }

    CPageObject* Line()
    {
        auto* line = m_doc.Make<CLineObject>(OBJECT_LINE);
        line->m_shape.m_outline.m_kind = 1;
        line->m_shape.m_outline.m_width = OutlinePoints() << 16;
        line->m_shape.m_outline.m_color = Ink();
        const RECT r = RandomRect(kInch / 8, 4 * kInch);
        line->SetRect(r.left, r.top, r.right, r.bottom);
        if (Chance(50))
            line->FlipHorizontal(FALSE);
        return line;
    }

    // A plain colour or tint of it, or a vertical or horizontal hatch.
    CPageObject* Fill(bool hatch)
    {
        FillDescription d;
        d.m_rect = RandomRect(kInch / 2, 4 * kInch);
        static const WORD tints[] = {0, 20, 50, 80};
        d.m_tint =
            hatch ? static_cast<WORD>(Uniform(101, 102)) : tints[Uniform(0, static_cast<int>(std::size(tints)) - 1)];
        d.m_color = Ink();
        return m_doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&d));
    }

    // Three members side by side in a band, the group then turned and perhaps flipped.
    CPageObject* Group()
    {
        auto* group = m_doc.Make<CGroupObject>(OBJECT_GROUP);
        const RECT band = RandomRect(kInch, 3 * kInch);
        const LONG third = (band.right - band.left) / 3;
        for (int i = 0; i < 3; ++i) {
            const Kind member = static_cast<Kind>(Uniform(KIND_RECTANGLE, KIND_SHAPE));
            const RECT r{band.left + i * third, band.top, band.left + (i + 1) * third - kInch / 20, band.bottom};
            group->AddMember(Shape(member, r, false));
        }
        group->UpdateBounds(TRUE);
        if (Chance(70)) {
            group->m_common.m_angle = Uniform(1, 359) * kPi / 180;
            group->PlaceInRect(nullptr, 0);
        }
        if (Chance(30))
            group->FlipHorizontal(TRUE);
        return group;
    }

    Document& m_doc;
    std::mt19937 m_rng;
};

// The page and the DIB context it is drawn into.
struct Page {
    Document doc;
    CPageObjectList objects{doc.db.get()};
    DibTarget target{kWidth, kHeight, 24};
    CRenderContext rc;
    int counts[KIND_COUNT] = {};

    Page()
    {
        if (!target.Ok()) {
            std::fprintf(stderr, "page_bench: no DIB context\n");
            std::abort();
        }
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = kDpi;
        rc.SetZoom(1, 1);
        rc.UpdateScaleFactors();
        rc.m_rasterType = RASTER_24BIT;
        rc.m_noOverlay = 1;
        target.Fill(WHITENESS);
    }
    ~Page() { objects.DeleteAll(); }

    // The mixed page.
    void BuildMixed()
    {
        ObjectMaker maker(doc, 20261221);
        for (int i = 0; i < kPageObjects; ++i) {
            const Kind kind = maker.PickKind();
            ++counts[kind];
            objects.AddTail(maker.Make(kind));
        }
    }

    // Objects of one kind only.
    void BuildKind(Kind kind)
    {
        ObjectMaker maker(doc, 1000 + kind);
        for (int i = 0; i < kKindObjects; ++i)
            objects.AddTail(maker.Make(kind));
        counts[kind] = kKindObjects;
    }

    void Draw()
    {
        CRenderResult* result = DrawObjectList(&objects, &rc, nullptr, nullptr, nullptr, 0);
        if (result != nullptr) {
            std::fprintf(stderr, "page_bench: the page did not draw (kind %u, code %u)\n", result->m_kind,
                         result->m_code);
            std::abort();
        }
    }
};

void DrawLoop(benchmark::State& state, Page& page, int objects)
{
    for (auto _ : state) {
        state.PauseTiming();
        page.target.Fill(WHITENESS);
        state.ResumeTiming();
        page.Draw();
    }
    state.counters["objects"] = objects;
    state.counters["per_object"] =
        benchmark::Counter(objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pages_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Page(benchmark::State& state)
{
    static Page* page = [] {
        auto* p = new Page;
        p->BuildMixed();
        return p;
    }();
    DrawLoop(state, *page, kPageObjects);
    for (int k = 0; k < KIND_COUNT; ++k)
        state.counters[std::string("n_") + kKindNames[k]] = page->counts[k];
}
BENCHMARK(BM_Page)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Kind(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    static Page* pages[KIND_COUNT] = {};
    if (!pages[kind]) {
        pages[kind] = new Page;
        pages[kind]->BuildKind(kind);
    }
    state.SetLabel(kKindNames[kind]);
    DrawLoop(state, *pages[kind], kKindObjects);
}
BENCHMARK(BM_Kind)->DenseRange(0, KIND_COUNT - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Clear(benchmark::State& state)
{
    static DibTarget* target = new DibTarget(kWidth, kHeight, 24);
    for (auto _ : state)
        target->Fill(WHITENESS);
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    int kind = -1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--kind=", 7) == 0)
            kind = std::atoi(argv[i] + 7);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--png=", 6) == 0) {
            Page page;
            if (kind >= 0 && kind < KIND_COUNT)
                page.BuildKind(static_cast<Kind>(kind));
            else
                page.BuildMixed();
            page.Draw();
            if (!WriteBitmapPng(page.target.Hdc(), argv[i] + 6)) {
                std::fprintf(stderr, "page_bench: cannot write %s\n", argv[i] + 6);
                return 1;
            }
            std::printf("%d objects drawn into %s\n", page.objects.GetCount(), argv[i] + 6);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
