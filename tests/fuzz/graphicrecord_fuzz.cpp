// A graphic record's stored form and a stored image block made from the bytes. The first
// byte chooses: even, the rest is a record read (and written back when it reads); odd, it is
// a compressed image block whose rows are all read.
#include <vector>

#include "graphics/pictures/readertable.h"
#include "graphics/records/graphicrecord.h"
#include "graphics/records/storedimagesource.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void ReadRecord(const uint8_t* data, size_t size)
{
    RegisterGraphicReaders();
    fuzz::CBoundedByteDevice device(data, size);
    CGraphicRecord record(0, nullptr, CGraphicRecord::kType, nullptr, 0);
    if (record.Read(&device) != ERRORCODE_None)
        return;
    CByteVectorDevice out;
    if (record.Write(&out) == ERRORCODE_None && static_cast<LONG>(out.Bytes().size()) != record.GetStoredSize(&out))
        __builtin_trap();  // the stored size must be what is written
}

void ReadStoredImage(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CStoredImageSource source(&device);
    if (!source.Open())
        return;
    CImageInfo info;
    if (source.QueryInfo(&info) != ERRORCODE_None || source.BeginRead(nullptr) != ERRORCODE_None)
        return;
    std::vector<uint8_t> rows(static_cast<size_t>(info.m_row_bytes) * 2);
    for (int32_t y = 0; y < info.m_height; ++y)
        if (source.ReadRows(y, rows.data(), 1) != ERRORCODE_None)
            break;
    if (info.m_height >= 2)
        source.ReadRows(0, rows.data(), 2);
    source.ReadRows(info.m_height - 1, rows.data(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        ReadStoredImage(data + 1, size - 1);
    else
        ReadRecord(data + 1, size - 1);
    return 0;
}
