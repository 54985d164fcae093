#pragma once

#include <optional>
#include <string>

namespace cuewise {

class FileHelper
{
public:
    // The directory at the path, created first with any missing parents; throws when it cannot
    // be created.
    static std::string createDirectory(const std::string &path);
    static std::string createFileSystemEntity(const std::string &path)
    {
        return createDirectory(path);
    }

    // The directory that holds the application's assets: "data" beside the program, where the
    // application library lies.
    static std::string assetDirectory();
    // The text of an application asset (a path such as "assets/json/app_config.json"), or
    // nothing when it does not exist.
    static std::optional<std::string> loadAsset(const std::string &relativePath);
};

} // namespace cuewise
