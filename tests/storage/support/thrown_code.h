// The code of the CErrorcodeException an operation throws; ERRORCODE_None when it throws
// nothing. Any other exception fails the test.
#pragma once

#include <gtest/gtest.h>

#include "storage/errorcode.h"

template <class Operation>
ERRORCODE ThrownCode(Operation&& operation)
{
    ERRORCODE caught = ERRORCODE_None;
    TRY { operation(); }
    CATCH(CErrorcodeException, e) { caught = e->m_error; }
    AND_CATCH_ALL(e) { ADD_FAILURE() << "unexpected exception " << e->GetRuntimeClass()->m_lpszClassName; }
    END_CATCH_ALL
    return caught;
}
