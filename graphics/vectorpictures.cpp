/*
 * Draws a CGM or WPG picture object through the player for its kind. DrawVectorPicture, which
 * InstallVectorPictures hands to the picture objects, turns the picture's settings and the render
 * context into a request and runs the player on it. A drawing that is interrupted comes back as a
 * CVectorContinuation owning the player; passing that to the next call resumes it.
 */
#include "graphics/vectorpictures.h"

#include <cmath>
#include <memory>
#include <new>

#include "graphics/cgmplayer.h"
#include "graphics/graphicrecord.h"
#include "graphics/pictureobject.h"
#include "graphics/wpgplayer.h"
#include "pageobjects/rendercontext.h"
#include "storage/color.h"

namespace {

// A drawing stopped between two records: the player that goes on with it.
class CVectorContinuation : public CRenderResult {
public:
    explicit CVectorContinuation(std::unique_ptr<CVectorPlayer> player) : m_player(std::move(player)) {}
    std::unique_ptr<CVectorPlayer> m_player;
};

std::unique_ptr<CVectorPlayer> MakePlayer(CGraphicRecord* record)
{
    switch (record->m_graphic_kind) {
    case GRAPHIC_CGM: {
        CgmStoredInfo stored;
        const CgmStoredInfo* facts = nullptr;
        // A record whose reader is no CGM reader leaves facts null, and the player is made without
        // stored information.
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
    // r is a copy, so the caller's rectangle stays in its own units.
    context->MapRectToDevice(r, TRUE);
    return r;
}

CRenderResult* DrawVectorPicture(CPictureObject* picture, CGraphicRecord* record, CRenderContext* context,
                                 const RECT& device, CRenderResult* continuation)
{
    std::unique_ptr<CVectorPlayer> player;
    BOOL resume = FALSE;
    if (auto* kept = dynamic_cast<CVectorContinuation*>(continuation)) {
        // The player is moved out before the continuation is deleted below, or it would be
        // destroyed with it. A continuation of another type, or null, leaves player empty and the
        // drawing starts anew.
        player = std::move(kept->m_player);
        resume = player != nullptr;
    }
    DeleteRenderResult(continuation);
    if (!player)
        player = MakePlayer(record);
    if (!player)
        return SetRenderError(nullptr, 1, 0);

    const PictureRenderSettings s = picture->Settings();
    // Built afresh on each call, also when resuming, because the context and bounds are this
    // call's.
    VectorDrawRequest request;
    request.dc = context->m_hDC;
    request.box = ToDevice(context, s.bounds);
    request.visible = device;
    // Screens get the off-screen pair (the picture shows what lies beneath it where it draws
    // nothing); printers and bitmaps are drawn on straight.
    request.offscreen = context->m_noOverlay == 0;
    request.timedTransfer = request.offscreen;
    request.mirrorX = (s.flags & OBJECT_FLIP_H) != 0;
    request.mirrorY = (s.flags & OBJECT_FLIP_V) != 0;
    // A NaN or infinite angle counts as no rotation. With a rotation, the size of the upright box
    // goes along too, measured after mapping to the device.
    if (std::isfinite(s.angle) && s.angle != 0.0) {
        request.rotation = s.angle;
        const RECT upright = ToDevice(context, s.upright);
        request.unrotated = SIZE{upright.right - upright.left, upright.bottom - upright.top};
    }
    // Recolouring maps the picture's black to its colour and white to its background.
    request.dark = ColorToRgb(static_cast<DWORD>(picture->m_picture.m_color));
    request.light = ColorToRgb(static_cast<DWORD>(picture->m_picture.m_background));
    request.noResume = !s.resumable;
    request.checkAbort = [context] { return context->CheckAbort() ? 2 : 1; };

    switch (player->RenderVectorBand(request, resume)) {
    case VectorBandResult::Complete: return nullptr;
    case VectorBandResult::Interrupted: return new (std::nothrow) CVectorContinuation(std::move(player));
    case VectorBandResult::Aborted: return SetRenderError(nullptr, 2, 0);
    default: return SetRenderError(nullptr, 1, 0);
    }
}

}  // namespace

void InstallVectorPictures() { SetVectorPictureDrawer(&DrawVectorPicture); }
