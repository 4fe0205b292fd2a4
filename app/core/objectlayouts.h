// Layouts of an object on a panel: named arrangements of one or more rectangles, each given in
// thousandths of the panel with placement flags (the inset areas of storage/namedrecord.h).
// They come from plain-text layout-list files that the project descriptions name.
//
// A layout-list file, line by line (lines of up to 119 characters):
//   - before each layout, empty lines and lines starting with "#" are skipped;
//   - the first other line is the layout's name;
//   - each following line is one element: "flags left top right bottom" in decimal (missing
//     numbers count 0); no line is skipped inside a layout;
//   - an element line whose last character is "." ends the layout.
// The end of the file where a name would come ends the list; inside a layout it is an error.
// A last line without a line end is read as a line.
#pragma once

#include "storage/errorcode.h"
#include "storage/linkedlist.h"
#include "storage/namedrecord.h"

class CTextStorageFile;

class CLayoutElement : public CListNode {
public:
    InsetArea m_area;  // flags, left, top, right, bottom in file order
};

class CObjectLayout : public CListNode {
public:
    CString m_name;
    CLinkedList m_elements{TRUE, 0};  // of CLayoutElement, owned
};

// A list of layouts that owns them, entry 1 the first (as the chooser's list shows them after
// its line for no layout).
class CObjectLayoutList : public CLinkedList {
public:
    CObjectLayoutList() : CLinkedList(TRUE, 1) {}
    CObjectLayout* Layout(int entry) const { return static_cast<CObjectLayout*>(GetAt(entry)); }
    int Count() const;
};

constexpr uint16_t kLayoutLineSize = 120;
constexpr uint16_t kLayoutFileBuffer = 2048;

// Appends the file's layouts to the list: 0; -9 when a layout or element cannot be made; the
// file's read error; -7 when the file ends inside a layout (no element line ended with ".").
ERRORCODE ReadLayoutFile(const char* fileName, CObjectLayoutList& list);
ERRORCODE ReadLayoutList(CTextStorageFile& file, CObjectLayoutList& list);
// The file named by a string of the resource library; -20 when the string cannot be had.
ERRORCODE LoadLayoutList(UINT stringId, CObjectLayoutList& list);
