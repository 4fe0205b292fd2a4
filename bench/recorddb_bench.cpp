// The record database against SQLite on the same work, at 10,000, 100,000 and 1,000,000
// records, in one run:
//   create  N records of 64 bytes in a new file, then finish the file (ours: Close and Flush;
//           SQLite: one transaction, committed);
//   read    reopen the file, lock and read every record by number (SQLite: one transaction of
//           lookups by key); ours flushes the file at the end;
//   update  change every tenth record, finish the file and close it (SQLite: one transaction).
// The record database writes through its rollback journal without syncing. SQLite runs three
// times: with the default rollback journal and synchronous=OFF, with the durability a user would
// choose (journal_mode=WAL, synchronous=NORMAL), and with journal_mode=OFF and synchronous=OFF.
//
// The journal's own share of a flush: the update phase (every tenth record changed, the file
// finished) with the journal and without it, in turn, from copies of one file, once without syncs
// and once with them (without the journal, a sync of the file after its flush; the copy is synced
// before the clock starts); both files must come out the same. Printed as
//   ratio journal_flush[_synced]_<records> <time without / time with>.
//
// Each run happens in a child process of its own, so that its peak resident memory is its own;
// the peak is taken as the growth of the high-water mark over the resident size at the start.
// None of the sides keeps the data itself in memory, so the whole growth is memory beyond the
// data. The three sides run in turn within each iteration; a summary after the benchmarks
// gives the mean phase times, the ratios (SQLite over the record database) and the peaks.
//
// ORV_BENCH_RECORDS runs one size instead (for profiling runs on smaller counts).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "storage/journaledfile.h"
#include "storage/recorddatabase.h"
#include "storage/storagedevice.h"
#include "storage/storagefile.h"
#include "tests/storage/support/failing_device.h"

namespace {

constexpr size_t kRecordSize = 64;
constexpr LONG kChangeEvery = 10;
constexpr int16_t kRecordType = 1;

using Payload = std::array<uint8_t, kRecordSize>;

std::vector<LONG> RecordCounts()
{
    const char* text = std::getenv("ORV_BENCH_RECORDS");
    const long count = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    if (count > 0)
        return {static_cast<LONG>(count)};
    return {10000, 100000, 1000000};
}

// The bytes of record n, before (generation 0) and after (generation 1) the change.
Payload PayloadOf(LONG n, int generation)
{
    Payload bytes;
    for (size_t i = 0; i < kRecordSize; ++i)
        bytes[i] = static_cast<uint8_t>(generation == 0 ? n * 31 + i * 7 : n * 131 + i * 3 + 1);
    return bytes;
}

bool Changed(LONG n) { return n % kChangeEvery == 0; }

uint64_t Checksum(const uint8_t* bytes, size_t count)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum = sum * 1099511628211ull + bytes[i];
    return sum;
}

uint64_t ExpectedReadSum(LONG count)
{
    uint64_t sum = 0;
    for (LONG n = 1; n <= count; ++n) {
        const Payload bytes = PayloadOf(n, 0);
        sum += Checksum(bytes.data(), bytes.size());
    }
    return sum;
}

// What a child reports back to the benchmark.
struct RunReport {
    double phaseSeconds[3] = {};
    long peakGrowthKiB = 0;
    bool ok = false;
    char error[160] = {};
};

void Fail(RunReport& report, const char* what, long code)
{
    if (report.error[0] == '\0')
        std::snprintf(report.error, sizeof report.error, "%s (%ld)", what, code);
}

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

// Times the phases of a run; the clock stops before each check of the results.
class PhaseClock {
public:
    explicit PhaseClock(RunReport& report) : m_report(report) {}
    void Start() { m_start = std::chrono::steady_clock::now(); }
    void Stop(int phase)
    {
        m_report.phaseSeconds[phase] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    RunReport& m_report;
    std::chrono::steady_clock::time_point m_start;
};

using Work = void (*)(const std::string& path, LONG count, PhaseClock& clock, RunReport& report);
using Check = void (*)(const std::string& path, LONG count, RunReport& report);

// Runs work in a child process and answers its report; check runs after the peak is read.
RunReport RunInChild(Work work, Check check, LONG count)
{
    RunReport report;
    std::string base = std::filesystem::temp_directory_path().string() + "/orv-recorddb-bench-XXXXXX";
    std::vector<char> directory(base.begin(), base.end());
    directory.push_back('\0');
    if (mkdtemp(directory.data()) == nullptr) {
        Fail(report, "cannot make a temporary directory", errno);
        return report;
    }
    const std::string dir = directory.data();
    const std::string path = dir + "/records.db";
    int channel[2];
    if (pipe(channel) != 0) {
        Fail(report, "pipe", errno);
        return report;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        RunReport mine;
        // Resets the high-water mark to the present resident size.
        if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
        const long before = StatusKiB("VmRSS");
        PhaseClock clock(mine);
        work(path, count, clock, mine);
        mine.peakGrowthKiB = StatusKiB("VmHWM") - before;
        if (mine.error[0] == '\0')
            check(path, count, mine);
        mine.ok = mine.error[0] == '\0';
        const ssize_t written = write(channel[1], &mine, sizeof mine);
        _exit(written == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
    }
    close(channel[1]);
    if (child < 0) {
        Fail(report, "fork", errno);
    } else {
        const ssize_t got = read(channel[0], &report, sizeof report);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != static_cast<ssize_t>(sizeof report))
            Fail(report, "the child ended without a report", status);
    }
    close(channel[0]);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return report;
}

// ---- the record database ---------------------------------------------------------------------

class CFixedRecord : public CDatabaseRecord {
public:
    CFixedRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CDatabaseRecord(number, database, type, slot)
    {
        if (argument)
            m_bytes = *reinterpret_cast<const Payload*>(argument);
    }
    ERRORCODE Read(CStorageDevice* device) override
    {
        return device->Read(m_bytes.data(), static_cast<uint16_t>(m_bytes.size()));
    }
    ERRORCODE Write(CStorageDevice* device) override
    {
        return device->Write(m_bytes.data(), static_cast<uint16_t>(m_bytes.size()));
    }
    LONG GetStoredSize(CStorageDevice*) override { return static_cast<LONG>(kRecordSize); }

    Payload m_bytes{};
};

class CFixedDatabase : public CRecordDatabase {
public:
    explicit CFixedDatabase(CStorageDevice* device) : CRecordDatabase(device, FALSE)
    {
        RegisterCreator(kRecordType, &CreateRecordOf<CFixedRecord>);
    }
};

// A new database of count records numbered 1 on, closed and flushed.
ERRORCODE FillDatabase(CFixedDatabase& db, LONG count)
{
    ERRORCODE err = db.CreateNew(0);
    for (LONG n = 1; n <= count && err == 0; ++n) {
        const Payload bytes = PayloadOf(n, 0);
        CDatabaseRecord* record = nullptr;
        err = db.NewRecord(kRecordType, reinterpret_cast<LPARAM>(&bytes), &record);
        if (err == 0 && record->GetNumber() != n)
            err = ERRORCODE_Unexpected;
        if (err == 0)
            err = ReleaseRecord(record, TRUE);
    }
    if (err == 0)
        err = db.Close();
    if (err == 0)
        err = db.Flush(FALSE);
    return err;
}

// Where the database lives while it is used: the file itself, or an image of the file in memory
// that is read whole when the database opens and written whole when it is finished. The second
// shows what the database's own work costs without a system call for every small read and write.
class CBacking {
public:
    CBacking(const std::string& path, bool image) : m_path(path), m_image(image), m_file(path.c_str()) {}

    CStorageDevice* Device() { return m_image ? static_cast<CStorageDevice*>(&m_memory) : &m_file; }
    ERRORCODE Create() { return Device()->Create(); }
    ERRORCODE Load()
    {
        if (m_image) {
            std::ifstream in(m_path, std::ios::binary);
            m_memory.Bytes().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!in && !in.eof())
                return ERRORCODE_IOError;
        }
        return Device()->Seek(0, 0);
    }
    ERRORCODE Finish()
    {
        if (!m_image)
            return m_file.Close();
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m_memory.Bytes().data()),
                  static_cast<std::streamsize>(m_memory.Bytes().size()));
        out.close();
        return out ? ERRORCODE_None : ERRORCODE_IOError;
    }

private:
    std::string m_path;
    bool m_image;
    CStorageFile m_file;
    CByteVectorDevice m_memory;
};

template <bool kImage>
void RecordDatabaseWork(const std::string& path, LONG count, PhaseClock& clock, RunReport& report)
{
    CJournaledFile::s_sync = FALSE;  // as SQLite's synchronous=OFF: the journal, not the syncs
    ERRORCODE err = 0;
    clock.Start();
    {
        CBacking backing(path, kImage);
        err = backing.Create();
        CFixedDatabase db(backing.Device());
        if (err == 0)
            err = FillDatabase(db, count);
        ERRORCODE finished = backing.Finish();
        if (err == 0)
            err = finished;
    }
    clock.Stop(0);
    if (err) {
        Fail(report, "record database: create", err);
        return;
    }

    clock.Start();
    CBacking backing(path, kImage);
    auto* db = new CFixedDatabase(backing.Device());
    err = backing.Load();
    if (err == 0)
        err = db->Open(FALSE, FALSE);
    uint64_t sum = 0;
    for (LONG n = 1; n <= count && err == 0; ++n) {
        auto* record = static_cast<CFixedRecord*>(db->LockRecord(n, &err, kRecordType, TRUE));
        if (record) {
            sum += Checksum(record->m_bytes.data(), record->m_bytes.size());
            err = ReleaseRecordReadOnly(record);
        }
    }
    if (err == 0)
        err = db->Flush(FALSE);
    clock.Stop(1);
    if (err) {
        Fail(report, "record database: read", err);
        delete db;
        return;
    }
    if (sum != ExpectedReadSum(count)) {
        Fail(report, "record database: read wrong bytes", 0);
        delete db;
        return;
    }

    clock.Start();
    for (LONG n = kChangeEvery; n <= count && err == 0; n += kChangeEvery) {
        auto* record = static_cast<CFixedRecord*>(db->LockRecord(n, &err, kRecordType, FALSE));
        if (record) {
            record->m_bytes = PayloadOf(n, 1);
            err = ReleaseRecord(record, TRUE);
        }
    }
    if (err == 0)
        err = db->Close();
    if (err == 0)
        err = db->Flush(FALSE);
    delete db;
    const ERRORCODE finished = backing.Finish();
    if (err == 0)
        err = finished;
    clock.Stop(2);
    if (err)
        Fail(report, "record database: update", err);
}

void RecordDatabaseCheck(const std::string& path, LONG count, RunReport& report)
{
    CStorageFile file(path.c_str());
    CFixedDatabase db(&file);
    ERRORCODE err = file.Seek(0, 0);
    if (err == 0)
        err = db.Open(TRUE, FALSE);
    for (LONG n = 1; n <= count && err == 0; ++n) {
        auto* record = static_cast<CFixedRecord*>(db.LockRecord(n, &err, kRecordType, TRUE));
        if (!record)
            break;
        if (record->m_bytes != PayloadOf(n, Changed(n) ? 1 : 0))
            err = ERRORCODE_Unexpected;
        ReleaseRecordReadOnly(record);
    }
    if (err)
        Fail(report, "record database: the file does not hold what was written", err);
}

// ---- SQLite ----------------------------------------------------------------------------------

// How SQLite keeps its changes: the default rollback journal without syncs, a write-ahead log
// with the syncs a user would choose, or no journal and no syncs (writes straight into the file,
// as the record database without its journal does).
enum SqliteMode { kRollback, kWal, kNoJournal };

class CSqlite {
public:
    CSqlite(const std::string& path, RunReport& report, SqliteMode mode) : m_report(report)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            Failed("open");
        if (mode == kWal) {
            Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA synchronous=NORMAL");
        } else {
            if (mode == kNoJournal)
                Exec("PRAGMA journal_mode=OFF");
            Exec("PRAGMA synchronous=OFF");
        }
    }
    ~CSqlite()
    {
        if (sqlite3_close(m_db) != SQLITE_OK)
            Failed("close");
    }
    CSqlite(const CSqlite&) = delete;
    CSqlite& operator=(const CSqlite&) = delete;

    bool Ok() const { return m_report.error[0] == '\0'; }
    void Exec(const char* sql)
    {
        if (Ok() && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Failed(sql);
    }
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (Ok() && sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            Failed(sql);
        return statement;
    }
    // Steps a statement once and resets it; answers whether it gave a row.
    bool Step(sqlite3_stmt* statement, int expected)
    {
        const int rc = sqlite3_step(statement);
        if (rc != expected)
            Failed("step");
        return rc == SQLITE_ROW;
    }
    void Failed(const char* what) { Fail(m_report, what, m_db ? sqlite3_extended_errcode(m_db) : -1); }

private:
    sqlite3* m_db = nullptr;
    RunReport& m_report;
};

template <SqliteMode kMode>
void SqliteWork(const std::string& path, LONG count, PhaseClock& clock, RunReport& report)
{
    clock.Start();
    {
        CSqlite db(path, report, kMode);
        db.Exec("CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB NOT NULL)");
        db.Exec("BEGIN");
        sqlite3_stmt* insert = db.Prepare("INSERT INTO records(id, data) VALUES(?, ?)");
        for (LONG n = 1; n <= count && db.Ok(); ++n) {
            const Payload bytes = PayloadOf(n, 0);
            sqlite3_bind_int64(insert, 1, n);
            sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            db.Step(insert, SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        db.Exec("COMMIT");
    }
    clock.Stop(0);
    if (report.error[0] != '\0')
        return;

    clock.Start();
    auto* db = new CSqlite(path, report, kMode);
    uint64_t sum = 0;
    db->Exec("BEGIN");
    sqlite3_stmt* select = db->Prepare("SELECT data FROM records WHERE id = ?");
    for (LONG n = 1; n <= count && db->Ok(); ++n) {
        sqlite3_bind_int64(select, 1, n);
        if (db->Step(select, SQLITE_ROW)) {
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
            sum += Checksum(bytes, static_cast<size_t>(sqlite3_column_bytes(select, 0)));
        }
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    db->Exec("COMMIT");
    clock.Stop(1);
    if (db->Ok() && sum != ExpectedReadSum(count))
        db->Failed("read wrong bytes");

    clock.Start();
    db->Exec("BEGIN");
    sqlite3_stmt* update = db->Prepare("UPDATE records SET data = ? WHERE id = ?");
    for (LONG n = kChangeEvery; n <= count && db->Ok(); n += kChangeEvery) {
        const Payload bytes = PayloadOf(n, 1);
        sqlite3_bind_blob(update, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, n);
        db->Step(update, SQLITE_DONE);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    db->Exec("COMMIT");
    delete db;
    clock.Stop(2);
}

void SqliteCheck(const std::string& path, LONG count, RunReport& report)
{
    CSqlite db(path, report, kRollback);
    sqlite3_stmt* select = db.Prepare("SELECT id, data FROM records ORDER BY id");
    LONG n = 0;
    while (db.Ok() && sqlite3_step(select) == SQLITE_ROW) {
        ++n;
        const Payload expected = PayloadOf(n, Changed(n) ? 1 : 0);
        if (sqlite3_column_int64(select, 0) != n || sqlite3_column_bytes(select, 1) != static_cast<int>(kRecordSize) ||
            std::memcmp(sqlite3_column_blob(select, 1), expected.data(), kRecordSize) != 0)
            db.Failed("the file does not hold what was written");
    }
    sqlite3_finalize(select);
    if (n != count)
        db.Failed("the file lacks records");
}

// ---- benchmarks and summary ------------------------------------------------------------------

// The last side keeps our file in an in-memory image, to show the database's own cost apart
// from its file's system calls.
enum Side { kOurs, kSqlite, kSqliteWal, kSqliteNoJournal, kOursImage, kSides };
const char* const kSideNames[kSides] = {"recorddb", "sqlite", "sqlite_wal", "sqlite_nojournal", "recorddb_image"};
const Work kWorks[kSides] = {&RecordDatabaseWork<false>, &SqliteWork<kRollback>, &SqliteWork<kWal>,
                             &SqliteWork<kNoJournal>, &RecordDatabaseWork<true>};
const Check kChecks[kSides] = {&RecordDatabaseCheck, &SqliteCheck, &SqliteCheck, &SqliteCheck, &RecordDatabaseCheck};
const char* const kPhaseNames[3] = {"create", "read", "update"};

struct SideTotals {
    double phaseSeconds[3] = {};
    long peakGrowthKiB = 0;
    int runs = 0;
};

struct SizeTotals {
    LONG count = 0;
    SideTotals sides[kSides];
};

std::vector<SizeTotals> s_sizes;

// One iteration runs every side once, in turn; the time given to the benchmark is ours.
void BM_RecordDatabaseAgainstSqlite(benchmark::State& state)
{
    SizeTotals totals;
    totals.count = static_cast<LONG>(state.range(0));
    for (auto _ : state) {
        for (int side = 0; side < kSides; ++side) {
            const RunReport report = RunInChild(kWorks[side], kChecks[side], totals.count);
            if (!report.ok) {
                state.SkipWithError((std::string(kSideNames[side]) + ": " + report.error).c_str());
                return;
            }
            SideTotals& mine = totals.sides[side];
            for (int phase = 0; phase < 3; ++phase)
                mine.phaseSeconds[phase] += report.phaseSeconds[phase];
            mine.peakGrowthKiB = std::max(mine.peakGrowthKiB, report.peakGrowthKiB);
            ++mine.runs;
            if (side == kOurs)
                state.SetIterationTime(report.phaseSeconds[0] + report.phaseSeconds[1] + report.phaseSeconds[2]);
        }
    }
    const SideTotals& ours = totals.sides[kOurs];
    for (int phase = 0; phase < 3; ++phase)
        state.counters[std::string(kPhaseNames[phase]) + "_ms"] =
            benchmark::Counter(ours.phaseSeconds[phase] * 1000 / ours.runs);
    state.counters["peak_MiB"] = benchmark::Counter(ours.peakGrowthKiB / 1024.0);
    s_sizes.push_back(totals);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (LONG count : RecordCounts())
        benchmark->Arg(count);
}

BENCHMARK(BM_RecordDatabaseAgainstSqlite)->Apply(Sizes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Looking records up at random in a database file: each lookup reads a block far from the one
// before, the small reads the storage file hands straight to the caller instead of filling its
// window around them.
void BM_RandomLookups(benchmark::State& state)
{
    const LONG count = static_cast<LONG>(state.range(0));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("orv-recorddb-lookups-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "records.db").string();
    ERRORCODE err = 0;
    {
        CStorageFile file(path.c_str());
        CFixedDatabase db(&file);
        err = file.Create();
        if (err == 0)
            err = FillDatabase(db, count);
        if (ERRORCODE closed = file.Close(); err == 0)
            err = closed;
    }
    constexpr int kLookups = 20000;
    for (auto _ : state) {
        if (err)
            break;
        CStorageFile file(path.c_str());
        CFixedDatabase db(&file);
        err = file.Seek(0, 0);
        if (err == 0)
            err = db.Open(FALSE, FALSE);
        uint64_t state64 = 7;
        uint64_t sum = 0;
        for (int i = 0; i < kLookups && err == 0; ++i) {
            state64 = state64 * 6364136223846793005u + 1442695040888963407u;
            const LONG n = 1 + static_cast<LONG>((state64 >> 33) % static_cast<uint64_t>(count));
            auto* record = static_cast<CFixedRecord*>(db.LockRecord(n, &err, kRecordType, TRUE));
            if (record) {
                sum += Checksum(record->m_bytes.data(), record->m_bytes.size());
                err = ReleaseRecordReadOnly(record);
            }
        }
        benchmark::DoNotOptimize(sum);
        if (err == 0)
            err = db.Close();
    }
    std::filesystem::remove_all(dir);
    if (err)
        state.SkipWithError(("random lookups: error " + std::to_string(err)).c_str());
    state.counters["lookup_us"] = benchmark::Counter(static_cast<double>(kLookups) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RandomLookups)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- the journal's share of a flush ----------------------------------------------------------

uint64_t FileChecksum(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Checksum(bytes.data(), bytes.size());
}

// Times the update phase on a copy of the file: every tenth record changed, then Close and Flush
// (and with the syncs but without the journal, a sync of the file). The records are written as
// the cache gives them back and at the close, so that the whole phase is what the journal changes.
// Answers the seconds, or -1 on a failure.
double TimedFlush(const std::string& base, const std::string& work, LONG count, bool journal, bool sync)
{
    std::error_code ec;
    std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return -1;
    if (sync) {
        // The copy on the disk before the clock starts: its own writing is no part of the flush.
        const int fd = ::open(work.c_str(), O_RDWR | O_CLOEXEC);
        const bool synced = fd >= 0 && fdatasync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            return -1;
    }
    CJournaledFile::s_enabled = journal;
    CJournaledFile::s_sync = sync;
    double seconds = -1;
    {
        CStorageFile file(work.c_str());
        CFixedDatabase db(&file);
        ERRORCODE err = file.Seek(0, 0);
        if (err == 0)
            err = db.Open(FALSE, FALSE);
        const auto start = std::chrono::steady_clock::now();
        for (LONG n = kChangeEvery; n <= count && err == 0; n += kChangeEvery) {
            auto* record = static_cast<CFixedRecord*>(db.LockRecord(n, &err, kRecordType, FALSE));
            if (record) {
                record->m_bytes = PayloadOf(n, 1);
                err = ReleaseRecord(record, TRUE);
            }
        }
        if (err == 0)
            err = db.Close();
        if (err == 0)
            err = db.Flush(FALSE);
        if (err == 0 && sync && !journal) {
            const int fd = ::open(work.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || fdatasync(fd) != 0)
                err = ERRORCODE_IOError;
            if (fd >= 0)
                ::close(fd);
        }
        if (err == 0)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    CJournaledFile::s_enabled = TRUE;
    CJournaledFile::s_sync = TRUE;
    return seconds;
}

void BM_JournalShareOfAFlush(benchmark::State& state)
{
    const LONG count = static_cast<LONG>(state.range(0));
    const bool sync = state.range(1) != 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("orv-recorddb-journal-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "base.db").string(), work = (dir / "work.db").string();
    ERRORCODE err = 0;
    {
        CJournaledFile::s_enabled = FALSE;
        CStorageFile file(base.c_str());
        CFixedDatabase db(&file);
        err = file.Create();
        if (err == 0)
            err = FillDatabase(db, count);
        CJournaledFile::s_enabled = TRUE;
    }
    orvbench::Result r{std::string("journal_flush_") + (sync ? "synced_" : "") + std::to_string(count)};
    bool journalFirst = true;
    for (auto _ : state) {
        if (err)
            break;
        double with = 0, without = 0;
        uint64_t withSum = 0, withoutSum = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool journal = (turn == 0) == journalFirst;
            const double seconds = TimedFlush(base, work, count, journal, sync);
            if (seconds < 0) {
                err = ERRORCODE_IOError;
                break;
            }
            (journal ? with : without) = seconds;
            (journal ? withSum : withoutSum) = FileChecksum(work);
        }
        journalFirst = !journalFirst;
        if (err == 0 && withSum != withoutSum) {
            state.SkipWithError("the flushes with and without the journal made different files");
            break;
        }
        r.ours += with;
        r.peer += without;
        state.SetIterationTime(with + without);
    }
    std::filesystem::remove_all(dir);
    if (err) {
        state.SkipWithError(("journal share: error " + std::to_string(err)).c_str());
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["with_ms"] = r.ours / n * 1000;
    state.counters["without_ms"] = r.peer / n * 1000;
    std::erase_if(orvbench::Results(), [&](const orvbench::Result& old) { return old.what == r.what; });
    orvbench::Results().push_back(r);
}

void JournalSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int sync = 0; sync <= 1; ++sync)
        for (LONG count : RecordCounts())
            benchmark->Args({count, sync});
}

BENCHMARK(BM_JournalShareOfAFlush)->Apply(JournalSizes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double MeanMs(const SideTotals& side, int phase) { return side.phaseSeconds[phase] * 1000 / side.runs; }

double TotalMs(const SideTotals& side) { return MeanMs(side, 0) + MeanMs(side, 1) + MeanMs(side, 2); }

void PrintSummary()
{
    for (const SizeTotals& size : s_sizes) {
        const SideTotals* sides = size.sides;
        if (sides[kOurs].runs == 0)
            continue;
        std::printf("\n%ld records of %zu bytes; mean of %d runs each side\n", static_cast<long>(size.count),
                    kRecordSize, sides[kOurs].runs);
        std::printf("%-8s %12s %12s %8s %14s %8s %15s %8s\n", "phase", "recorddb ms", "sqlite ms", "ratio",
                    "sqlite wal ms", "ratio", "no journal ms", "ratio");
        for (int phase = 0; phase <= 3; ++phase) {
            auto ms = [&](Side side) { return phase < 3 ? MeanMs(sides[side], phase) : TotalMs(sides[side]); };
            std::printf("%-8s %12.1f %12.1f %8.2f %14.1f %8.2f %15.1f %8.2f\n", phase < 3 ? kPhaseNames[phase] : "total",
                        ms(kOurs), ms(kSqlite), ms(kSqlite) / ms(kOurs), ms(kSqliteWal), ms(kSqliteWal) / ms(kOurs),
                        ms(kSqliteNoJournal), ms(kSqliteNoJournal) / ms(kOurs));
        }
        for (int phase = 0; phase <= 3; ++phase) {
            const char* name = phase < 3 ? kPhaseNames[phase] : "total";
            auto ms = [&](Side side) { return phase < 3 ? MeanMs(sides[side], phase) : TotalMs(sides[side]); };
            std::printf("ratio sqlite_%s_%ld %.2f\n", name, static_cast<long>(size.count), ms(kSqlite) / ms(kOurs));
            std::printf("ratio sqlite_wal_%s_%ld %.2f\n", name, static_cast<long>(size.count),
                        ms(kSqliteWal) / ms(kOurs));
            std::printf("ratio sqlite_nojournal_%s_%ld %.2f\n", name, static_cast<long>(size.count),
                        ms(kSqliteNoJournal) / ms(kOurs));
        }
        std::printf(
            "peak memory beyond the data: record database %.1f MiB (goal at a million: under 16), "
            "sqlite %.1f MiB, sqlite wal %.1f MiB, sqlite without journal %.1f MiB\n",
            sides[kOurs].peakGrowthKiB / 1024.0, sides[kSqlite].peakGrowthKiB / 1024.0,
            sides[kSqliteWal].peakGrowthKiB / 1024.0, sides[kSqliteNoJournal].peakGrowthKiB / 1024.0);
        std::printf(
            "record database on an in-memory image of its file: %.1f ms in all (sqlite / it: %.2f), "
            "peak %.1f MiB with the image\n",
            TotalMs(sides[kOursImage]), TotalMs(sides[kSqlite]) / TotalMs(sides[kOursImage]),
            sides[kOursImage].peakGrowthKiB / 1024.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    orvbench::PrintRatios();
    return 0;
}
