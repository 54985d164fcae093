#pragma once

#include "docstore/filter.h"

#include <vector>

namespace cuewise {

// The base of queries: a concrete query says which records it means with `toFilter`.
class RepoQuery
{
public:
    virtual ~RepoQuery() = default;

    virtual docstore::Filter toFilter() const = 0;

    // The filter, no offset, no limit, and the query's sort orders.
    docstore::Finder toFinder() const
    {
        return docstore::Finder{toFilter(), std::nullopt, std::nullopt, _toSortOrders()};
    }

    // No sort order: results come in ascending key order.
    virtual std::vector<docstore::SortOrder> _toSortOrders() const { return {}; }
};

} // namespace cuewise
