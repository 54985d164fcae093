/*
 * Shows the closed state shared by single and multiple drop-downs: a read-only field with an arrow
 * action that opens a VeDropDownPopup just below itself on a click, Space, F4 or Alt+Down.
 * Subclasses supply the closed text, the chosen marks, whether several may be chosen, and what
 * choosing and clearing do. The popup is created on first opening, kept in a QPointer and given
 * the options and marks again on each opening and each refreshControl. Its onChosen reports the
 * index back through chosen().
 */
#include "form/views/ve_form_drop_down_state.h"

#include "form/views/form_style.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace cuewise {

VeFormDropDownState::VeFormDropDownState(std::shared_ptr<VeFormDropDown> node, QWidget *parent)
    : VeFormItemSelectState(node, parent)
    , dropDown_(std::move(node))
{}

VeFormDecoration VeFormDropDownState::getDropdownDecoratorProps()
{
    VeFormDecoration decoration;
    decoration.showClear = true;
    // The clear action is only stored; with suffixIcons unset, suffixIcon yields no buttons, so
    // the field shows none.
    decoration.onClear = [this] {
        clearChoice();
    };
    return decoration;
}

QWidget *VeFormDropDownState::builder()
{
    field_ = new VeFormTextField(this);
    QLineEdit *edit = field_->edit();
    edit->setObjectName("dropDown");
    edit->setReadOnly(true);
    edit->setAccessibleName(accessibleTitle());
    edit->setPlaceholderText(tr("Choose"));
    formstyle::mediumTitle(edit);
    // Routes clicks and keys to eventFilter before the edit handles them.
    edit->installEventFilter(this);
    // Only a mark that this field opens a list; clicking anywhere on it opens the list.
    QAction *open = edit->addAction(formstyle::icon(formstyle::FormIcon::arrowDown),
                                    QLineEdit::TrailingPosition);
    connect(open, &QAction::triggered, this, &VeFormDropDownState::openPopup);
    return field_;
}

void VeFormDropDownState::refreshControl()
{
    const QString text = closedText();
    // Calls setText only on a change, so an unchanged text leaves the cursor where it is.
    if (field_->edit()->text() != text)
        field_->edit()->setText(text);
    field_->applyDecoration(getDropdownDecoratorProps());
    // An existing popup, open or hidden, is given the current options and marks as well.
    if (popup_)
        popup_->setOptions(dropDown_->options, chosenMarks(), multiple());
}

bool VeFormDropDownState::eventFilter(QObject *watched, QEvent *event)
{
    if (field_ && watched == field_->edit()) {
        // Any other event type or key leaves open false and goes to the base filter.
        bool open = event->type() == QEvent::MouseButtonRelease;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            open = key->key() == Qt::Key_Space || key->key() == Qt::Key_F4 ||
                   (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier);
        }
        if (open) {
            openPopup();
            // Consumed, so the read-only edit never handles the opening event itself.
            return true;
        }
    }
    return VeFormItemSelectState::eventFilter(watched, event);
}

void VeFormDropDownState::openPopup()
{
    // Nothing happens before builder has created the field.
    if (!field_)
        return;
    if (!popup_) {
        // The label is what the person reads elsewhere; the name only stands in without one.
        const std::string &title = dropDown_->label.empty() ? dropDown_->name : dropDown_->label;
        // Parented to this view and reused on later openings.
        popup_ = new VeDropDownPopup(QString::fromStdString(title), this);
        popup_->onChosen = [this](int index) {
            chosen(index);
        };
    }
    // Each opening starts with an empty search.
    popup_->search()->clear();
    popup_->setOptions(dropDown_->options, chosenMarks(), multiple());
    const QPoint below = field_->mapToGlobal(QPoint(0, field_->height()));
    // At least 220 pixels wide. Example: a field 180 pixels wide gives 220, one 300 wide gives
    // 300.
    popup_->setMinimumWidth(std::max(field_->width(), 220));
    popup_->move(below);
    popup_->show();
    // Focus goes to the search, so typing reaches it at once.
    popup_->search()->setFocus();
}

QList<QWidget *> VeFormDropDownState::focusChain() const
{
    // The base chain wins; only when it is empty does the edit serve, and then only while the
    // field is shown.
    QList<QWidget *> out = VeFormItemSelectState::focusChain();
    if (!out.isEmpty())
        return out;
    return field_ && !field_->isHidden() ? QList<QWidget *>{field_->edit()} : QList<QWidget *>{};
}

} // namespace cuewise
