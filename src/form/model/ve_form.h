#pragma once

#include "form/model/ve_form_factory.h"

#include <optional>
#include <vector>

namespace cuewise {

// A form: the root nodes built from descriptions. Owned by its caller; owns its nodes.
class VeForm
{
public:
    std::vector<VeFormNodePtr> nodes;

    // Appends the node built from the description, when one was built. Throws FormTypeError
    // for a malformed description, appending nothing.
    void create(const Json &description);
    std::vector<VeFormNodePtr> displayNodes() const { return nodes; }
    // Runs the submit validation over every root node; true when no error was found.
    bool validate();
    // The values keyed by node name, or nothing when validation fails.
    std::optional<Json> getResult();
    static Json process(const std::vector<VeFormNodePtr> &nodes);
};

} // namespace cuewise
