// Every reader kind the program has, registered at start-up.
#include "graphics/bmpreader.h"
#include "graphics/cgmplayer.h"
#include "graphics/graphicreader.h"
#include "graphics/wpgplayer.h"

void RegisterGraphicReaders()
{
    RegisterBmpGraphics();
    RegisterCgmGraphics();
    RegisterWpgGraphics();
}
