/*
 * Collects root nodes built by the factory, gathers their validation errors into one logged
 * response, and merges their key/value output into one result object.
 */
#include "form/model/ve_form.h"

#include "base/log.h"

namespace cuewise {

void VeForm::create(const Json &description)
{
    if (auto node = VeFormFactory::create(description))
        nodes.push_back(node);
}

bool VeForm::validate()
{
    VeFormRuleValidatorResponse all;
    // Every node is validated, so all errors are reported, not only the first.
    for (const auto &node : nodes) {
        const auto response = node->submitVaild();
        for (const auto &text : response.errors())
            all.errors().push_back(text);
    }
    log(all.toString());
    return !all.hasErrors();
}

std::optional<Json> VeForm::getResult()
{
    if (!validate())
        return std::nullopt;
    return process(nodes);
}

Json VeForm::process(const std::vector<VeFormNodePtr> &nodes)
{
    Json result = Json::object();
    for (const auto &node : nodes) {
        const Json entries = node->getKeyValue();
        // Nodes are merged in order, so a later node's key overwrites an earlier one with the same
        // name.
        for (const auto &[key, value] : entries.items())
            result[key] = value;
    }
    return result;
}

} // namespace cuewise
