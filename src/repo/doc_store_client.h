/*
 * Keeps records of one kind as JSON maps in one store of a database file that is opened through
 * the factory. getDB opens the file on first use and caches it, and each operation asks it for the
 * store named by databaseName. Saves put each record's map under the text of its id and rebuild
 * the record with recordBuilder from what the store returns. fetchAll rebuilds every stored map,
 * and deleteAll passes the query's finder to remove.
 */
#pragma once

#include "docstore/database.h"
#include "repo/repo.h"
#include "repo/repo_data.h"
#include "repo/repo_query.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace cuewise {

// A repository over one store of one database file. The file is opened by the first operation
// and stays open. Each record is kept under the text of its `idField` member.
template<class T, class Q>
class DocStoreClient : public Repo<T, Q>
{
    // saveOne needs toJson from RepoData, and deleteAll needs toFinder from RepoQuery.
    static_assert(std::is_base_of_v<RepoData, T>);
    static_assert(std::is_base_of_v<RepoQuery, Q>);

public:
    using Json = nlohmann::ordered_json;
    using RecordBuilder = std::function<T(const Json &)>;

    DocStoreClient(std::shared_ptr<docstore::DatabaseFactory> databaseFactory,
                   std::string directory, std::string fileName, RecordBuilder recordBuilder,
                   std::string idField = "id")
        : databaseFactory(std::move(databaseFactory))
        , directory(std::move(directory))
        , fileName(std::move(fileName))
        , recordBuilder(std::move(recordBuilder))
        , idField(std::move(idField))
    {}

    std::shared_ptr<docstore::DatabaseFactory> databaseFactory;
    std::shared_ptr<docstore::Database> database;
    std::string directory;
    std::string fileName;
    RecordBuilder recordBuilder;
    std::string idField;

    std::shared_ptr<docstore::Database> getDB()
    {
        if (!database)
            database = databaseFactory->openDatabase(_fixPath());
        return database;
    }

    std::string _fixPath() const { return directory + "/" + fileName; }

    // Takes the text before the first dot: cards.db gives cards, a.b.db gives a, and a name with
    // no dot is used whole.
    std::string databaseName() const { return fileName.substr(0, fileName.find('.')); }

    docstore::Store store() { return getDB()->store(databaseName()); }

    T saveOne(const T &record) override { return recordBuilder(_update(record.toJson())); }

    // A put, not a merge: the stored map is the whole given map.
    Json _update(const Json &map)
    {
        const Json &id = map.contains(idField) ? map[idField] : Json();
        // A text id is used as it is and any other value as its JSON text, so id 42 and id "42"
        // share key 42, and a map without the id member goes under null.
        const std::string key = id.is_string() ? id.get<std::string>() : id.dump();
        return store().put(key, map);
    }

    std::vector<T> saveAll(const std::vector<T> &records) override
    {
        std::vector<T> saved;
        saved.reserve(records.size());
        for (const T &record : records)
            saved.push_back(saveOne(record));
        return saved;
    }

    std::vector<T> fetchAll() override
    {
        std::vector<T> records;
        for (const auto &record : store().find())
            records.push_back(recordBuilder(record.value));
        return records;
    }

    int deleteAll(const Q &query) override { return store().remove(query.toFinder()); }
};

} // namespace cuewise
