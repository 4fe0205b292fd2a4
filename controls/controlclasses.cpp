#include "controls/controlclasses.h"

BOOL RegisterControlClasses()
{
    RegisterSpinButtonClass();
    RegisterWmfControlClass();
    RegisterTreeComboClasses();
    return RegisterProgressBarClass();
}

void UnregisterControlClasses()
{
    UnregisterTreeComboClasses();
    UnregisterProgressBarClass();
}
