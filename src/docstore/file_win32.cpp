#include "docstore/database.h"
#include "docstore/file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace fs = std::filesystem;

namespace cuewise::docstore {

namespace {

// The lock is one byte far beyond any real content, so it keeps other openers out without
// blocking anyone's reads of the records (Windows byte-range locks are mandatory).
constexpr DWORD lockOffsetHigh = 0x7fffffff;

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        int(utf8.size()), nullptr, 0);
    if (n <= 0)
        throw DocStoreError("The path " + utf8 + " is not UTF-8");
    std::wstring out(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), out.data(),
                          n);
    return out;
}

std::string systemMessage(DWORD error)
{
    char *text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(error);
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

// `what` is plain text so that nothing runs between the failing call and reading its error.
[[noreturn]] void fail(const char *what, const std::string &path, DWORD error = ::GetLastError())
{
    throw DocStoreError(std::string(what) + " " + path + ": " + systemMessage(error));
}

HANDLE openHandle(const std::string &path, DWORD access, DWORD disposition)
{
    // Sharing delete lets the rewrite replace a file that is open; sharing read and write lets
    // the lock, not the open, decide who may use the file.
    return ::CreateFileW(wide(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool sameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

void writeAll(HANDLE handle, std::uint64_t offset, std::string_view data, const std::string &path)
{
    while (!data.empty()) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD chunk = DWORD(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, data.data(), chunk, &written, &at))
            fail("Cannot write", path);
        data.remove_prefix(written);
        offset += written;
    }
}

} // namespace

fs::path pathFromUtf8(std::string_view path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string utf8FromPath(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

File::~File()
{
    close();
}

File::File(File &&other) noexcept
    : path_(std::move(other.path_))
    , handle_(other.handle_)
{
    other.handle_ = nullptr;
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

File File::openLocked(const std::string &path, bool truncate)
{
    // Another process's rewrite may replace the file between our open and our lock; check that
    // the locked file still has the name, and try again when it does not.
    for (;;) {
        HANDLE handle =
            openHandle(path, GENERIC_READ | GENERIC_WRITE, truncate ? CREATE_ALWAYS : OPEN_ALWAYS);
        if (handle == INVALID_HANDLE_VALUE)
            fail(truncate ? "Cannot create" : "Cannot open", path);
        OVERLAPPED at{};
        at.OffsetHigh = lockOffsetHigh;
        if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &at)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(handle);
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION)
                throw DocStoreError("The database " + path +
                                    " is open in another process; close it there first");
            fail("Cannot lock", path, error);
        }
        HANDLE named = openHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
        const bool same = named != INVALID_HANDLE_VALUE && sameFile(handle, named);
        if (named != INVALID_HANDLE_VALUE)
            ::CloseHandle(named);
        if (same) {
            File file;
            file.path_ = path;
            file.handle_ = handle;
            return file;
        }
        ::CloseHandle(handle);
    }
}

bool File::isOpen() const
{
    return handle_ != nullptr;
}

std::uint64_t File::size() const
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size))
        fail("Cannot read the size of", path_);
    return std::uint64_t(size.QuadPart);
}

std::size_t File::readAt(std::uint64_t offset, char *buffer, std::size_t length) const
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD read = 0;
    const DWORD chunk = DWORD(std::min<std::size_t>(length, 1u << 30));
    if (!::ReadFile(handle_, buffer, chunk, &read, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        fail("Cannot read", path_);
    }
    return read;
}

void File::append(std::string_view data)
{
    // Only the lock holder writes, so the end cannot move between the two calls.
    writeAll(handle_, size(), data, path_);
}

void File::truncate(std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = LONGLONG(size);
    if (!::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
        fail("Cannot truncate", path_);
}

void File::flush()
{
    if (!::FlushFileBuffers(handle_))
        fail("Cannot flush", path_);
}

void File::close()
{
    if (handle_)
        ::CloseHandle(handle_); // also releases the lock
    handle_ = nullptr;
}

void replaceFile(const std::string &from, const std::string &to)
{
    if (!::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("Cannot rename", from);
}

void replaceLockedFile(File &current, File &, const std::string &from, const std::string &to)
{
    // Windows refuses to rename over a file that is open, even one shared for deletion. For the
    // moment between closing and renaming the old file is unlocked; another opener that takes it
    // then keeps it open, and the rename fails instead of two writers sharing the file.
    current.close();
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    const DWORD error = ::GetLastError();
    try {
        current = File::openLocked(to);
    } catch (const DocStoreError &) {
    }
    fail("Cannot rename", from, error);
}

void removeFile(const std::string &path)
{
    if (!::DeleteFileW(wide(path).c_str())) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            fail("Cannot remove", path, error);
    }
}

void writeNewFile(const std::string &path, std::string_view data)
{
    HANDLE handle = openHandle(path, GENERIC_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE)
        fail("Cannot create", path);
    try {
        writeAll(handle, 0, data, path);
        if (!::FlushFileBuffers(handle))
            fail("Cannot flush", path);
    } catch (...) {
        ::CloseHandle(handle);
        throw;
    }
    ::CloseHandle(handle);
}

} // namespace cuewise::docstore
