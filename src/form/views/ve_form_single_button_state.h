/*
 * Single-button item view: the multiple-buttons view with all of its constructors inherited.
 */
#pragma once

#include "form/views/ve_form_multiple_buttons_state.h"

namespace cuewise {

class VeFormSingleButtonState : public VeFormMultipleButtonsState
{
    Q_OBJECT
public:
    using VeFormMultipleButtonsState::VeFormMultipleButtonsState;
};

} // namespace cuewise
