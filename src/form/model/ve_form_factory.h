#pragma once

#include "form/model/ve_form_node.h"

#include <memory>
#include <vector>

namespace cuewise {

// Builds nodes from their JSON description. An unknown "nodeType" or "inputType" gives no node;
// a member of the wrong type throws FormTypeError.
class VeFormFactory
{
public:
    // Containers nested deeper than this are refused, so a hostile description cannot exhaust
    // the stack while it is read, validated or collected.
    static constexpr int kMaxDepth = 64;

    static VeFormNodePtr create(const Json &json);
    // The built nodes whose "active" is true, in order.
    static std::vector<VeFormNodePtr> initFromList(const Json &list);
    static std::shared_ptr<VeFormItem> _single(const Json &json);
    static std::shared_ptr<VeFormItemSelect> _multiple(const Json &json);
};

} // namespace cuewise
