// Metafile bytes: played onto a small bitmap, played into a recording context and the
// recording played back, and enumerated record by record.
#include "platform/gdi/metafile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int PlayRecord(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM)
{
    PlayMetaFileRecord(hdc, table, record, static_cast<UINT>(objects));
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<DWORD>(size), data);
    if (!mf)
        return 0;
    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP bitmap = CreateBitmap(48, 40, 1, 24, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int saved = SaveDC(dc);
    PlayMetaFile(dc, mf);
    RestoreDC(dc, saved);

    HDC recorder = CreateMetaFile(nullptr);
    PlayMetaFile(recorder, mf);
    if (HMETAFILE copy = CloseMetaFile(recorder)) {
        saved = SaveDC(dc);
        PlayMetaFile(dc, copy);
        RestoreDC(dc, saved);
        DeleteMetaFile(copy);
    }

    saved = SaveDC(dc);
    EnumMetaFile(dc, mf, PlayRecord, 0);
    RestoreDC(dc, saved);

    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteMetaFile(mf);
    return 0;
}
