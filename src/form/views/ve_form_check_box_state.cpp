/*
 * Turns a tap on a check-box or radio mark into a change of the node's selection controller. A tap
 * on a disabled entry, or a new tick while the cap is full, only redraws. Otherwise a tick selects
 * the entry (dropping every other entry first in a radio group) and a clear unselects it; the view
 * then redraws, notifies and logs.
 */
#include "form/views/ve_form_check_box_state.h"

#include "base/log.h"

#include <string>

namespace cuewise {

VeFormCheckBoxState::VeFormCheckBoxState(std::shared_ptr<VeFormCheckBox> node, QWidget *parent)
    : VeFormMultipleButtonsState(node, parent)
{}

QWidget *VeFormCheckBoxState::builder()
{
    return VeFormMultipleButtonsState::builder();
}

void VeFormCheckBoxState::onChanged(bool value, int index)
{
    auto &c = buttons_->controller;
    if (c.disabledIndexes.count(index)) {
        redraw();
        return;
    }
    // The cap holds for the marks as for the rows.
    if (value && !buttons_->isRadio()) {
        const auto cap = getMaxSelect();
        if (cap && std::int64_t(c.selectedIndexes.size()) >= *cap) {
            redraw();
            return;
        }
    }
    if (value)
        selectOnly(index);
    else
        c.unselectIndex(index);
    redraw();
    onChange();
    // Logs the last chosen index and then the set, e.g. "2 {0, 2}", or "null {}" when nothing is
    // chosen.
    std::string set = "{";
    bool first = true;
    for (int i : c.selectedIndexes) {
        set += (first ? "" : ", ") + std::to_string(i);
        first = false;
    }
    log((c.lastSelectedIndex ? std::to_string(*c.lastSelectedIndex) : std::string("null")) + " " +
        set + "}");
}

} // namespace cuewise
