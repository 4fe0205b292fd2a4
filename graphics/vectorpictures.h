// CGM and WPG pictures on the page: the picture object draws its vector kinds through their
// players, band by band, and keeps an interrupted player to go on with.
#pragma once

// Installs the drawer of vector kinds into the picture objects (once, at start-up).
void InstallVectorPictures();
