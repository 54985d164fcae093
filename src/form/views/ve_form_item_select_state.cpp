/*
 * Shows an options item whose decorators must run before the control appears. When the node has
 * decorators and its options are not loaded yet, container starts an asynchronous decorator pass
 * and puts a loading indicator in the box. decoratorsFinished later either marks the options
 * loaded and shows the control, or shows a "Net err" row with a retry button. The retry runs
 * layoutNode, which calls container again. running_ blocks a second pass while one is still out.
 */
#include "form/views/ve_form_item_select_state.h"

#include "form/views/form_style.h"
#include "form/views/ve_form_decorator_process.h"
#include "widgets/loading_progress_wave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace cuewise {

VeFormItemSelectState::VeFormItemSelectState(std::shared_ptr<VeFormItemSelect> node,
                                             QWidget *parent)
    : VeFormItemState(node, parent)
    , select_(std::move(node))
{}

bool VeFormItemSelectState::isDropDown() const
{
    return std::dynamic_pointer_cast<VeFormDropDown>(select_) != nullptr;
}

void VeFormItemSelectState::container()
{
    // This check comes before child is reset, so a layout that arrives mid-pass leaves the box
    // exactly as it is.
    if (running_)
        return; // this view's pass is still waiting: a second would fetch the options again
    child = std::make_shared<VeContainer>();
    // Once optionsLoaded is true, later layouts run the decorators synchronously through the base
    // path and do not query again.
    if (!select_->decorators.empty() && !select_->optionsLoaded) {
        running_ = true;
        if (!loading_) {
            loading_ = new LoadingProgressWave(this);
            loading_->setObjectName("loading");
            loading_->setAccessibleName(tr("Loading"));
        }
        // The empty container wraps the indicator, so it takes the control's place in the box.
        box_->apply(VeContainer{}, loading_);
        loading_->show();
        if (netErr_)
            netErr_->hide();
        // Started without waiting; it reports back through decoratorsFinished while we live.
        VeFormDecoratorProcess::runChoiceDecorators(this, select_, select_->decorators,
                                                    isDropDown());
        return;
    }
    decoratorProcess();
    showControlInBox();
}

void VeFormItemSelectState::decoratorsFinished(bool ok)
{
    running_ = false;
    if (loading_)
        loading_->hide();
    if (ok) {
        select_->optionsLoaded = true;
        if (netErr_)
            netErr_->hide();
        showControlInBox();
    } else {
        // Options and optionsLoaded stay as they were: the retry starts the pass again.
        QWidget *err = netErrBox();
        // Nothing is applied on the success path, because showControlInBox has already put the
        // control back in the box.
        box_->apply(VeContainer{}, err);
        err->show();
        if (control_)
            control_->hide();
    }
    if (control_ && ok)
        control_->show();
    // Emitted on both paths, because the focusable widgets change either way: the retry button
    // appears or the control returns.
    Q_EMIT controlsChanged();
}

QWidget *VeFormItemSelectState::netErrBox()
{
    if (netErr_)
        return netErr_;
    netErr_ = new QWidget(this);
    netErr_->setObjectName("netErrBox");
    auto *row = new QHBoxLayout(netErr_);
    row->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(QStringLiteral("Net err"), netErr_);
    text->setObjectName("netErr");
    formstyle::errorText(text);
    retry_ = new QPushButton(tr("Retry"), netErr_);
    retry_->setObjectName("retry");
    retry_->setAccessibleName(tr("Retry loading %1").arg(accessibleTitle()));
    retry_->setAutoDefault(false);
    row->addWidget(text);
    row->addWidget(retry_);
    row->addStretch(1);
    connect(retry_, &QPushButton::clicked, this, [this] { layoutNode(); });
    return netErr_;
}

QList<QWidget *> VeFormItemSelectState::focusChain() const
{
    // While the error row is shown, the retry button is the only keyboard stop. Subclasses see a
    // non-empty result and return it as it is.
    if (netErr_ && !netErr_->isHidden())
        return {retry_};
    return {};
}

} // namespace cuewise
