// Settings that are formats with one number (a user directory "USER%03d", a content
// path "CD\R%d") come from files the program does not control, so they are never
// handed to the formatter as they stand.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

// Formats `format` with `value` when it holds at most one conversion, an integer one
// (d, i, u, x or X; flags, a width and a precision up to 259, an optional l) and
// otherwise only "%%". False, with `out` untouched, when the format breaks that rule.
// Without l the value prints as the 16-bit number the old formatter saw.
bool FormatConfigNumber(LPCSTR format, LONG value, CString& out);
