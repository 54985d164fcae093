/*
 * Builds the widgets shared by every node view and the steps that run on them. start binds the
 * node's validation hooks, applies defaults the first time any view shows the node, and lays out
 * the node. Laying out means refreshing the title and error, running the decorators into child,
 * and placing the control in the box. The container view makes a child view for each child node
 * and forwards their controlsChanged signal. The item view adds change validation, which calls the
 * item's callBack only when there are no errors.
 */
#include "form/views/ve_form_node_state.h"

#include "form/helpers/string_helper.h"
#include "form/views/form_style.h"
#include "form/views/ve_form_decorator_process.h"
#include "form/views/ve_form_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cuewise {

// ---- VeFormNodeState -------------------------------------------------------------------------

VeFormNodeState::VeFormNodeState(VeFormNodePtr node, QWidget *parent)
    : QWidget(parent)
    , column_(new QVBoxLayout(this))
    , title_(new QLabel(this))
    , box_(new VeContainerWidget(this))
    , error_(new QLabel(this))
    , node_(std::move(node))
{
    // The title and error labels start hidden. updateTitleAndError shows them only when they have
    // text.
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    column_->addWidget(title_);
    column_->addWidget(box_);
    column_->addWidget(error_);
    title_->setObjectName("title");
    box_->setObjectName("box");
    error_->setObjectName("error");
    error_->setWordWrap(true);
    formstyle::largeLabel(title_);
    formstyle::errorText(error_);
    title_->hide();
    error_->hide();
    if (!node_->name.empty())
        setObjectName(QString::fromStdString(node_->name));
}

VeFormNodeState::~VeFormNodeState()
{
    // Removing the hooks stops the node from calling validation or error display on a view that is
    // being destroyed.
    node_->clearViewHooks(this);
}

void VeFormNodeState::start()
{
    // A second call does nothing, so the hooks, the defaults and the first layout each happen once
    // per view.
    if (started_)
        return;
    started_ = true;
    initSetting();
    layoutNode();
}

void VeFormNodeState::initSetting()
{
    // Both lambdas capture this. The destructor's clearViewHooks is what keeps them from outliving
    // the view.
    node_->setViewHooks(
        this, [this] { return vaildator(); },
        [this](const VeFormRuleValidatorResponse &r) { showErrorMessage(r); });
    // Defaults apply when the node is first shown; a later view keeps what the user entered.
    if (!node_->viewStarted) {
        node_->viewStarted = true;
        setDefaultValue();
    }
}

void VeFormNodeState::layoutNode()
{
    updateTitleAndError();
    container();
}

void VeFormNodeState::container()
{
    // Each layout starts from a fresh container, so decorators from an earlier layout do not pile
    // up.
    child = std::make_shared<VeContainer>();
    decoratorProcess();
    showControlInBox();
}

void VeFormNodeState::decoratorProcess()
{
    // The loop works on a copy and pops from the back. For decorators [d1, d2, d3] it processes
    // d3, then d2, then d1.
    auto rest = node_->decorators;
    while (!rest.empty()) {
        const VeFormDecoratorPtr decorator = rest.back();
        rest.pop_back();
        VeFormDecoratorProcess::process(*decorator, *this);
    }
}

void VeFormNodeState::showControlInBox()
{
    // builder runs only on the first layout. Later layouts reuse the same control and only refresh
    // it and rewrap it.
    if (!control_) {
        control_ = builder();
        if (control_ && control_->accessibleName().isEmpty())
            control_->setAccessibleName(accessibleTitle());
    }
    refreshControl();
    box_->apply(*child, control_);
    box_->show();
}

void VeFormNodeState::showErrorMessage(const VeFormRuleValidatorResponse &response)
{
    // The label is updated on the first response and then only when the response differs from the
    // stored one.
    if (node_->firstShow || !(node_->validatorResponse == response)) {
        node_->firstShow = false;
        node_->validatorResponse = response;
        updateTitleAndError();
    }
}

void VeFormNodeState::redraw()
{
    updateTitleAndError();
    // Before the first layout there is no control to refresh, so only the labels are updated.
    if (control_)
        refreshControl();
}

QString VeFormNodeState::titleText() const
{
    if (node_->label.empty())
        return {};
    std::string text = node_->label;
    // The required marker is added before humpToNormalWord, so the converted text includes it too.
    if (VeFormRuleHelper::isRequired(node_->rules))
        text += "*";
    return QString::fromStdString(StringHelper::humpToNormalWord(text));
}

QString VeFormNodeState::errorText() const
{
    const auto &errors = node_->validatorResponse.errors();
    return errors.empty() ? QString() : QString::fromStdString(errors.back());
}

QString VeFormNodeState::accessibleTitle() const
{
    const QString title = titleText().trimmed();
    if (!title.isEmpty())
        return title;
    // When there is no title, screen readers get the converted node name instead.
    return QString::fromStdString(StringHelper::humpToNormalWord(node_->name)).trimmed();
}

void VeFormNodeState::updateTitleAndError()
{
    const QString title = titleText();
    // Setting the text only when it differs avoids needless relayouts of the label.
    if (title_->text() != title)
        title_->setText(title);
    title_->setVisible(!title.isEmpty());
    const QString error = errorText();
    if (error_->text() != error)
        error_->setText(error);
    error_->setVisible(!error.isEmpty());
    // Screen readers hear the message with the control.
    for (QWidget *w : focusChain())
        if (w->accessibleDescription() != error)
            w->setAccessibleDescription(error);
}

QList<QWidget *> VeFormNodeState::focusChain() const
{
    // A control that does not take Tab focus, such as a plain container, adds no stops to the
    // chain.
    if (control_ && control_->focusPolicy() & Qt::TabFocus)
        return {control_};
    return {};
}

// ---- VeFormConatinerState --------------------------------------------------------------------

VeFormConatinerState::VeFormConatinerState(std::shared_ptr<VeFormConatiner> node, QWidget *parent)
    : VeFormNodeState(node, parent)
    , container_(std::move(node))
{}

VeFormRuleValidatorResponse VeFormConatinerState::vaildator()
{
    return container_->runRules();
}

QWidget *VeFormConatinerState::builder()
{
    auto *body = new QWidget(this);
    body->setObjectName("body");
    createBody(body);
    return body;
}

void VeFormConatinerState::createBody(QWidget *body)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const auto &childNode : container_->children) {
        // createNodeView returns null for node types it cannot show. Those children are skipped
        // and get no place in the column.
        VeFormNodeState *view = createNodeView(childNode, body);
        if (!view)
            continue;
        column->addWidget(view);
        children_.append(view);
        // The signal is forwarded, so the form view hears changes in nested children through their
        // top-level view.
        connect(view, &VeFormNodeState::controlsChanged, this, &VeFormNodeState::controlsChanged);
    }
}

void VeFormConatinerState::refreshControl()
{
    // Every layout of the children makes each report to this container.
    container_->bindChildrenCallBacks();
}

QList<QWidget *> VeFormConatinerState::focusChain() const
{
    QList<QWidget *> out;
    // Children's chains are joined in node order, so Tab follows the order of the column.
    for (const auto *view : children_)
        out += view->focusChain();
    return out;
}

// ---- VeFormItemState -------------------------------------------------------------------------

VeFormItemState::VeFormItemState(std::shared_ptr<VeFormItem> node, QWidget *parent)
    : VeFormNodeState(node, parent)
    , item_(std::move(node))
{}

VeFormRuleValidatorResponse VeFormItemState::vaildator()
{
    return item_->runRules();
}

void VeFormItemState::onChange()
{
    // Items without rules skip validation, and their callBack is not called here.
    if (item_->rules.empty())
        return;
    showErrorMessage(vaildator());
    // The callBack is called only after this check finds no errors, so an invalid edit is not
    // reported onward.
    if (!item_->validatorResponse.hasErrors() && item_->callBack)
        item_->callBack();
}

} // namespace cuewise
