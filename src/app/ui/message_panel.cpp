/*
 * Builds the speaker-message panel and the toolbar button that opens it. Each panel action goes
 * through SpeakerMessages with the view-model, and any refusal text it returns, or the message of
 * an exception it throws, lands in the single error label through report. refresh reads
 * vm.speakerMessage back into the widgets: the Focus and Blackout checks, the status line, the
 * dark marker and the saved list, each changed only when its value differs. messageEntry and
 * refreshMessageEntry keep the bubble button's icon in step with blackout.
 */
#include "app/ui/message_panel.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/speaker_message.h"
#include "app/ui/ui_helpers.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace cuewise {

namespace {

// The order must match colors_, because chosenColor maps the checked swatch at index i back to
// kColors[i]; the first entry is checked at start.
const char *const kColors[] = {"white", "yellow", "red", "green"};

// A text-only button of fixed height and slim padding; swatch replaces its style sheet afterwards.
QToolButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setStyleSheet("QToolButton { padding: 0px 2px; }");
    return b;
}

// A swatch: the colour's name on a dark plate in that colour.
QToolButton *swatch(QWidget *parent, const char *color)
{
    // The object name is "messageColor_" followed by the colour; the temporary string lives to the
    // end of the full expression, so c_str() stays valid for the call.
    auto *b = button(parent, (std::string("messageColor_") + color).c_str(), color);
    b->setCheckable(true);
    // The colour's name is written in that colour on a fixed dark plate, and the checked swatch
    // gets a blue border.
    b->setStyleSheet(QString("QToolButton { color: %1; background: #222; border: 2px solid #222;"
                             " padding: 1px 4px; } QToolButton:checked { border-color: #4A90E2; }")
                         .arg(QColor::fromRgba(messageColorValue(color)).name()));
    return b;
}

} // namespace

MessagePanel::MessagePanel(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
    , vm_(vm)
{
    setObjectName("messagePanel");
    setAutoFillBackground(true);
    ui::setRole(this, QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
    ui::setRole(this, QPalette::WindowText, Qt::black);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(3);

    auto *first = new QHBoxLayout;
    text_ = new QLineEdit(this);
    text_->setObjectName("messageText");
    text_->setPlaceholderText("Message for the speaker");
    auto *showButton = button(this, "messageShow", "Show");
    first->addWidget(text_, 1);
    first->addWidget(showButton);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(2);
    auto *group = new QButtonGroup(this);
    // Exclusive: checking one swatch unchecks the others, and clicking the checked one leaves it
    // checked.
    group->setExclusive(true);
    for (const char *c : kColors) {
        auto *b = swatch(this, c);
        group->addButton(b);
        colors_.push_back(b);
        second->addWidget(b);
    }
    colors_.front()->setChecked(true);
    hex_ = new QLineEdit(this);
    hex_->setObjectName("messageHexColor");
    hex_->setPlaceholderText("#RRGGBB");
    // Seven characters hold a hash and six hex digits.
    hex_->setMaxLength(7);
    second->addWidget(hex_, 1);
    column->addLayout(second);

    auto *third = new QHBoxLayout;
    third->setSpacing(2);
    auto *hideButton = button(this, "messageHide", "Hide");
    auto *flash = button(this, "messageFlash", "Flash");
    focus_ = button(this, "messageFocus", "Focus");
    focus_->setCheckable(true);
    blackout_ = button(this, "messageBlackout", "Blackout");
    blackout_->setCheckable(true);
    auto *save = button(this, "messageSave", "Save");
    auto *remove = button(this, "messageDelete", "Delete");
    auto *close = button(this, "messageClose", "Close");
    for (QToolButton *b : {hideButton, flash, focus_, blackout_, save, remove, close})
        third->addWidget(b);
    third->addStretch();
    column->addLayout(third);

    auto *status = new QHBoxLayout;
    now_ = new QLabel(this);
    now_->setObjectName("messageNow");
    // The room's message may come from another console: shown as typed, never as markup.
    now_->setTextFormat(Qt::PlainText);
    now_->setWordWrap(true);
    // The ignored horizontal policy keeps a long message from widening the panel; word wrap
    // carries it onto more lines.
    now_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dark_ = new QLabel("\u25CF displays dark", this);
    dark_->setObjectName("messageDark");
    dark_->setStyleSheet("QLabel { color: #D0021B; font-weight: bold; }");
    dark_->setToolTip("The displays are blacked out");
    status->addWidget(now_, 1);
    status->addWidget(dark_);
    column->addLayout(status);
    error_ = new QLabel(this);
    error_->setObjectName("messageError");
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setStyleSheet("QLabel { color: #B00020; }");
    error_->hide();
    column->addWidget(error_);

    saved_ = new QListWidget(this);
    saved_->setObjectName("savedMessages");
    // The saved list ignores its own height hint and takes what its stretch of 1 leaves in the
    // column.
    saved_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(saved_, 1);

    // Enter and Show both read the text and the chosen colour at the moment of the action.
    QObject::connect(text_, &QLineEdit::returnPressed, this,
                     [this] { showMessage(text_->text().toStdString(), chosenColor()); });
    // A paste keeps its words, not its line breaks or other control characters.
    QObject::connect(text_, &QLineEdit::textEdited, this, [this](const QString &t) {
        // The text is replaced only when cleaning removed something; setText does not emit
        // textEdited, so this does not call itself again.
        const QString clean = QString::fromStdString(withoutControlCharacters(t.toStdString()));
        if (clean != t)
            text_->setText(clean);
    });
    QObject::connect(showButton, &QToolButton::clicked, this,
                     [this] { showMessage(text_->text().toStdString(), chosenColor()); });
    QObject::connect(hideButton, &QToolButton::clicked, this,
                     [this] { report(SpeakerMessages::hide(vm_)); });
    QObject::connect(flash, &QToolButton::clicked, this,
                     [this] { report(SpeakerMessages::flash(vm_)); });
    // clicked carries the button's new check state; refresh later sets the check back to what the
    // model holds.
    QObject::connect(focus_, &QToolButton::clicked, this,
                     [this](bool on) { report(SpeakerMessages::setFocus(vm_, on)); });
    QObject::connect(blackout_, &QToolButton::clicked, this,
                     [this](bool on) { report(SpeakerMessages::setBlackout(vm_, on)); });
    // A failing save is caught and shown with a "Not saved: " prefix instead of leaving the slot.
    QObject::connect(save, &QToolButton::clicked, this, [this] {
        try {
            report(SpeakerMessages::addSaved(vm_, text_->text().toStdString(), chosenColor()));
        } catch (const std::exception &e) {
            report(std::string("Not saved: ") + e.what());
        }
    });
    QObject::connect(remove, &QToolButton::clicked, this, [this] {
        // With no row selected currentRow is -1 and nothing is deleted; a successful delete shows
        // up in the list on a later refresh.
        const int row = saved_->currentRow();
        if (row < 0)
            return;
        try {
            SpeakerMessages::deleteSaved(vm_, std::size_t(row));
        } catch (const std::exception &e) {
            report(std::string("Not deleted: ") + e.what());
        }
    });
    QObject::connect(close, &QToolButton::clicked, this,
                     [this] { SpeakerMessages::togglePanel(vm_); });
    // One click on a saved message shows it.
    QObject::connect(saved_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The row is checked against the model's list, since the widget shows the list as of the
        // last refresh.
        const int row = saved_->row(item);
        const auto &list = vm_.speakerMessage.saved;
        if (row < 0 || std::size_t(row) >= list.size())
            return;
        const SavedMessage m = list[std::size_t(row)];
        text_->setText(QString::fromStdString(m.text));
        showMessage(m.text, m.color);
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName("messageEscape");
    // Escape is heard only while focus is inside the panel, and it only closes an open panel.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] {
        if (vm_.speakerMessage.panelOpen)
            SpeakerMessages::togglePanel(vm_);
    });
    // The panel starts hidden.
    hide();
}

// A non-empty hex field, trimmed, wins over the swatches and is passed on as typed; otherwise the
// checked swatch's name, or "white" if none is checked.
std::string MessagePanel::chosenColor() const
{
    const QString hex = hex_->text().trimmed();
    if (!hex.isEmpty())
        return hex.toStdString();
    for (std::size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i]->isChecked())
            return kColors[i];
    return "white";
}

void MessagePanel::showMessage(const std::string &text, const std::string &color)
{
    report(SpeakerMessages::show(vm_, text, color));
}

void MessagePanel::report(const std::optional<std::string> &refusal)
{
    // An empty optional clears and hides the label; a value shows it.
    error_->setText(QString::fromStdString(refusal.value_or("")));
    ui::setShown(error_, refusal.has_value());
}

// Focus goes to the text, which is all selected, so typing replaces the previous message.
void MessagePanel::opened()
{
    text_->setFocus(Qt::OtherFocusReason);
    text_->selectAll();
}

void MessagePanel::refresh(const EventTimerViewMdl &vm, double h)
{
    // Small windows get small text rather than cut buttons.
    const int px = std::clamp(int(0.055 * h), 7, 16);
    if (px != fontPx_) {
        fontPx_ = px;
        ui::setPixelSize(this, px);
        // Every descendant gets the same pixel size as the panel, and only when the size changes.
        for (QWidget *w : findChildren<QWidget *>())
            ui::setPixelSize(w, px);
    }
    const auto &current = vm.speakerMessage.current;
    const bool blackout = current && current->blackout;
    // Both checks follow the current message; with no current message, Focus and Blackout are off.
    if (focus_->isChecked() != (current && current->focus))
        focus_->setChecked(current && current->focus);
    if (blackout_->isChecked() != blackout)
        blackout_->setChecked(blackout);
    ui::setShown(dark_, blackout);
    std::string now;
    if (const SpeakerMessage *m = SpeakerMessages::shown(vm))
        now = "On screens: \u201C" + m->text + "\u201D";
    else
        now = "On screens: no message";
    // The seen count is added only while there is a current message, for example "… · seen on 2 of
    // 3 displays".
    if (current)
        now += " \u00B7 seen on " + std::to_string(SpeakerMessages::seenCount(vm)) + " of " +
               std::to_string(vm.displayCount) + " displays";
    if (now != shownNow_) {
        shownNow_ = now;
        now_->setText(QString::fromStdString(now));
    }
    // The saved list is rebuilt only when it changed.
    const auto &saved = vm.speakerMessage.saved;
    // Unchanged means the same count in the widget, the same count as last built, and the same
    // text row by row; the comparison does not look at colours.
    bool same = saved.size() == std::size_t(saved_->count()) && savedShown_ == saved.size();
    for (std::size_t i = 0; same && i < saved.size(); ++i)
        same = saved_->item(int(i))->text().toStdString() == saved[i].text;
    if (!same) {
        // Clearing drops the selection along with the old rows.
        saved_->clear();
        for (const SavedMessage &m : saved) {
            auto *item = new QListWidgetItem(QString::fromStdString(m.text), saved_);
            const QColor c = QColor::fromRgba(messageColorValue(m.color));
            // Each row shows the message's colour as its background, with the text in the plate
            // colour worked out from it.
            item->setForeground(QColor::fromRgba(messagePlateColor(messageColorValue(m.color))));
            item->setBackground(c);
        }
        savedShown_ = saved.size();
    }
}

namespace {

// A speech bubble with two lines of text; a red dot in its corner while the displays are dark.
QIcon bubbleIcon(bool dark)
{
    // Drawn once on a 44-pixel square; the entry shows it at 22, half that size.
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 3.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(4, 6, 36, 24), 6, 6);
    bubble.moveTo(12, 30);
    bubble.lineTo(10, 40);
    bubble.lineTo(20, 30);
    // simplified merges the rectangle and tail into one outline, so the seam between them is not
    // stroked.
    p.drawPath(bubble.simplified());
    p.drawLine(QPointF(11, 15), QPointF(33, 15));
    p.drawLine(QPointF(11, 22), QPointF(27, 22));
    if (dark) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x02, 0x1B));
        // The dot overlaps the bubble's lower right corner.
        p.drawEllipse(QRectF(28, 24, 16, 16));
    }
    return QIcon(pixmap);
}

} // namespace

QToolButton *messageEntry(EventTimerViewMdl &vm, QWidget *bar)
{
    // The "dark" property records which icon is showing, so refreshMessageEntry can skip
    // redrawing.
    auto *entry = new QToolButton(bar);
    entry->setObjectName("messageToggle");
    entry->setToolTip("Message");
    entry->setAccessibleName("Message");
    entry->setIcon(bubbleIcon(false));
    entry->setIconSize(QSize(22, 22));
    entry->setProperty("dark", false);
    entry->setAutoRaise(true);
    entry->setFocusPolicy(Qt::NoFocus);
    entry->setCursor(Qt::PointingHandCursor);
    // The connection is tied to bar as its context and ends when bar is destroyed.
    QObject::connect(entry, &QToolButton::clicked, bar,
                     [&vm] { SpeakerMessages::togglePanel(vm); });
    return entry;
}

void refreshMessageEntry(QToolButton *entry, const EventTimerViewMdl &vm)
{
    const auto &current = vm.speakerMessage.current;
    // The dot: the displays are dark.
    const bool dark = current && current->blackout;
    // The icon and description are rebuilt only when blackout flips.
    if (entry->property("dark").toBool() == dark)
        return;
    entry->setProperty("dark", dark);
    entry->setIcon(bubbleIcon(dark));
    entry->setAccessibleDescription(dark ? "The displays are dark" : "");
}

} // namespace cuewise
