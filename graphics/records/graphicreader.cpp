/*
 * Keeps a table of reader and image source factories indexed by graphic kind, and picks the device
 * a reader examines. Registration fills a slot; the two getters answer its factory, or null for an
 * empty slot or a kind out of range.
 */
#include "graphics/records/graphicreader.h"

#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "storage/bufferedstoragefile.h"

namespace {

constexpr int kKinds = 32;

struct KindFactories {
    GraphicReaderFactory reader = nullptr;
    ImageSourceFactory source = nullptr;
};
KindFactories g_factories[kKinds];

bool ValidKind(int16_t kind) { return kind >= 0 && kind < kKinds; }

}  // namespace

void RegisterGraphicKind(int16_t kind, GraphicReaderFactory reader, ImageSourceFactory source)
{
    // A kind outside the table is ignored without an error.
    if (ValidKind(kind))
        g_factories[kind] = {reader, source};
}

GraphicReaderFactory GetGraphicReaderFactory(int16_t kind)
{
    return ValidKind(kind) ? g_factories[kind].reader : nullptr;
}

ImageSourceFactory GetImageSourceFactory(int16_t kind)
{
    return ValidKind(kind) ? g_factories[kind].source : nullptr;
}

ERRORCODE CGraphicReader::OpenExamineDevice(const CGraphicImportInfo* info, CBufferedStorageFile* file,
                                            CStorageDevice** device)
{
    *device = nullptr;
    if (info && info->m_device) {
        *device = info->m_device;
        // The borrowed device can stand anywhere, so it is rewound; the file argument stays
        // unopened in this case.
        return info->m_device->Seek(0, 0);
    }
    const char* reference = m_record ? m_record->GetFileReference() : nullptr;
    file->SetOpenMode(0);
    ERRORCODE e = file->SetName(reference ? reference : "");
    if (e != ERRORCODE_None)
        return e;
    *device = file;
    return ERRORCODE_None;
}
