// Every reader kind the program has, registered at start-up.
#include "graphics/bmpreader.h"
#include "graphics/cgmplayer.h"
#include "graphics/cutreader.h"
#include "graphics/gifreader.h"
#include "graphics/graphicreader.h"
#include "graphics/jpegreader.h"
#include "graphics/pcdreader.h"
#include "graphics/pcxreader.h"
#include "graphics/psdreader.h"
#include "graphics/tiffreader.h"
#include "graphics/wmfpicture.h"
#include "graphics/wpgplayer.h"

// Calls the registration function of eleven graphic formats in turn. It has to run before graphics
// are imported or read from a document, because a kind without a registered factory gets no
// reader.
void RegisterGraphicReaders()
{
    RegisterBmpGraphics();
    RegisterGifGraphics();
    RegisterTiffGraphics();
    RegisterPcxGraphics();
    RegisterCutGraphics();
    RegisterPsdGraphics();
    RegisterJpegGraphics();
    RegisterPcdGraphics();
    RegisterCgmGraphics();
    RegisterWpgGraphics();
    RegisterWmfGraphics();
}
