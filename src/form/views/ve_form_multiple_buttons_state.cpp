/*
 * Shows a group of options as checkable buttons, or as rows of a check mark and a label when
 * marks() is true. The selection lives in the node's controller, and every tap goes through
 * entryTapped. entryTapped rejects disabled entries and taps past the cap, then onSelected updates
 * the controller, redraws and runs change validation. refreshControl rebuilds the entries when the
 * option count changes, for example after options load, and then restyles each entry from the
 * controller.
 */
#include "form/views/ve_form_multiple_buttons_state.h"

#include "base/log.h"
#include "form/views/flow_layout.h"
#include "form/views/form_style.h"
#include "form/views/ve_check_mark.h"
#include "form/views/ve_form_check_box_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace cuewise {

VeFormMultipleButtonsState::VeFormMultipleButtonsState(std::shared_ptr<VeFormMultipleButtons> node,
                                                       QWidget *parent)
    : VeFormItemSelectState(node, parent)
    , buttons_(std::move(node))
{
    // The controller may call onChanged after this view is deleted. The QPointer turns that late
    // call into a no-op.
    QPointer<VeFormMultipleButtonsState> self(this);
    buttons_->controller.onChanged = [self] {
        if (self)
            self->redraw();
    };
}

VeFormMultipleButtonsState::~VeFormMultipleButtonsState() = default;

void VeFormMultipleButtonsState::setDefaultValue()
{
    if (!buttons_->defaultValue)
        return;
    // The first option whose key matches wins. If no option matches, nothing is selected and a log
    // line is written.
    for (std::size_t i = 0; i < buttons_->options.size(); ++i) {
        if (buttons_->options[i].key == *buttons_->defaultValue) {
            buttons_->controller.selectIndex(int(i));
            return;
        }
    }
    log("no option with the key " + *buttons_->defaultValue,
        "VeFormMultipleButtons.setDefaultValue");
}

std::optional<std::int64_t> VeFormMultipleButtonsState::getMaxSelect() const
{
    std::shared_ptr<VeFormItemRuleMinMax> last;
    // Only the last min-max rule in the list counts. With two such rules, only the second one's
    // max() gives the cap.
    for (const auto &rule : buttons_->rules)
        if (auto minMax = std::dynamic_pointer_cast<VeFormItemRuleMinMax>(rule))
            last = minMax;
    if (!last)
        return std::nullopt;
    return last->max();
}

QWidget *VeFormMultipleButtonsState::builder()
{
    group_ = new QWidget(this);
    group_->setObjectName("group");
    new FlowLayout(group_, 10);
    buildEntries();
    return group_;
}

void VeFormMultipleButtonsState::buildEntries()
{
    auto *flow = static_cast<FlowLayout *>(group_->layout());
    // Deleting the old entries also deletes their marks and labels, which are children of the
    // rows. The lists are cleared so that no dangling pointers are left.
    for (QWidget *w : std::as_const(entries_))
        delete w;
    entries_.clear();
    marks_.clear();
    texts_.clear();
    for (std::size_t i = 0; i < buttons_->options.size(); ++i) {
        const int index = int(i);
        const QString key = QString::fromStdString(buttons_->options[i].key);
        if (!marks()) {
            auto *button = new QPushButton(key, group_);
            button->setObjectName(QStringLiteral("option%1").arg(index));
            button->setAccessibleName(key);
            button->setCheckable(true);
            // Without this, pressing Enter in the dialog could activate an option button.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, index] { entryTapped(index); });
            flow->addWidget(button);
            entries_.append(button);
            continue;
        }
        auto *row = new QWidget(group_);
        row->setObjectName(QStringLiteral("option%1").arg(index));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto *mark = new VeCheckMark(
            buttons_->isRadio() ? VeCheckMark::Shape::circle : VeCheckMark::Shape::square, row);
        mark->setObjectName("mark");
        mark->setAccessibleName(key);
        auto *text = new QLabel(key, row);
        text->setObjectName("text");
        // A release on the label counts as a tap through eventFilter, so clicking the text selects
        // the option too.
        text->installEventFilter(this);
        line->addWidget(mark);
        line->addWidget(text);
        connect(mark, &VeCheckMark::clicked, this, [this, index] {
            auto *self = static_cast<VeFormCheckBoxState *>(this);
            // Passes the opposite of the mark's current state. An unset mark counts as false, so
            // the first click asks for true.
            self->onChanged(!marks_.at(index)->mark().value_or(false), index);
        });
        flow->addWidget(row);
        entries_.append(row);
        marks_.append(mark);
        texts_.append(text);
    }
    // Option indexes of disabled check-box and radio options cannot be chosen.
    if (marks()) {
        // disabledIndexes is recomputed on every rebuild, and only in mark mode. In button mode
        // this code leaves the set as it was.
        buttons_->controller.disabledIndexes.clear();
        for (std::size_t i = 0; i < buttons_->options.size(); ++i)
            if (buttons_->options[i].isDisabled())
                buttons_->controller.disabledIndexes.insert(int(i));
    }
    // The entries were replaced, so the form has to rebuild its Tab order.
    Q_EMIT controlsChanged();
}

bool VeFormMultipleButtonsState::isEntrySelected(int index) const
{
    const auto &c = buttons_->controller;
    // One-choice groups show the last chosen entry; the others every entry in the set.
    if (buttons_->isRadio())
        return c.lastSelectedIndex == index;
    return c.selectedIndexes.count(index) > 0;
}

void VeFormMultipleButtonsState::refreshControl()
{
    // The entries are rebuilt only when the option count changes. An option list that changes in
    // place with the same count keeps the old labels.
    if (std::size_t(entries_.size()) != buttons_->options.size())
        buildEntries();
    for (int i = 0; i < entries_.size(); ++i) {
        const bool selected = isEntrySelected(i);
        const bool disabled = marks() && buttons_->options[std::size_t(i)].isDisabled();
        if (!marks()) {
            auto *button = static_cast<QPushButton *>(entries_[i]);
            button->setChecked(selected);
            const QString style =
                selected
                    ? QStringLiteral("QPushButton { background: %1; color: white; "
                                     "font-size: 14pt; text-align: left; padding: 6px 12px; "
                                     "border-radius: 4px; border: 1px solid %1; }")
                          .arg(formstyle::primary().name())
                    : QStringLiteral("QPushButton { color: black; font-size: 14pt; "
                                     "text-align: left; padding: 6px 12px; border-radius: 4px; "
                                     "border: 1px solid #9E9E9E; background: white; }"
                                     "QPushButton:focus { border: 2px solid %1; }")
                          .arg(formstyle::primary().name());
            // The stylesheet is set only when the text differs, which avoids a restyle on every
            // redraw.
            if (button->styleSheet() != style)
                button->setStyleSheet(style);
            continue;
        }
        const QColor fill = disabled ? formstyle::disabledGrey() : formstyle::primary();
        // A disabled entry shows no state at all: its mark is unset, its fill is grey, and it
        // cannot be clicked.
        marks_[i]->setMark(disabled ? std::nullopt : std::optional<bool>(selected), fill);
        marks_[i]->setEnabled(!disabled);
        formstyle::mediumLabel(texts_[i], disabled);
    }
}

void VeFormMultipleButtonsState::entryTapped(int index)
{
    if (index < 0 || std::size_t(index) >= buttons_->options.size())
        return;
    // Redrawing resets a checkable button that Qt has already toggled on click, so it matches the
    // unchanged controller again.
    if (buttons_->controller.disabledIndexes.count(index)) {
        redraw();
        return;
    }
    const bool wasSelected = isEntrySelected(index);
    bool selected = !wasSelected;
    // Only adding to a multi-choice group is capped. Unselecting, and any tap on a radio group,
    // always goes through.
    if (!buttons_->isRadio() && selected) {
        const auto cap = getMaxSelect();
        // Example: the cap is 2 and indexes {0, 3} are selected. A tap on index 5 finds 2 >= 2,
        // redraws and leaves the set unchanged.
        if (cap && std::int64_t(buttons_->controller.selectedIndexes.size()) >= *cap) {
            redraw(); // at the cap: the selection does not change
            return;
        }
    }
    onSelected(QString::fromStdString(buttons_->options[std::size_t(index)].key), index, selected);
}

void VeFormMultipleButtonsState::selectOnly(int index)
{
    if (buttons_->isRadio()) {
        auto &set = buttons_->controller.selectedIndexes;
        // For a radio group, every index except the tapped one is erased first, so at most one
        // index stays before selectIndex.
        for (auto it = set.begin(); it != set.end();)
            it = *it == index ? std::next(it) : set.erase(it);
    }
    buttons_->controller.selectIndex(index);
}

void VeFormMultipleButtonsState::onSelected(const QString &, int index, bool selected)
{
    if (selected)
        selectOnly(index);
    else
        buttons_->controller.unselectIndex(index);
    redraw();
    // onChange runs after redraw, so the error text it shows matches the new selection.
    onChange();
}

bool VeFormMultipleButtonsState::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Only the labels from buildEntries are found here. Any other watched object gives -1 and
        // goes to the base filter.
        const int i = texts_.indexOf(static_cast<QLabel *>(watched));
        if (i >= 0) {
            entryTapped(i);
            return true;
        }
    }
    return VeFormItemSelectState::eventFilter(watched, event);
}

QList<QWidget *> VeFormMultipleButtonsState::focusChain() const
{
    QList<QWidget *> out = VeFormItemSelectState::focusChain();
    if (!out.isEmpty())
        return out;
    if (marks()) {
        // Disabled marks are left out, so Tab skips options that cannot be chosen.
        for (auto *mark : marks_)
            if (mark->isEnabled())
                out.append(mark);
        return out;
    }
    return entries_;
}

} // namespace cuewise
