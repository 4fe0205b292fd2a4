/*
 * Turns the text of warp shapes into CWarpShape objects through a parse table whose rows call the
 * static handlers. The handlers share the parser's members: the name and kind are kept first, each
 * side then gathers its points in m_sides, and EndShape builds the finished shape from them and
 * hands it to the list. m_last carries the latest point from side to side, which is what joins the
 * outline.
 */
#include "controls/definitions/warpshapefile.h"

#include <memory>

#include "storage/bufferedstoragefile.h"

namespace {

enum : WORD { kQuote = 0, kX = 1, kY = 2, kXY = 3, kOpen = 4, kLine = 5, kQuadratic = 6, kCubic = 7, kClose = 8, kEnd = 9 };

constexpr uint16_t kFileBuffer = 2048;

}  // namespace

const KeywordEntry CWarpShapeParser::s_keywords[] = {
    {kQuote, "\""}, {TOKEN_COMMENT, "//"}, {kX, "X"},          {kY, "Y"},      {kXY, "XY"},
    {kOpen, "("},   {kLine, "L"},          {kQuadratic, "S"},  {kCubic, "B"},  {kClose, ")"},
    {kEnd, ";"},    {TOKEN_END_OF_TABLE, nullptr},
};

// ParseJump counts rows from the current one: row 2 jumps 3 to the '(' in row 5, and row 9 jumps 0
// to take the next number. After a ')' row 11 goes to row 0 on ';' or back to row 5 for another
// side.
const ParseRow CWarpShapeParser::s_table[] = {
    /* 0 */ {kQuote, &ReadName, ParseJump(2), PARSE_NEXT},
    /* 1 */ {TOKEN_EOF, nullptr, PARSE_ACCEPT, PARSE_ERROR},
    /* 2 */ {kX, &SetKind, ParseJump(3), PARSE_NEXT},
    /* 3 */ {kY, &SetKind, ParseJump(2), PARSE_NEXT},
    /* 4 */ {kXY, &SetKind, PARSE_NEXT, PARSE_ERROR},
    /* 5 */ {kOpen, &BeginSide, PARSE_NEXT, PARSE_ERROR},
    /* 6 */ {kLine, &SetSideKind, ParseJump(3), PARSE_NEXT},
    /* 7 */ {kQuadratic, &SetSideKind, ParseJump(2), PARSE_NEXT},
    /* 8 */ {kCubic, &SetSideKind, PARSE_NEXT, PARSE_ERROR},
    /* 9 */ {TOKEN_NUMBER, &AddCoordinate, ParseJump(0), PARSE_NEXT},
    /* 10 */ {kClose, &EndSide, PARSE_NEXT, PARSE_ERROR},
    /* 11 */ {kEnd, &EndShape, 0, 5},
};

CWarpShapeList::~CWarpShapeList() { RemoveAllShapes(); }

void CWarpShapeList::RemoveAllShapes()
{
    for (int i = 0; i < GetSize(); ++i) {
        delete GetShape(i);
        SetAt(i, nullptr);
    }
    SetSize(0);
}

BOOL CWarpShapeList::ReadWarpShapes(const char* path)
{
    // The old shapes go before the file is tried, so a file that cannot be opened leaves the list
    // empty.
    RemoveAllShapes();
    CBufferedStorageFile file(path);
    file.SetBuffer(kFileBuffer);
    if (file.Seek(0, 0) != ERRORCODE_None)
        return FALSE;
    const BOOL read = ReadWarpShapes(&file);
    file.Close();
    return read;
}

BOOL CWarpShapeList::ReadWarpShapes(CStorageFile* file)
{
    BOOL read = FALSE;
    TRY
    {
        CWarpShapeParser parser(file, this);
        parser.Parse();
        read = TRUE;
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    return read;
}

CWarpShapeParser::CWarpShapeParser(CStorageFile* file, CWarpShapeList* list)
    : CDefinitionFileParser(file, FALSE), m_list(list)
{
}

void CWarpShapeParser::Parse() { ParseTable(s_table, s_keywords); }

void CWarpShapeParser::ReadName(CParser& parser)
{
    CWarpShapeParser& p = Of(parser);
    p.ReadQuotedText(p.m_quoted);
    p.m_name = p.m_quoted;
    p.Match(TOKEN_CURRENT);
}

void CWarpShapeParser::SetKind(CParser& parser)
{
    CWarpShapeParser& p = Of(parser);
    switch (p.m_token) {
    case kX: p.m_kind = 0; break;
    case kY: p.m_kind = 1; break;
    case kXY: p.m_kind = 2; break;
    default: p.Fail(PARSE_ILLEGAL_TOKEN);
    }
    p.m_sidesRead = 0;
    p.Match(TOKEN_CURRENT);
}

void CWarpShapeParser::BeginSide(CParser& parser)
{
    CWarpShapeParser& p = Of(parser);
    // Checked before m_sidesRead is used as an index, since m_sides has room for four.
    if (p.m_sidesRead >= 4)
        p.Fail(WARP_FIFTH_SIDE);
    p.m_coordinatesRead = 0;
    // The first side's start is not known yet; EndShape fills it in from the end of the fourth.
    if (p.m_sidesRead > 0)
        p.m_sides[p.m_sidesRead].m_points[0] = p.m_last;
    p.Match(TOKEN_CURRENT);
}

void CWarpShapeParser::SetSideKind(CParser& parser)
{
    CWarpShapeParser& p = Of(parser);
    Side& side = p.m_sides[p.m_sidesRead];
    // m_needed counts single numbers, two for each point after the start.
    switch (p.m_token) {
    case kLine: side.m_kind = WARP_SIDE_LINE, p.m_needed = 2; break;
    case kQuadratic: side.m_kind = WARP_SIDE_QUADRATIC, p.m_needed = 4; break;
    case kCubic: side.m_kind = WARP_SIDE_CUBIC, p.m_needed = 6; break;
    default: p.Fail(PARSE_ILLEGAL_TOKEN);
    }
    p.Match(TOKEN_CURRENT);
}

void CWarpShapeParser::AddCoordinate(CParser& parser)
{
    CWarpShapeParser& p = Of(parser);
    if (p.m_coordinatesRead >= p.m_needed)
        p.Fail(WARP_TOO_MANY_NUMBERS);
    const LONG value = p.NumberToFixed(p.m_number);
    // Point 0 is the side's start, so the numbers fill points 1 to 3 in x, y pairs: number 3,
    // counting from 0, goes to point 1 + 3 / 2 = 2 as its y.
    POINT& point = p.m_sides[p.m_sidesRead].m_points[1 + p.m_coordinatesRead / 2];
    if (p.m_coordinatesRead % 2 == 0)
        point.x = p.m_last.x = value;
    else
        point.y = p.m_last.y = value;
    ++p.m_coordinatesRead;
    p.Match(TOKEN_CURRENT);
}

void CWarpShapeParser::EndSide(CParser& parser)
{
    CWarpShapeParser& p = Of(parser);
    if (p.m_coordinatesRead < p.m_needed)
        p.Fail(WARP_TOO_FEW_NUMBERS);
    ++p.m_sidesRead;
    p.Match(TOKEN_CURRENT);
}

void CWarpShapeParser::EndShape(CParser& parser)
{
    CWarpShapeParser& p = Of(parser);
    // The table lets ';' follow any side, so a shape of one to three sides is caught only here.
    if (p.m_sidesRead != 4)
        p.Fail(WARP_NOT_FOUR_SIDES);
    p.m_sides[0].m_points[0] = p.m_last;
    auto shape = std::unique_ptr<CWarpShape>(AfxNew<CWarpShape>());
    AfxGuardMemory([&] { shape->m_name = p.m_name.str(); });
    shape->m_envelope.m_direction = p.m_kind;
    for (int i = 0; i < 4; ++i) {
        const Side& s = p.m_sides[i];
        CWarpSide& side = shape->m_envelope.m_sides[i];
        switch (s.m_kind) {
        case WARP_SIDE_LINE: side.SetLine(s.m_points[0], s.m_points[1]); break;
        case WARP_SIDE_QUADRATIC: side.SetQuadratic(s.m_points[0], s.m_points[1], s.m_points[2]); break;
        case WARP_SIDE_CUBIC: side.SetCubic(s.m_points[0], s.m_points[1], s.m_points[2], s.m_points[3]); break;
        default: p.Fail(PARSE_ILLEGAL_TOKEN);
        }
    }
    shape->m_sourceRect = RECT{};
    shape->m_transform.SetIdentity();
    // The list owns the shape only once Add has returned; until then the unique_ptr frees it if
    // anything throws.
    p.m_list->Add(shape.get());
    shape.release();
    p.Match(TOKEN_CURRENT);
}
