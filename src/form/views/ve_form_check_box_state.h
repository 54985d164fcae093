#pragma once

#include "form/views/ve_form_multiple_buttons_state.h"

namespace cuewise {

class VeFormCheckBoxState : public VeFormMultipleButtonsState
{
    Q_OBJECT
public:
    VeFormCheckBoxState(std::shared_ptr<VeFormCheckBox> node, QWidget *parent);
    // A tap on the mark of entry i, `value` being the state the mark turns to.
    void onChanged(bool value, int index);

protected:
    QWidget *builder() override;
    bool marks() const override { return true; }
};

} // namespace cuewise
