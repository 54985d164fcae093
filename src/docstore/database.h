#pragma once

#include "docstore/file.h"
#include "docstore/filter.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cuewise::docstore {

// Failures to open, read or write a database file. The text is meant for people.
class DocStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Record
{
    std::string key;
    Json value;
};

class Database;

// A named store of a database: a handle, cheap to copy. The store exists in the file as soon as a
// record is written to it.
class Store
{
public:
    Store(std::shared_ptr<Database> database, std::string name);

    const std::string &name() const { return name_; }
    Json put(const std::string &key, Json value);
    std::optional<Json> update(const std::string &key, const Json &fields);
    std::string add(Json value);
    std::optional<Json> get(const std::string &key) const;
    std::vector<Record> find(const Finder &finder = {}) const;
    std::optional<Record> findFirst(const Finder &finder = {}) const;
    // Deletes every matching record; returns how many.
    int remove(const Finder &finder = {});

private:
    std::shared_ptr<Database> database_;
    std::string name_;
};

// An open database file: every live record in memory, per store, ordered by key. Reads never
// touch the file; each write appends its lines with one write call before it returns, and the
// file is rewritten whole once superseded lines pass the thresholds. The open file is locked, so
// a second process cannot open it at the same time.
class Database : public std::enable_shared_from_this<Database>
{
public:
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const std::string &path() const { return path_; }
    int version() const;
    Store store(const std::string &name);
    std::vector<std::string> storeNames() const;

    Json put(const std::string &store, const std::string &key, Json value);
    // Merges the given members into an existing record; writes nothing when there is none.
    std::optional<Json> update(const std::string &store, const std::string &key,
                               const Json &fields);
    std::string add(const std::string &store, Json value);
    std::optional<Json> get(const std::string &store, const std::string &key) const;
    std::vector<Record> find(const std::string &store, const Finder &finder = {}) const;
    std::optional<Record> findFirst(const std::string &store, const Finder &finder = {}) const;
    int remove(const std::string &store, const Finder &finder = {});

    // Rewrites the file now: header and live records only.
    void compact();

    int lineCount() const;
    int obsoleteCount() const;
    // Opened for reading only and found damaged: what could be read is loaded, nothing repaired.
    bool damaged() const { return damaged_; }

    // The temporary file used while rewriting: "~" and the file name, same directory.
    static std::string temporaryPath(const std::string &path);

private:
    friend class DatabaseFactory;
    explicit Database(std::string path);

    struct LoadResult
    {
        bool headerRead = false;
        bool damaged = false;
    };
    enum class LineOutcome { loaded, skippedDamaged, stopDamaged };

    // Opening, step by step.
    void open();
    void takeOverTemporaryOrPrepareDirectory();
    std::string readAll() const;
    LoadResult load(char &lastByte);
    LineOutcome loadRecordLine(Json &line, std::vector<Json *> *decodeScratch,
                               std::map<std::string, Json> *&records, std::string &recordsStore);
    void takeHeader(const Json &header);
    std::string keepDamagedCopy(std::string_view data);
    void startEmpty();

    void appendLines(const std::string &text);
    void rewrite();
    void rewriteIfWorthIt();
    std::vector<Record> findLocked(const std::string &store, const Finder &finder) const;
    Json putLocked(const std::string &store, const std::string &key, Json value);

    std::string path_;
    bool readOnly_ = false;
    bool damaged_ = false;
    File file_;
    Json version_ = 1;
    std::map<std::string, std::map<std::string, Json>> stores_;
    int lineCount_ = 0;
    int obsoleteCount_ = 0;
    // The file ends in a complete line that lacks its line feed; the next append supplies it.
    bool needsNewline_ = false;
    mutable std::mutex mutex_;
};

// Opens database files by path. The path is made absolute and normalised (doubled separators
// collapse); opening a path that is open in this process gives the same database.
class DatabaseFactory
{
public:
    // The process-wide file-system factory.
    static std::shared_ptr<DatabaseFactory> fileSystem();

    std::shared_ptr<Database> openDatabase(const std::string &path);
    // For looking only: a missing file is an error rather than a new database, damage is
    // reported by `damaged()` rather than repaired, and every write throws. Not shared with
    // `openDatabase`.
    std::shared_ptr<Database> openReadOnly(const std::string &path);
    static std::string normalizePath(const std::string &path);

private:
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<Database>> open_;
};

// Where the database tells what it did on its own, such as setting a damaged file aside. The
// default writes a line to standard error; the application routes it to its diagnostic log.
using DiagnosticSink = std::function<void(const std::string &text)>;
void setDiagnosticSink(DiagnosticSink sink);

} // namespace cuewise::docstore
