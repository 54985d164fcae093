/*
 * Drives a multi-choice drop-down whose selection is the node's selectedOptions list. chosenMarks
 * works out which options are selected by comparing each one with compareFn. chosen toggles the
 * picked option and rebuilds the list in option order. Every change goes through changed, which
 * stores the list, redraws, writes a log line and runs change validation.
 */
#include "form/views/ve_form_multiple_drop_down_state.h"

#include "base/log.h"

#include <QStringList>

namespace cuewise {

VeFormMultipleDropDownState::VeFormMultipleDropDownState(
    std::shared_ptr<VeFormMultipleDropDown> node, QWidget *parent)
    : VeFormDropDownState(node, parent)
    , multiple_(std::move(node))
{}

QString VeFormMultipleDropDownState::closedText() const
{
    QStringList keys;
    for (const auto &o : multiple_->selectedOptions)
        keys << QString::fromStdString(o.key);
    // With selected keys a and b this gives "a, b". With no selection it gives an empty string.
    return keys.join(", ");
}

std::vector<bool> VeFormMultipleDropDownState::chosenMarks() const
{
    std::vector<bool> out;
    for (const auto &o : multiple_->options) {
        bool on = false;
        // This compares each option with every selected entry, so its cost grows with options
        // times selections.
        for (const auto &s : multiple_->selectedOptions)
            on = on || VeFormDropDown::compareFn(o, s);
        out.push_back(on);
    }
    return out;
}

void VeFormMultipleDropDownState::chosen(int index)
{
    // at() throws when the index is outside the option list.
    const auto &picked = multiple_->options.at(std::size_t(index));
    // The new list in option order: the picked option toggles.
    std::vector<VeKeyValueObjectOption> next;
    const auto marks = chosenMarks();
    for (std::size_t i = 0; i < multiple_->options.size(); ++i) {
        const auto &o = multiple_->options[i];
        // Example: options A, B, C with selectedOptions [C] give marks [false, false, true].
        // Picking A gives [A, C]. The result follows option order, not the order of picks.
        const bool on =
            VeFormDropDown::compareFn(o, picked) ? !marks[std::size_t(index)] : marks[i];
        if (on)
            next.push_back(o);
    }
    changed(std::move(next));
}

void VeFormMultipleDropDownState::clearChoice()
{
    changed({});
}

void VeFormMultipleDropDownState::changed(std::vector<VeKeyValueObjectOption> selected)
{
    multiple_->selectedOptions = std::move(selected);
    redraw();
    // The log line is the toString of each selection, in parentheses and separated by commas.
    std::string text = "(";
    for (std::size_t i = 0; i < multiple_->selectedOptions.size(); ++i)
        text += (i ? ", " : "") + multiple_->selectedOptions[i].toString();
    log(text + ")");
    onChange();
}

} // namespace cuewise
