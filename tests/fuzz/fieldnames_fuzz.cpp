// String-list files (the Global merge-field names): read; every string kept is 1 to 127
// characters, holds no quote, no carriage return and no zero byte, and the list written back in
// the file's own form reads to the same strings. The names then join a document's field list as
// Global fields, whose merge characters show each name and "?".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addressbook/smartfieldengine.h"
#include "controls/definitions/stringlistreader.h"
#include "storage/bufferedstoragefile.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<CString> Read(const uint8_t* data, size_t size, BOOL* read)
{
    fuzz::CBoundedByteDevice device(data, size);
    CBufferedStorageFile file(&device);
    file.SetBuffer(2048);
    CStringArray list;
    *read = CStringListReader().ReadStringList(&file, &list);
    std::vector<CString> strings;
    for (int i = 0; i < list.GetSize(); ++i)
        strings.push_back(list[i]);
    return strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BOOL read = FALSE;
    const std::vector<CString> list = Read(data, size, &read);
    std::string written;
    for (const CString& s : list) {
        if (s.IsEmpty() || s.GetLength() > 127 || std::strlen(s) != static_cast<size_t>(s.GetLength()) ||
            s.Find('"') >= 0 || s.Find('\r') >= 0) {
            std::fprintf(stderr, "a string of %d characters was kept as it is not allowed\n", s.GetLength());
            std::abort();
        }
        written += "\"" + s.str() + "\";\n";
    }
    BOOL again = FALSE;
    if (Read(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &again) != list || !again) {
        std::fprintf(stderr, "the written list reads back otherwise (the input %s)\n", read ? "read" : "failed");
        std::abort();
    }

    CByteVectorDevice device;
    CDocumentDatabase db(&device, nullptr);
    if (db.CreateNew(0) != 0)
        return 0;
    CSmartFieldEngine engine;
    engine.SetFieldListRecord(db.NewRecord(CSmartFieldListRecord::kType, 0));
    // A few names are enough for the list: new ids are searched from 1 each time.
    GetSmartFieldGlobals().m_globalNames.assign(list.begin(), list.begin() + std::min<size_t>(list.size(), 64));
    engine.AddGlobalFields();
    GetSmartFieldGlobals().m_globalNames.clear();
    for (int i = 0; i < engine.GetFieldCount(); ++i) {
        const CSmartField* item = engine.GetFieldList()->GetAt(i);
        const WORD* text = engine.GetCodeText(engine.GetFieldCode(i));
        std::string shown;
        for (; text && *text; ++text)
            shown += static_cast<char>(*text);
        if (shown != std::string(item->m_name.Get()) + "?") {
            std::fprintf(stderr, "a Global field shows another text than its name\n");
            std::abort();
        }
    }
    engine.SetFieldListRecord(nullptr);
    db.Close();
    return 0;
}
