#pragma once

#include "form/model/ve_form_node.h"
#include "form/views/ve_container.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace cuewise {

// The view common to every node: a column of the title, the node's control inside its box, and
// the node's last error text. A view is a persistent widget bound to its node: it sets the node's
// hooks when it starts, removes them when it ends, and updates its widgets in place on every
// change; values and messages live in the node, so a new view of the same node shows them again.
//
// Views are made by createNodeView (ve_form_view.h), which runs `start` after construction.
class VeFormNodeState : public QWidget
{
    Q_OBJECT
public:
    ~VeFormNodeState() override;

    const VeFormNodePtr &node() const { return node_; }

    // Runs once, after construction: hooks, default value, first layout.
    void start();
    virtual void initSetting();
    // A layout: title, the box with the decorators run and the control inside, the error message.
    void layoutNode();

    virtual VeFormRuleValidatorResponse vaildator() = 0;
    void showErrorMessage(const VeFormRuleValidatorResponse &response);
    virtual void setDefaultValue() {}
    // Re-reads the node into the widgets (title, control, message).
    void redraw();

    // The decorator pass works on this: the outermost box so far.
    std::shared_ptr<VeContainer> child;

    QString titleText() const; // "" when the node shows no title
    // The text of the node's error message; "" when there is none.
    QString errorText() const;
    // The controls the keyboard reaches, in node order.
    virtual QList<QWidget *> focusChain() const;

Q_SIGNALS:
    // Controls appeared or went (options loaded, a retry shown): the form orders Tab again.
    void controlsChanged();

protected:
    VeFormNodeState(VeFormNodePtr node, QWidget *parent);

    // The control itself, made once on the first layout.
    virtual QWidget *builder() = 0;
    // Updates the control from the node.
    virtual void refreshControl() {}
    // The box with the decorators run and the control inside.
    virtual void container();
    // Runs the decorators from the last to the first, without waiting.
    void decoratorProcess();
    void showControlInBox();
    // The name screen readers announce for the control.
    QString accessibleTitle() const;

    QVBoxLayout *column_;
    QLabel *title_;
    VeContainerWidget *box_;
    QLabel *error_;
    QWidget *control_ = nullptr;

private:
    void updateTitleAndError();

    VeFormNodePtr node_;
    bool started_ = false;
};

// The view of a container: its children's views in a column.
class VeFormConatinerState : public VeFormNodeState
{
    Q_OBJECT
public:
    VeFormConatinerState(std::shared_ptr<VeFormConatiner> node, QWidget *parent);

    VeFormRuleValidatorResponse vaildator() override;
    const QList<VeFormNodeState *> &childViews() const { return children_; }
    QList<QWidget *> focusChain() const override;

protected:
    QWidget *builder() override;
    void refreshControl() override;
    void createBody(QWidget *body);

private:
    std::shared_ptr<VeFormConatiner> container_;
    QList<VeFormNodeState *> children_;
};

// The view of an item: validates through the item rules, change validation after every edit.
class VeFormItemState : public VeFormNodeState
{
    Q_OBJECT
public:
    VeFormRuleValidatorResponse vaildator() override;
    // The change validation: with rules, validate, show, and report to the container when valid.
    void onChange();
    std::optional<std::string> dataConversion() const { return item_->dataConversion(); }

protected:
    VeFormItemState(std::shared_ptr<VeFormItem> node, QWidget *parent);

private:
    std::shared_ptr<VeFormItem> item_;
};

} // namespace cuewise
