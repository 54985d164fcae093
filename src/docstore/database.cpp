#include "docstore/database.h"

#include "docstore/key_generator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cuewise::docstore {

namespace {

const char *const mainStore = "_main";

std::string systemError(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

bool isTypedValueName(const std::string &name)
{
    return name == "@Timestamp" || name == "@Blob";
}

bool isHeader(const Json &line)
{
    return line.is_object() && line.contains("version") && !line["version"].is_null();
}

void checkCodec(const Json &header)
{
    if (header.contains("codec"))
        throw DocStoreError("Invalid codec signature");
}

void writeAll(int fd, const std::string &text, const std::string &path)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw DocStoreError(systemError("Cannot write", path));
        }
        p += n;
        left -= std::size_t(n);
    }
}

std::string headerLine(const Json &version)
{
    Json header = Json::object();
    header["version"] = version;
    header["docstore"] = 1;
    return header.dump() + "\n";
}

std::string recordLine(const std::string &store, const std::string &key, const Json *value)
{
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
    return obsolete > 5 && obsolete * 5 > lines;
}

} // namespace

Json encodeValue(const Json &value)
{
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &element : value)
            out.push_back(encodeValue(element));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (const auto &[name, member] : value.items())
        out[name] = encodeValue(member);
    // A lone "@" member would read back as a wrapper or typed value; wrap it. Typed values read
    // from a file stay as they were so that other readers still see them typed.
    if (value.size() == 1) {
        const std::string &name = value.begin().key();
        if (!name.empty() && name[0] == '@' && !isTypedValueName(name))
            return Json{{"@", out}};
    }
    return out;
}

Json decodeValue(const Json &value)
{
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &element : value)
            out.push_back(decodeValue(element));
        return out;
    }
    if (!value.is_object())
        return value;
    // {"@": object} is a wrapper: the object inside is the value, its members decoded in turn.
    const Json &members =
        value.size() == 1 && value.contains("@") && value["@"].is_object() ? value["@"] : value;
    Json out = Json::object();
    for (const auto &[name, member] : members.items())
        out[name] = decodeValue(member);
    return out;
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

Database::~Database()
{
    if (fd_ >= 0)
        ::close(fd_); // also releases the lock
}

std::string Database::temporaryPath(const std::string &path)
{
    const fs::path p(path);
    return (p.parent_path() / ("~" + p.filename().string())).string();
}

int Database::version() const
{
    std::lock_guard lock(mutex_);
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

void Database::lockFile()
{
    // The file may be replaced by another process's rewrite between open and lock; a lock on a
    // file that no longer has the name is worthless, so check and try again.
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw DocStoreError(systemError("Cannot open", path_));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw DocStoreError("The database " + path_ +
                                    " is open in another process; close it there first");
            errno = error;
            throw DocStoreError(systemError("Cannot lock", path_));
        }
        struct stat opened
        {
        }, named{};
        if (::fstat(fd, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

void Database::open()
{
    std::error_code ec;
    if (!fs::exists(path_, ec)) {
        const std::string temporary = temporaryPath(path_);
        if (fs::exists(temporary, ec)) {
            // A rewrite stopped between removing the file and renaming its replacement.
            if (::rename(temporary.c_str(), path_.c_str()) != 0)
                throw DocStoreError(systemError("Cannot rename", temporary));
        } else {
            fs::create_directories(fs::path(path_).parent_path(), ec);
            if (ec)
                throw DocStoreError("Cannot create the directory of " + path_ + ": " +
                                    ec.message());
        }
    }
    lockFile();

    std::string data;
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, off_t(data.size()));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw DocStoreError(systemError("Cannot read", path_));
            }
            if (n == 0)
                break;
            data.append(buffer, std::size_t(n));
        }
    }

    bool headerRead = false;
    bool damaged = false;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = data.find_first_of("\r\n", pos);
        const std::string_view line(data.data() + pos,
                                    (end == std::string::npos ? data.size() : end) - pos);
        if (end == std::string::npos)
            pos = data.size();
        else if (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
            pos = end + 2;
        else
            pos = end + 1;
        ++lineCount_;

        const Json decoded = Json::parse(line, nullptr, false);
        const bool isObject = !decoded.is_discarded() && decoded.is_object();
        if (!headerRead) {
            if (!isHeader(decoded)) {
                damaged = true;
                break;
            }
            checkCodec(decoded);
            version_ = decoded["version"];
            headerRead = true;
            continue;
        }
        if (!isObject) {
            damaged = true;
            continue;
        }
        if (isHeader(decoded)) {
            checkCodec(decoded);
            version_ = decoded["version"];
            continue;
        }
        if (!decoded.contains("key") || decoded["key"].is_null()) {
            // Neither a record nor a header: nothing after it can be trusted.
            damaged = true;
            break;
        }
        const bool deletion = decoded.contains("deleted") && decoded["deleted"] == true;
        if (!decoded["key"].is_string() || (!deletion && !decoded.contains("value"))) {
            damaged = true;
            continue;
        }
        const std::string key = decoded["key"].get<std::string>();
        const std::string store = decoded.contains("store") && decoded["store"].is_string()
                                      ? decoded["store"].get<std::string>()
                                      : mainStore;
        auto &records = stores_[store];
        if (records.count(key))
            ++obsoleteCount_;
        if (deletion)
            records.erase(key);
        else
            records[key] = decodeValue(decoded["value"]);
        if (records.empty())
            stores_.erase(store);
    }
    needsNewline_ = !data.empty() && data.back() != '\n' && data.back() != '\r';

    if (damaged && !headerRead) {
        if (::ftruncate(fd_, 0) != 0)
            throw DocStoreError(systemError("Cannot empty", path_));
        stores_.clear();
        lineCount_ = 0;
        obsoleteCount_ = 0;
        needsNewline_ = false;
    }
    if (!headerRead) {
        version_ = 1;
        appendLines(headerLine(version_));
        ++lineCount_;
    }
    if (damaged || overThresholds(obsoleteCount_, lineCount_))
        rewrite();
}

void Database::appendLines(const std::string &text)
{
    const std::string data = needsNewline_ ? "\n" + text : text;
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    try {
        writeAll(fd_, data, path_);
    } catch (...) {
        // Leave no half line behind for the next append to run into.
        if (before >= 0 && ::ftruncate(fd_, before) != 0) {
        }
        throw;
    }
    needsNewline_ = false;
}

void Database::rewrite()
{
    const std::string temporary = temporaryPath(path_);
    ::unlink(temporary.c_str());
    const int fd =
        ::open(temporary.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw DocStoreError(systemError("Cannot create", temporary));
    int lines = 1;
    try {
        // Locked before it takes the name, so the lock never lapses.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw DocStoreError(systemError("Cannot lock", temporary));
        std::string text = headerLine(version_);
        for (const auto &[store, records] : stores_) {
            for (const auto &[key, value] : records) {
                text += recordLine(store, key, &value);
                ++lines;
            }
        }
        writeAll(fd, text, temporary);
        // On disk before it replaces the file: a power cut leaves the old file or the new one.
        if (::fsync(fd) != 0)
            throw DocStoreError(systemError("Cannot flush", temporary));
        if (::rename(temporary.c_str(), path_.c_str()) != 0)
            throw DocStoreError(systemError("Cannot rename", temporary));
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    const std::string directory = fs::path(path_).parent_path().string();
    if (const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    ::close(fd_);
    fd_ = fd;
    lineCount_ = lines;
    obsoleteCount_ = 0;
    needsNewline_ = false;
}

void Database::rewriteIfWorthIt()
{
    if (!overThresholds(obsoleteCount_, lineCount_))
        return;
    try {
        rewrite();
    } catch (const DocStoreError &) {
        // The write itself is in the file; the log stays valid and the next write tries again.
    }
}

void Database::compact()
{
    std::lock_guard lock(mutex_);
    rewrite();
}

Json Database::putLocked(const std::string &store, const std::string &key, Json value)
{
    appendLines(recordLine(store, key, &value));
    auto &records = stores_[store];
    ++lineCount_;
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
    if (found.empty())
        return 0;
    std::string text;
    for (const auto &record : found)
        text += recordLine(store, record.key, nullptr);
    appendLines(text);
    auto &records = stores_[store];
    for (const auto &record : found)
        records.erase(record.key);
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
    return fs::absolute(fs::path(path)).lexically_normal().string();
}

std::shared_ptr<Database> DatabaseFactory::openDatabase(const std::string &path)
{
    const std::string normalized = normalizePath(path);
    std::lock_guard lock(mutex_);
    if (auto open = open_[normalized].lock())
        return open;
    std::shared_ptr<Database> database(new Database(normalized));
    database->open();
    open_[normalized] = database;
    return database;
}

} // namespace cuewise::docstore
