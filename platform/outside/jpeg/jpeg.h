// The JPEG codec the program loads, over libjpeg-turbo: baseline and progressive files are
// decoded row by row from bytes a source supplies, and rows are encoded into bytes a sink
// takes. Grey images have one byte a pixel; colour images three, blue, green, red. A
// decoder or encoder serves one image; errors end it and are answered, never thrown.
// Threads: any, one codec per thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace jpeg {

// Where the compressed bytes come from: Fill writes up to capacity bytes, 0 at the end.
class Source {
public:
    virtual ~Source() = default;
    virtual size_t Fill(uint8_t* buffer, size_t capacity) = 0;
};

// Where encoded bytes go: false stops the encoder.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Drain(const uint8_t* bytes, size_t count) = 0;
};

struct Header {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 colour
    bool progressive = false;
};

// Status of every call.
enum Status { kOk = 0, kNotJpeg = 1, kBadData = 2, kNoMemory = 3, kOutputFailed = 4, kWrongState = 5 };

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Reads the header; images of more than 65535 pixels a side, or with other than one or
    // three components, are kNotJpeg.
    Status ReadHeader(Source* source, Header* header);
    // Starts decompression after ReadHeader.
    Status Start();
    // The next row (width x components bytes).
    Status ReadRow(uint8_t* row);
    int RowsRead() const;
    // Abandons the image; ReadHeader may follow with a fresh source.
    void Reset();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // quality 1 to 100.
    Status Begin(Sink* sink, int width, int height, int components, int quality);
    Status WriteRow(const uint8_t* row);
    Status Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace jpeg
