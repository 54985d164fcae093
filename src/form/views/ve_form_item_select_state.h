#pragma once

#include "form/views/ve_form_node_state.h"

class QPushButton;

namespace cuewise {

class LoadingProgressWave;

// Any item with options. Its decorators run one after another, each awaited: while an options
// query is out the loading indicator stands in for the control, and a failed query shows
// "Net err" with a retry.
class VeFormItemSelectState : public VeFormItemState
{
    Q_OBJECT
public:
    const std::shared_ptr<VeFormItemSelect> &item() const { return select_; }
    bool isDropDown() const;
    // True while this view's decorator pass waits for a query.
    bool loading() const { return running_; }
    QList<QWidget *> focusChain() const override;

    // The end of an awaited decorator pass.
    void decoratorsFinished(bool ok);

protected:
    VeFormItemSelectState(std::shared_ptr<VeFormItemSelect> node, QWidget *parent);
    void container() override;

private:
    QWidget *netErrBox();

    std::shared_ptr<VeFormItemSelect> select_;
    bool running_ = false;
    LoadingProgressWave *loading_ = nullptr;
    QWidget *netErr_ = nullptr;
    QPushButton *retry_ = nullptr;
};

} // namespace cuewise
