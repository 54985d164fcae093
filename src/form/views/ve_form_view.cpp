/*
 * Creates the form's views and arranges them in a scroll area. makeView picks the view class from
 * the node's dynamic type, and createNodeView starts the view it makes. VeFormView makes one view
 * for each display node, and collect walks container views depth first. Every controlsChanged
 * signal queues a rebuild of the Tab order across all views' focus chains.
 */
#include "form/views/ve_form_view.h"

#include "form/views/form_single_drop_down_state.h"
#include "form/views/ve_form_check_box_state.h"
#include "form/views/ve_form_date_picker_state.h"
#include "form/views/ve_form_input_state.h"
#include "form/views/ve_form_multiple_buttons_state.h"
#include "form/views/ve_form_multiple_drop_down_state.h"
#include "form/views/ve_form_radio_state.h"
#include "form/views/ve_form_single_button_state.h"
#include "form/views/ve_form_time_range_picker_state.h"

#include <QTimer>
#include <QVBoxLayout>

namespace cuewise {

namespace {

template<typename Node>
std::shared_ptr<Node> as(const VeFormNodePtr &node)
{
    return std::dynamic_pointer_cast<Node>(node);
}

// The checks run in order and the first match wins, so a node that matches two casts gets the
// earlier view. Moving a check changes which view a node gets. Unknown node types give null.
VeFormNodeState *makeView(const VeFormNodePtr &node, QWidget *parent)
{
    // Most derived classes first.
    if (auto n = as<VeFormConatiner>(node))
        return new VeFormConatinerState(n, parent);
    if (auto n = as<VeFormInputPassword>(node))
        return new VeFormInputPasswordState(n, parent);
    if (auto n = as<VeFormInput>(node))
        return new VeFormInputState(n, parent);
    if (auto n = as<VeFormItemDatePicker>(node))
        return new VeFormItemDatePickerState(n, parent);
    if (auto n = as<VeFormTimeRangePicker>(node))
        return new VeFormTimeRangePickerState(n, parent);
    if (auto n = as<VeFormSingleDropDown>(node))
        return new FormSingleDropDownState(n, parent);
    if (auto n = as<VeFormMultipleDropDown>(node))
        return new VeFormMultipleDropDownState(n, parent);
    if (auto n = as<VeFormRadio>(node))
        return new VeFormRadioState(n, parent);
    if (auto n = as<VeFormCheckBox>(node))
        return new VeFormCheckBoxState(n, parent);
    if (auto n = as<VeFormSingleButton>(node))
        return new VeFormSingleButtonState(n, parent);
    if (auto n = as<VeFormMultipleButtons>(node))
        return new VeFormMultipleButtonsState(n, parent);
    return nullptr;
}

void collect(VeFormNodeState *view, QList<VeFormNodeState *> &out)
{
    // Pre-order: each container comes before its children, and the children keep their order.
    out.append(view);
    if (auto *container = qobject_cast<VeFormConatinerState *>(view))
        for (auto *child : container->childViews())
            collect(child, out);
}

} // namespace

VeFormNodeState *createNodeView(const VeFormNodePtr &node, QWidget *parent)
{
    // A null node gives a null view without calling makeView, and callers skip null views.
    if (!node)
        return nullptr;
    VeFormNodeState *view = makeView(node, parent);
    // A view is always started before it is returned, as start expects to be called once after
    // construction.
    if (view)
        view->start();
    return view;
}

VeFormView::VeFormView(const VeForm &form, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName("veFormView");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setSpacing(16);
    for (const auto &node : form.displayNodes()) {
        VeFormNodeState *view = createNodeView(node, body);
        if (!view)
            continue;
        column->addWidget(view);
        views_.append(view);
        // Options and retry buttons come and go; the Tab order follows them.
        connect(view, &VeFormNodeState::controlsChanged, this,
                [this] { QTimer::singleShot(0, this, &VeFormView::orderTabs); });
    }
    // The stretch keeps the views at the top when the form is shorter than the viewport.
    column->addStretch(1);
    setWidget(body);
    orderTabs();
}

QList<VeFormNodeState *> VeFormView::allNodeViews() const
{
    QList<VeFormNodeState *> out;
    for (auto *view : views_)
        collect(view, out);
    return out;
}

QList<QWidget *> VeFormView::focusChain() const
{
    QList<QWidget *> out;
    for (auto *view : views_)
        out += view->focusChain();
    return out;
}

void VeFormView::orderTabs()
{
    const QList<QWidget *> chain = focusChain();
    // Each widget is linked to the next. With fewer than two focus stops the loop does nothing,
    // and earlier links stay as they were.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

} // namespace cuewise
