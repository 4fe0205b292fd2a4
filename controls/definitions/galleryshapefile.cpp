/*
 * Reads gallery outlines from a text definition file and keeps a compiled binary copy, so that
 * later loads can skip the parsing. CompileShapeFile takes the compiled copy unless the text is
 * known to be newer or the copy fails to read; otherwise it parses the text and writes a new copy.
 * During a parse, a table calls static actions that push numbers on a stack, pop them as points
 * for the path operators and, at the closing brace, scale the outline to a unit square. The list
 * owns the shapes added to it.
 */
#include "controls/definitions/galleryshapefile.h"

#include "pageobjects/transform.h"
#include "platform/framework/cfile.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/replacefile.h"
#include "storage/bufferedstoragefile.h"
#include "storage/byteorder.h"
#include "storage/storagedevice.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <vector>

namespace {

// These values tie the keyword list to the parse table and to the switch in PathOperator, so a new
// operator needs an entry in all three.
enum : WORD {
    kQuote = 0,
    kOpen = 1,
    kClose = 2,
    kMove = 3,
    kLine = 4,
    kQuadratic = 5,
    kCubic = 6,
    kCubicFromCurrent = 7,
    kCubicToEnd = 8,
    kCloseSubpath = 9,
};

constexpr uint16_t kDefinitionBuffer = 2048;
constexpr uint16_t kCompiledBuffer = 8192;
constexpr uint16_t kHeaderSize = 4;
// A word for the kind and four 32-bit bounds, 2 + 4 x 4 bytes; the name and the path follow with
// their own lengths.
constexpr uint16_t kEntrySize = 18;
// Must change with any change to the compiled layout, so that older copies are refused and built
// again from the text.
constexpr uint16_t kVersion = 1;
// 1.0 divided by a width of 2 raw units is 0x80000000, one too many for a signed 32-bit value; a
// width of 3 gives 0x55555555, which fits.
constexpr LONG kThinnest = 2;  // raw 16.16 units

// Whole seconds decide first and nanoseconds break a tie. Equal times are not earlier, so a
// compiled file as old as its text is still used.
bool Earlier(const CFileStatus& a, const CFileStatus& b)
{
    if (a.m_mtime.GetTime() != b.m_mtime.GetTime())
        return a.m_mtime.GetTime() < b.m_mtime.GetTime();
    return a.m_mtimeNsec < b.m_mtimeNsec;
}

// The compiled file's bytes, gathered in memory before they go to the disk in one piece.
class CCollectingDevice : public CStorageDevice {
public:
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

    ERRORCODE Create() override { return ERRORCODE_None; }
    const char* GetName() override { return nullptr; }
    ERRORCODE Read(void*, uint16_t, uint16_t*) override { return ERRORCODE_Denied; }
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        const BYTE* bytes = static_cast<const BYTE*>(buffer);
        try {
            // A write inside the existing bytes replaces them, and one that runs past the end
            // grows the buffer first: 6 bytes at position 4 of an 8-byte buffer make it 10.
            if (m_bytes.size() < m_position + count)
                m_bytes.resize(m_position + count);
        } catch (const std::bad_alloc&) {
            return ERRORCODE_OutOfMemory;
        }
        std::copy(bytes, bytes + count, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
        m_position += count;
        return ERRORCODE_None;
    }
    ERRORCODE Seek(int32_t position, int16_t origin) override
    {
        // Origin 1 counts from the current position, 2 from the end and other values from the
        // start. A position past the end is accepted, and the next write fills the gap with zeros.
        const int64_t base = origin == 1 ? int64_t(m_position) : origin == 2 ? int64_t(m_bytes.size()) : 0;
        if (base + position < 0)
            return ERRORCODE_OutOfRange;
        m_position = static_cast<size_t>(base + position);
        return ERRORCODE_None;
    }
    ERRORCODE Tell(int32_t* position) override
    {
        *position = static_cast<int32_t>(m_position);
        return ERRORCODE_None;
    }
    ERRORCODE GetLength(int32_t* length) override
    {
        *length = static_cast<int32_t>(m_bytes.size());
        return ERRORCODE_None;
    }
    ERRORCODE Truncate() override
    {
        m_bytes.resize(m_position);
        return ERRORCODE_None;
    }
    ERRORCODE Close() override { return ERRORCODE_None; }
    ERRORCODE SetLimits(int32_t, int32_t) override { return ERRORCODE_None; }

private:
    std::vector<BYTE> m_bytes;
    size_t m_position = 0;
};

// Turns an errno value into a storage error: no room left (disk, quota or file size) counts as a
// short write, missing permission or a read-only disk as denied.
ERRORCODE StorageErrorFor(int hostError)
{
    switch (hostError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERRORCODE_ShortWrite;
    case EACCES:
    case EPERM:
    case EROFS: return ERRORCODE_Denied;
    default: return ERRORCODE_IOError;
    }
}

// Bounds a drawer can divide by: not reversed, and their width and height fit 32 bits.
bool UsableBounds(const RECT& r)
{
    // Subtracted in 64 bits, because a right of 0x7FFFFFFF and a left of -1 are 0x80000000 apart,
    // which would wrap to a negative width in 32.
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    return w >= 0 && h >= 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF;
}

}  // namespace

const KeywordEntry CShapeFileParser::s_keywords[] = {
    {kQuote, "\""},   {TOKEN_COMMENT, "//"},  {kOpen, "{"},     {kClose, "}"},          {kMove, "M"},
    {kLine, "L"},     {kQuadratic, "S"},      {kCubic, "C"},    {kCubicFromCurrent, "V"}, {kCubicToEnd, "Y"},
    {kCloseSubpath, "H"}, {TOKEN_END_OF_TABLE, nullptr},
};

// Each row holds a token, its action, the row to go to on a match and the one on a mismatch. For
// "Box" { 0 0 M } row 0 starts the shape and goes to 2 for the brace, rows 3 to 11 repeat for
// numbers and operators, and the closing brace leads back to 0. The end of the file is accepted
// only at row 1, between shapes. Targets are row numbers, so inserting a row means renumbering
// them.
const ParseRow CShapeFileParser::s_table[] = {
    /* 0 */ {kQuote, &BeginShape, ParseJump(2), PARSE_NEXT},
    /* 1 */ {TOKEN_EOF, nullptr, PARSE_ACCEPT, PARSE_ERROR},
    /* 2 */ {kOpen, nullptr, PARSE_NEXT, PARSE_ERROR},
    /* 3 */ {kClose, &EndShape, 0, PARSE_NEXT},
    /* 4 */ {TOKEN_NUMBER, &PushNumber, 3, PARSE_NEXT},
    /* 5 */ {kMove, &PathOperator, 3, PARSE_NEXT},
    /* 6 */ {kLine, &PathOperator, 3, PARSE_NEXT},
    /* 7 */ {kCubic, &PathOperator, 3, PARSE_NEXT},
    /* 8 */ {kCubicFromCurrent, &PathOperator, 3, PARSE_NEXT},
    /* 9 */ {kCubicToEnd, &PathOperator, 3, PARSE_NEXT},
    /* 10 */ {kQuadratic, &PathOperator, 3, PARSE_NEXT},
    /* 11 */ {kCloseSubpath, &PathOperator, 3, PARSE_ERROR},
};

// ---- the list --------------------------------------------------------------------------------

CGalleryShapeList::~CGalleryShapeList() { RemoveAllShapes(); }

void CGalleryShapeList::RemoveAllShapes()
{
    for (int i = 0; i < GetSize(); ++i) {
        delete GetShape(i);
        SetAt(i, nullptr);
    }
    SetSize(0);
}

BOOL CGalleryShapeList::CompileShapeFile(const char* definitionPath, const char* compiledPath)
{
    RemoveAllShapes();
    CFileStatus compiled, definition;
    if (CFile::GetStatus(compiledPath, compiled)) {
        // A text file whose status cannot be read is never newer, so a compiled copy is enough on
        // its own.
        const BOOL textIsNewer = CFile::GetStatus(definitionPath, definition) && Earlier(compiled, definition);
        // A failed read leaves the list empty, so the parse below starts from nothing.
        if (!textIsNewer && ReadBinaryShapes(compiledPath) == ERRORCODE_None)
            return TRUE;
    }
    CBufferedStorageFile file(definitionPath);
    file.SetBuffer(kDefinitionBuffer);
    if (file.Seek(0, 0) != ERRORCODE_None)
        return FALSE;
    const BOOL read = ReadDefinitions(&file);
    file.Close();
    if (!read)
        return FALSE;
    // The result is not needed: the shapes are already in memory, and without a compiled copy the
    // text is simply parsed again next time.
    WriteBinaryShapes(compiledPath);
    return TRUE;
}

// Exceptions from the parser or the file end here as FALSE; shapes completed before the error stay
// in the list.
BOOL CGalleryShapeList::ReadDefinitions(CStorageFile* file)
{
    BOOL read = FALSE;
    TRY
    {
        CShapeFileParser parser(file, this);
        parser.Parse();
        read = TRUE;
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    return read;
}

ERRORCODE CGalleryShapeList::ReadBinaryShapes(const char* path)
{
    RemoveAllShapes();
    CBufferedStorageFile file(path);
    file.SetBuffer(kCompiledBuffer);
    const ERRORCODE error = ReadBinaryShapes(&file);
    file.Close();
    return error;
}

ERRORCODE CGalleryShapeList::ReadBinaryShapes(CStorageDevice* device)
{
    RemoveAllShapes();
    BYTE header[kHeaderSize] = {};
    ERRORCODE error = device->ReadSized(header, sizeof header);
    // The four header bytes are the version word and the count word.
    if (error == ERRORCODE_None && GetWord(header) != kVersion)
        error = kCompiledShapeWrongVersion;
    const int count = static_cast<int16_t>(GetWord(header + 2));
    for (int i = 0; error == ERRORCODE_None && i < count; ++i) {
        std::unique_ptr<CGalleryShape> shape(new (std::nothrow) CGalleryShape);
        if (!shape) {
            error = ERRORCODE_OutOfMemory;
            break;
        }
        BYTE entry[kEntrySize];
        error = device->ReadSized(entry, sizeof entry);
        if (error)
            break;
        shape->m_kind = static_cast<int16_t>(GetWord(entry));
        // The offsets follow the order in WriteBinaryShapes: kind at 0, then left, top, right and
        // bottom.
        shape->m_bounds = RECT{GetLong(entry + 2), GetLong(entry + 6), GetLong(entry + 10), GetLong(entry + 14)};
        if (!UsableBounds(shape->m_bounds)) {
            error = ERRORCODE_OutOfRange;
            break;
        }
        error = device->ReadCString(shape->m_name);
        if (error == ERRORCODE_None)
            error = shape->m_path.Read(device);
        if (error == ERRORCODE_None) {
            // The pointer keeps the shape until Add has succeeded; only then does the list own it,
            // so a failed Add deletes it and cannot lead to a double delete.
            TRY { Add(shape.get()); }
            CATCH_ALL(e) { error = ERRORCODE_OutOfMemory; }
            END_CATCH_ALL
            if (error == ERRORCODE_None)
                shape.release();
        }
    }
    // All or nothing: an error in a later shape also drops the ones already read.
    if (error)
        RemoveAllShapes();
    return error;
}

ERRORCODE CGalleryShapeList::WriteBinaryShapes(const char* path)
{
    CCollectingDevice bytes;
    // The whole image is built in memory first, so an error while encoding never touches the disk.
    if (const ERRORCODE error = WriteBinaryShapes(&bytes))
        return error;
    // The compiled copy takes the old one's place only once it is whole: a failure (a full
    // disk, a folder that cannot be written) leaves no part of a file behind.
    const std::string host = DosPathToHost(path ? path : "");
    if (host.empty())
        return ERRORCODE_NoName;
    CReplacementFile replacement;
    // From here the errors are errno values with 0 for success, and they are translated only on
    // return.
    int error = replacement.Begin(host);
    if (error == 0)
        error = WriteAllToHost(replacement.Descriptor(), bytes.Bytes().data(), bytes.Bytes().size());
    if (error == 0)
        error = replacement.Commit();
    return error == 0 ? ERRORCODE_None : StorageErrorFor(error);
}

// Writes the fields in the order in which ReadBinaryShapes takes them back; the two must change
// together.
ERRORCODE CGalleryShapeList::WriteBinaryShapes(CStorageDevice* device)
{
    BYTE header[kHeaderSize];
    PutWord(header, kVersion);
    PutWord(header + 2, static_cast<uint16_t>(GetSize()));
    ERRORCODE error = device->WriteSized(header, sizeof header);
    for (int i = 0; error == ERRORCODE_None && i < GetSize(); ++i) {
        CGalleryShape* shape = GetShape(i);
        BYTE entry[kEntrySize];
        PutWord(entry, static_cast<uint16_t>(shape->m_kind));
        PutLong(entry + 2, shape->m_bounds.left);
        PutLong(entry + 6, shape->m_bounds.top);
        PutLong(entry + 10, shape->m_bounds.right);
        PutLong(entry + 14, shape->m_bounds.bottom);
        error = device->WriteSized(entry, sizeof entry);
        if (error == ERRORCODE_None)
            error = device->WriteCString(shape->m_name);
        if (error == ERRORCODE_None)
            error = shape->m_path.Write(device);
    }
    return error;
}

// ---- the definition language -----------------------------------------------------------------

CShapeFileParser::CShapeFileParser(CStorageFile* file, CGalleryShapeList* list)
    : CDefinitionFileParser(file, TRUE), m_list(list)
{
}

CShapeFileParser::~CShapeFileParser() = default;

void CShapeFileParser::Parse() { ParseTable(s_table, s_keywords); }

// The lines after the test rely on Fail not returning, since top would be -1.
LONG CShapeFileParser::Pop()
{
    const int top = m_stack.GetUpperBound();
    if (top < 0)
        Fail(SHAPE_STACK_EMPTY);
    const LONG value = static_cast<LONG>(m_stack[top]);
    m_stack.SetSize(top);
    return value;
}

// The y is popped first because it was pushed last, and its sign is turned to flip the vertical
// direction: "10 20 M" gives the point (10, -20).
POINT CShapeFileParser::PopPoint()
{
    POINT p;
    p.y = -Pop();
    p.x = Pop();
    return p;
}

void CShapeFileParser::Append(BOOL added)
{
    // A path that cannot grow (its word limit or memory) fails the read rather than keep part
    // of an outline.
    if (!added)
        AfxThrowMemoryException();
}

// The quote that selected this action opens the name, and the text up to its end is read here. The
// new shape stays in m_shape, where the path operators add to it, until EndShape takes it.
void CShapeFileParser::BeginShape(CParser& parser)
{
    CShapeFileParser& p = Of(parser);
    p.ReadQuotedText(p.m_quoted);
    p.m_shape.reset(AfxNew<CGalleryShape>());
    p.m_shape->m_kind = GALLERY_PATH;
    p.m_shape->m_name = p.m_quoted;
    p.Match(TOKEN_CURRENT);
}

void CShapeFileParser::PushNumber(CParser& parser)
{
    CShapeFileParser& p = Of(parser);
    // Stored as the bits of a 16.16 value, 1.5 being 0x00018000; Pop casts them back to signed, so
    // negative numbers survive.
    p.m_stack.Add(static_cast<DWORD>(p.NumberToFixed(p.m_number)));
    p.Match(TOKEN_CURRENT);
}

// Operands come off the stack in the reverse of their written order. Each drawing operator records
// its end point in m_current, which the operator that starts from the current point needs.
void CShapeFileParser::PathOperator(CParser& parser)
{
    CShapeFileParser& p = Of(parser);
    CPathObject& path = p.m_shape->m_path;
    switch (p.m_token) {
    case kMove: {
        const POINT to = p.PopPoint();
        p.Append(path.MoveTo(to.x, to.y));
        p.m_current = to;
        break;
    }
    case kLine: {
        const POINT to = p.PopPoint();
        p.Append(path.LineTo(to.x, to.y));
        p.m_current = to;
        break;
    }
    case kQuadratic: {
        // The declarators are evaluated from left to right, so the end point, written last, comes
        // off first: "0 10 20 10 S" gives the end (20, -10) and the control point (0, -10).
        const POINT to = p.PopPoint(), control = p.PopPoint();
        p.Append(path.QuadTo(control.x, control.y, to.x, to.y));
        p.m_current = to;
        break;
    }
    case kCubic: {
        const POINT to = p.PopPoint(), c2 = p.PopPoint(), c1 = p.PopPoint();
        p.Append(path.CurveTo(c1.x, c1.y, c2.x, c2.y, to.x, to.y));
        p.m_current = to;
        break;
    }
    case kCubicFromCurrent: {
        const POINT to = p.PopPoint(), c2 = p.PopPoint();
        // Only two points are written for this operator; the current point serves as the first
        // control point.
        p.Append(path.CurveTo(p.m_current.x, p.m_current.y, c2.x, c2.y, to.x, to.y));
        p.m_current = to;
        break;
    }
    case kCubicToEnd: {
        const POINT to = p.PopPoint(), c1 = p.PopPoint();
        // The end point also serves as the second control point.
        p.Append(path.CurveTo(c1.x, c1.y, to.x, to.y, to.x, to.y));
        p.m_current = to;
        break;
    }
    // Takes no operands and leaves m_current as it was.
    case kCloseSubpath: p.Append(path.AddClose()); break;
    default: p.Fail(PARSE_ILLEGAL_TOKEN);
    }
    p.Match(TOKEN_CURRENT);
}

void CShapeFileParser::EndShape(CParser& parser)
{
    CShapeFileParser& p = Of(parser);
    // Taken out of the parser, so an exception below or a dropped outline deletes the shape and
    // leaves m_shape empty.
    std::unique_ptr<CGalleryShape> shape = std::move(p.m_shape);
    p.Append(shape->m_path.AddEnd());
    RECT& b = shape->m_bounds;
    // The bounds keep the outline's own rectangle, while the path itself is scaled below; they are
    // what remains of its original size and proportions.
    shape->m_path.GetFlattenedBounds(b);
    const LONG width = b.right - b.left, height = b.bottom - b.top;
    // An outline too thin to scale into the unit square (1.0 / its width would not fit 16.16)
    // is dropped as one of no width is.
    if (width > kThinnest && height > kThinnest) {
        CTransform unit;
        // Moving comes before scaling, so the corner lands on the origin: with a left of 1.0 and a
        // width of 4.0, an x of 3.0 becomes 2.0 and then 0.5.
        unit.Translate(-b.left, -b.top);
        unit.Scale(FixedDiv(FIXED_ONE, width), FixedDiv(FIXED_ONE, height));
        if (!shape->m_path.Transform(unit))
            AfxThrowMemoryException();
        p.m_list->Add(shape.get());
        // Let go only after Add has returned, so an exception from it still deletes the shape.
        shape.release();
    }
    p.Match(TOKEN_CURRENT);
}
