// The warp shape file "ORV.WRP": the envelopes that shaped text can be bent through, one named
// shape after another, read into a list of warp shapes.
//
// The language (keywords in either case; numbers plain; "//" comments to the line's end;
// punctuation that is no keyword is an error):
//   file:  shape* end
//   shape: '"' name '"' kind side side side side ';'      (a name of at most 127 characters)
//   kind:  X | Y | XY        envelope kind 0, 1 or 2 (0: the left and right sides bend the text
//                            sideways, 1: the top and bottom sides bend it up and down)
//   side:  '(' L x y ')'                 a line to (x, y)
//          '(' S cx cy x y ')'           a quadratic curve through the control point to (x, y)
//          '(' B c1x c1y c2x c2y x y ')' a cubic curve through two control points to (x, y)
// Each side starts where the one before it ends, the first where the fourth ends, so the four
// sides (top, right, bottom, left) make one closed outline. Coordinates are thousandths of the
// text's rectangle (0 0 its top left, 1000 1000 its bottom right), y pointing down, and are
// kept as 16.16 values (they must lie strictly between -16384 and 16384).
//
// The grammar's own errors: 8193 more numbers than the side letter takes, 8194 fewer, 8195 a
// fifth side, 8196 a shape with other than four sides.
#pragma once

#include "controls/definitions/definitionfile.h"
#include "pageobjects/warp.h"
#include "platform/framework/collections.h"

constexpr char kWarpShapeFileName[] = "ORV.WRP";

enum : WORD {
    WARP_TOO_MANY_NUMBERS = PARSE_GRAMMAR_1,
    WARP_TOO_FEW_NUMBERS = PARSE_GRAMMAR_2,
    WARP_FIFTH_SIDE = PARSE_GRAMMAR_3,
    WARP_NOT_FOUR_SIDES = PARSE_GRAMMAR_4,
};

// Owns its shapes.
class CWarpShapeList : public CPtrArray {
public:
    ~CWarpShapeList() override;

    // 1 when the whole file was read; after a failure the shapes before the faulty one stay.
    BOOL ReadWarpShapes(const char* path);
    // Appends the shapes of an opened file: 1 when it was read whole.
    BOOL ReadWarpShapes(CStorageFile* file);
    void RemoveAllShapes();
    CWarpShape* GetShape(int index) const { return static_cast<CWarpShape*>(GetAt(index)); }
};

class CWarpShapeParser : public CDefinitionFileParser {
public:
    CWarpShapeParser(CStorageFile* file, CWarpShapeList* list);

    void Parse();

private:
    struct Side {
        WORD m_kind = WARP_SIDE_LINE;
        POINT m_points[4]{};
    };

    static CWarpShapeParser& Of(CParser& parser) { return static_cast<CWarpShapeParser&>(parser); }
    static void ReadName(CParser& parser);
    static void SetKind(CParser& parser);
    static void BeginSide(CParser& parser);
    static void SetSideKind(CParser& parser);
    static void AddCoordinate(CParser& parser);
    static void EndSide(CParser& parser);
    static void EndShape(CParser& parser);

    static const KeywordEntry s_keywords[];
    static const ParseRow s_table[];

    CWarpShapeList* m_list;
    CString m_name;
    char m_quoted[kTextSize] = {};
    WORD m_kind = 0;
    POINT m_last{};
    Side m_sides[4];
    int m_sidesRead = 0;
    int m_needed = 0;
    int m_coordinatesRead = 0;
};
