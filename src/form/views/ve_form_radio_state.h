/*
 * Radio item view: the check-box view with all of its constructors inherited.
 */
#pragma once

#include "form/views/ve_form_check_box_state.h"

namespace cuewise {

class VeFormRadioState : public VeFormCheckBoxState
{
    Q_OBJECT
public:
    using VeFormCheckBoxState::VeFormCheckBoxState;
};

} // namespace cuewise
