// Files of quoted strings (the Global merge-field names): parsed; every string kept is 1 to
// the longest length, holds no quote, no carriage return and no zero byte, and the list
// written back in the file's own form parses to the same strings. The names then join a
// document's field list as Global fields, whose merge characters show each name and "?".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addressbook/smartfieldengine.h"
#include "addressbook/stringlistfile.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CString> list;
    const BOOL read = ParseQuotedStringList(data, size, list);
    std::string written;
    for (const CString& s : list) {
        if (s.IsEmpty() || s.GetLength() > stringlist::kMaxString || std::strlen(s) != static_cast<size_t>(s.GetLength()) ||
            s.Find('"') >= 0 || s.Find('\r') >= 0) {
            std::fprintf(stderr, "a string of %d characters was kept as it is not allowed\n", s.GetLength());
            std::abort();
        }
        written += "\"" + s.str() + "\";\n";
    }
    std::vector<CString> again;
    if (!ParseQuotedStringList(reinterpret_cast<const BYTE*>(written.data()), written.size(), again) ||
        again != list) {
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
