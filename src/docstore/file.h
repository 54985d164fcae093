#pragma once

// The few file operations the database needs, with one implementation per operating system.
// Paths are UTF-8 text everywhere; the Windows implementation turns them into wide-character
// paths, so folder names outside the ANSI code page work.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace cuewise::docstore {

std::filesystem::path pathFromUtf8(std::string_view path);
std::string utf8FromPath(const std::filesystem::path &path);

// An open file, held for exclusive use by this process until it is closed: a second opener, in
// this process or another, is refused. Move-only.
class File
{
public:
    File() = default;
    ~File();
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens (creating it when missing) and locks the file at `path`. `truncate` empties it.
    // Throws DocStoreError; when another opener holds the lock, the text says so.
    static File openLocked(const std::string &path, bool truncate = false);

    bool isOpen() const;
    std::uint64_t size() const;
    // Reads up to `length` bytes at `offset` without moving any file position; 0 at the end.
    std::size_t readAt(std::uint64_t offset, char *buffer, std::size_t length) const;
    // Writes all of `data` at the end of the file.
    void append(std::string_view data);
    void truncate(std::uint64_t size);
    // Returns once the content is on the disk.
    void flush();
    void close();

private:
    std::string path_;
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Gives the file `from` the name `to`, replacing any file of that name in one step: a reader sees
// the old file or the new one, never none, and the new name is on the disk when this returns.
void replaceFile(const std::string &from, const std::string &to);
// Gives `replacement`, the locked file named `from`, the name `to` in place of `current`, the
// locked file of that name, which is closed. Readers see the old file or the new one. Where the
// system cannot rename over an open file (Windows), `current` is closed first; when the rename
// then fails, `current` is opened and locked again before the error is thrown.
void replaceLockedFile(File &current, File &replacement, const std::string &from,
                       const std::string &to);
// Removes a file; a missing file is no error.
void removeFile(const std::string &path);
// Writes a new file holding `data`, on the disk when this returns.
void writeNewFile(const std::string &path, std::string_view data);

} // namespace cuewise::docstore
