#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace cuewise::docstore {

using Json = nlohmann::ordered_json;

// A condition on a record value: equality of one named member with a value (a list member also
// matches when one of its elements equals the value), or the conjunction of other filters. The
// empty conjunction matches every record.
class Filter
{
public:
    static Filter equals(std::string field, Json value);
    static Filter allOf(std::vector<Filter> filters);

    bool matches(const Json &value) const;

private:
    enum class Kind { equals, allOf };
    Kind kind_ = Kind::allOf;
    std::string field_;
    Json value_;
    std::vector<Filter> filters_;
};

struct SortOrder
{
    std::string field;
    bool ascending = true;
};

// What a find asks for. With no sort order, results come in ascending key order.
struct Finder
{
    std::optional<Filter> filter;
    std::optional<int> offset;
    std::optional<int> limit;
    std::vector<SortOrder> sortOrders;
};

} // namespace cuewise::docstore
