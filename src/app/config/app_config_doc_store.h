#pragma once

#include "docstore/database.h"

#include <memory>
#include <optional>
#include <string>

namespace cuewise {

// The configuration's database: store "app_config", one record per configuration key, each under
// a generated record key so that records sort in the order their keys were first saved.
class AppConfigDocStore
{
public:
    using Json = nlohmann::ordered_json;

    AppConfigDocStore(std::shared_ptr<docstore::DatabaseFactory> databaseFactory,
                      std::string directory,
                      std::string pathSuffix = "/app_config/app_config_docstore.db");

    std::shared_ptr<docstore::DatabaseFactory> databaseFactory;
    std::shared_ptr<docstore::Database> database;
    std::string directory;
    std::string pathSuffix;

    std::shared_ptr<docstore::Database> getDB();
    std::string _fixPath() const { return directory + "/" + pathSuffix; }
    docstore::Store store() { return getDB()->store("app_config"); }

    std::optional<docstore::Record> _findFirstRecordByKey(const std::string &key);
    std::string _save(const Json &map);
    std::string _update(const std::string &recordKey, const Json &map);
    // Updates the record of the key in place, or adds one when the key has none yet.
    void saveAsKeyValue(const std::string &key, const Json &value);
    Json getAppConfig() { return getAsMap(); }
    // Every record in record-key order; a later record of the same key wins.
    Json getAsMap();
};

} // namespace cuewise
