/*
 * Keeps records sorted by key in a SQLite database, several indexes in one table, and lets a
 * caller step through an index record by record. Open or Create hangs a File on the caller's
 * control block, where the other calls find it until Close or FinalClose frees it. Find, Last,
 * Next, Previous and the adding calls set an index's current record, which ReadCurrentData,
 * WriteCurrentData and DeleteCurrent work on. The File remembers a position for each index, while
 * the control block shows the caller one record, whichever index was used last.
 */
#include "platform/outside/cindex/cindex.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/kernel/module.h"

namespace cindex {
namespace {

// The magic, the version and both table texts are part of the file format. CheckOurs compares the
// stored CREATE texts byte for byte, so even a changed space here makes existing files answer
// CINDEX_NOT_KEYED_FILE.
constexpr const char* kMagic = "orv keyed file";
constexpr int kVersion = 1;
constexpr const char* kFileTable =
    "CREATE TABLE keyed_file(id INTEGER PRIMARY KEY CHECK(id = 1), magic TEXT NOT NULL, version INTEGER NOT NULL, "
    "descriptor BLOB NOT NULL, header BLOB NOT NULL)";
// sortkey has no type, so numbers stay integers and text and byte strings blobs; the primary
// key is the order of an index.
constexpr const char* kRecordTable =
    "CREATE TABLE records(idx INTEGER NOT NULL, sortkey NOT NULL, key BLOB NOT NULL, id INTEGER NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY(idx, sortkey, id)) WITHOUT ROWID";
// Far beyond the bytes SQLite locks, so the two kinds of lock never meet.
constexpr off_t kLockOffset = off_t(1) << 50;

// These number both kSql and File::statements, so the order must match the texts in kSql. A new
// statement goes at the same place in both, before kStatementCount.
enum Statement {
    kAtOrAfter,
    kAfter,
    kBefore,
    kFirst,
    kLastRow,
    kGetData,
    kSetData,
    kDelete,
    kHasKey,
    kInsert,
    kGetHeader,
    kSetHeader,
    kStatementCount
};

// Pairs compare by sortkey first and by id among equal keys, which gives duplicates a fixed order:
// (A,5), (A,9), (B,1). kAfter from (A,5) finds (A,9), and kBefore from (B,1) finds (A,9) as well,
// because it sorts downwards and takes the first row. The five positioning texts return their
// columns in the order TakeRow reads them.
constexpr std::array<const char*, kStatementCount> kSql = {
    "SELECT sortkey, key, id, data FROM records WHERE idx = ?1 AND (sortkey, id) >= (?2, ?3) ORDER BY sortkey, id "
    "LIMIT 1",
    "SELECT sortkey, key, id, data FROM records WHERE idx = ?1 AND (sortkey, id) > (?2, ?3) ORDER BY sortkey, id "
    "LIMIT 1",
    "SELECT sortkey, key, id, data FROM records WHERE idx = ?1 AND (sortkey, id) < (?2, ?3) ORDER BY sortkey DESC, "
    "id DESC LIMIT 1",
    "SELECT sortkey, key, id, data FROM records WHERE idx = ?1 ORDER BY sortkey, id LIMIT 1",
    "SELECT sortkey, key, id, data FROM records WHERE idx = ?1 ORDER BY sortkey DESC, id DESC LIMIT 1",
    "SELECT data FROM records WHERE idx = ?1 AND sortkey = ?2 AND id = ?3",
    "UPDATE records SET data = ?4 WHERE idx = ?1 AND sortkey = ?2 AND id = ?3",
    "DELETE FROM records WHERE idx = ?1 AND sortkey = ?2 AND id = ?3",
    "SELECT 1 FROM records WHERE idx = ?1 AND sortkey = ?2 LIMIT 1",
    "INSERT INTO records(idx, sortkey, key, id, data) VALUES(?1, ?2, ?3, ?4, ?5)",
    "SELECT header FROM keyed_file WHERE id = 1",
    "UPDATE keyed_file SET header = ?1 WHERE id = 1",
};

// A key in the order of its index: a number, or bytes.
struct SortKey {
    // Tells which of the two other fields holds the key; the unused one keeps its default, so that
    // the comparison below works on whole objects.
    bool number = false;
    int64_t value = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const SortKey&) const = default;
};

// Belongs to Open or Create until Install puts it in the control block. The starting values of db
// and lockFd mean "not opened yet", which lets Release clean up after a failure at any stage.
struct File {
    sqlite3* db = nullptr;
    int lockFd = -1;
    bool writable = false;
    std::array<uint8_t, kMaxKeys + 1> types{};  // by key number; 0 = not defined
    std::array<sqlite3_stmt*, kStatementCount> statements{};
    // Each index's current record: where it is, or was when deleted.
    struct Place {
        // A place that is set can be the starting point of Next and Previous; one that is also
        // present has a record to read, write or delete. A deletion takes away present alone.
        bool set = false;
        bool present = false;
        SortKey sortKey;
        uint32_t id = 0;
    };
    std::array<Place, kMaxKeys + 1> places{};
};

// Gives empty values an address. SQLite binds NULL for a null pointer, which the NOT NULL columns
// would refuse and which no comparison would match.
const uint8_t kEmpty = 0;

File* FileOf(ControlBlock* cb) { return cb ? static_cast<File*>(cb->engine) : nullptr; }

int16_t Mapped(int rc)
{
    // The low byte is SQLite's primary code, so extended codes fall into the same cases: 1555, a
    // primary key violation, is 6 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return CINDEX_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return CINDEX_LOCKED;
    case SQLITE_NOMEM:
        return CINDEX_NO_MEMORY;
    case SQLITE_READONLY:
        return CINDEX_READ_ONLY;
    case SQLITE_FULL:
        return CINDEX_WRITE_FAILED;
    case SQLITE_IOERR:
        return CINDEX_READ_FAILED;
    case SQLITE_CONSTRAINT:
        return CINDEX_DUPLICATE;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return CINDEX_NO_FILE;
    default:  // SQLITE_NOTADB, SQLITE_CORRUPT, SQLITE_SCHEMA, SQLITE_MISMATCH, ...
        return CINDEX_NOT_KEYED_FILE;
    }
}

sqlite3_stmt* Prepared(File& file, Statement which)
{
    // A reference into the File, so a statement compiled at its first use stays there for later
    // calls and for Release to finalize.
    sqlite3_stmt*& statement = file.statements[which];
    if (!statement &&
        sqlite3_prepare_v3(file.db, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        statement = nullptr;
    else if (statement) {
        // SQLite refuses new bindings on a statement that is still running, so the reset comes
        // first. Clearing then removes values left by the previous call.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    return statement;
}

void BindSortKey(sqlite3_stmt* statement, int slot, const SortKey& key)
{
    // The kind of value has to match what was inserted, since SQLite does not treat an integer as
    // equal to a blob. The bytes are copied at once (SQLITE_TRANSIENT), so the caller's key may go
    // away before the statement runs.
    if (key.number)
        sqlite3_bind_int64(statement, slot, key.value);
    else
        sqlite3_bind_blob(statement, slot, key.bytes.empty() ? &kEmpty : key.bytes.data(),
                          static_cast<int>(key.bytes.size()), SQLITE_TRANSIENT);
}

void BindBytes(sqlite3_stmt* statement, int slot, const void* bytes, int32_t size)
{
    sqlite3_bind_blob(statement, slot, size > 0 ? bytes : &kEmpty, size, SQLITE_TRANSIENT);
}

// The caller's key in the file's forms: the order key and the stored key.
int16_t KeyForms(uint8_t type, const void* key, SortKey& sortKey, std::vector<uint8_t>& stored)
{
    if (!key)
        return CINDEX_BAD_ARGUMENT;
    const auto* bytes = static_cast<const uint8_t*>(key);
    sortKey = SortKey{};
    switch (type) {
    case kTextKey: {
        // The search for the ending zero stops at kMaxKeyLength, so a text that is too long or has
        // no end is refused without reading further.
        size_t length = strnlen(static_cast<const char*>(key), kMaxKeyLength);
        if (length >= kMaxKeyLength)
            return CINDEX_BAD_ARGUMENT;
        stored.assign(bytes, bytes + length);
        sortKey.bytes = stored;
        // Folding touches the order key alone: "Smith" and "SMITH" are one key to searches and
        // duplicate checks, while the record gives back the spelling it was added with. Bytes
        // outside a to z are compared as they are.
        for (auto& c : sortKey.bytes)
            if (c >= 'a' && c <= 'z')
                c = static_cast<uint8_t>(c - 'a' + 'A');
        return CINDEX_OK;
    }
    case kNumberKey:
        // The caller must supply four readable bytes; nothing here can check that.
        stored.assign(bytes, bytes + 4);
        sortKey.number = true;
        // Little-endian and unsigned: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. Widening from
        // uint32_t keeps FF FF FF FF at 4294967295, after all smaller numbers, instead of -1,
        // before them.
        sortKey.value = static_cast<int64_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                             uint32_t(bytes[3]) << 24);
        return CINDEX_OK;
    case kByteStringKey:
        // The first byte counts those that follow. The bytes 2, 'A', 'B' are stored as three but
        // sorted by "AB" alone, so order follows content and not length. A count of 0 is a valid,
        // empty key.
        stored.assign(bytes, bytes + 1 + bytes[0]);
        sortKey.bytes.assign(bytes + 1, bytes + 1 + bytes[0]);
        return CINDEX_OK;
    default:
        return CINDEX_BAD_KEY_NUMBER;
    }
}

int16_t IndexType(File& file, int16_t keyNumber, uint8_t& type)
{
    // The range is tested first because the number is an index into types, and later into places.
    // Zero and negative numbers are refused here as well.
    if (keyNumber < 1 || keyNumber > kMaxKeys || file.types[keyNumber] == 0)
        return CINDEX_BAD_KEY_NUMBER;
    type = file.types[keyNumber];
    return CINDEX_OK;
}

// Index 0: every index's.
void ClearCurrent(ControlBlock* cb, File& file, int16_t keyNumber)
{
    if (keyNumber == 0)
        file.places.fill(File::Place{});
    else
        file.places[keyNumber] = File::Place{};
    // The control block has room for one record across the indexes, so it is emptied even when it
    // was showing another index's record.
    cb->currentIndex = 0;
    cb->currentKeyLength = 0;
    cb->currentKey[0] = 0;
    cb->currentId = 0;
    cb->currentDataLength = 0;
}

// Makes the row a statement stands on the current record; damage in it is the file's.
int16_t TakeRow(ControlBlock* cb, File& file, int16_t keyNumber, uint8_t type, sqlite3_stmt* row, void* buffer,
                int32_t size)
{
    // Position and control block stay as they were until the whole row has passed its checks, so a
    // damaged row does not move the caller.
    SortKey sortKey;
    switch (sqlite3_column_type(row, 0)) {
    case SQLITE_INTEGER:
        sortKey.number = true;
        sortKey.value = sqlite3_column_int64(row, 0);
        break;
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(row, 0));
        sortKey.bytes.assign(bytes, bytes + sqlite3_column_bytes(row, 0));
        break;
    }
    default:
        return CINDEX_NOT_KEYED_FILE;
    }
    if (sqlite3_column_type(row, 1) != SQLITE_BLOB || sqlite3_column_type(row, 2) != SQLITE_INTEGER ||
        sqlite3_column_type(row, 3) != SQLITE_BLOB)
        return CINDEX_NOT_KEYED_FILE;
    const auto* key = static_cast<const uint8_t*>(sqlite3_column_blob(row, 1));
    const int keyLength = sqlite3_column_bytes(row, 1);
    const int64_t id = sqlite3_column_int64(row, 2);
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(row, 3));
    const int dataLength = sqlite3_column_bytes(row, 3);
    // The id must fit the 32-bit field it is copied to, and the length must stay within what the
    // module would have written itself.
    bool sound = id >= 0 && id <= 0xFFFFFFFFLL && dataLength <= kMaxDataLength;
    // The stored key has to have the shape KeyForms gives it: text without a zero byte inside, a
    // number of exactly four bytes, or a byte string whose count agrees, so that four stored bytes
    // begin with 3. This also bounds the copy into currentKey.
    switch (type) {
    case kTextKey:
        sound = sound && keyLength < kMaxKeyLength && (keyLength == 0 || !std::memchr(key, 0, keyLength));
        break;
    case kNumberKey:
        sound = sound && keyLength == 4;
        break;
    default:
        sound = sound && keyLength >= 1 && key[0] == keyLength - 1;
        break;
    }
    if (!sound)
        return CINDEX_NOT_KEYED_FILE;
    file.places[keyNumber] = File::Place{true, true, std::move(sortKey), static_cast<uint32_t>(id)};
    cb->currentIndex = keyNumber;
    if (keyLength > 0)
        std::memcpy(cb->currentKey, key, keyLength);
    cb->currentKey[keyLength] = 0;
    cb->currentKeyLength = static_cast<uint16_t>(keyLength);
    cb->currentId = static_cast<uint32_t>(id);
    cb->currentDataLength = static_cast<uint16_t>(dataLength);
    // A short buffer is not an error: with 30 bytes of data and a size of 10, ten are copied and
    // currentDataLength says 30, which is how the caller learns that data was cut.
    if (buffer && size > 0 && dataLength > 0)
        std::memcpy(buffer, data, std::min<int32_t>(size, dataLength));
    return CINDEX_OK;
}

// Common checks of the calls that work on an index; buffer may be null only with size 0.
int16_t Begin(ControlBlock* cb, int16_t keyNumber, const void* buffer, int32_t size, File*& file, uint8_t& type)
{
    file = FileOf(cb);
    if (!file)
        return CINDEX_NOT_OPEN;
    // Checked once here for reading and writing calls alike, so later code may copy whenever size
    // is above 0.
    if (size < 0 || (size > 0 && !buffer))
        return CINDEX_BAD_ARGUMENT;
    return IndexType(*file, keyNumber, type);
}

// Begin, then the statement prepared.
int16_t Start(ControlBlock* cb, int16_t keyNumber, const void* buffer, int32_t size, Statement which, File*& file,
              uint8_t& type, sqlite3_stmt*& statement)
{
    if (int16_t result = Begin(cb, keyNumber, buffer, size, file, type))
        return result;
    // A caller may still return before stepping the statement, for instance on a bad key. That
    // leaves nothing running, and the next Prepared clears it.
    statement = Prepared(*file, which);
    return statement ? CINDEX_OK : Mapped(sqlite3_errcode(file->db));
}

// Steps a statement whose column 0 is a stored block and copies as much of it as fits;
// missing when there is no row.
int16_t CopyBlock(sqlite3_stmt* statement, void* buffer, int32_t size, int16_t missing)
{
    int16_t result = CINDEX_OK;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        // The length and type are checked even with size 0, so such a call still tells whether the
        // block exists and is well formed.
        const int length = sqlite3_column_bytes(statement, 0);
        if (sqlite3_column_type(statement, 0) != SQLITE_BLOB || length > kMaxDataLength)
            result = CINDEX_NOT_KEYED_FILE;
        else if (size > 0 && length > 0)
            std::memcpy(buffer, sqlite3_column_blob(statement, 0), std::min<int32_t>(size, length));
    } else {
        result = rc == SQLITE_DONE ? missing : Mapped(rc);
    }
    // Comes after the copy, because a reset invalidates the column's bytes.
    sqlite3_reset(statement);
    return result;
}

// Runs a positioning statement prepared with its bindings: 0 with the row current, or
// CINDEX_NO_RECORD.
int16_t Position(ControlBlock* cb, File& file, int16_t keyNumber, uint8_t type, sqlite3_stmt* statement, void* buffer,
                 int32_t size)
{
    const int rc = sqlite3_step(statement);
    // Stays the answer when there is no row, and the position is left alone. Standing on C of A,
    // B, C, Next answers CINDEX_NO_RECORD again and again, and Previous then goes to B.
    int16_t result = CINDEX_NO_RECORD;
    if (rc == SQLITE_ROW)
        result = TakeRow(cb, file, keyNumber, type, statement, buffer, size);
    else if (rc != SQLITE_DONE)
        result = Mapped(rc);
    // TakeRow has copied what it needs by now. Without the reset the SELECT would keep its read
    // lock, and writes through another opening of the file could fail as locked.
    sqlite3_reset(statement);
    return result;
}

int16_t StepDone(sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE ? CINDEX_OK : Mapped(rc);
}

void Release(File* file)
{
    if (!file)
        return;
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until
    // the last of them is finalized.
    for (auto*& statement : file->statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (file->db)
        sqlite3_close_v2(file->db);
    // The descriptor carries the whole-file lock, so it closes after the database. The other way
    // round, another opening could take the lock while this connection still had the file.
    if (file->lockFd >= 0)
        close(file->lockFd);
    delete file;
}

// The whole-file lock between openings: shared or exclusive, never waiting.
bool Lock(int fd, bool exclusive)
{
    // An open file description lock belongs to this descriptor and not to the process. Two
    // openings in one program therefore exclude each other too, and SQLite closing its own
    // descriptors does not drop it. The call requires l_pid to be 0, which the braces provide.
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockOffset;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Reads the descriptor's key types; false when it defines no key or holds a key number out of place.
bool DescriptorTypes(const uint8_t* descriptor, std::array<uint8_t, kMaxKeys + 1>& types)
{
    types.fill(0);
    bool any = false;
    // Entries are 6 bytes long and entry n must start with the number n: key 2 sits at byte 6 and
    // holds 2 there. The loop runs one entry past kMaxKeys, and that one has to start with 0.
    for (int n = 1; n <= kMaxKeys + 1; ++n) {
        const uint8_t* entry = descriptor + 6 * (n - 1);
        if (entry[0] == 0)
            continue;
        if (entry[0] != n || n > kMaxKeys)
            return false;
        // An entry with another type is passed over and its index stays undefined, so calls on it
        // answer CINDEX_BAD_KEY_NUMBER.
        if (entry[1] == kTextKey || entry[1] == kNumberKey || entry[1] == kByteStringKey) {
            types[n] = entry[1];
            any = true;
        }
    }
    return any;
}

// Used when Create gets no descriptor: a single text index, number 1.
void DefaultDescriptor(uint8_t* descriptor)
{
    std::memset(descriptor, 0, kDescriptorSize);
    descriptor[0] = 1;
    descriptor[1] = kTextKey;
}

int16_t Configure(File& file)
{
    sqlite3_extended_result_codes(file.db, 0);
    // These settings come before the first statement that reads the schema, since that schema is
    // whatever the file holds. They keep triggers and views in it from running and restrict what
    // SQL functions and statements may do through it.
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // No waiting: a database busy through another opening fails at once, and Mapped turns that
    // into CINDEX_LOCKED for the caller to retry.
    sqlite3_busy_timeout(file.db, 0);
    // With synchronous off, SQLite hands its writes to the system without waiting for the disk, so
    // a finished call may still be lost if the machine stops. A read-only opening has no use for
    // the setting.
    const char* pragmas = file.writable ? "PRAGMA cell_size_check = ON; PRAGMA synchronous = OFF"
                                        : "PRAGMA cell_size_check = ON";
    return Mapped(sqlite3_exec(file.db, pragmas, nullptr, nullptr, nullptr));
}

// Ours: exactly our two tables as we make them, and a sound file row.
int16_t CheckOurs(File& file, const uint8_t* descriptor)
{
    sqlite3_stmt* statement = nullptr;
    // sqlite3_open_v2 does not read the file's contents, so a file that is no database is found
    // out here at the earliest. An empty file counts as an empty database and fails below with 0
    // objects.
    int rc = sqlite3_prepare_v2(file.db, "SELECT type, name, sql FROM sqlite_schema", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return Mapped(rc);
    int found = 0, objects = 0;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++objects;
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        if (sql && (std::strcmp(sql, kFileTable) == 0 || std::strcmp(sql, kRecordTable) == 0))
            ++found;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return Mapped(rc);
    // Both counts matter: an extra index, view or trigger beside the two right tables makes three
    // objects, and the file is refused.
    if (objects != 2 || found != 2)
        return CINDEX_NOT_KEYED_FILE;

    rc = sqlite3_prepare_v2(file.db, "SELECT magic, version, descriptor, length(header) FROM keyed_file WHERE id = 1",
                            -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return Mapped(rc);
    int16_t result = CINDEX_NOT_KEYED_FILE;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const auto* magic = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        std::array<uint8_t, kMaxKeys + 1> given{};
        // The order of the tests counts. The descriptor's type and size are known before
        // DescriptorTypes reads its bytes, and file.types is filled before it is compared. A
        // caller's descriptor has to define the same key types; the other bytes of its entries are
        // not compared. Without one, the file's own types are taken.
        if (magic && std::strcmp(magic, kMagic) == 0 && sqlite3_column_int64(statement, 1) == kVersion &&
            sqlite3_column_type(statement, 2) == SQLITE_BLOB && sqlite3_column_bytes(statement, 2) == kDescriptorSize &&
            sqlite3_column_int64(statement, 3) <= kMaxDataLength &&
            DescriptorTypes(static_cast<const uint8_t*>(sqlite3_column_blob(statement, 2)), file.types) &&
            (!descriptor || (DescriptorTypes(descriptor, given) && given == file.types)))
            result = CINDEX_OK;
    } else if (rc != SQLITE_DONE) {
        result = Mapped(rc);
    }
    sqlite3_finalize(statement);
    return result;
}

int16_t Install(ControlBlock* cb, File* file)
{
    cb->engine = file;
    // A new opening starts with no position, so the first Next gives an index's first record and
    // the first Previous its last.
    ClearCurrent(cb, *file, 0);
    return CINDEX_OK;
}

int16_t AddRecord(ControlBlock* cb, int16_t keyNumber, const void* key, uint32_t recordId, const void* data,
                  int32_t length, bool duplicates)
{
    File* file = nullptr;
    uint8_t type = 0;
    int16_t result = Begin(cb, keyNumber, data, length, file, type);
    if (result != CINDEX_OK)
        return result;
    if (length > kMaxDataLength)
        return CINDEX_BAD_ARGUMENT;
    if (!file->writable)
        return CINDEX_READ_ONLY;
    SortKey sortKey;
    std::vector<uint8_t> stored;
    if ((result = KeyForms(type, key, sortKey, stored)) != CINDEX_OK)
        return result;
    // Looks for the order key under any id: after "Smith" with id 5, adding "SMITH" with id 9 is
    // refused here, while AddDuplicate accepts it.
    if (!duplicates) {
        sqlite3_stmt* has = Prepared(*file, kHasKey);
        if (!has)
            return Mapped(sqlite3_errcode(file->db));
        sqlite3_bind_int(has, 1, keyNumber);
        BindSortKey(has, 2, sortKey);
        const int rc = sqlite3_step(has);
        sqlite3_reset(has);
        if (rc == SQLITE_ROW)
            return CINDEX_DUPLICATE;
        if (rc != SQLITE_DONE)
            return Mapped(rc);
    }
    sqlite3_stmt* insert = Prepared(*file, kInsert);
    if (!insert)
        return Mapped(sqlite3_errcode(file->db));
    sqlite3_bind_int(insert, 1, keyNumber);
    BindSortKey(insert, 2, sortKey);
    BindBytes(insert, 3, stored.data(), static_cast<int32_t>(stored.size()));
    sqlite3_bind_int64(insert, 4, recordId);
    BindBytes(insert, 5, data, length);
    // Even where duplicates are allowed, the primary key refuses the same key with the same id,
    // and that constraint failure comes back as CINDEX_DUPLICATE.
    if ((result = StepDone(insert)) != CINDEX_OK)
        return result;
    // The new record becomes the current one, so Next goes on from it. A refused or failed
    // insertion returns earlier and leaves the old position.
    file->places[keyNumber] = File::Place{true, true, std::move(sortKey), recordId};
    cb->currentIndex = keyNumber;
    if (!stored.empty())
        std::memcpy(cb->currentKey, stored.data(), stored.size());
    cb->currentKey[stored.size()] = 0;
    cb->currentKeyLength = static_cast<uint16_t>(stored.size());
    cb->currentId = recordId;
    cb->currentDataLength = static_cast<uint16_t>(length);
    return CINDEX_OK;
}

// The current record of an index as a statement's bindings 1 to 3; CINDEX_NO_CURRENT when
// that index has none.
int16_t BindCurrent(File& file, int16_t keyNumber, sqlite3_stmt* statement)
{
    const File::Place& place = file.places[keyNumber];
    // A deleted record's place is still set but not present, so it cannot be read, written or
    // deleted a second time.
    if (!place.present)
        return CINDEX_NO_CURRENT;
    sqlite3_bind_int(statement, 1, keyNumber);
    BindSortKey(statement, 2, place.sortKey);
    sqlite3_bind_int64(statement, 3, place.id);
    return CINDEX_OK;
}

int16_t Walk(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size, bool forward)
{
    File* file = nullptr;
    uint8_t type = 0;
    int16_t result = Begin(cb, keyNumber, buffer, size, file, type);
    if (result != CINDEX_OK)
        return result;
    const File::Place place = file->places[keyNumber];  // a current record, or where a deleted one lay
    // The search starts from the remembered key and id and not from a row, so it works after the
    // row is gone. With no place set, the walk enters at the first record going forward or at the
    // last going back.
    sqlite3_stmt* statement =
        Prepared(*file, place.set ? (forward ? kAfter : kBefore) : (forward ? kFirst : kLastRow));
    if (!statement)
        return Mapped(sqlite3_errcode(file->db));
    sqlite3_bind_int(statement, 1, keyNumber);
    if (place.set) {
        BindSortKey(statement, 2, place.sortKey);
        sqlite3_bind_int64(statement, 3, place.id);
    }
    return Position(cb, *file, keyNumber, type, statement, buffer, size);
}

}  // namespace

int16_t Open(ControlBlock* cb, const char* name, char access, int16_t mode, const uint8_t* descriptor)
{
    if (!cb || !name)
        return CINDEX_BAD_ARGUMENT;
    // The caller has to clear engine before the first use of a control block; a block that is
    // already open must be closed before it is opened again.
    if (cb->engine)
        return CINDEX_BAD_ARGUMENT;
    if ((access != 'S' && access != 'E') || (mode != 1 && mode != 2))
        return CINDEX_BAD_ACCESS;
    struct stat st {};
    // Turns away directories and devices before anything is opened.
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return CINDEX_NO_FILE;
    auto* file = new (std::nothrow) File;
    if (!file)
        return CINDEX_NO_MEMORY;
    file->writable = mode == 2;
    // An exclusive lock needs a descriptor open for writing.
    file->lockFd = ::open(name, (mode == 2 || access == 'E' ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (file->lockFd < 0) {
        Release(file);
        return CINDEX_NO_FILE;
    }
    // Taken before SQLite opens the file, so a refused opening does not touch the database. Shared
    // openings go together; an exclusive one excludes the rest.
    if (!Lock(file->lockFd, access == 'E')) {
        Release(file);
        return CINDEX_LOCKED;
    }
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking between threads, so a control block must
    // be used by one thread at a time. Even a failed open can leave a handle in db, which Release
    // closes.
    int rc = sqlite3_open_v2(name, &file->db,
                             (mode == 2 ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX, nullptr);
    int16_t result = rc == SQLITE_OK ? CINDEX_OK : Mapped(rc);
    // When writing is not permitted, SQLite may quietly open the file for reading instead; this
    // makes that a failure now and not at the first write.
    if (result == CINDEX_OK && mode == 2 && sqlite3_db_readonly(file->db, "main") == 1)
        result = CINDEX_NO_FILE;
    if (result == CINDEX_OK)
        result = Configure(*file);
    if (result == CINDEX_OK)
        result = CheckOurs(*file, descriptor);
    if (result != CINDEX_OK) {
        Release(file);
        return result;
    }
    return Install(cb, file);
}

int16_t Create(ControlBlock* cb, const char* name, char access, int16_t mode, const uint8_t* descriptor)
{
    if (!cb || !name)
        return CINDEX_BAD_ARGUMENT;
    if (cb->engine)
        return CINDEX_BAD_ARGUMENT;
    if (access != 'E' || mode != 3)
        return CINDEX_BAD_ACCESS;
    uint8_t keys[kDescriptorSize];
    if (descriptor)
        std::memcpy(keys, descriptor, kDescriptorSize);
    else
        DefaultDescriptor(keys);
    auto* file = new (std::nothrow) File;
    if (!file)
        return CINDEX_NO_MEMORY;
    // Checked before the file is made, so a bad descriptor leaves nothing on disk.
    if (!DescriptorTypes(keys, file->types)) {
        Release(file);
        return CINDEX_BAD_KEY_NUMBER;
    }
    file->writable = true;
    // O_EXCL makes the call fail on a name that exists, so an existing file is not overwritten,
    // and the unlink further down can only follow a creation by this call.
    file->lockFd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file->lockFd < 0) {
        // Saved first, because the clean-up in Release may change errno.
        const int error = errno;
        Release(file);
        return error == EEXIST ? CINDEX_EXISTS : CINDEX_NO_FILE;
    }
    Lock(file->lockFd, true);  // a file just made is nobody else's yet
    int rc = sqlite3_open_v2(name, &file->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    int16_t result = rc == SQLITE_OK ? Configure(*file) : Mapped(rc);
    if (result == CINDEX_OK) {
        // One transaction, so the file gets both tables or neither.
        const std::string schema = std::string("BEGIN; ") + kFileTable + "; " + kRecordTable + "; COMMIT";
        rc = sqlite3_exec(file->db, schema.c_str(), nullptr, nullptr, nullptr);
        result = Mapped(rc);
    }
    // The row goes in after the tables are committed. Should the program stop in between, the file
    // has no row with id 1 and Open answers CINDEX_NOT_KEYED_FILE.
    if (result == CINDEX_OK) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(file->db,
                                "INSERT INTO keyed_file(id, magic, version, descriptor, header) VALUES(1, ?1, ?2, ?3, ?4)",
                                -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, kMagic, -1, SQLITE_STATIC);
            sqlite3_bind_int(statement, 2, kVersion);
            sqlite3_bind_blob(statement, 3, keys, kDescriptorSize, SQLITE_TRANSIENT);
            // The header column is NOT NULL, so a new file gets a block of length 0, which
            // ReadUserHeader reads without an error and without copying a byte.
            sqlite3_bind_zeroblob(statement, 4, 0);
            rc = sqlite3_step(statement);
            sqlite3_finalize(statement);
        }
        result = rc == SQLITE_DONE ? CINDEX_OK : Mapped(rc);
    }
    if (result != CINDEX_OK) {
        Release(file);
        unlink(name);
        return result == CINDEX_OK ? CINDEX_WRITE_FAILED : result;
    }
    return Install(cb, file);
}

int16_t Close(ControlBlock* cb)
{
    File* file = FileOf(cb);
    if (!file)
        return CINDEX_NOT_OPEN;
    // Has to precede Release, as it writes to the File that is about to be deleted.
    ClearCurrent(cb, *file, 0);
    Release(file);
    cb->engine = nullptr;
    return CINDEX_OK;
}

// Can be called at any time, also with a null or closed control block, where Close would answer
// CINDEX_NOT_OPEN.
int16_t FinalClose(ControlBlock* cb)
{
    if (FileOf(cb))
        Close(cb);
    return CINDEX_OK;
}

int16_t Find(ControlBlock* cb, int16_t keyNumber, const void* key, uint32_t recordId, void* buffer, int32_t size)
{
    File* file = nullptr;
    uint8_t type = 0;
    sqlite3_stmt* statement = nullptr;
    int16_t result = Start(cb, keyNumber, buffer, size, kAtOrAfter, file, type, statement);
    if (result != CINDEX_OK)
        return result;
    SortKey sortKey;
    std::vector<uint8_t> stored;
    if ((result = KeyForms(type, key, sortKey, stored)) != CINDEX_OK)
        return result;
    sqlite3_bind_int(statement, 1, keyNumber);
    BindSortKey(statement, 2, sortKey);
    sqlite3_bind_int64(statement, 3, recordId);
    result = Position(cb, *file, keyNumber, type, statement, buffer, size);
    // Beyond the last record the index loses its place, so a following Next begins at the first
    // record and Previous at the last.
    if (result == CINDEX_NO_RECORD) {
        ClearCurrent(cb, *file, keyNumber);
        return result;
    }
    if (result != CINDEX_OK)
        return result;
    const File::Place& place = file->places[keyNumber];
    // With ids 5 and 9 under one key, asking for 7 lands on 9 and answers CINDEX_OTHER_ID. Asking
    // for 10 lands on the next key, CINDEX_GREATER, or finds nothing. Id 0 means no particular id:
    // it lands on 5 and answers CINDEX_OK. In these cases the record found becomes current, even
    // when it is not the one asked for.
    if (!(place.sortKey == sortKey))
        return CINDEX_GREATER;
    return recordId != 0 && place.id != recordId ? CINDEX_OTHER_ID : CINDEX_OK;
}

// Reads again by the remembered key and id without moving, so changes made through another opening
// are seen. A buffer that is too small gets the beginning of the data and still CINDEX_OK.
int16_t ReadCurrentData(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size)
{
    File* file = nullptr;
    uint8_t type = 0;
    sqlite3_stmt* statement = nullptr;
    int16_t result = Start(cb, keyNumber, buffer, size, kGetData, file, type, statement);
    if (result == CINDEX_OK && (result = BindCurrent(*file, keyNumber, statement)) == CINDEX_OK)
        result = CopyBlock(statement, buffer, size, CINDEX_NO_CURRENT);  // none: gone through another opening
    return result;
}

int16_t WriteCurrentData(ControlBlock* cb, int16_t keyNumber, const void* buffer, int32_t size)
{
    File* file = nullptr;
    uint8_t type = 0;
    sqlite3_stmt* statement = nullptr;
    int16_t result = Start(cb, keyNumber, buffer, size, kSetData, file, type, statement);
    if (result != CINDEX_OK)
        return result;
    if (size > kMaxDataLength)
        return CINDEX_BAD_ARGUMENT;
    if (!file->writable)
        return CINDEX_READ_ONLY;
    if ((result = BindCurrent(*file, keyNumber, statement)) != CINDEX_OK)
        return result;
    BindBytes(statement, 4, buffer, size);
    if ((result = StepDone(statement)) != CINDEX_OK)
        return result;
    // An UPDATE that matches no row succeeds in SQLite, so the count is what shows that the record
    // has gone in the meantime.
    if (sqlite3_changes(file->db) == 0)
        return CINDEX_NO_CURRENT;
    // The control block may be showing another index's record, whose length must stay.
    if (cb->currentIndex == keyNumber)
        cb->currentDataLength = static_cast<uint16_t>(size);
    return CINDEX_OK;
}

// Ignores any earlier position and makes the index's last record current; on an empty index it
// answers CINDEX_NO_RECORD.
int16_t Last(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size)
{
    File* file = nullptr;
    uint8_t type = 0;
    sqlite3_stmt* statement = nullptr;
    int16_t result = Start(cb, keyNumber, buffer, size, kLastRow, file, type, statement);
    if (result != CINDEX_OK)
        return result;
    sqlite3_bind_int(statement, 1, keyNumber);
    return Position(cb, *file, keyNumber, type, statement, buffer, size);
}

int16_t Next(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size)
{
    return Walk(cb, keyNumber, buffer, size, true);
}

int16_t Previous(ControlBlock* cb, int16_t keyNumber, void* buffer, int32_t size)
{
    return Walk(cb, keyNumber, buffer, size, false);
}

// In A, B, C with B current, deleting B lets Next go to C and Previous to A, since the walk uses
// B's key and id and not its row.
int16_t DeleteCurrent(ControlBlock* cb, int16_t keyNumber)
{
    File* file = nullptr;
    uint8_t type = 0;
    sqlite3_stmt* statement = nullptr;
    int16_t result = Start(cb, keyNumber, nullptr, 0, kDelete, file, type, statement);
    if (result != CINDEX_OK)
        return result;
    if (!file->writable)
        return CINDEX_READ_ONLY;
    if ((result = BindCurrent(*file, keyNumber, statement)) != CINDEX_OK)
        return result;
    if ((result = StepDone(statement)) != CINDEX_OK)
        return result;
    if (sqlite3_changes(file->db) == 0)
        return CINDEX_NO_CURRENT;
    file->places[keyNumber].present = false;  // the place stays, for next and previous
    // The deleted record's key and id stay in the control block; just its length goes to 0.
    if (cb->currentIndex == keyNumber)
        cb->currentDataLength = 0;
    return CINDEX_OK;
}

int16_t AddDuplicate(ControlBlock* cb, int16_t keyNumber, const void* key, uint32_t recordId, const void* data,
                     int32_t length)
{
    return AddRecord(cb, keyNumber, key, recordId, data, length, true);
}

int16_t Add(ControlBlock* cb, int16_t keyNumber, const void* key, uint32_t recordId, const void* data, int32_t length)
{
    return AddRecord(cb, keyNumber, key, recordId, data, length, false);
}

int16_t ReadUserHeader(ControlBlock* cb, void* buffer, int32_t size)
{
    File* file = FileOf(cb);
    if (!file)
        return CINDEX_NOT_OPEN;
    if (size < 0 || (size > 0 && !buffer))
        return CINDEX_BAD_ARGUMENT;
    sqlite3_stmt* statement = Prepared(*file, kGetHeader);
    if (!statement)
        return Mapped(sqlite3_errcode(file->db));
    // The row was there when the file was opened, so its absence is answered as damage to the file
    // and not as a missing record.
    return CopyBlock(statement, buffer, size, CINDEX_NOT_KEYED_FILE);
}

int16_t WriteUserHeader(ControlBlock* cb, const void* buffer, int32_t size)
{
    File* file = FileOf(cb);
    if (!file)
        return CINDEX_NOT_OPEN;
    if (size < 0 || (size > 0 && !buffer) || size > kMaxDataLength)
        return CINDEX_BAD_ARGUMENT;
    if (!file->writable)
        return CINDEX_READ_ONLY;
    sqlite3_stmt* statement = Prepared(*file, kSetHeader);
    if (!statement)
        return Mapped(sqlite3_errcode(file->db));
    BindBytes(statement, 1, buffer, size);
    const int16_t result = StepDone(statement);
    if (result == CINDEX_OK && sqlite3_changes(file->db) == 0)
        return CINDEX_NOT_KEYED_FILE;
    return result;
}

// Makes the calls available to programs that load the engine as a module. The entries have no
// names, so they are found by ordinal alone, and an ordinal must keep its function.
void RegisterKeyedFileEngine()
{
    // The cast drops the signature, and callers cast it back to the one they expect. A changed
    // parameter list would therefore still compile here but break calls made through the module.
    auto proc = [](auto function) { return reinterpret_cast<FARPROC>(function); };
    RegisterBuiltinModule("CINDEXII.DLL", {
                                              {nullptr, kFindOrdinal, proc(&Find)},
                                              {nullptr, kReadDataOrdinal, proc(&ReadCurrentData)},
                                              {nullptr, kLastOrdinal, proc(&Last)},
                                              {nullptr, kNextOrdinal, proc(&Next)},
                                              {nullptr, kPreviousOrdinal, proc(&Previous)},
                                              {nullptr, kWriteDataOrdinal, proc(&WriteCurrentData)},
                                              {nullptr, kDeleteCurrentOrdinal, proc(&DeleteCurrent)},
                                              {nullptr, kAddDuplicateOrdinal, proc(&AddDuplicate)},
                                              {nullptr, kAddOrdinal, proc(&Add)},
                                              {nullptr, kCloseOrdinal, proc(&Close)},
                                              {nullptr, kOpenOrdinal, proc(&Open)},
                                              {nullptr, kCreateOrdinal, proc(&Create)},
                                              {nullptr, kFinalCloseOrdinal, proc(&FinalClose)},
                                              {nullptr, kWriteHeaderOrdinal, proc(&WriteUserHeader)},
                                              {nullptr, kReadHeaderOrdinal, proc(&ReadUserHeader)},
                                          });
}

}  // namespace cindex
