/*
 * Builds the console's room-health widgets and the display-side overlays, all driven by the
 * RoomHealth state in the view model. DisplaysPanel lists one DisplayRow per entry in
 * vm.health->rows, adding rows as the list grows and refreshing each from its entry by position.
 * UntilBar reads an HH:MM time and hands it to countUntil, keeping its own open_ flag in step with
 * health->untilBarOpen. TimeOfDayLine and LocateFlash appear only off the console: one shows the
 * time of day, the other a blinking border with the device name while locating. Each widget is
 * built once and then updated through refresh.
 */
#include "app/ui/room_health_views.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_health.h"
#include "app/ui/ui_helpers.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace cuewise {

namespace {

// Mark and text colours: kInStep for a reporting display, kBehind for a disconnected, stale or
// late one, kQuiet for a connected display that has not reported.
const QColor kInStep(0x2e, 0x7d, 0x32);
const QColor kBehind(0xc6, 0x28, 0x28);
const QColor kQuiet(0x75, 0x75, 0x75);

// Below 10 one decimal is kept, from 10 up the value is rounded: 4.26 gives "4.3 ms", 123.6 gives
// "124 ms".
QString ms(double v)
{
    return v < 10 ? QString::number(v, 'f', 1) + " ms" : QString::number(std::lround(v)) + " ms";
}

// A one-line text that ends in "…" when its space is short, never cut mid-letter.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Draws the elided text itself instead of letting QLabel paint, vertically centred, in the
    // foreground role's colour so palette colours set on the label still apply.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), int(alignment()) | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// Formats a server time in milliseconds as local HH:mm; the fraction of a millisecond is dropped.
QString clockText(double serverMs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(serverMs)).toString("HH:mm");
}

} // namespace

// The row is tied to one display id for its whole life; Locate passes that id to
// RoomHealth::locate.
DisplayRow::DisplayRow(EventTimerViewMdl &vm, std::string id, QWidget *parent)
    : QFrame(parent)
    , vm_(vm)
    , id_(std::move(id))
{
    setObjectName("displayRow");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    ui::setRole(this, QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    mark_ = new QLabel(this);
    mark_->setObjectName("displayMark");
    name_ = new ElidedLabel(this);
    name_->setObjectName("displayName");
    name_->setTextFormat(Qt::PlainText);
    // An ignored horizontal policy lets the name shrink below its text width, where ElidedLabel
    // adds the ellipsis instead of widening the panel.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail_ = new ElidedLabel(this);
    detail_->setObjectName("displayDetail");
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    locate_ = new QToolButton(this);
    locate_->setText("Locate");
    locate_->setObjectName("locateButton");
    locate_->setFocusPolicy(Qt::NoFocus);
    locate_->setCursor(Qt::PointingHandCursor);
    locate_->setStyleSheet("QToolButton { border: 1px solid #888; border-radius: 3px; "
                           "padding: 1px 5px; background: white; color: black; }"
                           "QToolButton:disabled { color: #9e9e9e; border-color: #ccc; }");
    QObject::connect(locate_, &QToolButton::clicked, this,
                     [this] { RoomHealth::locate(vm_, id_); });
    for (QLabel *l : {mark_, name_, detail_})
        ui::setRole(l, QPalette::WindowText, Qt::black);
    grid->addWidget(mark_, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(locate_, 0, 2);
    // The detail runs under the button too: it is the longer line.
    grid->addWidget(detail_, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
}

void DisplayRow::refresh(const DisplayHealthRow &row, int pixels)
{
    // The first match wins: not connected or stale gives kBehind, then having a report gives
    // kInStep, otherwise kQuiet.
    const QColor colour = !row.connected   ? kBehind
                          : row.stale      ? kBehind
                          : row.lastReport ? kInStep
                                           : kQuiet;
    ui::setText(mark_, "●");
    ui::setRole(mark_, QPalette::WindowText, colour);
    ui::setPixelSize(mark_, pixels);
    ui::setPixelSize(name_, pixels, 700);
    // Detail and button use four fifths of the row size, at least 9 pixels: 14 gives 11, 10 gives
    // 8 raised to 9.
    ui::setPixelSize(detail_, std::max(9, pixels * 4 / 5));
    ui::setPixelSize(locate_, std::max(9, pixels * 4 / 5));
    const QString name = QString::fromStdString(row.name);
    const QString view = QString::fromStdString(row.view);
    ui::setText(name_, name);
    // A display names itself: its name is text, never markup.
    name_->setToolTip(QStringLiteral("<qt>%1</qt>").arg((name + " · " + view).toHtmlEscaped()));
    QString detail;
    // Three cases: gone, connected but silent, and reporting, where the parts are joined with " ·
    // ".
    if (!row.connected) {
        detail = "not connected since " + clockText(row.goneSinceMs.value_or(0));
    } else if (!row.lastReport) {
        detail = "connected · reports nothing";
    } else {
        QStringList parts;
        // Most screens are displays: only a speaker view says what it is.
        if (row.view == "speaker")
            parts << view;
        // A stale row says "behind" when its last lag is above RoomHealth::kBehindMs, and "silent"
        // otherwise, including when no lag is known.
        if (row.stale)
            parts << (row.lagMs && *row.lagMs > RoomHealth::kBehindMs ? "behind" : "silent");
        const auto worst = row.worstLagMs();
        // The worst lag is added only when it exceeds the current one. chopped(3) drops " ms" from
        // the first figure, so lag 4.3 with worst 12 reads "lag 4.3 · worst 12 ms".
        if (!row.lagMs)
            parts << "lag –";
        else if (!worst || *worst <= *row.lagMs)
            parts << "lag " + ms(*row.lagMs);
        else
            parts << "lag " + ms(*row.lagMs).chopped(3) + " · worst " + ms(*worst);
        detail = parts.join(" · ");
    }
    ui::setRole(detail_, QPalette::WindowText, row.stale || !row.connected ? kBehind : Qt::black);
    ui::setText(detail_, detail);
    detail_->setToolTip(row.rttMs ? "round trip " + ms(*row.rttMs) : QString());
    // Locate is usable only while the display is connected.
    locate_->setEnabled(row.connected);
}

DisplaysPanel::DisplaysPanel(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
    , vm_(vm)
{
    setObjectName("displaysPanel");
    setAutoFillBackground(true);
    ui::setRole(this, QPalette::Window, Qt::white);
    ui::setRole(this, QPalette::WindowText, Qt::black);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(3);
    auto *head = new QHBoxLayout;
    head->setSpacing(4);
    title_ = new QLabel("Displays", this);
    title_->setObjectName("displaysTitle");
    timeOfDay_ = new QToolButton(this);
    timeOfDay_->setObjectName("timeOfDayToggle");
    timeOfDay_->setText("Time of day");
    timeOfDay_->setCheckable(true);
    timeOfDay_->setFocusPolicy(Qt::NoFocus);
    timeOfDay_->setToolTip("Show the time of day under the digits on every display");
    QObject::connect(timeOfDay_, &QToolButton::clicked, this,
                     [this](bool on) { RoomHealth::setTimeOfDay(vm_, on); });
    auto *close = new QToolButton(this);
    close->setObjectName("displaysClose");
    close->setText("×");
    close->setAccessibleName("Close");
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    QObject::connect(close, &QToolButton::clicked, this, [this] { toggle(vm_); });
    head->addWidget(title_);
    head->addStretch();
    head->addWidget(timeOfDay_);
    head->addWidget(close);
    column->addLayout(head);
    summary_ = new ElidedLabel(this);
    summary_->setObjectName("displaysSummary");
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(summary_);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("displaysScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(3);
    empty_ = new QLabel("No display in the room", inner);
    empty_->setObjectName("displaysEmpty");
    empty_->setWordWrap(true);
    list_->addWidget(empty_);
    list_->addStretch();
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
}

// panelOpen is only a request. The panel shows when it is set on a console that is not showing the
// Event ID and not in update mode.
bool DisplaysPanel::isOpen(const EventTimerViewMdl &vm)
{
    return vm.health->panelOpen && vm.isConsole() && !vm.isShowEventId && !vm.isUpdate;
}

// Opening closes the preset panel if it is open; closing leaves the presets alone. One
// notifyListeners covers both changes.
void DisplaysPanel::toggle(EventTimerViewMdl &vm)
{
    vm.health->panelOpen = !vm.health->panelOpen;
    // One panel at a time beside the clock.
    if (vm.health->panelOpen && vm.isPresetsOpen)
        vm.changPresetsOpen();
    vm.notifyListeners();
}

void DisplaysPanel::refresh(const EventTimerViewMdl &vm, double h)
{
    const RoomHealth &health = *vm.health;
    // Text follows the screen height, 4.5 % of it within 11 to 20 pixels: h = 300 gives 13, h =
    // 1080 gives 20.
    const int pixels = std::clamp(int(0.045 * h), 11, 20);
    // Beside running digits and their controls, the rows still get room for a name and a lag.
    if (parentWidget()) {
        // 40 % of the parent's width, capped at 200: a 400-wide parent gives 160, an 800-wide one
        // gives 200. The minimum is set only on a change, to avoid needless relayouts.
        const int least = std::min(200, parentWidget()->width() * 40 / 100);
        if (minimumWidth() != least)
            setMinimumWidth(least);
    }
    ui::setPixelSize(title_, pixels + 2, 700);
    ui::setPixelSize(summary_, pixels);
    ui::setPixelSize(timeOfDay_, std::max(9, pixels * 4 / 5));
    ui::setPixelSize(empty_, pixels);
    // The button follows the model, not the click. A click the model did not take is put back on
    // the next refresh.
    if (timeOfDay_->isChecked() != health.options.timeOfDay)
        timeOfDay_->setChecked(health.options.timeOfDay);
    const std::string summary = health.summary();
    ui::setText(summary_, QString::fromStdString(summary));
    ui::setRole(summary_, QPalette::WindowText, health.behindCount() > 0 ? kBehind : Qt::black);
    // The band under the clock sums the room up; here only when there is room for it.
    ui::setShown(summary_, !summary.empty() && h >= 450);
    ui::setShown(empty_, health.rows.empty());
    // Rows only ever come (a display that left keeps its row): made for the new ones.
    while (rows_.size() < health.rows.size()) {
        // New rows go before the trailing stretch, after empty_ and the earlier rows. Rows are
        // matched to health.rows by position, and each keeps the id it was made with.
        auto *row = new DisplayRow(vm_, health.rows[rows_.size()].id, list_->parentWidget());
        list_->insertWidget(list_->count() - 1, row);
        rows_.push_back(row);
    }
    // Stops at the shorter of the two lists.
    for (std::size_t i = 0; i < rows_.size() && i < health.rows.size(); ++i)
        rows_[i]->refresh(health.rows[i], pixels);
}

UntilBar::UntilBar(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
    , vm_(vm)
{
    setObjectName("untilBar");
    setAutoFillBackground(true);
    ui::setRole(this, QPalette::Window, Qt::white);
    ui::setRole(this, QPalette::WindowText, Qt::black);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    auto *label = new QLabel("Until", this);
    label->setObjectName("untilLabel");
    time_ = new QLineEdit(this);
    time_->setObjectName("untilTime");
    time_->setPlaceholderText("HH:MM");
    time_->setInputMask("99:99");
    time_->setMaxLength(5);
    set_ = new QPushButton("Count", this);
    set_->setObjectName("untilSet");
    set_->setFocusPolicy(Qt::NoFocus);
    auto *cancel = new QToolButton(this);
    cancel->setObjectName("untilCancel");
    cancel->setText("×");
    cancel->setAutoRaise(true);
    cancel->setFocusPolicy(Qt::NoFocus);
    error_ = new ElidedLabel(this);
    error_->setObjectName("untilError");
    error_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui::setRole(error_, QPalette::WindowText, kBehind);
    row->addWidget(label);
    row->addWidget(time_);
    row->addWidget(set_);
    row->addWidget(error_, 1);
    row->addWidget(cancel);
    QObject::connect(set_, &QPushButton::clicked, this, [this] { submit(); });
    QObject::connect(time_, &QLineEdit::returnPressed, this, [this] { submit(); });
    QObject::connect(cancel, &QToolButton::clicked, this, [this] { close(); });
    hide();
}

// Sets the model flag without notifying; the caller or the next refresh carries it on.
void UntilBar::open()
{
    open_ = true;
    vm_.health->untilBarOpen = true;
    error_->clear();
    // With the input mask an empty field reads ":", so only a blank field is prefilled.
    if (time_->text() == ":") {
        // The next whole quarter of an hour: the common end of a talk.
        const QTime now = QTime::currentTime();
        // Minutes since midnight plus 15, floored to a quarter and wrapped at midnight: 10:07
        // gives 622, then 615 (10:15); 10:15 gives 10:30; 23:50 gives 1445, then 1440, then 0
        // (00:00).
        const int minutes = (now.hour() * 60 + now.minute() + 15) / 15 * 15 % (24 * 60);
        time_->setText(QTime(minutes / 60, minutes % 60).toString("HH:mm"));
    }
    show();
    time_->setFocus();
    time_->selectAll();
}

void UntilBar::close()
{
    open_ = false;
    time_->clearFocus();
    hide();
    // Notifies only while the model flag is still set, so a close that merely follows the model
    // does not notify again.
    if (vm_.health->untilBarOpen) {
        vm_.health->untilBarOpen = false;
        vm_.notifyListeners();
    }
}

void UntilBar::submit()
{
    // A blank part fails toInt, and times like "25:10" fail the bounds; either shows the format
    // hint and keeps the bar open.
    const QStringList parts = time_->text().split(':');
    bool hourOk = false, minuteOk = false;
    const int hour = parts.size() == 2 ? parts[0].toInt(&hourOk) : -1;
    const int minute = parts.size() == 2 ? parts[1].toInt(&minuteOk) : -1;
    if (!hourOk || !minuteOk || hour > 23 || minute > 59) {
        error_->setText("a time of day as HH:MM");
        return;
    }
    // countUntil returns a reason when it refuses, and that reason is shown in place. Only an
    // accepted time closes the bar.
    if (const auto why = vm_.countUntil(hour, minute, vm_.connected())) {
        error_->setText(QString::fromStdString(*why));
        return;
    }
    close();
}

void UntilBar::refresh(const EventTimerViewMdl &vm, double h)
{
    // Closed, a refresh (one a second while the clock runs) costs nothing.
    if (!vm.health->untilBarOpen && !open_ && isHidden())
        return;
    // 5.5 % of the height within 11 to 22: h = 200 gives 11, h = 400 gives 22.
    const int pixels = std::clamp(int(0.055 * h), 11, 22);
    // Every child is resized only when the size changes, and the field is then fitted to "00:00"
    // plus 14 pixels.
    if (time_->font().pixelSize() != pixels) {
        for (QWidget *w : findChildren<QWidget *>())
            ui::setPixelSize(w, pixels);
        time_->setFixedWidth(time_->fontMetrics().horizontalAdvance("00:00") + 14);
    }
    const bool wanted =
        vm.health->untilBarOpen && vm.isConsole() && !vm.isShowEventId && !vm.isUpdate;
    // open() seeds the time and takes focus only on the transition to open, so text being typed is
    // not reset on each tick.
    if (wanted && !open_)
        open();
    ui::setShown(this, wanted);
    // Clearing open_ lets the next wanted refresh run open() again.
    if (!wanted)
        open_ = false;
}

TimeOfDayLine::TimeOfDayLine(QWidget *parent)
    : QLabel(parent)
{
    setObjectName("timeOfDay");
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    hide();
}

bool TimeOfDayLine::refresh(const EventTimerViewMdl &vm, double h)
{
    // The return tells the caller whether the line takes space this time.
    const bool shown = !vm.isConsole() && vm.health->options.timeOfDay && !vm.isShowEventId;
    ui::setShown(this, shown);
    if (!shown)
        return false;
    // A fitting size: a fifth of the digits' height, readable on the smallest speaker view.
    ui::setPixelSize(this, std::max(11, int(0.12 * h)), 600);
    setFixedHeight(fontMetrics().height() + 2);
    // Uses the digits' current text colour from the model, so the line matches them.
    ui::setRole(this, QPalette::WindowText, QColor::fromRgba(vm._resetCurrentTextColor()));
    ui::setText(this, QString::fromStdString(vm.health->timeOfDayText()));
    return true;
}

LocateFlash::LocateFlash(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("locateFlash");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The colours swap every 250 ms, a full blink twice a second.
    phase_.setInterval(250);
    QObject::connect(&phase_, &QTimer::timeout, this, [this] {
        on_ = !on_;
        update();
    });
    hide();
}

void LocateFlash::refresh(const EventTimerViewMdl &vm)
{
    const bool locating = vm.health->locating() && !vm.isConsole();
    // Acts only on a change, so repeated refreshes while locating leave the blink phase running.
    if (locating == isVisible())
        return;
    if (locating) {
        // The device's health name, or the host name when that is empty.
        name_ = vm.health->name.empty() ? QSysInfo::machineHostName()
                                        : QString::fromStdString(vm.health->name);
        on_ = true;
        // Covers the whole parent and is raised above its siblings; mouse events pass through to
        // the screen underneath.
        setGeometry(parentWidget()->rect());
        raise();
        show();
        phase_.start();
    } else {
        phase_.stop();
        hide();
    }
}

void LocateFlash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor ink = on_ ? Qt::white : Qt::black;
    const QColor paper = on_ ? Qt::black : Qt::white;
    // A twelfth of the shorter side, at least 4: a 600 × 400 widget gets 33. The rectangle is
    // inset by half the pen so the whole stroke stays inside.
    const int border = std::max(4, std::min(width(), height()) / 12);
    QPen pen(ink, border);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.drawRect(rect().adjusted(border / 2, border / 2, -border / 2 - 1, -border / 2 - 1));
    if (name_.isEmpty())
        return;
    QFont f = font();
    f.setPixelSize(std::max(10, height() / 8));
    f.setBold(true);
    p.setFont(f);
    // The band is vertically centred with 4 pixels above and below the text, filled with the
    // opposite colour so the name reads in either phase.
    const QRect band(border, height() / 2 - p.fontMetrics().height() / 2 - 4, width() - 2 * border,
                     p.fontMetrics().height() + 8);
    p.fillRect(band, paper);
    p.setPen(ink);
    p.drawText(band, Qt::AlignCenter,
               p.fontMetrics().elidedText(name_, Qt::ElideRight, band.width() - 8));
}

} // namespace cuewise
