#pragma once

#include "repo/repo_query.h"

#include <optional>
#include <string>

namespace cuewise {

// Presets by id; with no id it matches every preset.
class PresetDurationQuery : public RepoQuery
{
public:
    explicit PresetDurationQuery(std::optional<std::string> id = std::nullopt)
        : id(std::move(id))
    {}

    std::optional<std::string> id;

    docstore::Filter toFilter() const override
    {
        std::vector<docstore::Filter> criteria;
        if (id)
            criteria.push_back(docstore::Filter::equals("id", *id));
        return docstore::Filter::allOf(std::move(criteria));
    }
};

} // namespace cuewise
