/*
 * Implements the node tree: reading common keys, guarding view hooks, collecting values and
 * validating. Values flow upward. Each item's getKeyValue yields a one-key object or an empty one,
 * and a container merges its children's objects into childrenValue, nesting them under its own
 * name when it has one. Validation runs through hooks that a live view installs with setViewHooks.
 * The node asks validateHook and showErrorHook each time, so hooks whose view was destroyed are
 * dropped instead of called. Items feed rules through dataConversion, which turns each kind of
 * value into the text the rules read, often a count.
 */
#include "form/model/ve_form_node.h"

#include "base/clock.h"
#include "base/log.h"
#include "form/model/ve_form_factory.h"

#include <QObject>

namespace cuewise {

namespace {

// A missing or non-string member gives nothing rather than an error. These values only steer which
// rule kind the rule factory builds.
std::optional<std::string> lenientString(const Json &json, const char *key)
{
    auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace

// ---- VeFormNode ------------------------------------------------------------------------------

void VeFormNode::fromJson(const Json &json)
{
    formjson::requireObject(json, "a node");
    name = formjson::optString(json, "name").value_or("");
    label = formjson::optString(json, "label").value_or("");
    // The rule factory needs this node's inputType and nodeType to pick a MinMax variant. Rules
    // are replaced when the key is present and cleared when it is absent, while decorators below
    // are kept as they were when their key is absent.
    if (const Json *list = formjson::optArray(json, "rules")) {
        VeFormRuleFactory factory;
        factory.inputType = lenientString(json, "inputType");
        factory.nodeType = lenientString(json, "nodeType");
        rules = factory.createByListMap(*list);
    } else {
        rules.clear();
    }
    if (const Json *list = formjson::optArray(json, "decorators"))
        decorators = VeFormDecoratorFactory::initVeFormDecoratorArray(*list);
    // An absent "active" keeps the current value. defaultValue, by contrast, is reset to nothing
    // when its key is missing.
    if (auto a = formjson::optBool(json, "active"))
        active = *a;
    defaultValue = formjson::optString(json, "defaultValue");
}

void VeFormNode::setViewHooks(QObject *view, ValidateHook validate, ShowErrorHook showError)
{
    onValidate = std::move(validate);
    onShowError = std::move(showError);
    hookView_ = view;
    // With a null view the hooks are not guarded, so they stay in force until clearViewHooks drops
    // them.
    hooksGuarded_ = view != nullptr;
}

void VeFormNode::clearViewHooks(QObject *view)
{
    // Leaves the hooks alone only when a different view that still exists owns them. Example: view
    // A sets hooks, view B replaces them, then A ends and calls clearViewHooks(A); B is alive, so
    // B's hooks stay. Had B already been destroyed, A's call would clear them.
    if (hooksGuarded_ && hookView_ != view && !hookView_.isNull())
        return;
    onValidate = nullptr;
    onShowError = nullptr;
    hookView_ = nullptr;
    hooksGuarded_ = false;
}

bool VeFormNode::viewAlive()
{
    // QPointer turns null once its QObject is destroyed, which is how a vanished view is noticed.
    // Clearing hooksGuarded_ makes later calls return true with empty hooks, so the hook getters
    // then return nothing.
    if (hooksGuarded_ && hookView_.isNull()) {
        // The view went without removing its hooks: the node behaves as never shown.
        onValidate = nullptr;
        onShowError = nullptr;
        hooksGuarded_ = false;
        return false;
    }
    return true;
}

const VeFormNode::ValidateHook *VeFormNode::validateHook()
{
    // The returned pointer refers to the member itself and is usable only until the hooks are set
    // or cleared again.
    return viewAlive() && onValidate ? &onValidate : nullptr;
}

const VeFormNode::ShowErrorHook *VeFormNode::showErrorHook()
{
    return viewAlive() && onShowError ? &onShowError : nullptr;
}

std::string VeFormNode::toString() const
{
    // Uses the label, not the name, and puts each rule on its own tab-indented line.
    std::string out = " Form Item Name:" + label + " \n" +
                      "*Active:" + (active ? "true" : "false") + " \n" + "*Rules:[" + "\n\t";
    for (const auto &rule : rules)
        out += rule->toString() + "\n\t";
    return out + "]";
}

// ---- VeFormConatiner -------------------------------------------------------------------------

void VeFormConatiner::fromJson(const Json &json)
{
    VeFormNode::fromJson(json);
    // "children" is required on a container. A missing or non-array member throws, after the
    // common keys have already been read into this node.
    auto it = json.find("children");
    if (it == json.end() || !it->is_array())
        throw FormTypeError("\"children\" must be an array");
    // Goes back through the factory, so nested containers count toward the depth limit there.
    children = VeFormFactory::initFromList(*it);
}

std::vector<VeFormConatinerRulePtr> VeFormConatiner::containerRules() const
{
    // Item rules on a container have no meaning here and are passed over.
    std::vector<VeFormConatinerRulePtr> out;
    for (const auto &rule : rules)
        if (auto r = std::dynamic_pointer_cast<VeFormConatinerRule>(rule))
            out.push_back(r);
    return out;
}

void VeFormConatiner::getChildrenValue()
{
    // Rebuilt from scratch on each call, and a later child's key overwrites an earlier one with
    // the same key. Example: items "a" and "b" plus an unnamed child container holding item "c"
    // give {"a":..,"b":..,"c":..}. Had that container been named "x", the result would be
    // {"a":..,"b":..,"x":{"c":..}}.
    childrenValue = Json::object();
    for (const auto &child : children) {
        const Json entries = child->getKeyValue();
        for (const auto &[key, value] : entries.items())
            childrenValue[key] = value;
    }
}

Json VeFormConatiner::getKeyValue()
{
    getChildrenValue();
    // An unnamed container adds no level of its own: its children's keys land directly in the
    // parent's object.
    if (name.empty())
        return childrenValue;
    Json out = Json::object();
    out[name] = childrenValue;
    return out;
}

void VeFormConatiner::onCallBack()
{
    // Values are refreshed first, so anything the validate hook reads from childrenValue is
    // current.
    getChildrenValue();
    VeFormRuleValidatorResponse response;
    if (auto hook = validateHook())
        response = (*hook)();
    // The show hook gets the fresh response even when it has no errors.
    if (auto hook = showErrorHook())
        (*hook)(response);
    // Whether to step up to the parent's callBack is decided by the stored validatorResponse,
    // which submitVaild sets, not by the response computed just above.
    if (!validatorResponse.hasErrors() && callBack)
        callBack();
}

VeFormRuleValidatorResponse VeFormConatiner::submitVaild()
{
    VeFormRuleValidatorResponse fromChildren;
    // Every child is validated with no early stop, so each child can show its own errors before
    // the combined failure is reported.
    for (const auto &child : children) {
        const auto childResponse = child->submitVaild();
        for (const auto &text : childResponse.errors())
            fromChildren.errors().push_back(text);
    }
    // When any child fails, those errors are returned as they are. The container's own hook does
    // not run, and validatorResponse keeps its earlier value.
    if (fromChildren.hasErrors()) {
        log(name + " childrenResponse:" + fromChildren.toString());
        return fromChildren;
    }
    getChildrenValue();
    VeFormRuleValidatorResponse response;
    if (auto hook = validateHook())
        response = (*hook)();
    validatorResponse = response;
    // The show hook runs only when there are errors, so a passing container does not call it in
    // this path.
    if (response.hasErrors()) {
        if (auto hook = showErrorHook())
            (*hook)(response);
    }
    log(name + " response:" + validatorResponse.toString());
    return validatorResponse;
}

void VeFormConatiner::bindChildrenCallBacks()
{
    // A weak pointer avoids the cycle container→child→closure→container, which a shared capture
    // would keep alive for good. weak_from_this is empty unless the container is owned by a
    // shared_ptr; in that case every callback does nothing.
    std::weak_ptr<VeFormNode> self = weak_from_this();
    for (const auto &child : children) {
        // Replaces whatever callBack the child had, including one bound by an earlier call of this
        // method.
        child->callBack = [self] {
            if (auto node = self.lock())
                static_cast<VeFormConatiner *>(node.get())->onCallBack();
        };
    }
}

std::vector<std::string> VeFormConatiner::childValueTexts() const
{
    std::vector<std::string> out;
    // Reads childrenValue as last built, so getChildrenValue must run first or the rules see stale
    // values.
    for (const auto &[key, value] : childrenValue.items())
        out.push_back(jsonTextForm(value));
    return out;
}

VeFormRuleValidatorResponse VeFormConatiner::runRules()
{
    // Starts from a fresh response each time, so errors from earlier runs never carry over.
    return VeFormRuleHelper::containerProcess(containerRules(), VeFormRuleValidatorResponse(),
                                              childValueTexts());
}

// ---- VeFormItem ------------------------------------------------------------------------------

std::vector<VeFormItemRulePtr> VeFormItem::itemRules() const
{
    // Container rules on an item have no meaning here and are passed over.
    std::vector<VeFormItemRulePtr> out;
    for (const auto &rule : rules)
        if (auto r = std::dynamic_pointer_cast<VeFormItemRule>(rule))
            out.push_back(r);
    return out;
}

VeFormRuleValidatorResponse VeFormItem::runRules() const
{
    return VeFormRuleHelper::itemProcess(itemRules(), VeFormRuleValidatorResponse(),
                                         dataConversion());
}

Json VeFormItem::getKeyValue()
{
    Json out = Json::object();
    Json v = getValue();
    // A null value or an empty name yields an empty object, which adds nothing when a container
    // merges it.
    if (!v.is_null() && !name.empty())
        out[name] = std::move(v);
    return out;
}

VeFormRuleValidatorResponse VeFormItem::submitVaild()
{
    VeFormRuleValidatorResponse response;
    // Without a live view, no hook runs and the stored validatorResponse is returned as it is.
    if (auto hook = validateHook())
        response = (*hook)();
    if (auto hook = showErrorHook())
        (*hook)(response);
    log(name + " response:" + validatorResponse.toString());
    return validatorResponse;
}

// ---- item values -----------------------------------------------------------------------------

Json VeFormInput::getValue() const
{
    // An empty text is still a value, so the key is present with an empty string; the Required
    // rule treats that empty text as missing.
    return textController.text;
}

std::optional<std::string> VeFormInput::dataConversion() const
{
    return textController.text;
}

Json VeFormItemDatePicker::getValue() const
{
    if (!selectedDate)
        return nullptr;
    // Milliseconds since the epoch. dataConversion gives the same number as text, so a value
    // MinMax compares it with millisecond bounds.
    return selectedDate->toMSecsSinceEpoch();
}

std::optional<std::string> VeFormItemDatePicker::dataConversion() const
{
    if (!selectedDate)
        return std::nullopt;
    return std::to_string(selectedDate->toMSecsSinceEpoch());
}

VeFormTimeRangePicker::VeFormTimeRangePicker()
{
    // Today by the form clock, read as local time, fixed at construction.
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock::wallMs()).date();
    startTime = QDateTime(today, QTime(0, 0, 0));
    endTime = QDateTime(today, QTime(23, 59, 59));
}

Json VeFormTimeRangePicker::getValue() const
{
    const auto times = selectedTime.getDateTimeResult();
    if (!times)
        return nullptr;
    Json out = Json::array();
    for (const QDateTime &t : *times)
        out.push_back(t.toMSecsSinceEpoch());
    return out;
}

std::optional<std::string> VeFormTimeRangePicker::dataConversion() const
{
    // Always a text, "0" when nothing is chosen. Required therefore passes on an empty choice, and
    // only a MinMax bound on this count limits it.
    return std::to_string(selectedTime.listResult().size());
}

void VeFormItemSelect::fromJson(const Json &json)
{
    VeFormNode::fromJson(json);
    // Options are replaced only when the key is present; otherwise the existing list stays.
    if (const Json *list = formjson::optArray(json, "options")) {
        options.clear();
        for (const Json &element : *list)
            options.push_back(VeKeyValueObjectOption::create(element));
    }
}

namespace {

std::optional<std::string> valueText(const Json &value)
{
    // A JSON null maps to no text, so Required fails for it.
    if (value.is_null())
        return std::nullopt;
    return jsonTextForm(value);
}

} // namespace

Json VeFormSingleDropDown::getValue() const
{
    return selectedOption ? selectedOption->value : Json();
}

std::optional<std::string> VeFormSingleDropDown::dataConversion() const
{
    return selectedOption ? valueText(selectedOption->value) : std::nullopt;
}

Json VeFormMultipleDropDown::getValue() const
{
    if (selectedOptions.empty())
        return nullptr;
    Json out = Json::array();
    for (const auto &option : selectedOptions)
        out.push_back(option.value);
    return out;
}

std::optional<std::string> VeFormMultipleDropDown::dataConversion() const
{
    // The selection count as text, "0" for none, which a value MinMax on InputMultiple reads as a
    // count.
    return std::to_string(selectedOptions.size());
}

void VeFormButtonGroupController::selectIndex(int index)
{
    // Disabled indexes ignore both select and unselect, and onChanged does not fire for them.
    if (disabledIndexes.count(index))
        return;
    // Adds to the set without removing any other index; lastSelectedIndex follows the latest call.
    lastSelectedIndex = index;
    selectedIndexes.insert(index);
    if (onChanged)
        onChanged();
}

void VeFormButtonGroupController::unselectIndex(int index)
{
    if (disabledIndexes.count(index))
        return;
    // Clears lastSelectedIndex whichever index is removed. Example: select 1, select 2, unselect 1
    // leaves {2} selected but no last index, so selectedValue gives null.
    lastSelectedIndex.reset();
    selectedIndexes.erase(index);
    if (onChanged)
        onChanged();
}

Json VeFormMultipleButtons::selectedValue() const
{
    const auto &last = controller.lastSelectedIndex;
    // The index may point past the options, for instance after the options are replaced, so it is
    // bounds-checked and an out-of-range index gives null.
    if (!last || *last < 0 || std::size_t(*last) >= options.size())
        return nullptr;
    return options[std::size_t(*last)].value;
}

std::vector<Json> VeFormMultipleButtons::selectedValues() const
{
    std::vector<Json> out;
    // Walks the options, not the set. The result is therefore in option order, and selected
    // indexes beyond the options are ignored.
    for (std::size_t i = 0; i < options.size(); ++i)
        if (controller.selectedIndexes.count(int(i)))
            out.push_back(options[i].value);
    return out;
}

Json VeFormMultipleButtons::getValue() const
{
    // Tests the index set, so selected indexes that all fall outside the options give an empty
    // array rather than null.
    if (controller.selectedIndexes.empty())
        return nullptr;
    Json out = Json::array();
    for (auto &v : selectedValues())
        out.push_back(v);
    return out;
}

std::optional<std::string> VeFormMultipleButtons::dataConversion() const
{
    // Nothing when none is selected, so Required fails; otherwise the count of selected options.
    if (controller.selectedIndexes.empty())
        return std::nullopt;
    return std::to_string(selectedValues().size());
}

Json VeFormSingleButton::getValue() const
{
    // A single-button item reports only the last selected option, not the whole set.
    return selectedValue();
}

std::optional<std::string> VeFormSingleButton::dataConversion() const
{
    return valueText(selectedValue());
}

} // namespace cuewise
