// The window classes of the program's custom controls, for the program's start-up and
// exit. Start-up registers, in this order, the spin button, the picture control, (the
// label and envelope previews and the combo button classes, which are not controls of this
// folder), the tree combo box and its list, the frame text editor, and the progress bar; exit
// unregisters (after the combo button classes) the tree combo classes, then the progress bar.
// The spin button, picture control and frame text editor classes stay registered until the
// program ends.
#pragma once

#include "controls/buttons/spinbutton.h"
#include "controls/frameedit/frameeditwnd.h"
#include "controls/pictures/wmfcontrol.h"
#include "controls/progress/progressbar.h"
#include "controls/treecombo/treecombobox.h"

// All of this folder's classes in their order; the last registration's answer (each
// routine runs whatever the one before answered).
BOOL RegisterControlClasses();
// The classes unregistered at exit, in their order.
void UnregisterControlClasses();
