// Reads arbitrary JSON as a form description, then drives the whole model over it: values,
// selections, rules on hostile texts, the submit flow, result collection and text forms; then
// lays the form out as views (offscreen) and validates through them. A malformed description
// may only end in FormTypeError; anything else is a finding.
#include "base/log.h"
#include "form/helpers/string_helper.h"
#include "form/model/ve_form.h"
#include "form/views/options_fetch.h"
#include "form/views/ve_form_view.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace cuewise;

namespace {

void drive(const VeFormNodePtr &node, const std::string &text, int salt)
{
    (void)node->toString();
    (void)StringHelper::humpToNormalWord(node->label);
    if (salt % 2 == 0) {
        // Half the nodes behave as shown: their hooks validate through their rules.
        auto *raw = node.get();
        node->onValidate = [raw] {
            if (auto *item = dynamic_cast<VeFormItem *>(raw))
                return item->runRules();
            return static_cast<VeFormConatiner *>(raw)->runRules();
        };
        node->onShowError = [raw](const VeFormRuleValidatorResponse &r) {
            raw->validatorResponse = r;
        };
    }
    if (auto container = std::dynamic_pointer_cast<VeFormConatiner>(node)) {
        container->bindChildrenCallBacks();
        int i = salt;
        for (const auto &child : container->children)
            drive(child, text, ++i);
        if (!container->children.empty())
            container->children.front()->callBack();
        (void)container->runRules();
        return;
    }
    if (auto input = std::dynamic_pointer_cast<VeFormInput>(node))
        input->textController.text = text;
    if (auto time = std::dynamic_pointer_cast<VeFormTimeRangePicker>(node)) {
        time->selectedTime.start = TimeOfDay{salt % 30 - 3, salt % 61};
        time->selectedTime.end = TimeOfDayExtension::add(*time->selectedTime.start, time->block);
    }
    if (auto date = std::dynamic_pointer_cast<VeFormItemDatePicker>(node))
        date->selectedDate = QDateTime::fromMSecsSinceEpoch(std::int64_t(salt) * 86400000);
    if (auto single = std::dynamic_pointer_cast<VeFormSingleDropDown>(node)) {
        if (!single->options.empty())
            single->selectedOption = single->options[std::size_t(salt) % single->options.size()];
    }
    if (auto multiple = std::dynamic_pointer_cast<VeFormMultipleDropDown>(node))
        multiple->selectedOptions = multiple->options;
    if (auto buttons = std::dynamic_pointer_cast<VeFormMultipleButtons>(node)) {
        buttons->controller.selectIndex(salt % 4);
        buttons->controller.selectIndex(-1);
        buttons->controller.unselectIndex(salt % 3);
    }
    if (auto select = std::dynamic_pointer_cast<VeFormItemSelect>(node))
        for (const auto &option : select->options)
            (void)option.toString();
    for (const auto &rule : node->rules)
        if (auto minMax = std::dynamic_pointer_cast<VeFormItemRuleMinMax>(rule))
            (void)minMax->max();
    if (auto item = std::dynamic_pointer_cast<VeFormItem>(node)) {
        (void)item->runRules();
        (void)VeFormRuleHelper::getFirstDate(item->itemRules());
        (void)VeFormRuleHelper::getLastDate(item->itemRules());
        (void)item->getKeyValue();
    }
}

// The views over the same nodes: built, redrawn, validated through their hooks, ended.
void layOut(VeForm &form)
{
    {
        VeFormView view(form);
        view.resize(480, 640);
        QCoreApplication::processEvents();
        for (VeFormNodeState *node : view.allNodeViews()) {
            node->redraw();
            node->showErrorMessage(node->vaildator());
        }
        (void)form.validate();
        view.orderTabs();
        QCoreApplication::processEvents();
    }
    // Views ended: their hooks must reach nothing.
    (void)form.validate();
}

} // namespace

// Qt's font and glyph caches live for the process and are never freed: not findings.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // No network while fuzzing: every options query fails at once ("Net err").
    setOptionsFetcher(fetchOptionsOffline);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Json description = Json::parse(data, data + size, nullptr, false);
    if (description.is_discarded())
        return 0;
    LogCapture quiet; // keeps the diagnostic log out of the fuzzer's output
    VeForm form;
    try {
        form.create(description);
        // A description may also be a list of roots.
        if (description.is_array())
            for (const Json &root : description)
                form.create(root);
    } catch (const FormTypeError &) {
        if (!form.nodes.empty() && !description.is_array())
            __builtin_trap(); // a failed read must append nothing
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    int salt = int(size);
    for (const auto &node : form.displayNodes())
        drive(node, text, ++salt);
    (void)form.validate();
    (void)form.getResult();
    layOut(form);
    return 0;
}
