// Every reader kind the program has, registered at start-up.
#include "graphics/bmpreader.h"
#include "graphics/graphicreader.h"

void RegisterGraphicReaders() { RegisterBmpGraphics(); }
