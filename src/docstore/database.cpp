/*
 * Keeps a document database as an append-only file of JSON lines. The first non-blank line is a
 * header carrying the version; each later line sets a key's value in a named store or marks the
 * key deleted. Opening replays the file into in-memory maps while counting lines and obsolete
 * ones. Each write appends a line under the mutex and then updates the maps. Once obsolete lines
 * pass the thresholds, only the live records are written to a temporary file, which then replaces
 * the log. Store is a handle that forwards to its Database with its own name, and DatabaseFactory
 * hands out one shared Database per normalized path.
 */
#include "docstore/database.h"

#include "base/clock.h"
#include "docstore/key_generator.h"
#include "docstore/value_codec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace fs = std::filesystem;

namespace cuewise::docstore {

namespace {

// Records of this store are written without a store member, and load maps a missing member back to
// this name.
const std::string mainStore = "_main";

std::mutex sinkMutex;
DiagnosticSink &sinkSlot()
{
    static DiagnosticSink sink;
    return sink;
}

void diagnostic(const std::string &text)
{
    // The same mutex guards setDiagnosticSink, so the sink is never replaced while it is being
    // called.
    std::lock_guard lock(sinkMutex);
    if (sinkSlot())
        sinkSlot()(text);
    else
        std::fprintf(stderr, "[docstore] %s\n", text.c_str());
}

bool isHeader(const Json &line)
{
    // A header is an object whose version member is present and not null; record lines have no
    // version.
    if (!line.is_object())
        return false;
    const auto version = line.find("version");
    return version != line.end() && !version->is_null();
}

std::string headerLine(const Json &version)
{
    // The header holds the given version and docstore 1 and ends with a line feed.
    Json header = Json::object();
    header["version"] = version;
    header["docstore"] = 1;
    return header.dump() + "\n";
}

std::string recordLine(const std::string &store, const std::string &key, const Json *value)
{
    // A null value pointer writes a deletion line with deleted true and no value. The store member
    // is left out for the main store.
    Json line = Json::object();
    line["key"] = key;
    if (!value)
        line["deleted"] = true;
    if (store != mainStore)
        line["store"] = store;
    if (value)
        line["value"] = encodeValue(*value);
    return line.dump() + "\n";
}

// Obsolete lines above 5 and above a fifth of all lines make the file worth rewriting.
bool overThresholds(int obsolete, int lines)
{
    // For example, 6 obsolete lines out of 30 give 30 > 30, which is false; 7 out of 30 give 35 >
    // 30, which is true. Five or fewer obsolete lines never qualify.
    return obsolete > 5 && obsolete * 5 > lines;
}

// Calls `visit` with each line of `data` (line feed, carriage return or both end a line) until
// it returns false.
template<class Visit>
bool forEachLine(std::string_view data, Visit &&visit)
{
    // For example, the data "a\r\nb\rc\n" is visited as "a", "b" and "c". A final line without a
    // terminator is visited too, but a final terminator adds no empty line.
    const char *p = data.data();
    const char *const end = p + data.size();
    while (p < end) {
        const char *e = p;
        while (e < end && *e != '\n' && *e != '\r')
            ++e;
        const std::string_view line(p, std::size_t(e - p));
        if (e == end)
            p = end;
        else if (*e == '\r' && e + 1 < end && e[1] == '\n')
            p = e + 2;
        else
            p = e + 1;
        if (!visit(line))
            return false;
    }
    return true;
}

// forEachLine over a whole file, read a chunk at a time so that a large file is never held twice.
// A carriage return and line feed split across chunks end one line and start a blank one, which
// readers skip anyway. Sets `lastByte` to the file's last byte (0 for an empty file).
template<class Visit>
void forEachLineOf(const File &file, Visit &&visit, char &lastByte)
{
    constexpr std::size_t chunk = 1 << 20;
    // A small file gets a buffer of its size: a megabyte touched for every open stays resident.
    const std::uint64_t size = file.size();
    std::string buffer;
    std::uint64_t offset = 0;
    lastByte = 0;
    for (;;) {
        const std::size_t carried = buffer.size();
        // The request is the remaining size clamped to between 4 KiB and 1 MiB. A 10 KiB file is
        // read in one 10 KiB request, a 3 MiB file in 1 MiB requests, and at the end 4 KiB are
        // asked for to confirm that nothing remains.
        const std::size_t want = static_cast<std::size_t>(
            std::clamp<std::uint64_t>(size > offset ? size - offset : 0, 4096, chunk));
        buffer.resize(carried + want);
        const std::size_t n = file.readAt(offset, buffer.data() + carried, want);
        // A short read shrinks the buffer to what arrived, after the bytes carried over from the
        // last chunk.
        buffer.resize(carried + n);
        offset += n;
        // A zero-byte read means end of file; the carried tail is the last, unterminated line.
        if (n == 0) {
            forEachLine(buffer, visit); // the last line, without its line end
            return;
        }
        // Updated only after a non-empty read, so it ends as the file's last byte.
        lastByte = buffer.back();
        // Everything up to and including the last line end is complete. The rest is carried into
        // the next read.
        const std::size_t end = buffer.find_last_of("\r\n");
        if (end == std::string::npos)
            continue; // one long line so far
        // A visitor returning false stops the reading of the file as well.
        if (!forEachLine(std::string_view(buffer).substr(0, end + 1), visit))
            return;
        // Only the partial tail after the last line end stays in the buffer.
        buffer.erase(0, end + 1);
    }
}

// A line of nothing but spaces and tabs is no line of the log: an editor or a copy left it.
bool isBlank(std::string_view line)
{
    // An empty line counts as blank too.
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string utcStamp()
{
    // Year, month, day, a T, hours, minutes and seconds in UTC, with no separators, followed by Z.
    const std::time_t now = std::chrono::system_clock::to_time_t(clock::wallNow());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

} // namespace

void setDiagnosticSink(DiagnosticSink sink)
{
    std::lock_guard lock(sinkMutex);
    sinkSlot() = std::move(sink);
}

// ---- Store -------------------------------------------------------------------------------------

Store::Store(std::shared_ptr<Database> database, std::string name)
    : database_(std::move(database))
    , name_(std::move(name))
{}

Json Store::put(const std::string &key, Json value)
{
    return database_->put(name_, key, std::move(value));
}

std::optional<Json> Store::update(const std::string &key, const Json &fields)
{
    return database_->update(name_, key, fields);
}

std::string Store::add(Json value)
{
    return database_->add(name_, std::move(value));
}

std::optional<Json> Store::get(const std::string &key) const
{
    return database_->get(name_, key);
}

std::vector<Record> Store::find(const Finder &finder) const
{
    return database_->find(name_, finder);
}

std::optional<Record> Store::findFirst(const Finder &finder) const
{
    return database_->findFirst(name_, finder);
}

int Store::remove(const Finder &finder)
{
    return database_->remove(name_, finder);
}

// ---- Database ----------------------------------------------------------------------------------

Database::Database(std::string path)
    : path_(std::move(path))
{}

Database::~Database() = default; // closing the file releases its lock

// For example, /data/db.json gives /data/~db.json, in the same directory so that renaming stays
// within one file system.
std::string Database::temporaryPath(const std::string &path)
{
    const fs::path p = pathFromUtf8(path);
    std::u8string name = p.filename().u8string();
    name.insert(name.begin(), u8'~');
    return utf8FromPath(p.parent_path() / name);
}

int Database::version() const
{
    std::lock_guard lock(mutex_);
    // A version that is not an integer reads as 1.
    return version_.is_number_integer() ? version_.get<int>() : 1;
}

int Database::lineCount() const
{
    std::lock_guard lock(mutex_);
    return lineCount_;
}

int Database::obsoleteCount() const
{
    std::lock_guard lock(mutex_);
    return obsoleteCount_;
}

Store Database::store(const std::string &name)
{
    // shared_from_this needs the Database to be owned by a shared_ptr, as the factory always does;
    // each Store then keeps its Database alive.
    return Store(shared_from_this(), name);
}

std::vector<std::string> Database::storeNames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto &[name, records] : stores_)
        names.push_back(name);
    return names;
}

void Database::open()
{
    // A read-only open neither creates, repairs, nor appends. It only records whether the file is
    // damaged, and a missing file is an error.
    if (readOnly_) {
        std::error_code ec;
        if (!fs::is_regular_file(pathFromUtf8(path_), ec))
            throw DocStoreError("There is no database file " + path_);
        file_ = File::openLocked(path_);
        char lastByte = 0;
        damaged_ = load(lastByte).damaged;
        return;
    }
    takeOverTemporaryOrPrepareDirectory();
    file_ = File::openLocked(path_);
    char lastByte = 0;
    const LoadResult loaded = load(lastByte);
    // If the file ends in the middle of a line, the next append first writes a line feed so the
    // new line does not join the broken one. An empty file has lastByte 0 and needs none.
    needsNewline_ = lastByte != 0 && lastByte != '\n' && lastByte != '\r';
    if (loaded.damaged) {
        // Repairing drops what cannot be read; keep the file as it was for a person to look at.
        const std::string copy = keepDamagedCopy(readAll());
        diagnostic("The database " + path_ + " is damaged; " +
                   (loaded.headerRead ? "the records that could not be read are dropped"
                                      : "it starts empty") +
                   ". The file as it was is kept as " + copy);
    }
    // With no header read, nothing was loaded, because load stops at the first line that is not a
    // header. The file is emptied and rebuilt.
    if (loaded.damaged && !loaded.headerRead)
        startEmpty();
    // An empty file, or one just emptied, gets a fresh header with version 1, counted as one line.
    if (!loaded.headerRead) {
        version_ = 1;
        appendLines(headerLine(version_));
        ++lineCount_;
    }
    // Rewriting a damaged file keeps only what loaded, which drops the unreadable lines.
    if (loaded.damaged || overThresholds(obsoleteCount_, lineCount_))
        rewrite();
}

void Database::takeOverTemporaryOrPrepareDirectory()
{
    std::error_code ec;
    const fs::path path = pathFromUtf8(path_);
    // If the file exists, it is used as it is.
    if (fs::exists(path, ec))
        return;
    const std::string temporary = temporaryPath(path_);
    if (fs::exists(pathFromUtf8(temporary), ec)) {
        // A rewrite stopped between removing the file and renaming its replacement.
        replaceFile(temporary, path_);
        return;
    }
    // Neither the file nor a temporary exists, so the database starts in a new file; its parent
    // directories are created first.
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw DocStoreError("Cannot create the directory of " + path_ + ": " + ec.message());
}

std::string Database::readAll() const
{
    std::string data(std::size_t(file_.size()), '\0');
    std::size_t filled = 0;
    for (;;) {
        // The buffer starts at the file's current size and grows by 64 KiB while reads keep
        // filling it, until readAt returns 0.
        if (filled == data.size())
            data.resize(data.size() + 65536); // the file grew meanwhile: read on
        const std::size_t n = file_.readAt(filled, data.data() + filled, data.size() - filled);
        if (n == 0)
            break;
        filled += n;
    }
    data.resize(filled);
    return data;
}

Database::LoadResult Database::load(char &lastByte)
{
    LoadResult result;
    // Lines of one store usually follow each other: remember the last store looked up.
    std::map<std::string, Json> *records = nullptr;
    std::string recordsStore;
    LineParser parser;
    std::vector<Json *> scratch;
    Json line;
    const auto visit = [&](std::string_view text) {
        // Blank lines are not counted in lineCount_.
        if (isBlank(text))
            return true;
        ++lineCount_;
        const bool isObject = parser.parse(text, line) && line.is_object();
        if (!result.headerRead) {
            // The first counted line must be a header. If it is not, loading stops with damaged
            // set and headerRead still false.
            if (!isObject || !isHeader(line)) {
                result.damaged = true;
                return false;
            }
            takeHeader(line);
            result.headerRead = true;
            return true;
        }
        // After the header, an unparsable line is skipped and marks the file damaged; loading goes
        // on.
        if (!isObject) {
            result.damaged = true;
            return true;
        }
        // A later header line replaces the version.
        if (isHeader(line)) {
            takeHeader(line);
            return true;
        }
        // Scratch is passed only when the raw text may hold an encoded wrapper; otherwise the
        // value is used as parsed.
        switch (loadRecordLine(line, mayHoldWrapper(text) ? &scratch : nullptr, records,
                               recordsStore)) {
        case LineOutcome::loaded:
            return true;
        case LineOutcome::skippedDamaged:
            result.damaged = true;
            return true;
        case LineOutcome::stopDamaged:
            result.damaged = true;
            return false;
        }
        return true;
    };
    forEachLineOf(file_, visit, lastByte);
    // Stores left empty by deletions are erased, so storeNames lists only stores that have
    // records.
    for (auto s = stores_.begin(); s != stores_.end();)
        s = s->second.empty() ? stores_.erase(s) : std::next(s);
    return result;
}

Database::LineOutcome Database::loadRecordLine(Json &line, std::vector<Json *> *decodeScratch,
                                               std::map<std::string, Json> *&records,
                                               std::string &recordsStore)
{
    const auto key = line.find("key");
    if (key == line.end() || key->is_null())
        return LineOutcome::stopDamaged; // neither a record nor a header: nothing after it is sure
    const auto deleted = line.find("deleted");
    const bool deletion = deleted != line.end() && *deleted == true;
    const auto value = line.find("value");
    const auto store = line.find("store");
    // A non-string key, a set line without a value, or a non-string store makes the line skipped,
    // while the lines after it still load.
    if (!key->is_string() || (!deletion && value == line.end()) ||
        (store != line.end() && !store->is_string()))
        return LineOutcome::skippedDamaged;

    const std::string &storeName =
        store == line.end() ? mainStore : store->get_ref<const std::string &>();
    // Pointers into a std::map stay valid when other entries are inserted, so the cached pointer
    // survives across lines.
    if (!records || storeName != recordsStore) {
        records = &stores_[storeName];
        recordsStore = storeName;
    }
    // The key is moved out of the parsed line, which is reused for the next line.
    std::string &name = key->get_ref<std::string &>();
    if (deletion) {
        // Deleting a key that is absent adds no obsolete line.
        if (records->erase(name))
            ++obsoleteCount_;
        return LineOutcome::loaded;
    }
    if (decodeScratch) // no scratch: the line holds no wrapper to undo
        decodeInPlace(*value, *decodeScratch);
    // A rewritten file lists keys in order, so the end is the right place to look first.
    const std::size_t before = records->size();
    // try_emplace moves nothing when the key already exists. In that case the size is unchanged,
    // so value is still whole, is moved over the old record, and the earlier line counts as
    // obsolete.
    const auto placed = records->try_emplace(records->end(), std::move(name), std::move(*value));
    if (records->size() == before) {
        placed->second = std::move(*value);
        ++obsoleteCount_;
    }
    return LineOutcome::loaded;
}

void Database::takeHeader(const Json &header)
{
    // A header with a codec member makes open throw.
    if (header.contains("codec"))
        throw DocStoreError("Invalid codec signature");
    version_ = header["version"];
}

std::string Database::keepDamagedCopy(std::string_view data)
{
    // The copy is named after the path, .damaged- and the UTC stamp; if that name exists, -2, -3
    // and so on are appended until a free name is found.
    const std::string base = path_ + ".damaged-" + utcStamp();
    std::string copy = base;
    std::error_code ec;
    for (int n = 2; fs::exists(pathFromUtf8(copy), ec); ++n)
        copy = base + "-" + std::to_string(n);
    writeNewFile(copy, data);
    return copy;
}

void Database::startEmpty()
{
    // version_ is not reset here; open writes a version 1 header right after.
    file_.truncate(0);
    stores_.clear();
    lineCount_ = 0;
    obsoleteCount_ = 0;
    needsNewline_ = false;
}

void Database::appendLines(const std::string &text)
{
    if (readOnly_)
        throw DocStoreError("The database " + path_ + " is open for reading only");
    // The pending line feed goes into the same write as the text.
    const std::string data = needsNewline_ ? "\n" + text : text;
    const std::uint64_t before = file_.size();
    try {
        file_.append(data);
    } catch (...) {
        // Leave no half line behind for the next append to run into.
        try {
            // The file is truncated back to its size before the append. A failure to truncate is
            // swallowed so that the original error is rethrown.
            file_.truncate(before);
        } catch (const DocStoreError &) {
        }
        throw;
    }
    // Cleared only after a successful append, so a failed append still prefixes the line feed next
    // time.
    needsNewline_ = false;
}

void Database::rewrite()
{
    if (readOnly_)
        throw DocStoreError("The database " + path_ + " is open for reading only");
    const std::string temporary = temporaryPath(path_);
    // A leftover temporary from an earlier attempt is removed first.
    removeFile(temporary);
    // Locked before it takes the name, so the lock never lapses.
    File file = File::openLocked(temporary, true);
    // The header counts as the first line.
    int lines = 1;
    try {
        std::string text = headerLine(version_);
        for (const auto &[store, records] : stores_) {
            // Keys within a store are written in map order, which is what lets load's end hint
            // place them cheaply.
            for (const auto &[key, value] : records) {
                text += recordLine(store, key, &value);
                ++lines;
            }
        }
        file.append(text);
        // On disk before it replaces the file: a power cut leaves the old file or the new one.
        file.flush();
        replaceLockedFile(file_, file, temporary, path_);
    } catch (...) {
        // On failure the temporary is closed and removed, and file_ and the counters stay as they
        // were.
        file.close();
        try {
            removeFile(temporary);
        } catch (const DocStoreError &) {
        }
        throw;
    }
    // The new file becomes the database's handle, and the log now holds no obsolete lines.
    file_ = std::move(file);
    lineCount_ = lines;
    obsoleteCount_ = 0;
    needsNewline_ = false;
}

void Database::rewriteIfWorthIt()
{
    if (!overThresholds(obsoleteCount_, lineCount_))
        return;
    try {
        // Only DocStoreError is swallowed; any other exception propagates to the caller.
        rewrite();
    } catch (const DocStoreError &) {
        // The write itself is in the file; the log stays valid and the next write tries again.
    }
}

void Database::compact()
{
    std::lock_guard lock(mutex_);
    // Rewrites whatever the counts are.
    rewrite();
}

Json Database::putLocked(const std::string &store, const std::string &key, Json value)
{
    // The line is appended before the maps change, so a failed append leaves memory as it was.
    appendLines(recordLine(store, key, &value));
    auto &records = stores_[store];
    ++lineCount_;
    // Replacing an existing key makes one earlier line obsolete.
    if (records.count(key))
        ++obsoleteCount_;
    records[key] = value;
    rewriteIfWorthIt();
    return value;
}

Json Database::put(const std::string &store, const std::string &key, Json value)
{
    std::lock_guard lock(mutex_);
    return putLocked(store, key, std::move(value));
}

std::optional<Json> Database::update(const std::string &store, const std::string &key,
                                     const Json &fields)
{
    std::lock_guard lock(mutex_);
    const auto s = stores_.find(store);
    if (s == stores_.end())
        return std::nullopt;
    const auto r = s->second.find(key);
    if (r == s->second.end())
        return std::nullopt;
    Json merged = r->second;
    // The merge is shallow: {"a":1,"b":2} updated with {"b":3,"c":4} gives {"a":1,"b":3,"c":4}. If
    // either side is not an object, fields replace the whole value.
    if (!merged.is_object() || !fields.is_object())
        merged = fields;
    else
        for (const auto &[name, member] : fields.items())
            merged[name] = member;
    return putLocked(store, key, std::move(merged));
}

std::string Database::add(const std::string &store, Json value)
{
    std::lock_guard lock(mutex_);
    const auto s = stores_.find(store);
    // Keys are drawn until one is unused in this store. A store that does not exist yet accepts
    // the first key.
    std::string key = KeyGenerator::instance().next();
    while (s != stores_.end() && s->second.count(key))
        key = KeyGenerator::instance().next();
    putLocked(store, key, std::move(value));
    return key;
}

std::optional<Json> Database::get(const std::string &store, const std::string &key) const
{
    std::lock_guard lock(mutex_);
    const auto s = stores_.find(store);
    if (s == stores_.end())
        return std::nullopt;
    const auto r = s->second.find(key);
    if (r == s->second.end())
        return std::nullopt;
    return r->second;
}

std::vector<Record> Database::findLocked(const std::string &store, const Finder &finder) const
{
    std::vector<Record> found;
    const auto s = stores_.find(store);
    if (s == stores_.end())
        return found;
    for (const auto &[key, value] : s->second)
        if (!finder.filter || finder.filter->matches(value))
            found.push_back({key, value});
    if (!finder.sortOrders.empty()) {
        std::stable_sort(found.begin(), found.end(), [&](const Record &a, const Record &b) {
            for (const auto &order : finder.sortOrders) {
                // A missing field, or a value that is not an object, compares as null. When two
                // values are equal, the next sort order decides; when all are equal, the stable
                // sort keeps key order.
                const Json x = a.value.is_object() && a.value.contains(order.field)
                                   ? a.value[order.field]
                                   : Json();
                const Json y = b.value.is_object() && b.value.contains(order.field)
                                   ? b.value[order.field]
                                   : Json();
                if (x == y)
                    continue;
                return order.ascending ? x < y : y < x;
            }
            return false;
        });
    }
    // A negative offset counts as 0 and a negative limit as 0 results. For example, 10 matches
    // with offset 8 and limit 5 give 2 records.
    const std::size_t offset = std::size_t(std::max(0, finder.offset.value_or(0)));
    found.erase(found.begin(), found.begin() + std::min(offset, found.size()));
    if (finder.limit && std::size_t(std::max(0, *finder.limit)) < found.size())
        found.resize(std::size_t(std::max(0, *finder.limit)));
    return found;
}

std::vector<Record> Database::find(const std::string &store, const Finder &finder) const
{
    std::lock_guard lock(mutex_);
    return findLocked(store, finder);
}

std::optional<Record> Database::findFirst(const std::string &store, const Finder &finder) const
{
    std::lock_guard lock(mutex_);
    auto found = findLocked(store, finder);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

int Database::remove(const std::string &store, const Finder &finder)
{
    std::lock_guard lock(mutex_);
    const auto found = findLocked(store, finder);
    // Nothing matched, so nothing is written.
    if (found.empty())
        return 0;
    std::string text;
    // One deletion line per record, all written in one append.
    for (const auto &record : found)
        text += recordLine(store, record.key, nullptr);
    appendLines(text);
    auto &records = stores_[store];
    for (const auto &record : found)
        records.erase(record.key);
    // An emptied store is erased, as load does for stores emptied by deletions.
    if (records.empty())
        stores_.erase(store);
    lineCount_ += int(found.size());
    obsoleteCount_ += int(found.size());
    rewriteIfWorthIt();
    return int(found.size());
}

// ---- DatabaseFactory ---------------------------------------------------------------------------

std::shared_ptr<DatabaseFactory> DatabaseFactory::fileSystem()
{
    static const auto factory = std::make_shared<DatabaseFactory>();
    return factory;
}

std::string DatabaseFactory::normalizePath(const std::string &path)
{
    // The path is made absolute and lexically normalized, so "dir/../db.json" and "db.json" share
    // one entry; symbolic links are not resolved.
    return utf8FromPath(fs::absolute(pathFromUtf8(path)).lexically_normal());
}

std::shared_ptr<Database> DatabaseFactory::openDatabase(const std::string &path)
{
    const std::string normalized = normalizePath(path);
    std::lock_guard lock(mutex_);
    // A weak reference reuses the database while anyone holds it. An expired entry is replaced by
    // a new Database that opens the file again.
    if (auto open = open_[normalized].lock())
        return open;
    std::shared_ptr<Database> database(new Database(normalized));
    // If open throws, no Database is recorded for the path.
    database->open();
    open_[normalized] = database;
    return database;
}

std::shared_ptr<Database> DatabaseFactory::openReadOnly(const std::string &path)
{
    // Not shared through open_: each call makes a separate read-only instance.
    std::shared_ptr<Database> database(new Database(normalizePath(path)));
    database->readOnly_ = true;
    database->open();
    return database;
}

} // namespace cuewise::docstore
