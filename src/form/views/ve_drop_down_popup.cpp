/*
 * Shows a popup listing drop-down options, with a title, a search box and a list. setOptions
 * rebuilds the rows from the options. filter hides the rows that don't match and never removes
 * them, so row numbers always equal indices into options_. choose reports a row through onChosen
 * only when it is an enabled option. The event filter on the search box and the list adds keyboard
 * selection on top of clicks.
 */
#include "form/views/ve_drop_down_popup.h"

#include "form/views/form_style.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace cuewise {

VeDropDownPopup::VeDropDownPopup(const QString &title, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , search_(new QLineEdit(this))
    , list_(new QListWidget(this))
{
    setObjectName("dropDownPopup");
    setAccessibleName(title);
    setFrameShape(QFrame::StyledPanel);
    setMaximumHeight(350);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    auto *heading = new QLabel(title, this);
    heading->setObjectName("popupTitle");
    heading->setAlignment(Qt::AlignCenter);
    formstyle::mediumTitle(heading);
    column->addWidget(heading);
    search_->setObjectName("search");
    search_->setAccessibleName(tr("Search"));
    search_->setPlaceholderText(tr("Search"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    list_->setObjectName("options");
    list_->setAccessibleName(tr("Options"));
    column->addWidget(list_, 1);
    // Filtering follows every keystroke.
    connect(search_, &QLineEdit::textChanged, this, &VeDropDownPopup::filter);
    // Clicks report the row index, which is also the option index.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(list_->row(item)); });
    // Both children are filtered so their Enter, Down and Space keys can be handled here first.
    search_->installEventFilter(this);
    list_->installEventFilter(this);
}

void VeDropDownPopup::setOptions(const std::vector<VeKeyValueObjectOption> &options,
                                 const std::vector<bool> &chosen, bool multiple)
{
    options_ = options;
    // The current row is kept by position across the rebuild, if it still exists.
    const int keep = list_->currentRow();
    list_->clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto &o = options[i];
        auto *item = new QListWidgetItem(QString::fromStdString(o.key), list_);
        // Disabled options get no flags, so they can be neither clicked nor made current.
        Qt::ItemFlags flags = Qt::NoItemFlags;
        if (!o.isDisabled())
            flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        item->setFlags(flags);
        // chosen may be shorter than options; entries beyond its end count as not chosen.
        const bool on = i < chosen.size() && chosen[i];
        // With multiple choice each row gets a check box; with a single choice the chosen row gets
        // an icon instead.
        if (multiple)
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        else if (on)
            item->setIcon(QIcon::fromTheme("object-select"));
        if (on) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(o.key));
        item->setData(Qt::AccessibleDescriptionRole,
                      o.isDisabled() ? tr("unavailable") : (on ? tr("chosen") : QString()));
    }
    if (keep >= 0 && keep < list_->count())
        list_->setCurrentRow(keep);
    // Reapplies the current search so new rows obey it.
    filter(search_->text());
    // As tall as the options need, 350 at most.
    const int rows = std::min(list_->count(), 12);
    // Shows at most 12 rows, at least 18 units each and at least one row. Example: 20 options with
    // 20-unit rows gives 12 × 20 + 4 = 244.
    list_->setMinimumHeight(std::max(1, rows) * std::max(18, list_->sizeHintForRow(0)) + 4);
    adjustSize();
}

void VeDropDownPopup::filter(const QString &text)
{
    for (int i = 0; i < list_->count() && std::size_t(i) < options_.size(); ++i) {
        const auto &o = options_[std::size_t(i)];
        // Matches anywhere in either the option's text or its key, ignoring case.
        const bool keep =
            text.isEmpty() ||
            QString::fromStdString(o.toString()).contains(text, Qt::CaseInsensitive) ||
            QString::fromStdString(o.key).contains(text, Qt::CaseInsensitive);
        list_->setRowHidden(i, !keep);
    }
}

void VeDropDownPopup::choose(int row)
{
    // Rejects -1, which currentRow gives when no row is current, as well as out-of-range and
    // disabled rows.
    if (row < 0 || std::size_t(row) >= options_.size() || options_[std::size_t(row)].isDisabled())
        return;
    if (onChosen)
        onChosen(row);
}

bool VeDropDownPopup::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are intercepted; everything else follows the frame's normal path.
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == search_ && (key->key() == Qt::Key_Down || enter)) {
        // From the search box, Down goes to the options and Enter takes the first choosable one.
        int first = -1;
        // Looks for the first row that is both visible under the filter and enabled.
        for (int i = 0; i < list_->count() && first < 0; ++i)
            if (!list_->isRowHidden(i) && (list_->item(i)->flags() & Qt::ItemIsEnabled))
                first = i;
        // With no such row the key is still consumed, so nothing else reacts to it.
        if (first < 0)
            return true;
        if (enter) {
            choose(first);
        } else {
            list_->setFocus();
            list_->setCurrentRow(first);
        }
        return true;
    }
    // In the list, Enter and Space choose the current row; choose ignores a disabled or missing
    // one.
    if (watched == list_ && (enter || key->key() == Qt::Key_Space)) {
        choose(list_->currentRow());
        return true;
    }
    // Other keys reach their widget as usual.
    return QFrame::eventFilter(watched, event);
}

} // namespace cuewise
