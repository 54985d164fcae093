/*
 * VeFormDecoration describes a field's enabled state, clear action and suffix buttons;
 * VeFormTextField lays out a line edit followed by a row for those buttons and owns a clear button
 * that starts hidden. Each call to applyDecoration enables or disables the edit, stores the clear
 * callback, hides every button shown before, empties the row and adds the new buttons in order.
 * The button widgets themselves are only hidden and reused, never deleted here.
 */
#include "form/views/ve_form_decoration.h"

#include "form/views/form_style.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace cuewise {

QList<VeSuffixButton> VeFormDecoration::suffixIcon(QAbstractButton *clearButton) const
{
    // Without suffixIcons the list is empty even when showClear is set, so a decoration such as
    // the drop-down's, which sets no suffixIcons, shows no button at all.
    if (!suffixIcons)
        return {};
    QList<VeSuffixButton> out = *suffixIcons;
    if (showClear && onClear) {
        // Any non-empty valueKey suppresses the clear button. Example: the password toggle has an
        // empty key, so its list becomes the toggle and then clear.
        bool keyed = false;
        for (const auto &b : out)
            keyed = keyed || !b.valueKey.isEmpty();
        if (!keyed)
            out.append({QStringLiteral("clear"), clearButton});
    }
    return out;
}

VeFormTextField::VeFormTextField(QWidget *parent)
    : QWidget(parent)
    , edit_(new QLineEdit(this))
    , suffixRow_(new QHBoxLayout)
    , clear_(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(edit_, 1);
    suffixRow_->setContentsMargins(0, 0, 0, 0);
    suffixRow_->setSpacing(0);
    row->addLayout(suffixRow_);
    edit_->setObjectName("input");
    clear_->setObjectName("clear");
    clear_->setIcon(formstyle::icon(formstyle::FormIcon::close));
    clear_->setAccessibleName(tr("Clear"));
    clear_->setToolTip(tr("Clear"));
    clear_->setAutoRaise(true);
    clear_->hide();
    // Calls whichever callback the last applyDecoration stored; with none, the click does nothing.
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (onClear_)
            onClear_();
    });
}

void VeFormTextField::applyDecoration(VeFormDecoration decoration)
{
    edit_->setEnabled(decoration.enabled);
    onClear_ = decoration.onClear;
    // The buttons a control supplied keep their order; the clear button follows them.
    const QList<VeSuffixButton> wanted = decoration.suffixIcon(clear_);
    // The QPointer skips buttons that were deleted in the meantime; buttons missing from the new
    // list stay hidden.
    for (const auto &b : std::as_const(shown_))
        if (b)
            b->hide();
    shown_.clear();
    // Deleting the taken layout items frees only the layout entries, not the button widgets.
    while (suffixRow_->count() > 0)
        delete suffixRow_->takeAt(0);
    for (const auto &b : wanted) {
        suffixRow_->addWidget(b.button);
        b.button->show();
        shown_.append(b.button);
    }
}

QList<QAbstractButton *> VeFormTextField::shownSuffixButtons() const
{
    QList<QAbstractButton *> out;
    // Lists only buttons that still exist and are not hidden.
    for (const auto &b : shown_)
        if (b && !b->isHidden())
            out.append(b);
    return out;
}

} // namespace cuewise
