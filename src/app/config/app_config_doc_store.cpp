/*
 * Stores configuration as key/value records in the database's "app_config" store, opened lazily on
 * first use at directory + "/" + suffix. Saving finds the record by key and updates it or adds a
 * new one. Reading folds all records into one JSON object.
 */
#include "app/config/app_config_doc_store.h"

namespace cuewise {

AppConfigDocStore::AppConfigDocStore(std::shared_ptr<docstore::DatabaseFactory> databaseFactory,
                                     std::string directory, std::string pathSuffix)
    : databaseFactory(std::move(databaseFactory))
    , directory(std::move(directory))
    , pathSuffix(std::move(pathSuffix))
{}

std::shared_ptr<docstore::Database> AppConfigDocStore::getDB()
{
    // Opened once and kept; later calls reuse the same database.
    if (!database)
        database = databaseFactory->openDatabase(_fixPath());
    return database;
}

std::optional<docstore::Record> AppConfigDocStore::_findFirstRecordByKey(const std::string &key)
{
    docstore::Finder finder;
    finder.filter = docstore::Filter::equals("key", key);
    return store().findFirst(finder);
}

std::string AppConfigDocStore::_save(const Json &map)
{
    return store().add(map);
}

std::string AppConfigDocStore::_update(const std::string &recordKey, const Json &map)
{
    store().update(recordKey, map);
    return recordKey;
}

void AppConfigDocStore::saveAsKeyValue(const std::string &key, const Json &value)
{
    const Json map = {{"key", key}, {"value", value}};
    // Updating under the found record key keeps the key's place in record order.
    if (const auto record = _findFirstRecordByKey(key))
        _update(record->key, map);
    else
        _save(map);
}

AppConfigDocStore::Json AppConfigDocStore::getAsMap()
{
    Json map = Json::object();
    for (const auto &record : store().find()) {
        // A record without a text "key" names no setting; it is left alone.
        if (!record.value.is_object() || !record.value.contains("key") ||
            !record.value["key"].is_string())
            continue;
        // A record without "value" gives null, which AppConfig::read treats as absent.
        map[record.value["key"].get<std::string>()] =
            record.value.contains("value") ? record.value["value"] : Json();
    }
    return map;
}

} // namespace cuewise
