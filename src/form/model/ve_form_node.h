#pragma once

#include "form/model/form_json.h"
#include "form/model/key_value_object.h"
#include "form/model/ve_form_decorator.h"
#include "form/model/ve_form_rule.h"
#include "form/model/ve_form_time_range_result.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QObject;

namespace cuewise {

class VeFormNode;
using VeFormNodePtr = std::shared_ptr<VeFormNode>;

// The base of every node. The node owns its value state, so values survive when its view is
// closed and shown again; views only read and change it.
class VeFormNode : public std::enable_shared_from_this<VeFormNode>
{
public:
    using ValidateHook = std::function<VeFormRuleValidatorResponse()>;
    using ShowErrorHook = std::function<void(const VeFormRuleValidatorResponse &)>;

    virtual ~VeFormNode() = default;

    std::string name;
    std::string label;
    std::optional<std::string> defaultValue;
    std::vector<VeFormRulePtr> rules;
    std::vector<VeFormDecoratorPtr> decorators;
    bool firstShow = true;
    bool active = true;
    // Set by the first view that shows the node: defaults apply only before it, so a view closed
    // and opened again keeps what the user entered.
    bool viewStarted = false;
    VeFormRuleValidatorResponse validatorResponse;
    std::function<void()> callBack = [] {
    };
    ValidateHook onValidate;
    ShowErrorHook onShowError;

    // Reads the common keys; throws FormTypeError on a member of the wrong type.
    virtual void fromJson(const Json &json);

    // A view sets both hooks when it starts. While `view` lives the hooks run; once it is
    // destroyed they are dropped, so no hook can reach a view that no longer exists.
    void setViewHooks(QObject *view, ValidateHook validate, ShowErrorHook showError);
    // A view that ends removes its hooks; a later view's hooks are left alone.
    void clearViewHooks(QObject *view);

    virtual VeFormRuleValidatorResponse submitVaild() = 0;
    virtual Json getKeyValue() = 0;

    std::string toString() const;

protected:
    // The hooks to use now: nothing when unset or when their view has gone.
    const ValidateHook *validateHook();
    const ShowErrorHook *showErrorHook();

private:
    bool viewAlive();

    QPointer<QObject> hookView_;
    bool hooksGuarded_ = false;
};

class VeFormConatiner : public VeFormNode
{
public:
    std::vector<VeFormNodePtr> children;
    Json childrenValue = Json::object(); // insertion-ordered

    void fromJson(const Json &json) override;

    std::vector<VeFormConatinerRulePtr> containerRules() const;
    void getChildrenValue();
    Json getKeyValue() override;
    void onCallBack();
    VeFormRuleValidatorResponse submitVaild() override;

    // What a container's view does when it lays its children out: each child reports to
    // this container. The children live inside the container, so the hook cannot outlive it.
    void bindChildrenCallBacks();
    // The text forms of the values in `childrenValue`, in order: what the container rules see.
    std::vector<std::string> childValueTexts() const;
    // Runs the container rules over the children's current values (what the view validates).
    VeFormRuleValidatorResponse runRules();
};

class VeFormItem : public VeFormNode
{
public:
    std::vector<VeFormItemRulePtr> itemRules() const;

    // The item's value; null means no value.
    virtual Json getValue() const = 0;
    // The text the rules see; nothing when there is none.
    virtual std::optional<std::string> dataConversion() const = 0;
    // Runs the item rules over the current value (what the view validates).
    VeFormRuleValidatorResponse runRules() const;

    Json getKeyValue() override;
    VeFormRuleValidatorResponse submitVaild() override;
};

// An editable text with its selection.
struct VeTextController
{
    std::string text;
    int selectionBase = -1;
    int selectionExtent = -1;
};

class VeFormInput : public VeFormItem
{
public:
    VeTextController textController;

    Json getValue() const override;
    std::optional<std::string> dataConversion() const override;
};

class VeFormInputPassword : public VeFormInput
{
public:
    bool obscure = true;
};

class VeFormItemDatePicker : public VeFormItem
{
public:
    std::optional<QDateTime> selectedDate;
    VeTextController textController;

    Json getValue() const override;
    std::optional<std::string> dataConversion() const override;
};

class VeFormTimeRangePicker : public VeFormItem
{
public:
    VeFormTimeRangePicker(); // today 00:00:00 to 23:59:59 by the form clock

    QDateTime startTime;
    QDateTime endTime;
    VeFormTimeRangeResult selectedTime;
    int step = 1;   // minutes
    int block = 60; // minutes

    Json getValue() const override;
    std::optional<std::string> dataConversion() const override;
};

class VeFormItemSelect : public VeFormItem
{
public:
    std::vector<VeKeyValueObjectOption> options;
    bool optionsLoaded = false;

    void fromJson(const Json &json) override;
};

class VeFormDropDown : public VeFormItemSelect
{
public:
    // Two options are the same option when their keys are equal.
    static bool compareFn(const VeKeyValueObjectOption &a, const VeKeyValueObjectOption &b)
    {
        return a.key == b.key;
    }
};

class VeFormSingleDropDown : public VeFormDropDown
{
public:
    std::optional<VeKeyValueObjectOption> selectedOption;

    Json getValue() const override;
    std::optional<std::string> dataConversion() const override;
};

class VeFormMultipleDropDown : public VeFormDropDown
{
public:
    std::vector<VeKeyValueObjectOption> selectedOptions;

    Json getValue() const override;
    std::optional<std::string> dataConversion() const override;
};

// Selection state of a button group: selected indexes, the last selected one and the indexes
// that cannot be selected.
class VeFormButtonGroupController
{
public:
    std::set<int> selectedIndexes;
    std::optional<int> lastSelectedIndex;
    std::set<int> disabledIndexes;
    std::function<void()> onChanged; // the group redraws

    void selectIndex(int index);
    void unselectIndex(int index);
};

class VeFormMultipleButtons : public VeFormItemSelect
{
public:
    VeFormButtonGroupController controller;

    virtual bool isRadio() const { return false; }
    // Value of the option at the last selected index.
    Json selectedValue() const;
    // Values of the selected options, in option order.
    std::vector<Json> selectedValues() const;

    Json getValue() const override;
    std::optional<std::string> dataConversion() const override;
};

class VeFormSingleButton : public VeFormMultipleButtons
{
public:
    bool isRadio() const override { return true; }
    Json getValue() const override;
    std::optional<std::string> dataConversion() const override;
};

class VeFormCheckBox : public VeFormMultipleButtons
{
};

class VeFormRadio : public VeFormCheckBox
{
public:
    bool isRadio() const override { return true; }
};

} // namespace cuewise
