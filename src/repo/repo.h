#pragma once

#include <vector>

namespace cuewise {

// Storage of records of kind T, selected by queries of kind Q.
template<class T, class Q>
class Repo
{
public:
    virtual ~Repo() = default;
    virtual std::vector<T> saveAll(const std::vector<T> &records) = 0;
    virtual T saveOne(const T &record) = 0;
    virtual std::vector<T> fetchAll() = 0;
    virtual int deleteAll(const Q &query) = 0;
};

} // namespace cuewise
