// The shape gallery: the drawn shapes the user picks, defined as outlines in the text file
// "ORVSHAPE.DAT" and compiled, on the first load after the text changed, into "ORVSHAPE.BIN",
// which later loads read whenever it is not older than the text.
//
// "ORVSHAPE.DAT" (keywords in either case; numbers plain; "//" comments; carriage returns
// dropped; punctuation that is no keyword is an error):
//   file:  shape* end
//   shape: '"' name '"' '{' (number | operator)* '}'      (a name of at most 127 characters)
// Numbers go onto a stack as 16.16 values (strictly between -16384 and 16384); an operator
// pops the points it needs, each point two numbers written x then y, and the file's y points
// up, so it is negated:
//   x y M            move to the point               x y L            line to the point
//   cx cy x y S      quadratic curve to (x, y)       c1x c1y c2x c2y x y C   cubic curve
//   c2x c2y x y V    cubic whose first control point is the current point
//   c1x c1y x y Y    cubic whose second control point is its end           H   close
// A number needs a blank before an operator letter ("10L" is the number 10, its L dropped).
// At '}' the outline's bounds (curves flattened) are kept and the outline scaled into the unit
// square; an outline of no width or no height is dropped. Numbers left on the stack stay.
// Grammar error 8193: an operator with too few numbers on the stack.
//
// "ORVSHAPE.BIN" (little-endian; sized blocks are a u16 length and that many bytes, and a
// reader takes a block of its own size, zero-filling a shorter one and skipping the rest of a
// longer one):
//   sized block of 4:   u16 version (1), i16 shape count n
//   n entries:          sized block of 18: u16 kind (3), i32 bounds left, top, right, bottom
//                       (16.16, before the scaling); the name: u16 length counting a
//                       terminating zero, the characters, 0; the outline in the stored form
//                       of a path (pageobjects/path.h)
#pragma once

#include "controls/definitions/definitionfile.h"
#include "pageobjects/path.h"
#include "platform/framework/collections.h"

#include <memory>

class CStorageDevice;

constexpr char kShapeFileName[] = "ORVSHAPE.DAT";
constexpr char kCompiledShapeFileName[] = "ORVSHAPE.BIN";

enum : WORD { SHAPE_STACK_EMPTY = PARSE_GRAMMAR_1 };

// ReadBinaryShapes: a compiled file of another version.
constexpr ERRORCODE kCompiledShapeWrongVersion = -26;

enum : int16_t { GALLERY_RECTANGLE = 0, GALLERY_ELLIPSE = 1, GALLERY_LINE = 2, GALLERY_PATH = 3 };

class CGalleryShape {
public:
    CString m_name;
    int16_t m_kind = GALLERY_PATH;
    CPathObject m_path;  // scaled into the unit square
    RECT m_bounds{};     // 16.16, before the scaling: the shape's proportions
};

// Owns its shapes.
class CGalleryShapeList : public CPtrArray {
public:
    ~CGalleryShapeList() override;

    // Fills the list from the compiled file when it is not older than the text (and reads
    // whole), else from the text, writing the compiled file anew on success. 1 when the list
    // was loaded from either; after a syntax error 0, with the shapes before it.
    BOOL CompileShapeFile(const char* definitionPath, const char* compiledPath);
    // 0, or the storage error (kCompiledShapeWrongVersion for another version); after an
    // error the list is empty.
    ERRORCODE ReadBinaryShapes(const char* path);
    // 0, or the storage error. The file replaces the one there only when written whole; after
    // a failure the old one (if any) stays as it was.
    ERRORCODE WriteBinaryShapes(const char* path);
    // The same over a device (at its current position), which is not closed; a write error
    // leaves what was written.
    ERRORCODE ReadBinaryShapes(CStorageDevice* device);
    ERRORCODE WriteBinaryShapes(CStorageDevice* device);
    // Appends the definitions of an opened file: 1 when it was read whole.
    BOOL ReadDefinitions(CStorageFile* file);
    void RemoveAllShapes();
    CGalleryShape* GetShape(int index) const { return static_cast<CGalleryShape*>(GetAt(index)); }
};

class CShapeFileParser : public CDefinitionFileParser {
public:
    CShapeFileParser(CStorageFile* file, CGalleryShapeList* list);
    ~CShapeFileParser() override;

    void Parse();

private:
    static CShapeFileParser& Of(CParser& parser) { return static_cast<CShapeFileParser&>(parser); }
    static void BeginShape(CParser& parser);
    static void PushNumber(CParser& parser);
    static void PathOperator(CParser& parser);
    static void EndShape(CParser& parser);

    LONG Pop();
    POINT PopPoint();
    void Append(BOOL added);

    static const KeywordEntry s_keywords[];
    static const ParseRow s_table[];

    CGalleryShapeList* m_list;
    POINT m_current{};
    std::unique_ptr<CGalleryShape> m_shape;  // the shape being built, none between shapes
    char m_quoted[kTextSize] = {};
    CDWordArray m_stack;
};
