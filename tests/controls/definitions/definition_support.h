// What the tests of the definition files share: files of the test's own text in its own
// directory, and a grammar run over one that answers the parse error's code (0 when read).
#pragma once

#include <fstream>
#include <string>

#include "controls/definitions/parser.h"
#include "storage/bufferedstoragefile.h"
#include "tests/support/test_directory.h"

namespace deftest {

inline std::string Write(const CTestDirectory& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Parser: a grammar's parser constructed over (CStorageFile*, List*), with Parse().
template <class Parser, class List>
int ParseError(const std::string& path, List* list, long* line = nullptr)
{
    CBufferedStorageFile file(path.c_str());
    file.SetBuffer(2048);
    int code = 0;
    try {
        Parser parser(&file, list);
        parser.Parse();
    } catch (CParseException* e) {
        code = e->m_code;
        if (line)
            *line = e->m_line;
        e->Delete();
    } catch (CException* e) {
        code = -1;
        e->Delete();
    }
    file.Close();
    return code;
}

}  // namespace deftest
