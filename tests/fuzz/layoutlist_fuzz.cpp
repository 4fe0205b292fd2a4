// Layout-list files: the layouts read from any bytes, and every element walked.
#include "app/core/objectlayouts.h"
#include "storage/bufferedstoragefile.h"
#include "tests/fuzz/fuzz_support.h"

// Reads the input as a layout list through a buffered text file, then walks whatever layouts the
// list holds, even after an exception.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CTextStorageFile file(&device);
    file.SetBuffer(kLayoutFileBuffer);
    CObjectLayoutList list;
    fuzz::Guarded([&] { ReadLayoutList(file, list); });
    long sum = 0;
    for (int entry = 1; CObjectLayout* layout = list.Layout(entry); ++entry) {
        sum += layout->m_name.GetLength();
        for (CListNode* n = layout->m_elements.GetHead(); n; n = n->GetNext())
            sum += static_cast<CLayoutElement*>(n)->m_area.m_right;
    }
    // Using the sum keeps the walk's reads from being optimised away.
    return sum == -1 ? 1 : 0;
}
