#pragma once

#include "docstore/database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cuewise::docstore::test {

// A path as the database takes it: UTF-8 text on every system.
inline std::string utf8(const std::filesystem::path &path)
{
    return utf8FromPath(path);
}

// A fresh directory per test, below the test's own documents directory. Its name is not ASCII,
// so every test also proves that such folder names work (Windows needs wide-character calls).
inline std::filesystem::path freshDirectory()
{
    const char *base = std::getenv("CUEWISE_DOCUMENTS_DIR");
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir =
        (base && *base ? pathFromUtf8(base) : std::filesystem::temp_directory_path()) /
        pathFromUtf8("docstore-Zoë-会场") / info->test_suite_name() / info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every live record as "store/key=value", stores in name order, keys in order.
inline std::vector<std::string> contents(Database &db)
{
    std::vector<std::string> lines;
    for (const auto &store : db.storeNames())
        for (const auto &record : db.find(store))
            lines.push_back(store + "/" + record.key + "=" + record.value.dump());
    return lines;
}

inline const std::string header = "{\"version\":1,\"docstore\":1}\n";

} // namespace cuewise::docstore::test
