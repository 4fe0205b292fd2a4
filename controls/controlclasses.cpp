/*
 * Calls the registration routines of the custom controls at start-up and the matching removals at
 * exit.
 */
#include "controls/controlclasses.h"

BOOL RegisterControlClasses()
{
    RegisterSpinButtonClass();
    RegisterWmfControlClass();
    RegisterTreeComboClasses();
    RegisterFrameEditClass();
    return RegisterProgressBarClass();
}

void UnregisterControlClasses()
{
    UnregisterTreeComboClasses();
    UnregisterProgressBarClass();
}
