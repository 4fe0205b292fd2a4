// Builds files of the older object-table format from its description, for the reader's
// tests and fuzzing seeds: a header, the page directory, entry pages and the objects' data.
#pragma once

#include "pageobjects/objecttable.h"

#include <cstdint>
#include <string>
#include <vector>

class ObjectTableWriter {
public:
    // Bytes of little-endian values, appended to a buffer.
    struct Bytes {
        std::vector<uint8_t> data;
        Bytes& u8(uint8_t v)
        {
            data.push_back(v);
            return *this;
        }
        Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
        Bytes& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
        Bytes& i32(int32_t v)
        {
            uint32_t u = static_cast<uint32_t>(v);
            return u16(static_cast<uint16_t>(u)).u16(static_cast<uint16_t>(u >> 16));
        }
        Bytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
        Bytes& zeros(size_t n)
        {
            data.insert(data.end(), n, 0);
            return *this;
        }
        Bytes& counted(const std::string& s)
        {
            if (s.empty())
                return u16(0);
            u16(static_cast<uint16_t>(s.size() + 1));
            data.insert(data.end(), s.begin(), s.end());
            return u8(0);
        }
        Bytes& raw(const std::vector<uint8_t>& v)
        {
            data.insert(data.end(), v.begin(), v.end());
            return *this;
        }
    };

    // Adds an object in the next free entry (pages filled in order) and answers its number.
    int Add(uint16_t kind, const Bytes& data, uint8_t flags = 0)
    {
        m_objects.push_back(Object{kind, flags, data.data});
        return static_cast<int>(m_objects.size()) - 1;
    }
    // Gives an object added before other bytes (to name objects added after it).
    void Replace(int number, const Bytes& data) { m_objects.at(static_cast<size_t>(number)).data = data.data; }
    // Gives a page's directory entry a position of its own choosing (0 or negative ones too).
    void SetPagePosition(int page, int32_t position) { m_forced.push_back({page, position}); }

    // The header ("... 0x1A, a byte, the tag, a word") and the table; tableStart is where the
    // directory begins.
    std::vector<uint8_t> Build(size_t* tableStart = nullptr) const
    {
        Bytes out;
        for (char c : std::string("Older project file"))
            out.u8(static_cast<uint8_t>(c));
        out.u8(0x1A).u8(0).u16(0x43A5).u16(0);
        const size_t start = out.data.size();
        if (tableStart)
            *tableStart = start;
        const size_t pages = (m_objects.size() + 63) / 64;
        const size_t dataStart = start + 1024 + pages * 1024;
        std::vector<int32_t> positions;
        size_t at = dataStart;
        for (const Object& o : m_objects) {
            positions.push_back(static_cast<int32_t>(at));
            at += o.data.size();
        }
        for (size_t p = 0; p < 128; ++p) {
            int32_t position = p < pages ? static_cast<int32_t>(start + 1024 + p * 1024) : 0;
            for (const auto& f : m_forced)
                if (static_cast<size_t>(f.first) == p)
                    position = f.second;
            out.i32(position).i32(0x12345678);  // the second word is the writer's run-time pointer
        }
        for (size_t p = 0; p < pages; ++p)
            for (size_t i = 0; i < 64; ++i) {
                size_t n = p * 64 + i;
                if (n < m_objects.size())
                    out.u8(m_objects[n].flags | 0x30).u8(0).u16(m_objects[n].kind).i32(0x7777).i32(positions[n]).i32(0);
                else
                    out.u8(1).zeros(15);
            }
        for (const Object& o : m_objects)
            out.raw(o.data);
        return out.data;
    }

private:
    struct Object {
        uint16_t kind;
        uint8_t flags;
        std::vector<uint8_t> data;
    };
    std::vector<Object> m_objects;
    std::vector<std::pair<int, int32_t>> m_forced;
};

// A poster of the older format whose one page holds one red fill rectangle: its document root
// (a page of 19800 by 15300) and its item list.
inline std::vector<uint8_t> OlderPosterWithOneFill()
{
    ObjectTableWriter::Bytes root, list;
    root.zeros(18).i16(-1).zeros(2).u16(1).i32(19800).i32(15300).zeros(8).i16(1).zeros(38);
    list.zeros(4).u16(2).u16(0).i32(100).i32(200).i32(1900).i32(1200).u16(0).i16(4).i16(0);
    list.zeros(2).u16(25).i32(0).i32(0x00FF0000).u16(0xFFFE);
    ObjectTableWriter writer;
    writer.Add(OTK_DOCUMENT_ROOT, root);
    writer.Add(OTK_ITEM_LIST, list);
    return writer.Build();
}
