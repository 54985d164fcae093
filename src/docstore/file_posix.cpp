/*
 * POSIX implementation of the file operations in file.h: open with an exclusive flock lock,
 * positional reads, appends through O_APPEND, fsync flushes and renames that also sync their
 * directory. Every failing system call becomes a DocStoreError through fail, which reads errno
 * before building the message. A File owns one descriptor; moving it hands the descriptor over and
 * leaves the source at -1, so close and the destructor release it only once.
 */
#include "docstore/database.h"
#include "docstore/file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cuewise::docstore {

namespace {

// `what` is plain text so that nothing runs between the failing call and reading errno.
[[noreturn]] void fail(const char *what, const std::string &path)
{
    const int error = errno;
    throw DocStoreError(std::string(what) + " " + path + ": " + std::strerror(error));
}

// Loops because write may store fewer bytes than asked; each pass drops the bytes written, and a
// call interrupted by a signal (EINTR) is retried.
void writeAll(int fd, std::string_view data, const std::string &path)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write", path);
        }
        data.remove_prefix(std::size_t(n));
    }
}

} // namespace

// POSIX paths are byte strings, so UTF-8 text passes through unchanged in both directions.
fs::path pathFromUtf8(std::string_view path)
{
    return fs::path(path);
}

std::string utf8FromPath(const fs::path &path)
{
    return path.string();
}

File::~File()
{
    close();
}

File::File(File &&other) noexcept
    : path_(std::move(other.path_))
    , fd_(other.fd_)
{
    // The source is set to -1 so its destructor does not close the descriptor now owned here.
    other.fd_ = -1;
}

File &File::operator=(File &&other) noexcept
{
    // Guards self-move: otherwise close would drop the descriptor before it is copied back.
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File File::openLocked(const std::string &path, bool truncate)
{
    // Another process's rewrite may replace the file between our open and our lock; a lock on a
    // file that no longer has the name protects nothing, so check and try again.
    for (;;) {
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of child processes started
        // with exec.
        const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0)
            fail(truncate ? "Cannot create" : "Cannot open", path);
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK rather than wait.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw DocStoreError("The database " + path +
                                    " is open in another process; close it there first");
            // close may have changed errno, and fail reads it, so the lock error is put back.
            errno = error;
            fail("Cannot lock", path);
        }
        struct stat opened
        {
        }, named{};
        // Same device and inode means the locked descriptor is still the file under this name; a
        // mismatch or a failed stat closes it and loops.
        if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            File file;
            file.path_ = path;
            file.fd_ = fd;
            return file;
        }
        ::close(fd);
    }
}

bool File::isOpen() const
{
    return fd_ >= 0;
}

std::uint64_t File::size() const
{
    struct stat st
    {
    };
    if (::fstat(fd_, &st) != 0)
        fail("Cannot read the size of", path_);
    return std::uint64_t(st.st_size);
}

std::size_t File::readAt(std::uint64_t offset, char *buffer, std::size_t length) const
{
    for (;;) {
        // A short count is returned as it is; only EINTR retries.
        const ssize_t n = ::pread(fd_, buffer, length, off_t(offset));
        if (n >= 0)
            return std::size_t(n);
        if (errno != EINTR)
            fail("Cannot read", path_);
    }
}

void File::append(std::string_view data)
{
    writeAll(fd_, data, path_); // O_APPEND: every write lands at the end
}

void File::truncate(std::uint64_t size)
{
    if (::ftruncate(fd_, off_t(size)) != 0)
        fail("Cannot truncate", path_);
}

void File::flush()
{
    if (::fsync(fd_) != 0)
        fail("Cannot flush", path_);
}

void File::close()
{
    if (fd_ >= 0)
        ::close(fd_); // also releases the lock
    fd_ = -1;
}

void replaceFile(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail("Cannot rename", from);
    // The new name is an entry of the directory: flush that too.
    const std::string directory = fs::path(to).parent_path().string();
    // An empty parent, a bare file name, means the current directory.
    if (const int fd =
            ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renaming over an open file works here, so the replacement needs no handling; closing current
// afterwards releases the lock on the old, now unnamed file.
void replaceLockedFile(File &current, File &, const std::string &from, const std::string &to)
{
    // The replacement holds its own lock, so there is no moment without one.
    replaceFile(from, to);
    current.close();
}

void removeFile(const std::string &path)
{
    // ENOENT counts as success, so removing twice is no error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        fail("Cannot remove", path);
}

void writeNewFile(const std::string &path, std::string_view data)
{
    // O_EXCL fails when the file exists, so an existing file is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("Cannot create", path);
    // On failure the descriptor is closed and the error rethrown; the partly written file stays.
    try {
        writeAll(fd, data, path);
        if (::fsync(fd) != 0)
            fail("Cannot flush", path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

} // namespace cuewise::docstore
