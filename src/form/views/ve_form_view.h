#pragma once

#include "form/model/ve_form.h"
#include "form/views/ve_form_node_state.h"

#include <QScrollArea>

namespace cuewise {

// The view of a node, by the node's class, started (hooks set, default applied, laid out).
// Nothing for a node of no known class.
VeFormNodeState *createNodeView(const VeFormNodePtr &node, QWidget *parent);

// A form's root nodes shown one under the other in a scrolling column. The Tab key visits the
// controls in node order.
class VeFormView : public QScrollArea
{
    Q_OBJECT
public:
    explicit VeFormView(const VeForm &form, QWidget *parent = nullptr);

    // Every node view, depth first, in node order.
    QList<VeFormNodeState *> allNodeViews() const;
    QList<QWidget *> focusChain() const;
    // Puts the keyboard order in node order again (after options arrived, say).
    void orderTabs();

private:
    QList<VeFormNodeState *> views_;
};

} // namespace cuewise
