#pragma once

#include "form/views/ve_form_decoration.h"
#include "form/views/ve_form_node_state.h"

class QToolButton;

namespace cuewise {

// A text or number item: a one-line field bound to the node's text.
class VeFormInputState : public VeFormItemState
{
    Q_OBJECT
public:
    VeFormInputState(std::shared_ptr<VeFormInput> node, QWidget *parent);

    void setDefaultValue() override;
    virtual VeFormDecoration getDecoration();
    VeFormTextField *field() const { return field_; }
    QList<QWidget *> focusChain() const override;

protected:
    QWidget *builder() override;
    void refreshControl() override;
    void textEdited(const QString &text);

    std::shared_ptr<VeFormInput> input_;
    VeFormTextField *field_ = nullptr;
};

// A password item: hidden characters ("•"), an eye toggle, a clear button while not empty.
class VeFormInputPasswordState : public VeFormInputState
{
    Q_OBJECT
public:
    VeFormInputPasswordState(std::shared_ptr<VeFormInputPassword> node, QWidget *parent);

    VeFormDecoration getDecoration() override;
    QList<QWidget *> focusChain() const override;

protected:
    QWidget *builder() override;
    void refreshControl() override;

private:
    std::shared_ptr<VeFormInputPassword> password_;
    QToolButton *toggle_ = nullptr;
};

} // namespace cuewise
