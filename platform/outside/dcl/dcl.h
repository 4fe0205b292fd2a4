// Threads: any thread; the decoder keeps its state in the caller's work area.
// Stand-in for the outside data-compression library: its explode entry point, which
// expands data in the imploded format.
//
// Stream format (bits are taken from each byte least significant first):
//   byte 0   literal mode: 0 = literals are 8 plain bits, 1 = literals are coded
//   byte 1   dictionary size: 4, 5 or 6 low distance bits (1024, 2048, 4096 bytes)
//   then tokens, each led by one bit:
//     0  a literal: 8 bits, or in coded mode a code of the literal table
//     1  a copy: a code of the length table (16 symbols: lengths 2 to 9, then bases
//        10, 12, 16, 24, 40, 72, 136, 264 with 1 to 8 extra bits); length 519 ends
//        the stream; then a code of the distance table (64 symbols: the high distance
//        bits) and the low distance bits (2 for length 2, else the dictionary's
//        count); distance = (high << low bits) + low + 1.
// The tables are canonical prefix codes given by their code lengths; each code's bits
// come first bit first, every bit inverted.
#pragma once

#include <cstddef>

// Results of explode.
constexpr unsigned CMP_NO_ERROR = 0;
constexpr unsigned CMP_INVALID_DICTSIZE = 1;
constexpr unsigned CMP_INVALID_MODE = 2;
constexpr unsigned CMP_BAD_DATA = 3;
constexpr unsigned CMP_ABORT = 4;

// Size of the caller's work area for explode.
constexpr size_t EXP_BUFFER_SIZE = 12596;

// Literal modes and dictionary sizes as implode names them.
constexpr unsigned CMP_BINARY = 0;
constexpr unsigned CMP_ASCII = 1;

// The read callback fills at most *size bytes and answers how many it gave (0 = no more).
// The write callback takes *size bytes.
using DclReadFunc = unsigned (*)(char* buffer, unsigned* size, void* param);
using DclWriteFunc = void (*)(char* buffer, unsigned* size, void* param);

// Expands one stream. A damaged stream, one that ends before its end code or one that
// copies from before its first byte is CMP_BAD_DATA; the output written up to there has
// gone to the write callback.
unsigned explode(DclReadFunc read, DclWriteFunc write, char* workBuffer, void* param);

// The code lengths of the three tables (for encoders of the format).
extern const unsigned char kDclLiteralLengths[256];
extern const unsigned char kDclLengthLengths[16];
extern const unsigned char kDclDistanceLengths[64];
