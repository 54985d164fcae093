#pragma once

#include "repo/doc_store_client.h"

#include <memory>
#include <vector>

namespace cuewise {

// What view-models call for stored records; every call goes to the client. Local storage is
// synchronous: each write is one append to the file.
template<class T, class Q>
class RepoService
{
public:
    explicit RepoService(std::shared_ptr<DocStoreClient<T, Q>> client)
        : client(std::move(client))
    {}

    std::shared_ptr<DocStoreClient<T, Q>> client;

    std::vector<T> saveAll(const std::vector<T> &records) { return client->saveAll(records); }
    T saveOne(const T &record) { return client->saveOne(record); }
    std::vector<T> fetchAll() { return client->fetchAll(); }
    // Deletes the matching records and returns how many; named remove since delete is taken.
    int remove(const Q &query) { return client->deleteAll(query); }
};

} // namespace cuewise
