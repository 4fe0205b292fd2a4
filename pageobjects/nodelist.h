// The intrusive node list of the glyph and text-run code, and the base of the glyph
// bitmap classes. The list owns its nodes: destroying it deletes every node through
// the node's own destructor.
#pragma once

#include "storage/linkedlist.h"

class CNodeList : public CLinkedList {
public:
    CNodeList() : CLinkedList(TRUE) {}
    // Unlinks the node (not deleted).
    void Remove(CListNode* node) { RemoveNode(node); }
};

// The text draw list's runs derive from it; it holds nothing but its destructor.
class CGlyphBitmapBase {
public:
    virtual ~CGlyphBitmapBase() = default;
};
