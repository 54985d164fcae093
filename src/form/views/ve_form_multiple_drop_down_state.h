/*
 * Declares the multiple drop-down view: a drop-down whose closed text lists the chosen keys and
 * whose picks toggle options in and out of the node's selected list.
 */
#pragma once

#include "form/views/ve_form_drop_down_state.h"

namespace cuewise {

class VeFormMultipleDropDownState : public VeFormDropDownState
{
    Q_OBJECT
public:
    VeFormMultipleDropDownState(std::shared_ptr<VeFormMultipleDropDown> node, QWidget *parent);

protected:
    QString closedText() const override;
    std::vector<bool> chosenMarks() const override;
    bool multiple() const override { return true; }
    void chosen(int index) override;
    void clearChoice() override;
    void changed(std::vector<VeKeyValueObjectOption> selected);

private:
    std::shared_ptr<VeFormMultipleDropDown> multiple_;
};

} // namespace cuewise
