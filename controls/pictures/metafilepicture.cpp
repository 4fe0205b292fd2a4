#include "controls/pictures/metafilepicture.h"

#include "platform/base/byteorder.h"
#include "platform/framework/cfile.h"
#include "platform/kernel/memory.h"
#include "platform/resources/resource.h"

#include <cstring>
#include <memory>

namespace {

// Byte offsets of the colour inside the records whose colour is mapped, and the bytes
// copied from each.
struct ColorRecord {
    WORD function;
    UINT bytes;
    UINT colorOffset;
};
constexpr ColorRecord kColorRecords[] = {
    {META_SETBKCOLOR, 10, 6},
    {META_SETTEXTCOLOR, 10, 6},
    {META_CREATEPENINDIRECT, 16, 12},
    {META_CREATEBRUSHINDIRECT, 14, 8},
};

// A global block that is freed unless it is handed on.
class CGlobalHolder {
public:
    explicit CGlobalHolder(DWORD bytes) : m_block(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes)) {}
    CGlobalHolder(const CGlobalHolder&) = delete;
    CGlobalHolder& operator=(const CGlobalHolder&) = delete;
    ~CGlobalHolder()
    {
        if (!m_block)
            return;
        if (m_bytes)
            GlobalUnlock(m_block);
        GlobalFree(m_block);
    }
    BYTE* Lock()
    {
        if (m_block && !m_bytes)
            m_bytes = static_cast<BYTE*>(GlobalLock(m_block));
        return m_bytes;
    }
    // The block becomes a metafile that owns it, or stays ours when the bytes are no metafile.
    HMETAFILE MakeMetafile()
    {
        if (m_bytes) {
            GlobalUnlock(m_block);
            m_bytes = nullptr;
        }
        HMETAFILE mf = SetMetaFileBits(m_block);
        if (mf)
            m_block = HGLOBAL();
        return mf;
    }

private:
    HGLOBAL m_block;
    BYTE* m_bytes = nullptr;
};

// The 18 bytes as they stand: whether they describe a sound metafile is the metafile
// maker's question, asked only when the handle is wanted.
void ParseMetaHeader(const BYTE* data, METAHEADER* header)
{
    header->mtType = GetLE16(data + 0);
    header->mtHeaderSize = GetLE16(data + 2);
    header->mtVersion = GetLE16(data + 4);
    header->mtSize = GetLE32(data + kMetaHeaderSizeOffset);
    header->mtNoObjects = GetLE16(data + 10);
    header->mtMaxRecord = GetLE32(data + 12);
    header->mtNoParameters = GetLE16(data + 16);
}

// The metafile's size in bytes from its METAHEADER, 64-bit so that no damaged size wraps.
uint64_t MetafileBytes(const METAHEADER& header) { return uint64_t(header.mtSize) * 2; }

}  // namespace

BOOL ReadMetafileFile(LPCSTR path, PlaceableHeader* placeable, METAHEADER* header, HMETAFILE* metafile)
{
    if (metafile)
        *metafile = HMETAFILE();
    if (!path || !*path)
        return FALSE;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    BOOL ok = FALSE;
    TRY
    {
        BYTE head[kPlaceableHeaderBytes + kMetaHeaderBytes];
        PlaceableHeader p;
        METAHEADER m;
        if (file.Read(head, kPlaceableHeaderBytes) == kPlaceableHeaderBytes &&
            ReadPlaceableHeader(head, kPlaceableHeaderBytes, &p)) {
            if (placeable)
                *placeable = p;
            if (!header && !metafile) {
                ok = TRUE;
            } else if (file.Read(head + kPlaceableHeaderBytes, kMetaHeaderBytes) == kMetaHeaderBytes) {
                ParseMetaHeader(head + kPlaceableHeaderBytes, &m);
                if (header)
                    *header = m;
                if (!metafile) {
                    ok = TRUE;
                } else {
                    // A size beyond what the file holds cannot be read whole: refused before
                    // any memory is asked for it.
                    const uint64_t bytes = MetafileBytes(m);
                    if (bytes >= kMetaHeaderBytes && bytes <= uint64_t(file.GetLength()) - kPlaceableHeaderBytes) {
                        CGlobalHolder block(static_cast<DWORD>(bytes));
                        if (BYTE* data = block.Lock()) {
                            file.Seek(static_cast<LONG>(kPlaceableHeaderBytes), CFile::begin);
                            if (file.ReadHuge(data, static_cast<DWORD>(bytes)) == bytes)
                                *metafile = block.MakeMetafile();
                        }
                    }
                    ok = *metafile ? TRUE : FALSE;
                }
            }
        }
    }
    CATCH_ALL(e)
    {
        ok = FALSE;
    }
    END_CATCH_ALL
    file.Abort();
    return ok;
}

BOOL ReadMetafileResource(HINSTANCE module, LPCSTR name, LPCSTR type, PlaceableHeader* placeable, METAHEADER* header,
                          HMETAFILE* metafile)
{
    if (metafile)
        *metafile = HMETAFILE();
    HRSRC found = FindResource(module, name, type);
    if (!found)
        return FALSE;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded)
        return FALSE;
    const DWORD size = SizeofResource(module, found);
    const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
    BOOL ok = FALSE;
    PlaceableHeader p;
    METAHEADER m;
    // The resource's size is always known here, so an empty one is as short as any other.
    if (data && size >= kSmallestMetafileResource &&
        ReadPlaceableHeader(data, kPlaceableHeaderBytes, &p)) {
        ParseMetaHeader(data + kPlaceableHeaderBytes, &m);
        if (placeable)
            *placeable = p;
        if (header)
            *header = m;
        uint64_t bytes = MetafileBytes(m);
        // A size that counted the placeable header too.
        if (uint64_t(size) < bytes + kPlaceableHeaderBytes && bytes >= kPlaceableHeaderBytes)
            bytes -= kPlaceableHeaderBytes;
        // A metafile holds its own header at least.
        const bool fits = bytes >= kMetaHeaderBytes && bytes + kPlaceableHeaderBytes <= size;
        if (fits && !metafile) {
            ok = TRUE;
        } else if (fits) {
            CGlobalHolder block(static_cast<DWORD>(bytes));
            if (BYTE* copy = block.Lock()) {
                std::memcpy(copy, data + kPlaceableHeaderBytes, static_cast<size_t>(bytes));
                // The copy says its own size, also when the resource counted the header in.
                PutLE32(copy + kMetaHeaderSizeOffset, static_cast<uint32_t>(bytes / 2));
                *metafile = block.MakeMetafile();
            }
            ok = *metafile ? TRUE : FALSE;
        }
    }
    UnlockResource(loaded);
    FreeResource(loaded);
    return ok;
}

CMetafilePicture::~CMetafilePicture() { Clear(); }

void CMetafilePicture::Clear()
{
    m_path.Empty();
    m_module = HINSTANCE();
    m_resourceName.Empty();
    m_resourceId = 0;
    m_resourceType.Empty();
    m_resourceTypeId = 0;
    m_bHeaderRead = FALSE;
    m_bLoaded = FALSE;
    if (m_hMetafile) {
        DeleteMetaFile(m_hMetafile);
        m_hMetafile = HMETAFILE();
    }
}

BOOL CMetafilePicture::SetResource(HINSTANCE module, LPCSTR name, LPCSTR type)
{
    Clear();
    m_module = module;
    // Names may be integer resources; a copy of a text name outlives the caller's.
    if (IS_INTRESOURCE(name))
        m_resourceId = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    else if (name)
        m_resourceName = name;
    if (IS_INTRESOURCE(type))
        m_resourceTypeId = static_cast<WORD>(reinterpret_cast<uintptr_t>(type));
    else if (type)
        m_resourceType = type;
    return ReadHeaders();
}

BOOL CMetafilePicture::SetFile(LPCSTR path)
{
    Clear();
    m_path = path ? path : "";
    return ReadHeaders();
}

BOOL CMetafilePicture::ReadHeaders()
{
    if (m_bHeaderRead)
        return TRUE;
    if (!m_path.IsEmpty()) {
        m_bHeaderRead = ReadMetafileFile(m_path, &m_placeable, &m_header, nullptr);
    } else if (m_module) {
        LPCSTR name = m_resourceId ? MAKEINTRESOURCE(m_resourceId) : static_cast<LPCSTR>(m_resourceName);
        LPCSTR type = m_resourceTypeId ? MAKEINTRESOURCE(m_resourceTypeId) : static_cast<LPCSTR>(m_resourceType);
        m_bHeaderRead = ReadMetafileResource(m_module, name, type, &m_placeable, &m_header, nullptr);
    }
    return m_bHeaderRead;
}

const PlaceableHeader* CMetafilePicture::GetPlaceableHeader() { return ReadHeaders() ? &m_placeable : nullptr; }

const METAHEADER* CMetafilePicture::GetMetaHeader() { return ReadHeaders() ? &m_header : nullptr; }

BOOL CMetafilePicture::LoadMetafile()
{
    if (m_bLoaded)
        return TRUE;
    if (!m_path.IsEmpty()) {
        ReadMetafileFile(m_path, nullptr, nullptr, &m_hMetafile);
    } else if (m_module) {
        LPCSTR name = m_resourceId ? MAKEINTRESOURCE(m_resourceId) : static_cast<LPCSTR>(m_resourceName);
        LPCSTR type = m_resourceTypeId ? MAKEINTRESOURCE(m_resourceTypeId) : static_cast<LPCSTR>(m_resourceType);
        ReadMetafileResource(m_module, name, type, nullptr, nullptr, &m_hMetafile);
    }
    m_bLoaded = m_hMetafile ? TRUE : FALSE;
    return m_bLoaded;
}

COLORREF CMetafilePicture::MapColor(COLORREF color) { return color; }

BOOL CMetafilePicture::Play(CDC* dc, BOOL black, DWORD userValue)
{
    if (!dc || !LoadMetafile())
        return 0;
    PlayContext context{this, dc, black, userValue};
    return EnumMetaFile(dc->m_hDC, m_hMetafile, &CMetafilePicture::EnumProc, reinterpret_cast<LPARAM>(&context));
}

int CMetafilePicture::EnumProc(HDC, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data)
{
    auto* context = reinterpret_cast<PlayContext*>(data);
    return context->picture->PlayRecord(context, table, record, objects);
}

int CMetafilePicture::PlayRecord(PlayContext* context, HANDLETABLE* table, METARECORD* record, int objects)
{
    CDC* dc = context->dc;
    // Room for the largest copied record; METARECORD's own alignment.
    alignas(METARECORD) BYTE copy[16];
    const METARECORD* played = record;
    const uint64_t recordBytes = uint64_t(record->rdSize) * 2;
    for (const ColorRecord& c : kColorRecords) {
        // A record too short for its colour is played as it stands (the player refuses it).
        if (record->rdFunction != c.function || recordBytes < c.bytes)
            continue;
        std::memcpy(copy, record, c.bytes);
        const COLORREF mapped = MapColor(GetLE32(copy + c.colorOffset));
        PutLE32(copy + c.colorOffset, mapped);
        played = reinterpret_cast<const METARECORD*>(copy);
        break;
    }
    if (context->black) {
        dc->SetROP2(R2_BLACK);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkColor(RGB(255, 255, 255));
    }
    PlayMetaFileRecord(dc->m_hDC, table, played, static_cast<UINT>(objects));
    return 1;
}
