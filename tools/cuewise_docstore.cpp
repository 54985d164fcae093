// cuewise-docstore: looks into a database file the way the application does.
//   cuewise-docstore dump FILE     every live record as {"store":…,"key":…,"value":…}, one per
//   line;
//                                  reads only: a damaged file is reported (exit status 3) with
//                                  the records that could be read, and left as it is
//   cuewise-docstore compact FILE  rewrite the file to its header and live records, repairing a
//                                  damaged file exactly as the application would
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
        if (command == "compact") {
            DatabaseFactory::fileSystem()->openDatabase(argv[2])->compact();
            return 0;
        }
        auto db = DatabaseFactory::fileSystem()->openReadOnly(argv[2]);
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
        if (!std::cout)
            return 1;
        if (db->damaged()) {
            std::cerr << "The database " << argv[2]
                      << " is damaged: only the records above could be read. Nothing was"
                         " changed; \"compact\" repairs it.\n";
            return 3;
        }
        return 0;
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
