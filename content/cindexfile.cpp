/*
 * Drives a keyed-file engine through a table of function pointers bound by ordinal on first use. A
 * CCIndexFile keeps the engine's control block, which carries the current record from one call to
 * the next: a find or a walk sets the position, and the current-record calls then act on it.
 * Record and header calls that go to the engine test m_open first and pass the result through
 * Checked, which returns the normal ones and throws the rest. Descriptors tell the engine the key
 * types when a file is opened or created.
 */
#include "content/cindexfile.h"

#include <cstring>

#include "platform/kernel/dosfs.h"
#include "platform/kernel/module.h"

IMPLEMENT_DYNAMIC(CCIndexFileException, CException)

namespace {

constexpr const char* kEngineLibrary = "CINDEXII.DLL";

struct Engine {
    cindex::OpenProc open = nullptr;
    cindex::OpenProc create = nullptr;
    cindex::CloseProc close = nullptr;
    cindex::CloseProc finalClose = nullptr;
    cindex::FindProc find = nullptr;
    cindex::PositionProc readData = nullptr;
    cindex::WriteDataProc writeData = nullptr;
    cindex::PositionProc last = nullptr;
    cindex::PositionProc next = nullptr;
    cindex::PositionProc previous = nullptr;
    cindex::DeleteProc deleteCurrent = nullptr;
    cindex::AddProc addDuplicate = nullptr;
    cindex::AddProc add = nullptr;
    cindex::HeaderProc readHeader = nullptr;
    cindex::WriteHeaderProc writeHeader = nullptr;
};

// The engine's entry points, bound once; null when the library or one of them is missing.
const Engine* TheEngine()
{
    // The static runs the binding once and keeps its answer, so a failed binding is not tried
    // again while the program runs.
    static const Engine* bound = [] () -> const Engine* {
        HINSTANCE library = LoadLibrary(kEngineLibrary);
        // LoadLibrary reports failure by a handle value below 32. The built-in engine is
        // registered only then and the same name loaded again, so an installed library comes
        // first.
        if (library.value < 32) {
            cindex::RegisterKeyedFileEngine();
            library = LoadLibrary(kEngineLibrary);
        }
        if (library.value < 32)
            return nullptr;
        static Engine e;
        bool complete = true;
        // One null address leaves complete false for good. The cast checks nothing, so each
        // ordinal must belong to the pointer type it is bound to.
        auto bind = [&](auto& slot, uint16_t ordinal) {
            FARPROC proc = GetProcAddressByOrdinal(library, ordinal);
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(proc);
            complete = complete && proc != nullptr;
        };
        bind(e.open, cindex::kOpenOrdinal);
        bind(e.create, cindex::kCreateOrdinal);
        bind(e.close, cindex::kCloseOrdinal);
        bind(e.finalClose, cindex::kFinalCloseOrdinal);
        bind(e.find, cindex::kFindOrdinal);
        bind(e.readData, cindex::kReadDataOrdinal);
        bind(e.writeData, cindex::kWriteDataOrdinal);
        bind(e.last, cindex::kLastOrdinal);
        bind(e.next, cindex::kNextOrdinal);
        bind(e.previous, cindex::kPreviousOrdinal);
        bind(e.deleteCurrent, cindex::kDeleteCurrentOrdinal);
        bind(e.addDuplicate, cindex::kAddDuplicateOrdinal);
        bind(e.add, cindex::kAddOrdinal);
        bind(e.readHeader, cindex::kReadHeaderOrdinal);
        bind(e.writeHeader, cindex::kWriteHeaderOrdinal);
        if (!complete) {
            FreeLibrary(library);
            return nullptr;
        }
        return &e;
    }();
    return bound;
}

// An unknown type gets 0x4E instead of an error, so SetKey refuses bad key numbers but not bad
// types.
uint8_t EngineType(int16_t programType)
{
    switch (programType) {
    case CIndexKeyDescriptor::TextKey:
        return cindex::kTextKey;
    case 1:
        return 0;
    case CIndexKeyDescriptor::NumberKey:
        return cindex::kNumberKey;
    case CIndexKeyDescriptor::ByteStringKey:
        return cindex::kByteStringKey;
    default:
        return 0x4E;
    }
}

}  // namespace

CIndexKeyDescriptor::CIndexKeyDescriptor()
{
    std::memset(m_bytes, 0, sizeof m_bytes);
    SetKey(1, TextKey);
}

int16_t CIndexKeyDescriptor::SetKey(int16_t keyNumber, int16_t programType)
{
    if (keyNumber < 1 || keyNumber > cindex::kMaxKeys)
        return -2;
    // Key 1 starts at byte 0, key 2 at 6 and key 15 at 84. With keys limited to 15, bytes 90 to 95
    // stay zero from the constructor.
    uint8_t* entry = m_bytes + 6 * (keyNumber - 1);
    entry[0] = static_cast<uint8_t>(keyNumber);
    entry[1] = EngineType(programType);
    std::memset(entry + 2, 0, 4);
    return 0;
}

CIndexKeyDescriptor CIndexKeyDescriptor::Keywords()
{
    CIndexKeyDescriptor d;
    d.SetKey(2, NumberKey);
    return d;
}

CIndexKeyDescriptor CIndexKeyDescriptor::FreeSpace()
{
    CIndexKeyDescriptor d;
    for (int16_t n = 1; n <= 14; ++n)
        d.SetKey(n, NumberKey);
    d.SetKey(15, ByteStringKey);
    return d;
}

// Thrown by pointer in the MFC manner, so a handler catches a CCIndexFileException* and deletes
// the object.
void ThrowCIndexFileException(int16_t result, const char* fileName)
{
    throw new CCIndexFileException(result, fileName);
}

// 4 and -2 are not in the set, so a 4 returned by a checked call is this class's own NotOpen, and
// a -2 from the header calls means bad arguments. Adding either number here would blur the two
// sources.
bool IsNormalCIndexResult(int16_t result)
{
    switch (result) {
    case 0:
    case 1:
    case 2:
    case 3:
    case -1:
    case -4:
    case -10:
    case -11:
    case -29:
    case -36:
    case -42:
    case -104:
    case -105:
    case -106:
    case -111:
    case -112:
        return true;
    default:
        return false;
    }
}

CCIndexFile::~CCIndexFile() { Close(); }

int16_t CCIndexFile::Checked(int16_t result) const
{
    if (!IsNormalCIndexResult(result))
        ThrowCIndexFileException(result, m_name);
    return result;
}

int16_t CCIndexFile::Open(const char* name, const CIndexKeyDescriptor* descriptor, UINT flags)
{
    if (m_open)
        return AlreadyOpen;
    m_name = name ? name : "";
    const Engine* engine = TheEngine();
    if (!engine)
        return cindex::CINDEX_NO_FILE;
    const uint8_t* keys = descriptor ? descriptor->GetBytes() : nullptr;
    // The engine works on host files; the name is the system's DOS path.
    const std::string host = DosPathToHost(m_name.str());
    int16_t result;
    // CreateFlag overrides the other flags. Without it, 0x0012 gives 'E' and 2, and 0 gives 'S'
    // and 1.
    if (flags & CreateFlag)
        result = engine->create(&m_cb, host.c_str(), 'E', 3, keys);
    else
        result = engine->open(&m_cb, host.c_str(), (flags & ExclusiveFlag) ? 'E' : 'S', (flags & ReadWriteFlag) ? 2 : 1, keys);
    if (result == 0)
        m_open = 1;
    return result;
}

int16_t CCIndexFile::Close()
{
    const Engine* engine = TheEngine();
    if (!engine)
        return 0;
    int16_t result = 0;
    if (m_open)
        result = engine->close(&m_cb);
    // Called even when the file never opened, and its result is dropped. m_open falls to 0 after a
    // failed close too, so the close is not repeated later.
    engine->finalClose(&m_cb);
    m_open = 0;
    return result;
}

int16_t CCIndexFile::Find(const void* key, void* buffer, int32_t size, uint32_t recordId, int16_t keyNumber)
{
    if (!m_open)
        return NotOpen;
    uint8_t scratch = 0;
    // A caller who wants just the position passes no buffer; the engine still gets a writable
    // byte, and the size passed in is replaced by 1.
    if (!buffer) {
        buffer = &scratch;
        size = 1;
    }
    // No null check is needed: m_open is set only in Open after TheEngine answered, and that
    // answer does not change.
    return Checked(TheEngine()->find(&m_cb, keyNumber, key, recordId, buffer, size));
}

int16_t CCIndexFile::Walk(cindex::PositionProc proc, int16_t keyNumber, void* buffer, int32_t size)
{
    if (!m_open || !proc)
        return NotOpen;
    uint8_t scratch = 0;
    if (!buffer) {
        buffer = &scratch;
        size = 1;
    }
    return Checked(proc(&m_cb, keyNumber, buffer, size));
}

int16_t CCIndexFile::FindLong(uint32_t value, void* buffer, int32_t size, uint32_t recordId, int16_t keyNumber)
{
    // Lowest byte first, whatever the host's own order: 0x01020304 becomes 04 03 02 01. AddLong
    // must lay out the same bytes, or its keys would not be found here.
    const uint8_t key[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return Find(key, buffer, size, recordId, keyNumber);
}

int16_t CCIndexFile::FindString(const char* string, void* buffer, int32_t size, uint32_t recordId, int16_t keyNumber)
{
    return Find(string ? string : "", buffer, size, recordId, keyNumber);
}

int16_t CCIndexFile::Previous(int16_t keyNumber, void* buffer, int32_t size)
{
    // The argument is evaluated before Walk can test m_open, so the missing engine has to be
    // caught here; Walk turns the null into NotOpen.
    return Walk(TheEngine() ? TheEngine()->previous : nullptr, keyNumber, buffer, size);
}

int16_t CCIndexFile::Next(int16_t keyNumber, void* buffer, int32_t size)
{
    return Walk(TheEngine() ? TheEngine()->next : nullptr, keyNumber, buffer, size);
}

int16_t CCIndexFile::Last(int16_t keyNumber, void* buffer, int32_t size)
{
    return Walk(TheEngine() ? TheEngine()->last : nullptr, keyNumber, buffer, size);
}

int16_t CCIndexFile::ReadCurrentData(int16_t keyNumber, void* buffer, int32_t size)
{
    if (!m_open)
        return NotOpen;
    return Checked(TheEngine()->readData(&m_cb, keyNumber, buffer, size));
}

int16_t CCIndexFile::WriteCurrentData(int16_t keyNumber, const void* buffer, int32_t size)
{
    if (!m_open)
        return NotOpen;
    return Checked(TheEngine()->writeData(&m_cb, keyNumber, buffer, size));
}

int16_t CCIndexFile::Add(const void* key, const void* data, int32_t length, uint32_t recordId, int16_t keyNumber,
                         BOOL duplicates)
{
    if (!m_open)
        return NotOpen;
    const Engine* engine = TheEngine();
    return Checked((duplicates ? engine->addDuplicate : engine->add)(&m_cb, keyNumber, key, recordId, data, length));
}

int16_t CCIndexFile::AddString(const char* key, const void* data, int32_t length, uint32_t recordId,
                               int16_t keyNumber, BOOL duplicates)
{
    return Add(key ? key : "", data, length, recordId, keyNumber, duplicates);
}

int16_t CCIndexFile::AddLong(uint32_t key, const void* data, int32_t length, uint32_t recordId, int16_t keyNumber,
                             BOOL duplicates)
{
    const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    return Add(bytes, data, length, recordId, keyNumber, duplicates);
}

int16_t CCIndexFile::DeleteCurrent(int16_t keyNumber)
{
    if (!m_open)
        return NotOpen;
    return Checked(TheEngine()->deleteCurrent(&m_cb, keyNumber));
}

int16_t CCIndexFile::ReadUserHeader(void* buffer, int32_t size)
{
    // Tested before m_open, so bad arguments give -2 on a closed file as well; a size of 0 passes.
    if (!buffer || size < 0)
        return -2;
    if (!m_open)
        return NotOpen;
    return Checked(TheEngine()->readHeader(&m_cb, buffer, size));
}

int16_t CCIndexFile::WriteUserHeader(const void* buffer, int32_t size)
{
    if (!buffer || size < 0)
        return -2;
    if (!m_open)
        return NotOpen;
    return Checked(TheEngine()->writeHeader(&m_cb, buffer, size));
}

void CCIndexFile::GetCurrentKey(CString& key) const
{
    // Copies up to the first zero byte, which suits text keys; the number key 5, stored as 05 00
    // 00 00, would come out as a single character.
    key = reinterpret_cast<const char*>(m_cb.currentKey);
}

void CCIndexFile::CopyCurrentKey(void* buffer, int16_t n) const
{
    if (!buffer)
        return;
    // A positive n is cut to the size of the key buffer. With n of 0 or less the first byte gives
    // the length: 5 means 1 + 5 = 6 bytes, and the caller's buffer must have room for up to 256.
    const int count = n > 0 ? std::min<int>(n, sizeof m_cb.currentKey) : 1 + m_cb.currentKey[0];
    std::memcpy(buffer, m_cb.currentKey, count);
}

void CCIndexFile::GetCurrentLongKey(uint32_t& value) const
{
    const uint8_t* k = m_cb.currentKey;
    // Undoes the byte order of FindLong and AddLong: 04 03 02 01 gives 0x01020304. The casts come
    // before the shifts so that a top byte of 0x80 or more does not run into the sign of an int.
    value = uint32_t(k[0]) | uint32_t(k[1]) << 8 | uint32_t(k[2]) << 16 | uint32_t(k[3]) << 24;
}
