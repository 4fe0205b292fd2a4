// The commands that place, turn or reshape the selection, by their menu names: what a locked
// object and a calendar's day cell refuse.
#pragma once

#include "view/editing/editcommands.h"

#include <utility>
#include <vector>

inline const std::vector<std::pair<const char*, UINT>>& PlacingCommands()
{
    static const std::vector<std::pair<const char*, UINT>> commands{
        {"Flip Horizontally", editcmd::kFlipH},   {"Flip Vertically", editcmd::kFlipV},
        {"Duplicate", editcmd::kDuplicate},       {"Bring to Front", editcmd::kToFront},
        {"Send to Back", editcmd::kToBack},       {"Bring Forward", editcmd::kForward},
        {"Send Backward", editcmd::kBackward},    {"Centre", editcmd::kCentre},
        {"Centre Across", editcmd::kCentreH},     {"Centre Down", editcmd::kCentreV},
        {"Fit to Page", editcmd::kFit},           {"Text Wrap", editcmd::kTextWrap},
        {"Rotate 90", editcmd::kRotate90},        {"Rotate Other", editcmd::kRotateOther},
        {"Group", editcmd::kGroup},
    };
    return commands;
}
