#pragma once

#include "form/views/ve_drop_down_popup.h"
#include "form/views/ve_form_decoration.h"
#include "form/views/ve_form_item_select_state.h"

#include <QPointer>

#include <vector>

namespace cuewise {

// The closed field and the pop-up, shared by the single and the multiple drop-down.
class VeFormDropDownState : public VeFormItemSelectState
{
    Q_OBJECT
public:
    VeFormTextField *field() const { return field_; }
    VeDropDownPopup *popup() const { return popup_; }
    void openPopup();
    QList<QWidget *> focusChain() const override;
    // The closed field's decoration: a clear action and no suffix buttons.
    VeFormDecoration getDropdownDecoratorProps();

protected:
    VeFormDropDownState(std::shared_ptr<VeFormDropDown> node, QWidget *parent);
    QWidget *builder() override;
    void refreshControl() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual QString closedText() const = 0;
    virtual std::vector<bool> chosenMarks() const = 0;
    virtual bool multiple() const = 0;
    virtual void chosen(int index) = 0;
    virtual void clearChoice() = 0;

    std::shared_ptr<VeFormDropDown> dropDown_;
    VeFormTextField *field_ = nullptr;
    QPointer<VeDropDownPopup> popup_;
};

} // namespace cuewise
