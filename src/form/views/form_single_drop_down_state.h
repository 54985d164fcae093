/*
 * Single-choice drop-down state that keeps its own typed pointer to the node next to the base
 * class's copy, so it can read and set selectedOption.
 */
#pragma once

#include "form/views/ve_form_drop_down_state.h"

namespace cuewise {

class FormSingleDropDownState : public VeFormDropDownState
{
    Q_OBJECT
public:
    FormSingleDropDownState(std::shared_ptr<VeFormSingleDropDown> node, QWidget *parent);
    void setDefaultValue() override;

protected:
    QString closedText() const override;
    std::vector<bool> chosenMarks() const override;
    bool multiple() const override { return false; }
    void chosen(int index) override;
    void clearChoice() override;

private:
    std::shared_ptr<VeFormSingleDropDown> single_;
};

} // namespace cuewise
