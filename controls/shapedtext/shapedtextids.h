// The resources of the shaped-text sheet (resources/shapedtext/shapedtext.rc).
#pragma once

#include "platform/base/windef.h"

enum : UINT {
    // The sheet's caption and the name of its undoable step.
    IDS_SHAPED_TEXT_SHEET = 32,
    IDS_SHAPED_TEXT_EDIT = 3060,
    // The texts of the pickers' empty entries: no line, no colour, no frame fill.
    IDS_PICKER_NO_LINE = 22289,
    IDS_PICKER_NO_COLOR = 22362,
    IDS_PICKER_NO_FILL = 22364,
    // The pages.
    IDD_SHAPED_TEXT_PAGE = 164,
    IDD_WARP_SHAPE_PAGE = 30751,
    IDD_WARP_COLOR_PAGE = 30752,
    IDR_SHAPED_TEXT_KEYS = 194,
    // The text page: the editor, the preview and its caption, the font bar.
    IDC_SHAPED_TEXT_EDITOR = 312,
    IDC_PREVIEW_CAPTION = 342,
    IDC_PREVIEW = 343,
    ID_FONT_BAR = 32870,
    ID_INSERT_FIELD = 32786,
    ID_SMART_FIELDS = 32879,
    // The shape page's list.
    IDC_WARP_SHAPES = 315,
    // The colour page: the pickers and their buttons.
    IDC_TEXT_FILL = 316,
    IDC_TEXT_OUTLINE_WIDTH = 317,
    IDC_TEXT_OUTLINE_COLOR = 318,
    IDC_FRAME_FILL = 319,
    IDC_FRAME_OUTLINE_WIDTH = 320,
    IDC_FRAME_OUTLINE_COLOR = 321,
    IDC_TEXT_SHADOW = 322,
    IDC_FRAME_SHADOW = 323,
    IDC_TEXT_FILL_MORE = 326,
    IDC_FRAME_FILL_MORE = 329,
    IDC_FRAME_OUTLINE_WIDTH_MORE = 330,
    IDC_FRAME_OUTLINE_COLOR_MORE = 331,
    IDC_TEXT_SHADOW_MORE = 332,
    IDC_TEXT_OUTLINE_COLOR_MORE = 333,
    IDC_TEXT_OUTLINE_WIDTH_MORE = 334,
    IDC_FRAME_SHADOW_MORE = 335,
};
