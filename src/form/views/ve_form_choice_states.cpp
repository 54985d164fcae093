/*
 * Builds the Qt views for items with options: a base that runs the option decorators before
 * showing a control, a searchable pop-up list, single and multiple drop-downs over that list, a
 * painted check mark, and button or mark groups bound to the node's selection controller. The
 * base's container() either starts an awaited decorator pass or shows the control at once.
 * decoratorsFinished() then swaps the loading wave for the control, or for a retry box whose
 * button lays the node out again. Every choice writes into the model node (selectedOption,
 * selectedOptions or the controller's indexes), then calls redraw() and onChange(). The pop-up
 * reports a row index that equals the option index, because filtering only hides rows and never
 * removes them.
 */
#include "form/views/ve_form_choice_states.h"

#include "base/log.h"
#include "form/views/flow_layout.h"
#include "form/views/form_style.h"
#include "form/views/ve_form_decorator_process.h"
#include "widgets/loading_progress_wave.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace cuewise {

// ---- VeFormItemSelectState -------------------------------------------------------------------

VeFormItemSelectState::VeFormItemSelectState(std::shared_ptr<VeFormItemSelect> node,
                                             QWidget *parent)
    : VeFormItemState(node, parent)
    , select_(std::move(node))
{}

bool VeFormItemSelectState::isDropDown() const
{
    // Decided by the node's dynamic type, not by the view's class; the result is passed to the
    // decorator run.
    return std::dynamic_pointer_cast<VeFormDropDown>(select_) != nullptr;
}

void VeFormItemSelectState::container()
{
    if (running_)
        return; // this view's pass is still waiting: a second would fetch the options again
    // A fresh container is made on each pass that the running_ guard lets through.
    child = std::make_shared<VeContainer>();
    // A query is needed only when decorators exist and no pass has succeeded yet; once
    // optionsLoaded is set, later layouts take the path below.
    if (!select_->decorators.empty() && !select_->optionsLoaded) {
        // Set before the run starts, so a layout triggered while it is out returns at the guard.
        running_ = true;
        // The wave is created once and reused across retries.
        if (!loading_) {
            loading_ = new LoadingProgressWave(this);
            loading_->setObjectName("loading");
            loading_->setAccessibleName(tr("Loading"));
        }
        // The wave takes the box slot where the control would otherwise go.
        box_->apply(VeContainer{}, loading_);
        loading_->show();
        // On a retry the old error box is hidden, so only the wave shows.
        if (netErr_)
            netErr_->hide();
        // Started without waiting; it reports back through decoratorsFinished while we live.
        VeFormDecoratorProcess::runChoiceDecorators(this, select_, select_->decorators,
                                                    isDropDown());
        return;
    }
    // No query is needed: decoratorProcess() and the control placement run in place.
    decoratorProcess();
    showControlInBox();
}

void VeFormItemSelectState::decoratorsFinished(bool ok)
{
    // Cleared first, so that the retry's layoutNode() can start a new pass.
    running_ = false;
    if (loading_)
        loading_->hide();
    if (ok) {
        // Marks the options as fetched, so later container() calls skip the query.
        select_->optionsLoaded = true;
        if (netErr_)
            netErr_->hide();
        showControlInBox();
    } else {
        // Options and optionsLoaded stay as they were: the retry starts the pass again.
        QWidget *err = netErrBox();
        // The error box takes the box slot; the control is only hidden, not destroyed.
        box_->apply(VeContainer{}, err);
        err->show();
        if (control_)
            control_->hide();
    }
    if (control_ && ok)
        control_->show();
    // Listeners are told because focusChain() now differs (the retry button versus the control).
    Q_EMIT controlsChanged();
}

QWidget *VeFormItemSelectState::netErrBox()
{
    // Built lazily once; later failures reuse the same widgets.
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
    // Carries the item's title, so screen readers can tell apart the retry buttons of different
    // items.
    retry_->setAccessibleName(tr("Retry loading %1").arg(accessibleTitle()));
    retry_->setAutoDefault(false);
    row->addWidget(text);
    row->addWidget(retry_);
    row->addStretch(1);
    // Retry lays the node out again, which re-enters container(). With running_ false and
    // optionsLoaded still false, the query runs again.
    connect(retry_, &QPushButton::clicked, this, [this] { layoutNode(); });
    return netErr_;
}

QList<QWidget *> VeFormItemSelectState::focusChain() const
{
    // While the error box shows, only the retry button takes focus; subclasses fall back to their
    // own controls when this list is empty.
    if (netErr_ && !netErr_->isHidden())
        return {retry_};
    return {};
}

// ---- VeDropDownPopup -------------------------------------------------------------------------

VeDropDownPopup::VeDropDownPopup(const QString &title, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , search_(new QLineEdit(this))
    , list_(new QListWidget(this))
{
    setObjectName("dropDownPopup");
    setAccessibleName(title);
    setFrameShape(QFrame::StyledPanel);
    // Caps the whole pop-up; the minimum list height that setOptions() sets works within this cap.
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
    // Stretch factor 1 gives the list all spare height under the title and the search box.
    column->addWidget(list_, 1);
    // Typing filters at once by hiding rows, so row numbers keep matching option indexes.
    connect(search_, &QLineEdit::textChanged, this, &VeDropDownPopup::filter);
    // A click goes through choose(), which turns away disabled rows and rows beyond options_.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(list_->row(item)); });
    // Key presses on both children reach eventFilter() for the Down, Enter and Space handling.
    search_->installEventFilter(this);
    list_->installEventFilter(this);
}

void VeDropDownPopup::setOptions(const std::vector<VeKeyValueObjectOption> &options,
                                 const std::vector<bool> &chosen, bool multiple)
{
    // Kept so that filter() and choose() can map row numbers back to options.
    options_ = options;
    // The current row is restored after the rebuild when still in range, e.g. row 4 stays current
    // if the new list has 5 or more rows.
    const int keep = list_->currentRow();
    list_->clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto &o = options[i];
        auto *item = new QListWidgetItem(QString::fromStdString(o.key), list_);
        // Disabled options get no flags at all, so they are shown but can be neither selected nor
        // clicked into focus.
        Qt::ItemFlags flags = Qt::NoItemFlags;
        if (!o.isDisabled())
            flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        item->setFlags(flags);
        // A `chosen` shorter than the options leaves the rest clear, e.g. 5 options with 3 marks
        // show rows 3 and 4 as clear.
        const bool on = i < chosen.size() && chosen[i];
        // Multiple lists show a check box on every row; single lists show an icon on the chosen
        // row only. Either way a chosen row is bold.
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
    // Re-applies the current search, so the new rows obey it.
    filter(search_->text());
    // As tall as the options need, 350 at most.
    const int rows = std::min(list_->count(), 12);
    // Sizes up to 12 rows, each at least 18 pixels, plus 4: three options with 20-pixel rows give
    // 64. An empty list still reserves one row of at least 18, e.g. 22 in all.
    list_->setMinimumHeight(std::max(1, rows) * std::max(18, list_->sizeHintForRow(0)) + 4);
    adjustSize();
}

void VeDropDownPopup::filter(const QString &text)
{
    // Bounded by both the row count and options_, so neither is indexed past its end when their
    // sizes differ.
    for (int i = 0; i < list_->count() && std::size_t(i) < options_.size(); ++i) {
        const auto &o = options_[std::size_t(i)];
        // An empty text keeps every row; otherwise the text may match inside either the text form
        // or the key, e.g. "ab" keeps the key "ABC".
        const bool keep =
            text.isEmpty() ||
            QString::fromStdString(o.toString()).contains(text, Qt::CaseInsensitive) ||
            QString::fromStdString(o.key).contains(text, Qt::CaseInsensitive);
        list_->setRowHidden(i, !keep);
    }
}

void VeDropDownPopup::choose(int row)
{
    // Turns away the -1 of no current row, rows past the options, and disabled options, so
    // onChosen only ever sees an enabled option's index.
    if (row < 0 || std::size_t(row) >= options_.size() || options_[std::size_t(row)].isDisabled())
        return;
    if (onChosen)
        onChosen(row);
}

bool VeDropDownPopup::eventFilter(QObject *watched, QEvent *event)
{
    // Events other than key presses pass through unchanged.
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == search_ && (key->key() == Qt::Key_Down || enter)) {
        // From the search box, Down goes to the options and Enter takes the first choosable one.
        int first = -1;
        // Scans in row order for the first row that is both visible and enabled.
        for (int i = 0; i < list_->count() && first < 0; ++i)
            if (!list_->isRowHidden(i) && (list_->item(i)->flags() & Qt::ItemIsEnabled))
                first = i;
        // With no such row the key is still swallowed, so it does nothing in the search box
        // either.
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
    // In the list, Enter or Space takes the current row through the same checks as a click.
    if (watched == list_ && (enter || key->key() == Qt::Key_Space)) {
        choose(list_->currentRow());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- VeFormDropDownState ---------------------------------------------------------------------

VeFormDropDownState::VeFormDropDownState(std::shared_ptr<VeFormDropDown> node, QWidget *parent)
    : VeFormItemSelectState(node, parent)
    , dropDown_(std::move(node))
{}

VeFormDecoration VeFormDropDownState::getDropdownDecoratorProps()
{
    VeFormDecoration decoration;
    // The clear action calls back into the subclass's clearChoice().
    decoration.showClear = true;
    decoration.onClear = [this] {
        clearChoice();
    };
    return decoration;
}

QWidget *VeFormDropDownState::builder()
{
    // eventFilter() and openPopup() rely on field_ from here on; both return early or skip while
    // it is null.
    field_ = new VeFormTextField(this);
    QLineEdit *edit = field_->edit();
    edit->setObjectName("dropDown");
    // Read-only: the text only shows the choice, and typing cannot change it.
    edit->setReadOnly(true);
    edit->setAccessibleName(accessibleTitle());
    edit->setPlaceholderText(tr("Choose"));
    formstyle::mediumTitle(edit);
    // Routes clicks and keys on the edit to eventFilter(), which opens the pop-up.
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
    if (field_->edit()->text() != text)
        field_->edit()->setText(text);
    field_->applyDecoration(getDropdownDecoratorProps());
    // An open pop-up follows model changes at once; setOptions() keeps its current row when that
    // row is still in range.
    if (popup_)
        popup_->setOptions(dropDown_->options, chosenMarks(), multiple());
}

bool VeFormDropDownState::eventFilter(QObject *watched, QEvent *event)
{
    if (field_ && watched == field_->edit()) {
        // A mouse release anywhere on the field opens the list, as do Space, F4 or Alt+Down.
        bool open = event->type() == QEvent::MouseButtonRelease;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            open = key->key() == Qt::Key_Space || key->key() == Qt::Key_F4 ||
                   (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier);
        }
        if (open) {
            openPopup();
            // Consumed, so the read-only edit does not handle the click or key as well.
            return true;
        }
    }
    return VeFormItemSelectState::eventFilter(watched, event);
}

void VeFormDropDownState::openPopup()
{
    // Does nothing before builder() has made the field.
    if (!field_)
        return;
    // Created once and reused; popup_ is a QPointer, so it reads null again if the widget is
    // destroyed.
    if (!popup_) {
        popup_ = new VeDropDownPopup(QString::fromStdString(dropDown_->name), this);
        // Row indexes equal option indexes, so the subclass can index its options directly.
        popup_->onChosen = [this](int index) {
            chosen(index);
        };
    }
    // Clearing the search first lets the filter inside setOptions() show every row.
    popup_->search()->clear();
    popup_->setOptions(dropDown_->options, chosenMarks(), multiple());
    // Placed under the field's bottom-left corner in screen coordinates, at least as wide as the
    // field and never narrower than 220.
    const QPoint below = field_->mapToGlobal(QPoint(0, field_->height()));
    popup_->setMinimumWidth(std::max(field_->width(), 220));
    popup_->move(below);
    popup_->show();
    // Focus starts in the search box, from which Down or Enter lead into the list.
    popup_->search()->setFocus();
}

QList<QWidget *> VeFormDropDownState::focusChain() const
{
    // A visible retry button takes precedence over the field.
    QList<QWidget *> out = VeFormItemSelectState::focusChain();
    if (!out.isEmpty())
        return out;
    return field_ && !field_->isHidden() ? QList<QWidget *>{field_->edit()} : QList<QWidget *>{};
}

// ---- FormSingleDropDownState -----------------------------------------------------------------

FormSingleDropDownState::FormSingleDropDownState(std::shared_ptr<VeFormSingleDropDown> node,
                                                 QWidget *parent)
    : VeFormDropDownState(node, parent)
    , single_(std::move(node))
{}

void FormSingleDropDownState::setDefaultValue()
{
    // Without a default key the selection is left alone.
    if (!single_->defaultValue)
        return;
    // The first option whose key matches is taken; an unmatched key is logged and the selection
    // stays as it was.
    for (const auto &o : single_->options) {
        if (o.key == *single_->defaultValue) {
            single_->selectedOption = o;
            return;
        }
    }
    log("no option with the key " + *single_->defaultValue, "VeFormSingleDropDown.setDefaultValue");
}

QString FormSingleDropDownState::closedText() const
{
    // An empty text lets the field's placeholder show when nothing is chosen.
    return single_->selectedOption ? QString::fromStdString(single_->selectedOption->key)
                                   : QString();
}

std::vector<bool> FormSingleDropDownState::chosenMarks() const
{
    // One mark per option, in option order, matched with compareFn; all marks are false when
    // nothing is chosen.
    std::vector<bool> out;
    for (const auto &o : single_->options)
        out.push_back(single_->selectedOption &&
                      VeFormDropDown::compareFn(o, *single_->selectedOption));
    return out;
}

void FormSingleDropDownState::chosen(int index)
{
    // at() throws for an index past the options; choose() in the pop-up passes only valid ones.
    const auto &option = single_->options.at(std::size_t(index));
    single_->selectedOption = option;
    redraw();
    log("selectedItem:" + option.toString());
    // A single choice closes the pop-up and returns focus to the field, while the multiple
    // drop-down leaves its pop-up open for more picks.
    if (popup_) {
        popup_->close();
        field_->edit()->setFocus();
    }
    onChange();
}

void FormSingleDropDownState::clearChoice()
{
    // Reached from the field's clear action.
    single_->selectedOption.reset();
    redraw();
    onChange();
}

// ---- VeFormMultipleDropDownState -------------------------------------------------------------

VeFormMultipleDropDownState::VeFormMultipleDropDownState(
    std::shared_ptr<VeFormMultipleDropDown> node, QWidget *parent)
    : VeFormDropDownState(node, parent)
    , multiple_(std::move(node))
{}

QString VeFormMultipleDropDownState::closedText() const
{
    QStringList keys;
    // Keys in stored order, joined, e.g. the keys A and C give "A, C".
    for (const auto &o : multiple_->selectedOptions)
        keys << QString::fromStdString(o.key);
    return keys.join(", ");
}

std::vector<bool> VeFormMultipleDropDownState::chosenMarks() const
{
    std::vector<bool> out;
    // An option is marked if compareFn matches it with any stored choice, so the work grows as
    // options times choices.
    for (const auto &o : multiple_->options) {
        bool on = false;
        for (const auto &s : multiple_->selectedOptions)
            on = on || VeFormDropDown::compareFn(o, s);
        out.push_back(on);
    }
    return out;
}

void VeFormMultipleDropDownState::chosen(int index)
{
    const auto &picked = multiple_->options.at(std::size_t(index));
    // The new list in option order: the picked option toggles.
    std::vector<VeKeyValueObjectOption> next;
    // The marks are read before anything changes, so the toggle is judged against the current
    // state.
    const auto marks = chosenMarks();
    for (std::size_t i = 0; i < multiple_->options.size(); ++i) {
        const auto &o = multiple_->options[i];
        // Each option equal to the picked one flips from the picked row's mark, and the others
        // keep their own. With marks [true, false, true], index 1 gives options 0, 1 and 2, while
        // index 0 leaves only option 2. The stored list therefore follows option order, not pick
        // order.
        const bool on =
            VeFormDropDown::compareFn(o, picked) ? !marks[std::size_t(index)] : marks[i];
        if (on)
            next.push_back(o);
    }
    changed(std::move(next));
}

void VeFormMultipleDropDownState::clearChoice()
{
    // Clearing takes the same path, so it also redraws, logs and notifies.
    changed({});
}

void VeFormMultipleDropDownState::changed(std::vector<VeKeyValueObjectOption> selected)
{
    // The whole list is replaced, never edited in place.
    multiple_->selectedOptions = std::move(selected);
    redraw();
    std::string text = "(";
    for (std::size_t i = 0; i < multiple_->selectedOptions.size(); ++i)
        text += (i ? ", " : "") + multiple_->selectedOptions[i].toString();
    // Logs the text forms in parentheses, e.g. two options x and y give "(x, y)".
    log(text + ")");
    onChange();
}

// ---- VeCheckMark -----------------------------------------------------------------------------

VeCheckMark::VeCheckMark(Shape shape, QWidget *parent)
    : QAbstractButton(parent)
    , shape_(shape)
    , fill_(formstyle::primary())
{
    // Qt's own toggle on a click changes only isChecked(); the drawn state and mark() come from
    // ticked_, which only setMark() sets.
    setCheckable(true);
    // Strong focus lets both Tab and clicks focus the mark, so focusChain() can list it.
    setFocusPolicy(Qt::StrongFocus);
}

void VeCheckMark::setMark(std::optional<bool> ticked, const QColor &fill)
{
    ticked_ = ticked;
    fill_ = fill;
    // An indeterminate mark counts as unchecked for QAbstractButton.
    setChecked(ticked.value_or(false));
    update();
}

void VeCheckMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is inset 3 pixels on each side: 16 by 16 at the 22 by 22 size hint.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    const bool indeterminate = !ticked_.has_value();
    const bool on = ticked_.value_or(false);
    if (shape_ == Shape::square) {
        // Ticked or indeterminate squares are filled with fill_; a clear square has only a grey
        // outline.
        p.setPen(QPen(on || indeterminate ? fill_ : QColor(0x61, 0x61, 0x61), 2));
        p.setBrush(on || indeterminate ? fill_ : QColor(Qt::transparent));
        p.drawRoundedRect(r, 2, 2);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick is three points given as fractions of the box, so it scales with the widget;
        // the indeterminate state draws a dash 4 pixels in from each side instead.
        if (on)
            p.drawPolyline(QPolygonF{{r.left() + r.width() * 0.2, r.center().y()},
                                     {r.left() + r.width() * 0.42, r.bottom() - r.height() * 0.22},
                                     {r.right() - r.width() * 0.18, r.top() + r.height() * 0.22}});
        else if (indeterminate)
            p.drawLine(QPointF(r.left() + 4, r.center().y()),
                       QPointF(r.right() - 4, r.center().y()));
    } else {
        // A circle with a one-unit black outline; a chosen radio is a filled circle.
        p.setPen(QPen(Qt::black, 1));
        // An indeterminate mark fills the whole circle with fill_, which refreshControl() sets to
        // grey for disabled entries.
        p.setBrush(indeterminate ? fill_ : QColor(Qt::transparent));
        p.drawEllipse(r);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill_);
            // The inner dot is inset by a further 3 pixels: 10 by 10 at the size hint.
            p.drawEllipse(r.adjusted(3, 3, -3, -3));
        } else if (indeterminate) {
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(r.left() + 4, r.center().y()),
                       QPointF(r.right() - 4, r.center().y()));
        }
    }
    // Focus is shown by a dotted frame drawn over the mark, on the widget's edge.
    if (hasFocus()) {
        p.setPen(QPen(formstyle::primary(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// ---- VeFormMultipleButtonsState --------------------------------------------------------------

VeFormMultipleButtonsState::VeFormMultipleButtonsState(std::shared_ptr<VeFormMultipleButtons> node,
                                                       QWidget *parent)
    : VeFormItemSelectState(node, parent)
    , buttons_(std::move(node))
{
    // The controller belongs to the shared node and may outlive this view, so the callback holds a
    // guarded pointer and does nothing once the view is gone.
    QPointer<VeFormMultipleButtonsState> self(this);
    buttons_->controller.onChanged = [self] {
        if (self)
            self->redraw();
    };
}

VeFormMultipleButtonsState::~VeFormMultipleButtonsState() = default;

std::optional<std::int64_t> VeFormMultipleButtonsState::getMaxSelect() const
{
    // Scans every rule and keeps only the last min-max rule; earlier ones are ignored.
    std::shared_ptr<VeFormItemRuleMinMax> last;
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
    // The layout is owned by group_, and buildEntries() finds it again through group_->layout().
    new FlowLayout(group_, 10);
    buildEntries();
    return group_;
}

void VeFormMultipleButtonsState::buildEntries()
{
    // Deleting the old entries also deletes their child marks and labels, which is why all three
    // lists are cleared together.
    auto *flow = static_cast<FlowLayout *>(group_->layout());
    for (QWidget *w : std::as_const(entries_))
        delete w;
    // Without marks each option becomes a checkable push button; with marks it becomes a row
    // holding a VeCheckMark and a clickable label.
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
        // Radio groups draw circles and the others squares.
        auto *mark = new VeCheckMark(
            buttons_->isRadio() ? VeCheckMark::Shape::circle : VeCheckMark::Shape::square, row);
        mark->setObjectName("mark");
        mark->setAccessibleName(key);
        auto *text = new QLabel(key, row);
        text->setObjectName("text");
        // Clicks on the label reach eventFilter() and count as taps on the row.
        text->installEventFilter(this);
        line->addWidget(mark);
        line->addWidget(text);
        connect(mark, &VeCheckMark::clicked, this, [this, index] {
            // Runs only when marks() is true, which among these classes holds for
            // VeFormCheckBoxState and its subclass VeFormRadioState.
            auto *self = static_cast<VeFormCheckBoxState *>(this);
            // Asks for the opposite of the drawn state, read from the model-driven mark and not
            // from Qt's checked flag.
            self->onChanged(!marks_.at(index)->mark().value_or(false), index);
        });
        flow->addWidget(row);
        entries_.append(row);
        marks_.append(mark);
        texts_.append(text);
    }
    // Option indexes of disabled check-box and radio options cannot be chosen.
    if (marks()) {
        // Rebuilt each time the entries are built, so it tracks the current options; button groups
        // leave it untouched.
        buttons_->controller.disabledIndexes.clear();
        for (std::size_t i = 0; i < buttons_->options.size(); ++i)
            if (buttons_->options[i].isDisabled())
                buttons_->controller.disabledIndexes.insert(int(i));
    }
    // Listeners rebuild the focus order from the new entries.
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
    // A changed option count rebuilds every entry before styling; with an equal count the existing
    // widgets and their texts are kept.
    if (std::size_t(entries_.size()) != buttons_->options.size())
        buildEntries();
    for (int i = 0; i < entries_.size(); ++i) {
        const bool selected = isEntrySelected(i);
        // Only mark rows get the disabled look.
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
            // Set only when the text differs, so an unchanged button is not restyled.
            if (button->styleSheet() != style)
                button->setStyleSheet(style);
            continue;
        }
        const QColor fill = disabled ? formstyle::disabledGrey() : formstyle::primary();
        // A disabled entry shows neither ticked nor clear, drawn in grey, and as a disabled widget
        // it cannot be clicked or focused.
        marks_[i]->setMark(disabled ? std::nullopt : std::optional<bool>(selected), fill);
        marks_[i]->setEnabled(!disabled);
        formstyle::mediumLabel(texts_[i], disabled);
    }
}

void VeFormMultipleButtonsState::entryTapped(int index)
{
    // Indexes outside the options are ignored.
    if (index < 0 || std::size_t(index) >= buttons_->options.size())
        return;
    // Disabled entries only redraw, which resets any state the widget toggled on its own back to
    // the model's.
    if (buttons_->controller.disabledIndexes.count(index)) {
        redraw();
        return;
    }
    const bool wasSelected = isEntrySelected(index);
    bool selected = !wasSelected;
    // The cap only blocks new ticks in groups that allow more than one choice. With a cap of 2 and
    // two entries chosen, a third tap only redraws, while unselecting always goes through.
    if (!buttons_->isRadio() && selected) {
        const auto cap = getMaxSelect();
        if (cap && std::int64_t(buttons_->controller.selectedIndexes.size()) >= *cap) {
            redraw(); // at the cap: the selection does not change
            return;
        }
    }
    onSelected(QString::fromStdString(buttons_->options[std::size_t(index)].key), index, selected);
}

void VeFormMultipleButtonsState::selectOnly(int index)
{
    // Radio groups first erase every other index and keep this one, e.g. the set {1, 3} and index
    // 3 leave {3} before selectIndex().
    if (buttons_->isRadio()) {
        auto &set = buttons_->controller.selectedIndexes;
        // erase() returns the next iterator, so the loop advances on either branch.
        for (auto it = set.begin(); it != set.end();)
            it = *it == index ? std::next(it) : set.erase(it);
    }
    buttons_->controller.selectIndex(index);
}

// Shared end of every tap: the model changes first, then redraw(), then onChange().
void VeFormMultipleButtonsState::onSelected(const QString &, int index, bool selected)
{
    if (selected)
        selectOnly(index);
    else
        buttons_->controller.unselectIndex(index);
    redraw();
    onChange();
}

bool VeFormMultipleButtonsState::eventFilter(QObject *watched, QEvent *event)
{
    // Only releases on this group's labels count; every other event goes to the base.
    if (event->type() == QEvent::MouseButtonRelease) {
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
    // Mark groups offer only enabled marks, in option order; button groups offer all their
    // buttons.
    if (marks()) {
        for (auto *mark : marks_)
            if (mark->isEnabled())
                out.append(mark);
        return out;
    }
    return entries_;
}

// ---- VeFormCheckBoxState ---------------------------------------------------------------------

VeFormCheckBoxState::VeFormCheckBoxState(std::shared_ptr<VeFormCheckBox> node, QWidget *parent)
    : VeFormMultipleButtonsState(node, parent)
{}

QWidget *VeFormCheckBoxState::builder()
{
    // marks() already makes the base build rows of marks, so nothing more is needed here.
    return VeFormMultipleButtonsState::builder();
}

void VeFormCheckBoxState::onChanged(bool value, int index)
{
    auto &c = buttons_->controller;
    // A disabled entry only redraws, which puts its mark back to the model's state.
    if (c.disabledIndexes.count(index)) {
        redraw();
        return;
    }
    // The cap holds for the marks as for the rows.
    if (value && !buttons_->isRadio()) {
        const auto cap = getMaxSelect();
        if (cap && std::int64_t(c.selectedIndexes.size()) >= *cap) {
            redraw();
            return;
        }
    }
    // A tick selects the entry, alone in a radio group; a clear removes it from the set.
    if (value)
        selectOnly(index);
    else
        c.unselectIndex(index);
    redraw();
    onChange();
    // Logs the last chosen index and then the set, e.g. "2 {0, 2}", or "null {}" when nothing is
    // chosen.
    std::string set = "{";
    bool first = true;
    for (int i : c.selectedIndexes) {
        set += (first ? "" : ", ") + std::to_string(i);
        first = false;
    }
    log((c.lastSelectedIndex ? std::to_string(*c.lastSelectedIndex) : std::string("null")) + " " +
        set + "}");
}

} // namespace cuewise
