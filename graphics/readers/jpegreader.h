// JPEG files through the program's JPEG codec: the request that drives it through its
// parameter block and queues, the decoder and encoder over storage devices (also used by the
// content tools), the reader that keeps the component count, and the image
// source that delivers grey or blue-green-red rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/readers/formatsource.h"
#include "graphics/records/graphicreader.h"
#include "platform/outside/jpeg/jpeg.h"
#include "storage/errorcode.h"
#include "storage/storagedevice.h"

// Where the request's input comes from: Fill adds bytes at the input queue's write position
// while it has room, and sets its end flag when the bytes run out.
class CPicInput {
public:
    virtual ~CPicInput() = default;
    virtual ERRORCODE Fill(jpeg::Queue* queue) = 0;
};

// Where the request's output goes: Drain takes the output queue's waiting bytes.
class CPicOutput {
public:
    virtual ~CPicOutput() = default;
    virtual ERRORCODE Drain(jpeg::Queue* queue) = 0;
};

class CPicFileInput : public CPicInput {
public:
    explicit CPicFileInput(CStorageDevice* device) : m_device(device) {}
    // -1515 without a queue or device, -1006 when the device fails.
    ERRORCODE Fill(jpeg::Queue* queue) override;

private:
    CStorageDevice* m_device;
};

class CPicFileOutput : public CPicOutput {
public:
    explicit CPicFileOutput(CStorageDevice* device) : m_device(device) {}
    // -1516 without a queue or device, -1014 when the device fails.
    ERRORCODE Drain(jpeg::Queue* queue) override;
    uint32_t Written() const { return m_written; }

private:
    CStorageDevice* m_device;
    uint32_t m_written = 0;
};

// Drives the codec: its parameter block, the two queues it reads and writes, and the
// adapters that fill and empty them.
class CPicRequest {
public:
    static constexpr uint32_t kDefaultQueueSize = 16384;
    // Frame headers after this much of a file are not looked for.
    static constexpr uint32_t kLargestQueryQueue = 1u << 20;
    static constexpr ERRORCODE kLibraryError = -1008;
    static constexpr ERRORCODE kNoAdapter = -1506;
    static constexpr ERRORCODE kNoInputQueue = -1515;
    static constexpr ERRORCODE kNoOutputQueue = -1516;
    static constexpr ERRORCODE kNoQueueMemory = -2004;

    CPicRequest();
    ~CPicRequest();
    CPicRequest(const CPicRequest&) = delete;
    CPicRequest& operator=(const CPicRequest&) = delete;

    // Clears the block (ending any request in progress) and sets its size and version; the
    // queues stay, emptied.
    void ClearBlock();
    jpeg::ParameterBlock& Block() { return m_block; }
    void SetInput(CPicInput* input) { m_input = input; }
    void SetOutput(CPicOutput* output) { m_output = output; }

    // At least size bytes (and at least the default); an existing queue is reused, keeping
    // its waiting bytes. -2004 without memory.
    ERRORCODE AllocateInputQueue(uint32_t size);
    ERRORCODE AllocateOutputQueue(uint32_t size);
    ERRORCODE FillInput();

    // The image type of the input queue's bytes ("JPEG", "PJPG"), or an empty string. A
    // file whose frame header lies past the queue has the queue grown and filled again.
    std::string Query();
    // One request; an error answer leaves its code in *error (-1008 when the codec gave none).
    int32_t Request(int32_t code, ERRORCODE* error);
    // Requests first, then continues, filling and draining as asked, until the stop answer
    // or the end. 0, or the error.
    ERRORCODE RunUntil(int32_t first, int32_t stop);
    // Ends the request in progress.
    void Terminate();

    uint32_t m_delivered = 0;  // bytes handed to the caller

private:
    static ERRORCODE Allocate(jpeg::Queue* queue, std::unique_ptr<uint8_t[]>* memory, uint32_t size);

    jpeg::ParameterBlock m_block{};
    std::unique_ptr<uint8_t[]> m_inputMemory;
    std::unique_ptr<uint8_t[]> m_outputMemory;
    CPicInput* m_input = nullptr;
    CPicOutput* m_output = nullptr;
};

struct CJpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 colour
    bool progressive = false;
};

class CJpegDecoder {
public:
    static constexpr ERRORCODE kRowPassed = -1005;
    static constexpr ERRORCODE kReadError = -1006;
    static constexpr ERRORCODE kLibraryError = CPicRequest::kLibraryError;
    static constexpr ERRORCODE kNotJpeg = -1009;
    static constexpr ERRORCODE kNoOutput = -1013;

    CJpegDecoder();
    ~CJpegDecoder();

    // Reads the header from the device's start.
    ERRORCODE Begin(CStorageDevice* device);
    const CJpegHeader& Header() const { return m_header; }
    // Rows of components x width bytes, the queue's padding left out. A row before the ones
    // delivered starts the image again from the device's start.
    ERRORCODE ReadRows(int32_t first, uint8_t* destination, int32_t count);
    void End();

private:
    // Takes count bytes of the output queue into destination (dropped when null).
    ERRORCODE Pull(uint8_t* destination, size_t count);

    CStorageDevice* m_device = nullptr;
    std::unique_ptr<CPicFileInput> m_input;
    CPicRequest m_request;
    CJpegHeader m_header;
    size_t m_stride = 0;
    int32_t m_next = 0;
    bool m_pulled = false;  // rows asked of the codec since Begin
    bool m_begun = false;
};

class CJpegEncoder {
public:
    static constexpr ERRORCODE kNoInputSpace = -1007;
    static constexpr ERRORCODE kWriteError = -1014;
    static constexpr int kQuality = 85;

    CJpegEncoder();
    ~CJpegEncoder();

    // bytesPerPixel 1 (grey) or 3 (blue, green, red).
    ERRORCODE Begin(CStorageDevice* device, int width, int height, int bytesPerPixel);
    // Rows top-down, each (bytesPerPixel x width) raised to a multiple of four bytes.
    ERRORCODE WriteRows(const uint8_t* rows, int32_t count);
    // Every row must have been written.
    ERRORCODE End();

private:
    std::unique_ptr<CPicFileOutput> m_output;
    CPicRequest m_request;
    size_t m_stride = 0;
    bool m_started = false;
};

// The reader of JPEG graphics (kind 17): its block is the component count, 3 or 1.
class CJpegReader : public CBlockGraphicReader<2> {
public:
    using CBlockGraphicReader::CBlockGraphicReader;
    ERRORCODE Examine(const CGraphicImportInfo* info) override;
    int16_t Components() const;
};

class CJpegImageSource : public CFormatImageSource {
public:
    CJpegImageSource(CGraphicRecord* record, CStorageDevice* device);
    ERRORCODE GetInfo(CImageInfo* info) override;
    ERRORCODE BeginRows(CImagePalette* palette) override;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override;
    void EndRows() override;

private:
    std::unique_ptr<CJpegDecoder> m_decoder;
};

void RegisterJpegGraphics();
