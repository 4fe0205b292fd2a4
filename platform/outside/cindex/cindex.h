// The keyed-file database engine "CINDEXII.DLL" the catalogue loads by ordinal: its fifteen
// calls over SQLite, one SQLite database a keyed file.
//
// A keyed file holds up to 15 indexes (key numbers 1 to 15), whose key types a 96-byte key
// descriptor gives (16 entries of 6 bytes: key number, type code, 4 bytes 0). Every record
// belongs to one index: a key, a 32-bit record id and a data part of 0 to 65535 bytes. A file
// also keeps one user header block, read and written whole.
//
// Keys as callers pass them: text (type 1) NUL-terminated, at most 255 characters; number
// (type 5) 4 bytes little-endian; byte string (type 0x10) a length byte and that many bytes.
// Order within an index is by key, then record id: text keys by their bytes with the letters
// a to z taken as capitals (so "rose" and "ROSE" are one key; the key keeps the spelling it
// was added with), numbers as unsigned values, byte strings by their bytes and then by their
// length (a shorter key before a longer one it begins).
//
// Every call takes the control block first and answers a signed 16-bit result. Each index has
// its own current record, set by a successful positioning call (find, last, next, previous)
// or an add in that index; the control block shows the one positioned last: its index, key
// (in the caller's form), record id and data length. Reading, writing and deleting the current
// record name the index whose current record they mean.
// A positioning call's buffer receives the first bytes of the current record's data (as many
// as fit). Next in an index without a current record goes to its first record, previous to
// its last; after delete-current, next and previous go on from where the deleted record lay.
//
// Opening: access 'S' shares the file with other shared openings, 'E' refuses and is refused
// by any other opening, in this process or another (open-file-description locks); mode 1
// reads, mode 2 reads and writes. Create ('E', mode 3) makes a new file and refuses one that
// exists. A file that is not a keyed file of this engine, or is damaged, answers
// CINDEX_NOT_KEYED_FILE, at open or at the first call that meets the damage.
//
// Writes are not synced to the disk one by one: a keyed file is a catalogue the program can
// build again, and syncing each of thousands of adds would make building slow.
// Threads: one thread; a control block is used by one thread at a time.
#pragma once

#include <cstdint>

namespace cindex {

constexpr int kMaxKeys = 15;
constexpr int kDescriptorSize = 96;
constexpr int kMaxKeyLength = 256;  // a byte-string key with its length byte; text without its NUL is 255
constexpr int kMaxDataLength = 0xFFFF;

// Key type codes of the descriptor.
constexpr uint8_t kTextKey = 1;
constexpr uint8_t kNumberKey = 5;
constexpr uint8_t kByteStringKey = 0x10;

// Results. The positioning results 0 to 3 and the negative ones down to -112 are the normal
// set; the others mark misuse the catalogue never makes.
constexpr int16_t CINDEX_OK = 0;
constexpr int16_t CINDEX_OTHER_ID = 1;       // find: the key is there, not with the record id asked for
constexpr int16_t CINDEX_GREATER = 2;        // find: the record with the next greater key is current
constexpr int16_t CINDEX_NO_RECORD = 3;      // find: no record at or after the key (then none is current);
                                             // last, next, previous: none there (the current record stays)
constexpr int16_t CINDEX_NO_CURRENT = -1;    // no current record in that index
constexpr int16_t CINDEX_NO_FILE = -4;       // the file does not exist or cannot be opened
constexpr int16_t CINDEX_LOCKED = -10;       // another opening refuses this one
constexpr int16_t CINDEX_NOT_KEYED_FILE = -11;  // not a keyed file of this engine, or damaged
constexpr int16_t CINDEX_BAD_KEY_NUMBER = -29;  // a key number the descriptor does not define
constexpr int16_t CINDEX_DUPLICATE = -36;       // the key (with that record id) is there already
constexpr int16_t CINDEX_BAD_ARGUMENT = -42;    // null buffer, negative size, key or data too long
constexpr int16_t CINDEX_READ_FAILED = -104;
constexpr int16_t CINDEX_WRITE_FAILED = -105;
constexpr int16_t CINDEX_NO_MEMORY = -106;
constexpr int16_t CINDEX_EXISTS = -111;         // create: the file exists
constexpr int16_t CINDEX_NOT_OPEN = -112;       // the control block has no open file
constexpr int16_t CINDEX_READ_ONLY = -120;      // a write to a file opened for reading
constexpr int16_t CINDEX_BAD_ACCESS = -121;     // an access letter or mode the engine does not know

struct ControlBlock {
    void* engine = nullptr;  // the engine's own state; null while no file is open
    // The current record positioned last; index 0 when none.
    int16_t currentIndex = 0;
    uint8_t currentKey[kMaxKeyLength + 1] = {};  // text: with its NUL; number: 4 bytes; byte string: length byte first
    uint16_t currentKeyLength = 0;               // bytes of currentKey in the caller's form (text: without the NUL)
    uint32_t currentId = 0;
    uint16_t currentDataLength = 0;
};

// The ordinals of the calls.
constexpr uint16_t kFindOrdinal = 15;
constexpr uint16_t kReadDataOrdinal = 17;
constexpr uint16_t kLastOrdinal = 18;
constexpr uint16_t kNextOrdinal = 19;
constexpr uint16_t kPreviousOrdinal = 20;
constexpr uint16_t kWriteDataOrdinal = 22;
constexpr uint16_t kDeleteCurrentOrdinal = 23;
constexpr uint16_t kAddDuplicateOrdinal = 25;
constexpr uint16_t kAddOrdinal = 26;
constexpr uint16_t kCloseOrdinal = 50;
constexpr uint16_t kOpenOrdinal = 67;
constexpr uint16_t kCreateOrdinal = 68;
constexpr uint16_t kFinalCloseOrdinal = 71;
constexpr uint16_t kWriteHeaderOrdinal = 79;
constexpr uint16_t kReadHeaderOrdinal = 82;

using OpenProc = int16_t (*)(ControlBlock*, const char* name, char access, int16_t mode, const uint8_t* descriptor);
using CloseProc = int16_t (*)(ControlBlock*);
using FindProc = int16_t (*)(ControlBlock*, int16_t keyNumber, const void* key, uint32_t recordId, void* buffer,
                             int32_t size);
using PositionProc = int16_t (*)(ControlBlock*, int16_t keyNumber, void* buffer, int32_t size);
using WriteDataProc = int16_t (*)(ControlBlock*, int16_t keyNumber, const void* buffer, int32_t size);
using DeleteProc = int16_t (*)(ControlBlock*, int16_t keyNumber);
using AddProc = int16_t (*)(ControlBlock*, int16_t keyNumber, const void* key, uint32_t recordId, const void* data,
                            int32_t length);
using HeaderProc = int16_t (*)(ControlBlock*, void* buffer, int32_t size);
using WriteHeaderProc = int16_t (*)(ControlBlock*, const void* buffer, int32_t size);

// descriptor null: on open, the file's own; on create, key 1 text only.
int16_t Open(ControlBlock* cb, const char* name, char access, int16_t mode, const uint8_t* descriptor);
int16_t Create(ControlBlock* cb, const char* name, char access, int16_t mode, const uint8_t* descriptor);
int16_t Close(ControlBlock* cb);
// Releases what the control block still holds; always 0.
int16_t FinalClose(ControlBlock* cb);
// recordId 0: any record of the key (the first); otherwise the record with that key and id.
int16_t Find(ControlBlock* cb, int16_t keyNumber, const void* key, uint32_t recordId, void* buffer, int32_t size);
int16_t ReadCurrentData(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size);
int16_t WriteCurrentData(ControlBlock* cb, int16_t keyNumber, const void* buffer, int32_t size);
int16_t Last(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size);
int16_t Next(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size);
int16_t Previous(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size);
int16_t DeleteCurrent(ControlBlock* cb, int16_t keyNumber);
int16_t AddDuplicate(ControlBlock* cb, int16_t keyNumber, const void* key, uint32_t recordId, const void* data,
                     int32_t length);
int16_t Add(ControlBlock* cb, int16_t keyNumber, const void* key, uint32_t recordId, const void* data, int32_t length);
// Copies as much of the header as the buffer holds; the rest of the buffer is left alone.
int16_t ReadUserHeader(ControlBlock* cb, void* buffer, int32_t size);
// Replaces the whole header.
int16_t WriteUserHeader(ControlBlock* cb, const void* buffer, int32_t size);

// Registers the calls by ordinal as the built-in module "CINDEXII.DLL".
void RegisterKeyedFileEngine();

}  // namespace cindex
