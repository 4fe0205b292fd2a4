/*
 * Routes the whole command range 120 to 0xE7FF to the two catch-all handlers.
 */
#include "tests/controls/bars/bar_frame.h"

namespace bartest {

BEGIN_MESSAGE_MAP(CBarFrame, CMDIFrameWndEx)
ON_COMMAND_RANGE(120, 0xE7FF, OnAnyCommand)
ON_UPDATE_COMMAND_UI_RANGE(120, 0xE7FF, OnUpdateAny)
END_MESSAGE_MAP()

}  // namespace bartest
