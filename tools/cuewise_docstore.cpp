// cuewise-docstore: looks into a database file the way the application does.
//   cuewise-docstore dump FILE     every live record as {"store":…,"key":…,"value":…}, one per line
//   cuewise-docstore compact FILE  rewrite the file to its header and live records
// Opening repairs a damaged file exactly as the application would.
#include "docstore/database.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: cuewise-docstore dump FILE\n"
                 "       cuewise-docstore compact FILE\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace cuewise::docstore;
    if (argc != 3)
        return usage();
    const std::string command = argv[1];
    if (command != "dump" && command != "compact")
        return usage();
    try {
        auto db = DatabaseFactory::fileSystem()->openDatabase(argv[2]);
        if (command == "compact") {
            db->compact();
            return 0;
        }
        for (const auto &store : db->storeNames()) {
            for (const auto &record : db->find(store)) {
                Json line = Json::object();
                line["store"] = store;
                line["key"] = record.key;
                line["value"] = record.value;
                std::cout << line.dump() << '\n';
            }
        }
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
