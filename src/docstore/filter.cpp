/*
 * Checks one record value against a tree of conditions: an equals filter compares one member of
 * the record with its value, and an allOf filter asks each of its child filters in turn, so nested
 * filters are checked depth first.
 */
#include "docstore/filter.h"

#include <algorithm>

namespace cuewise::docstore {

Filter Filter::equals(std::string field, Json value)
{
    Filter f;
    f.kind_ = Kind::equals;
    f.field_ = std::move(field);
    f.value_ = std::move(value);
    return f;
}

Filter Filter::allOf(std::vector<Filter> filters)
{
    Filter f;
    f.kind_ = Kind::allOf;
    f.filters_ = std::move(filters);
    return f;
}

bool Filter::matches(const Json &value) const
{
    if (kind_ == Kind::allOf) {
        return std::all_of(filters_.begin(), filters_.end(),
                           [&](const Filter &f) { return f.matches(value); });
    }
    // A missing member reads as null, so equality with null matches it.
    const Json member = value.is_object() && value.contains(field_) ? value[field_] : Json();
    // Equal values match directly, so a list member also matches a filter value that is the same
    // whole list.
    if (member == value_)
        return true;
    // A list member also matches when any one element equals the value, e.g. tags ["a", "b"] match
    // equals("tags", "a").
    if (member.is_array())
        return std::find(member.begin(), member.end(), value_) != member.end();
    return false;
}

} // namespace cuewise::docstore
