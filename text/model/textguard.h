// The text engine's boundary for exceptions: an error-code exception gives its code, a memory
// exception ERRORCODE_OutOfMemory, any other ERRORCODE_Unexpected.
#pragma once

#include "storage/errorcode.h"

template <class Operation>
ERRORCODE CatchErrorcode(Operation&& operation)
{
    ERRORCODE error = ERRORCODE_None;
    TRY { operation(); }
    CATCH_ALL(e)
    {
        error = ErrorcodeFromException(e);
        if (error == ERRORCODE_None)
            error = ERRORCODE_Unexpected;
    }
    END_CATCH_ALL
    return error;
}
