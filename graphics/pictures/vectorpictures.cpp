#include "graphics/pictures/vectorpictures.h"

#include <cmath>
#include <memory>
#include <new>

#include "graphics/pictures/pictureobject.h"
#include "graphics/pipeline/imagecache.h"
#include "graphics/records/graphicrecord.h"
#include "graphics/vector/cgmplayer.h"
#include "graphics/vector/wmfpicture.h"
#include "graphics/vector/wpgplayer.h"
#include "pageobjects/rendercontext.h"
#include "storage/color.h"

namespace {

BOOL g_use_ddbs = TRUE;

// A drawing stopped between two records: the player that goes on with it.
class CVectorContinuation : public CRenderResult {
public:
    std::unique_ptr<CVectorPlayer> m_player;
    std::unique_ptr<CWmfPlayer> m_metafile;
};

std::unique_ptr<CVectorPlayer> MakePlayer(CGraphicRecord* record)
{
    switch (record->m_graphic_kind) {
    case GRAPHIC_CGM: {
        CgmStoredInfo stored;
        const CgmStoredInfo* facts = nullptr;
        if (auto* reader = dynamic_cast<CCgmGraphicReader*>(record->GetReader())) {
            stored = reader->Info();
            facts = &stored;
        }
        return std::unique_ptr<CVectorPlayer>(new (std::nothrow) CCgmPlayer(record, CCgmPlayer::DRAW, FALSE, facts));
    }
    case GRAPHIC_WPG: return std::unique_ptr<CVectorPlayer>(new (std::nothrow) CWpgPlayer(record, CWpgPlayer::DRAW));
    default: return nullptr;
    }
}

RECT ToDevice(CRenderContext* context, RECT r)
{
    context->MapRectToDevice(r, TRUE);
    return r;
}

CRenderResult* DrawVectorPicture(CPictureObject* picture, CGraphicRecord* record, CRenderContext* context,
                                 const RECT& device, CRenderResult* continuation)
{
    std::unique_ptr<CVectorPlayer> player;
    std::unique_ptr<CWmfPlayer> metafile;
    BOOL resume = FALSE;
    if (auto* kept = dynamic_cast<CVectorContinuation*>(continuation)) {
        player = std::move(kept->m_player);
        metafile = std::move(kept->m_metafile);
        resume = player != nullptr;
    }
    DeleteRenderResult(continuation);
    const BOOL isMetafile = record->m_graphic_kind == GRAPHIC_WMF;
    if (isMetafile && !metafile)
        metafile.reset(new (std::nothrow) CWmfPlayer(record));
    else if (!isMetafile && !player)
        player = MakePlayer(record);
    if (!player && !metafile)
        return SetRenderError(nullptr, 1, 0);

    PictureRenderSettings s = picture->Settings();
    s.fillCache = s.cache && s.cache->IsOpen() && context->m_fillImageCaches;
    VectorDrawRequest request;
    request.dc = context->m_hDC;
    // Metafiles are not turned: they fill the upright rectangle.
    request.box = ToDevice(context, isMetafile ? s.upright : s.bounds);
    request.visible = device;
    // Screens get the off-screen pair (the picture shows what lies beneath it where it draws
    // nothing) unless the configuration asks for straight drawing; printers and bitmaps are
    // drawn on straight.
    request.screen = context->m_noOverlay == 0;
    request.keepMapping = isMetafile && context->m_keepMapping;
    request.keptSize = SIZE{context->m_surfaceRect.right - context->m_surfaceRect.left,
                            context->m_surfaceRect.bottom - context->m_surfaceRect.top};
    // A mapping the caller keeps is drawn into straight: the pair is in device pixels.
    request.offscreen = request.screen && g_use_ddbs && !request.keepMapping;
    request.timedTransfer = request.offscreen;
    request.mirrorX = (s.flags & OBJECT_FLIP_H) != 0;
    request.mirrorY = (s.flags & OBJECT_FLIP_V) != 0;
    if (!isMetafile && std::isfinite(s.angle) && s.angle != 0.0) {
        request.rotation = s.angle;
        const RECT upright = ToDevice(context, s.upright);
        request.unrotated = SIZE{upright.right - upright.left, upright.bottom - upright.top};
    }
    // Recolouring maps the picture's black to its colour and white to its background.
    request.dark = ColorToRgb(static_cast<DWORD>(picture->m_picture.m_color));
    request.light = ColorToRgb(static_cast<DWORD>(picture->m_picture.m_background));
    if (context->m_outlineGamma != 1000 && context->m_pOutlineGammaTable)
        request.correction = context->m_pOutlineGammaTable;
    request.paletteDevice = context->m_rasterType == RASTER_PALETTE;
    request.noResume = !s.resumable;
    request.checkAbort = [context] { return context->CheckAbort() ? 2 : 1; };
    request.drawHook = [context](int phase, const RECT& rect) { context->CallDrawHooks(phase, &rect); };
    if (s.fillCache) {
        if (request.offscreen) {
            CImageCache* cache = s.cache;
            request.storeBitmaps = [cache](HBITMAP color, HBITMAP mask) { cache->StoreBitmap(color, mask, TRUE); };
        } else {
            // Drawn straight, the picture leaves nothing the cache could keep.
            picture->FreeImageCache();
        }
    }

    const VectorBandResult result =
        metafile ? metafile->PlayMetafileBanded(request) : player->RenderVectorBand(request, resume);
    switch (result) {
    case VectorBandResult::Complete: return nullptr;
    case VectorBandResult::Interrupted: {
        auto* kept = new (std::nothrow) CVectorContinuation;
        if (!kept)
            return SetRenderError(nullptr, 1, 0);
        kept->m_player = std::move(player);
        kept->m_metafile = std::move(metafile);
        return kept;
    }
    case VectorBandResult::Aborted: return SetRenderError(nullptr, 2, 0);
    default: break;
    }
    // Data that cannot be read at all (as against bytes of the wrong form): the record learns
    // its file is missing, and the drawing starts again with the placeholder.
    const ERRORCODE e = metafile ? metafile->LoadError() : player->FileError();
    if (e != ERRORCODE_None && e != ERRORCODE_TypeOutOfRange && e != ERRORCODE_OutOfMemory)
        return record->LocateMissingGraphic(picture);
    return SetRenderError(nullptr, 1, 0);
}

}  // namespace

void InstallVectorPictures() { SetVectorPictureDrawer(&DrawVectorPicture); }

void SetVectorPicturesUseDDBs(BOOL use) { g_use_ddbs = use; }

BOOL GetVectorPicturesUseDDBs() { return g_use_ddbs; }
