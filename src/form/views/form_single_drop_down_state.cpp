/*
 * Single-choice drop-down state that keeps at most one selected option on the shared node. It
 * gives the base class the closed text, one mark per option, and the reactions to a choice or a
 * clear. Each change redraws first and then calls onChange.
 */
#include "form/views/form_single_drop_down_state.h"

#include "base/log.h"

#include <QLineEdit>

namespace cuewise {

FormSingleDropDownState::FormSingleDropDownState(std::shared_ptr<VeFormSingleDropDown> node,
                                                 QWidget *parent)
    : VeFormDropDownState(node, parent)
    , single_(std::move(node))
{}

void FormSingleDropDownState::setDefaultValue()
{
    if (!single_->defaultValue)
        return;
    // The first option whose key equals the default is selected. With no match, the selection
    // stays as it was and a log line is written.
    for (const auto &o : single_->options) {
        if (o.key == *single_->defaultValue) {
            single_->selectedOption = o;
            return;
        }
    }
    log("no option with the key " + *single_->defaultValue, "VeFormSingleDropDown.setDefaultValue");
}

QString FormSingleDropDownState::closedText() const
{
    return single_->selectedOption ? QString::fromStdString(single_->selectedOption->key)
                                   : QString();
}

std::vector<bool> FormSingleDropDownState::chosenMarks() const
{
    std::vector<bool> out;
    for (const auto &o : single_->options)
        out.push_back(single_->selectedOption &&
                      VeFormDropDown::compareFn(o, *single_->selectedOption));
    return out;
}

void FormSingleDropDownState::chosen(int index)
{
    const auto &option = single_->options.at(std::size_t(index));
    single_->selectedOption = option;
    redraw();
    log("selectedItem:" + option.toString());
    // When a popup is open, it is closed and focus goes back to the edit field, so picking one
    // option ends the picking.
    if (popup_) {
        popup_->close();
        field_->edit()->setFocus();
    }
    onChange();
}

void FormSingleDropDownState::clearChoice()
{
    single_->selectedOption.reset();
    redraw();
    onChange();
}

} // namespace cuewise
