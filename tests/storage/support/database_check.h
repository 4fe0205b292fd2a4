// An independent check of a closed database file, read from its bytes alone: the block chain
// covers the data area, the free list names exactly the free blocks in ascending order, the
// index names every record block once and no entry is left without a block, and (shared mode)
// no lock record still counts a holder. Problems come back as lines of text; none = clean.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct CDatabaseFileFacts {
    std::string problems;
    // Record number -> (type, data position) as the index names them.
    std::map<int32_t, std::pair<uint16_t, int32_t>> records;
};

// The record numbers a map holds as its keys: what the index names, or what programs were told.
template <class Map>
std::set<int32_t> RecordNumbers(const Map& records)
{
    std::set<int32_t> numbers;
    for (const auto& entry : records)
        numbers.insert(static_cast<int32_t>(entry.first));
    return numbers;
}

inline CDatabaseFileFacts CheckDatabaseBytes(const std::vector<uint8_t>& bytes, bool shared)
{
    CDatabaseFileFacts facts;
    std::ostringstream out;
    const int32_t size = static_cast<int32_t>(bytes.size());
    auto u16 = [&](int32_t at) -> uint32_t {
        return at >= 0 && at + 2 <= size ? static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8)) : 0xFFFFFFFFu;
    };
    auto i32 = [&](int32_t at) -> int32_t {
        if (at < 0 || at + 4 > size)
            return -1;
        return static_cast<int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                    (static_cast<uint32_t>(bytes[at + 3]) << 24));
    };
    const int32_t hs = shared ? 12 : 8;
    if (u16(0) != (shared ? 20u : 16u)) {
        out << "header length " << u16(0) << "\n";
        facts.problems = out.str();
        return facts;
    }
    const int32_t dataStart = i32(2), dataEnd = i32(6), freeHead = i32(10);
    const int32_t indexHeader = shared ? 26 : 18;
    if (dataStart != indexHeader + (shared ? 10 : 6))
        out << "data start " << dataStart << "\n";
    if (dataEnd != size)
        out << "data end " << dataEnd << ", file length " << size << "\n";
    auto holders = [&](int32_t lockRecord, const char* what) {
        if (shared && u16(lockRecord + 2) != 0)
            out << what << " lock record at " << lockRecord << " has " << u16(lockRecord + 2) << " holders\n";
    };
    holders(22, "file header");
    holders(indexHeader + 6, "index header");

    // The chain.
    struct Block {
        uint8_t kind;
        int32_t size;
        int32_t link;
    };
    std::map<int32_t, Block> blocks;  // by header position
    std::vector<int32_t> freeBlocks;
    for (int32_t at = dataStart; at < dataEnd;) {
        if (at + hs > size) {
            out << "block header at " << at << " past the end\n";
            break;
        }
        Block b{bytes[at], static_cast<int32_t>(bytes[at + 1] | (bytes[at + 2] << 8) | (bytes[at + 3] << 16)),
                i32(at + 4)};
        if (b.kind < 1 || b.kind > 4 || at + hs + b.size > dataEnd) {
            out << "broken chain at " << at << " (kind " << int(b.kind) << ", size " << b.size << ")\n";
            break;
        }
        blocks[at] = b;
        if (b.kind == 1)
            freeBlocks.push_back(at);
        else
            holders(at + 8, "block");
        at += hs + b.size;
    }
    std::vector<int32_t> listed;
    for (int32_t at = freeHead; at != 0 && listed.size() <= freeBlocks.size();
         at = blocks.count(at) ? blocks[at].link : 0) {
        listed.push_back(at);
        if (!blocks.count(at) || blocks[at].kind != 1) {
            out << "free list names " << at << ", not a free block\n";
            break;
        }
    }
    if (listed != freeBlocks)
        out << "free list of " << listed.size() << " entries, " << freeBlocks.size() << " free blocks\n";

    // The index.
    std::set<int32_t> named;  // header positions the index names
    auto blockAt = [&](int32_t dataPosition, uint8_t kind, int32_t link, const char* what) -> bool {
        auto it = blocks.find(dataPosition - hs);
        if (it == blocks.end() || it->second.kind != kind || it->second.link != link) {
            out << what << " " << link << " at " << dataPosition << " is no such block\n";
            return false;
        }
        if (!named.insert(dataPosition - hs).second)
            out << what << " " << link << " at " << dataPosition << " named twice\n";
        return true;
    };
    int32_t page = i32(indexHeader + 2);
    for (int32_t p = 0; page != 0 && p < 32767; ++p) {
        if (!blockAt(page, 4, p, "index page"))
            break;
        for (int32_t s = 0; s < 16; ++s) {
            const int32_t entryBlock = i32(page + 4 + s * 4);
            if (entryBlock == 0)
                break;
            const int32_t k = p * 16 + s;
            if (!blockAt(entryBlock, 3, k, "entry block"))
                continue;
            for (int32_t e = 0; e < 64; ++e) {
                const uint32_t type = u16(entryBlock + e * 6);
                const int32_t position = i32(entryBlock + e * 6 + 2);
                const int32_t number = k * 64 + e + 1;
                if (type == 0)
                    continue;
                facts.records[number] = {static_cast<uint16_t>(type), position};
                if (position == 0)
                    out << "record " << number << " is used but has no block\n";
                else
                    blockAt(position, 2, number, "record");
            }
        }
        page = i32(page);
    }
    for (const auto& [at, b] : blocks)
        if (b.kind != 1 && !named.count(at))
            out << "block at " << at << " (kind " << int(b.kind) << ", link " << b.link << ") is named by nothing\n";
    facts.problems = out.str();
    return facts;
}
