// Every reader kind the program has, registered at start-up.
#include "graphics/pictures/readertable.h"

#include "graphics/readers/bmpreader.h"
#include "graphics/readers/cutreader.h"
#include "graphics/readers/gifreader.h"
#include "graphics/readers/jpegreader.h"
#include "graphics/readers/pcdreader.h"
#include "graphics/readers/pcxreader.h"
#include "graphics/readers/psdreader.h"
#include "graphics/readers/tiffreader.h"
#include "graphics/records/graphicreader.h"
#include "graphics/vector/cgmplayer.h"
#include "graphics/vector/wmfpicture.h"
#include "graphics/vector/wpgplayer.h"

// Calls one registration function per reader kind, eight raster kinds and then the three vector
// kinds. The calls pass nothing in and report nothing back. A new kind needs its header included
// above and its call added to this list.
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
