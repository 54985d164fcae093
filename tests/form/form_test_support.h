#pragma once

#include "form/model/form_json.h"
#include "form/model/ve_form_node.h"

#include <memory>
#include <string>

namespace cuewise::test {

inline Json j(const std::string &text)
{
    return Json::parse(text);
}

// What a node's view does when it starts: validate through the node's rules and store a result
// that differs from the one held.
inline void showAsView(VeFormNode &node, QObject *view = nullptr)
{
    auto *raw = &node;
    node.setViewHooks(
        view,
        [raw] {
            if (auto *item = dynamic_cast<VeFormItem *>(raw))
                return item->runRules();
            return static_cast<VeFormConatiner *>(raw)->runRules();
        },
        [raw](const VeFormRuleValidatorResponse &r) {
            if (raw->firstShow || !(raw->validatorResponse == r)) {
                raw->firstShow = false;
                raw->validatorResponse = r;
            }
        });
}

template<typename T>
std::shared_ptr<T> as(const VeFormNodePtr &node)
{
    return std::dynamic_pointer_cast<T>(node);
}

} // namespace cuewise::test
