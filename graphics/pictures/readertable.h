// The table of every graphic reader kind the program has.
#pragma once

// Registers every reader the program has (raster and vector kinds); run once at start-up (and
// by tests).
void RegisterGraphicReaders();
