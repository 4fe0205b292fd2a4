// Fuzzing entry point of the compound-file reader: any bytes either fail with a code or
// give a tree that writes out and reads back as the same tree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/ole/compoundfile.h"

namespace {

bool SameTree(const ole::Node& a, const ole::Node& b)
{
    if (a.IsStorage() != b.IsStorage() || a.Size() != b.Size() ||
        !std::equal(a.Bytes(), a.Bytes() + a.Size(), b.Bytes()) || a.children.size() != b.children.size())
        return false;
    if (a.type == ole::TypeStorage && (a.ctime != b.ctime || a.mtime != b.mtime || !(a.clsid == b.clsid)))
        return false;
    for (auto ia = a.children.begin(), ib = b.children.begin(); ia != a.children.end(); ++ia, ++ib)
        if (ia->first != ib->first || ia->second->name != ib->second->name || !SameTree(*ia->second, *ib->second))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<ole::Node> root;
    // A keeper that owns nothing: the input outlives this call, and large streams in one run
    // of sectors become views into it, as they do into a mapped file.
    std::shared_ptr<const void> keeper(data, [](const void*) {});
    HRESULT hr = ole::ParseCompoundFile(std::span<const uint8_t>(data, size), root, keeper);
    if (hr == S_OK) {
        std::vector<uint8_t> image = ole::WriteCompoundFile(*root);
        std::shared_ptr<ole::Node> again;
        if (ole::ParseCompoundFile(image, again) != S_OK || !SameTree(*root, *again))
            std::abort();
    } else if (hr >= 0 || root) {
        std::abort();
    }
    return 0;
}
