/*
 * Turns a JSON node description into a tree of form nodes. create dispatches on "nodeType":
 * single-input items, multiple-input items and containers are each built differently. A container
 * reads its "children" through initFromList, which calls create again for each element. A
 * file-wide depth counter, raised while each container is read, bounds that recursion, and an
 * unknown kind yields a null node that the list reader skips.
 */
#include "form/model/ve_form_factory.h"

namespace cuewise {

namespace {

// Shared by every create call. The guard below keeps it balanced even when a nested read throws,
// because its destructor runs during stack unwinding.
int depth = 0;

struct DepthGuard
{
    DepthGuard()
    {
        if (depth >= VeFormFactory::kMaxDepth)
            throw FormTypeError("form description nested too deeply");
        ++depth;
    }
    ~DepthGuard() { --depth; }
};

// A missing or non-string member reads as the empty string, which matches no kind and so leads to
// a null node.
std::string kindOf(const Json &json, const char *key)
{
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

VeFormNodePtr VeFormFactory::create(const Json &json)
{
    formjson::requireObject(json, "a node");
    const std::string nodeType = kindOf(json, "nodeType");
    if (nodeType == "InputSingle")
        return _single(json);
    if (nodeType == "InputMultiple")
        return _multiple(json);
    if (nodeType == "Column" || nodeType == "FormContainer" || nodeType == "Row" ||
        nodeType == "Section") {
        // Only containers recurse, so only they count toward the depth. The 64th nested container
        // raises the counter to 64, and the 65th throws at its guard.
        DepthGuard guard;
        auto container = std::make_shared<VeFormConatiner>();
        container->fromJson(json);
        return container;
    }
    return nullptr;
}

std::vector<VeFormNodePtr> VeFormFactory::initFromList(const Json &list)
{
    std::vector<VeFormNodePtr> nodes;
    for (const Json &element : list) {
        auto node = create(element);
        // A null from an unknown kind is skipped silently, whereas a member of the wrong type
        // throws out of the whole list.
        if (node && node->active)
            nodes.push_back(node);
    }
    return nodes;
}

std::shared_ptr<VeFormItem> VeFormFactory::_single(const Json &json)
{
    const std::string inputType = kindOf(json, "inputType");
    std::shared_ptr<VeFormItem> item;
    if (inputType == "text" || inputType == "number")
        item = std::make_shared<VeFormInput>();
    else if (inputType == "password")
        item = std::make_shared<VeFormInputPassword>();
    else if (inputType == "dateTime")
        item = std::make_shared<VeFormItemDatePicker>();
    else if (inputType == "time")
        item = std::make_shared<VeFormTimeRangePicker>();
    else if (inputType == "radio")
        item = std::make_shared<VeFormRadio>();
    else if (inputType == "select")
        item = std::make_shared<VeFormSingleDropDown>();
    else if (inputType == "singleButton")
        item = std::make_shared<VeFormSingleButton>();
    else
        return nullptr;
    // Choice items read their options too (a virtual fromJson).
    item->fromJson(json);
    return item;
}

std::shared_ptr<VeFormItemSelect> VeFormFactory::_multiple(const Json &json)
{
    const std::string inputType = kindOf(json, "inputType");
    std::shared_ptr<VeFormItemSelect> item;
    if (inputType == "select")
        item = std::make_shared<VeFormMultipleDropDown>();
    else if (inputType == "checkbox")
        item = std::make_shared<VeFormCheckBox>();
    else if (inputType == "multipleButtons")
        item = std::make_shared<VeFormMultipleButtons>();
    else
        return nullptr;
    item->fromJson(json);
    return item;
}

} // namespace cuewise
