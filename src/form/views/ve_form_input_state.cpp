/*
 * Provides text and password items. Each user edit is written into the item's text controller and
 * reported, then refreshControl copies the controller's text back only when it differs and applies
 * the decoration; the selection is mirrored into selectionBase and selectionExtent, both -1 with
 * nothing selected. The password state adds a show-or-hide toggle as a suffix button, followed by
 * the field's clear button while there is text, and sets the echo mode from the item's obscure
 * flag. It emits controlsChanged whenever the clear button appears or disappears, since focusChain
 * lists that button only while it is shown.
 */
#include "form/views/ve_form_input_state.h"

#include "form/views/form_style.h"

#include <QLineEdit>
#include <QToolButton>

namespace cuewise {

// ---- VeFormInputState ------------------------------------------------------------------------

VeFormInputState::VeFormInputState(std::shared_ptr<VeFormInput> node, QWidget *parent)
    : VeFormItemState(node, parent)
    , input_(std::move(node))
{}

void VeFormInputState::setDefaultValue()
{
    // Empty text when there is no default value.
    input_->textController.text = input_->defaultValue.value_or("");
}

VeFormDecoration VeFormInputState::getDecoration()
{
    // Plain inputs show no clear button and no suffix buttons.
    return VeFormDecoration{};
}

QWidget *VeFormInputState::builder()
{
    field_ = new VeFormTextField(this);
    QLineEdit *edit = field_->edit();
    edit->setAccessibleName(accessibleTitle());
    // textEdited fires only for the person's edits, not for setText, so refreshControl never loops
    // back into it.
    connect(edit, &QLineEdit::textEdited, this, &VeFormInputState::textEdited);
    connect(edit, &QLineEdit::selectionChanged, this, [this] {
        QLineEdit *e = field_->edit();
        input_->textController.selectionBase = e->hasSelectedText() ? e->selectionStart() : -1;
        input_->textController.selectionExtent = e->hasSelectedText() ? e->selectionEnd() : -1;
    });
    return field_;
}

void VeFormInputState::textEdited(const QString &text)
{
    input_->textController.text = text.toStdString();
    onChange();
    // The text now matches the controller, so this only reapplies the decoration.
    refreshControl();
}

void VeFormInputState::refreshControl()
{
    const QString text = QString::fromStdString(input_->textController.text);
    QLineEdit *edit = field_->edit();
    if (edit->text() != text)
        edit->setText(text);
    field_->applyDecoration(getDecoration());
}

QList<QWidget *> VeFormInputState::focusChain() const
{
    return field_ ? QList<QWidget *>{field_->edit()} : QList<QWidget *>{};
}

// ---- VeFormInputPasswordState ----------------------------------------------------------------

VeFormInputPasswordState::VeFormInputPasswordState(std::shared_ptr<VeFormInputPassword> node,
                                                   QWidget *parent)
    : VeFormInputState(node, parent)
    , password_(std::move(node))
{}

QWidget *VeFormInputPasswordState::builder()
{
    QWidget *w = VeFormInputState::builder();
    // A bullet, whatever the platform style's own choice.
    field_->edit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    // Parented to the field but placed in no layout here; applyDecoration puts it in the suffix
    // row through suffixIcons.
    toggle_ = new QToolButton(field_);
    toggle_->setObjectName("obscureToggle");
    toggle_->setAutoRaise(true);
    toggle_->setFocusPolicy(Qt::TabFocus);
    connect(toggle_, &QToolButton::clicked, this, [this] {
        // Flips the item's flag; redraw then lets refreshControl switch the echo mode and the
        // icon.
        password_->obscure = !password_->obscure;
        redraw();
    });
    // Tab-focusable like the toggle, so both can be reached from the keyboard.
    field_->clearButton()->setFocusPolicy(Qt::TabFocus);
    return w;
}

VeFormDecoration VeFormInputPasswordState::getDecoration()
{
    VeFormDecoration decoration;
    // Clear appears only with text. Example: empty text shows just the toggle, while any text
    // shows the toggle and then clear.
    decoration.showClear = !password_->textController.text.empty();
    decoration.onClear = [this] {
        password_->textController.text.clear();
        onChange();
        redraw();
    };
    // The toggle carries no value key, so the clear button follows it.
    decoration.suffixIcons = QList<VeSuffixButton>{{QString(), toggle_}};
    return decoration;
}

void VeFormInputPasswordState::refreshControl()
{
    QLineEdit *edit = field_->edit();
    edit->setEchoMode(password_->obscure ? QLineEdit::Password : QLineEdit::Normal);
    toggle_->setIcon(formstyle::icon(password_->obscure ? formstyle::FormIcon::eye
                                                        : formstyle::FormIcon::eyeOff));
    const QString what = password_->obscure ? tr("Show password") : tr("Hide password");
    toggle_->setAccessibleName(what);
    toggle_->setToolTip(what);
    // Captured before the base refresh, whose applyDecoration may show or hide the clear button.
    const bool clearShown = !field_->clearButton()->isHidden();
    VeFormInputState::refreshControl();
    // Emitted only when the clear button's visibility actually changed.
    if (clearShown != !field_->clearButton()->isHidden())
        Q_EMIT controlsChanged();
}

QList<QWidget *> VeFormInputPasswordState::focusChain() const
{
    QList<QWidget *> out = VeFormInputState::focusChain();
    // Order: the edit, the toggle, then the clear button while it is shown.
    if (toggle_)
        out.append(toggle_);
    if (field_ && !field_->clearButton()->isHidden())
        out.append(field_->clearButton());
    return out;
}

} // namespace cuewise
