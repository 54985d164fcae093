/*
 * Builds three bar rows stacked in one column, one per timer view (speaker, display, console), and
 * `refresh` shows only the row that matches the view-model's current view. Each entry button
 * passes its click straight to the view-model: switching view, toggling the Event ID, the QR code,
 * sync, presets, the until bar or the displays panel. `refresh` rebuilds the title only when its
 * inputs change, and shows the console entries only in console mode while the Event ID is not
 * shown. `resizeEvent` picks how the two worded entries fit the width, and `showWordedEntries`
 * combines that choice with the console state from `refresh`.
 */
#include "app/ui/top_bar.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_health.h"
#include "app/ui/icons.h"
#include "app/ui/message_panel.h"
#include "app/ui/qr_code_dialog.h"
#include "app/ui/room_health_views.h"
#include "app/ui/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

namespace cuewise {

namespace {

// A title squeezed by a small window ends in "…" instead of being cut under the entries beside it.
class ElidedTitle : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Paints the text itself so that only the drawn text is elided to the width of contentsRect.
    // `text()` keeps the whole title, so `ui::setText` still compares against the full string.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The pen comes from the palette's foreground role, so a palette colour set on the label
        // still applies.
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), alignment(),
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// The row layout shared by all three bars: 4-pixel side margins and 2-pixel gaps between entries.
QHBoxLayout *barRow(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    return row;
}

QLabel *titleLabel(QWidget *bar, const char *name)
{
    auto *title = new ElidedTitle(bar);
    title->setObjectName(name);
    title->setAlignment(Qt::AlignCenter);
    // Never asks for more room than the bar has: a long version text is cut, not the window grown.
    title->setMinimumWidth(0);
    // An Ignored horizontal policy lets the layout give the title less width than its size hint,
    // and paintEvent then shortens the text to fit.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui::setPixelSize(title, 20);
    return title;
}

} // namespace

// All three bars exist before `refresh`, so it can hide two of them. Calling `refresh` here makes
// the first shown state match the model. `message_` is only set inside consoleTopBar.
TopBar::TopBar(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("topBar");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    speaker_ = speakerTopBar(vm);
    display_ = displayTopBar(vm);
    console_ = consoleTopBar(vm);
    for (QWidget *bar : {speaker_, display_, console_})
        column->addWidget(bar);
    refresh(vm);
}

// The common icon button. With an empty tooltip the accessible name falls back to the object name.
// `iconKind` arrives as an int and is cast back to IconKind.
QToolButton *TopBar::entry(QWidget *bar, const char *name, const QString &tooltip, int iconKind)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip.isEmpty() ? QString(name) : tooltip);
    button->setIcon(drawnIcon(IconKind(iconKind)));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *TopBar::speakerTopBar(EventTimerViewMdl &vm)
{
    auto *bar = new QWidget(this);
    bar->setObjectName("speakerTopBar");
    auto *row = barRow(bar);
    // The tooltip is empty, so the accessible name is set explicitly just below, and the icon is
    // reduced to 16 pixels.
    auto *back = entry(bar, "speakerBack", {}, int(IconKind::eyeOff));
    back->setAccessibleName("Display View");
    back->setIconSize(QSize(16, 16));
    // The view-model is captured by reference, so it must outlive these buttons.
    QObject::connect(back, &QToolButton::clicked, bar,
                     [&vm] { vm.setView(TimerView::dispalyView); });
    row->addWidget(back);
    row->addStretch();
    return bar;
}

QWidget *TopBar::displayTopBar(EventTimerViewMdl &vm)
{
    auto *bar = new QWidget(this);
    bar->setObjectName("displayTopBar");
    auto *row = barRow(bar);
    auto *setting = entry(bar, "displaySetting", "Setting", int(IconKind::gear));
    QObject::connect(setting, &QToolButton::clicked, bar, [&vm] { vm.setIsShowEventId(); });
    auto *qr = entry(bar, "displayQrCode", "Event ID QR-Code", int(IconKind::qrCode));
    QObject::connect(qr, &QToolButton::clicked, bar, [&vm, bar] { showQRCode(vm, bar); });
    auto *speaker = entry(bar, "speakerView", "Speaker View", int(IconKind::eye));
    QObject::connect(speaker, &QToolButton::clicked, bar,
                     [&vm] { vm.setView(TimerView::speakerView); });
    for (QWidget *w : std::initializer_list<QWidget *>{setting, qr, speaker})
        row->addWidget(w);
    displayTitle_ = titleLabel(bar, "displayTitle");
    // A stretch factor of 100 against the trailing stretch's 1 gives almost all free width to the
    // title while it is shown.
    row->addWidget(displayTitle_, 100);
    // Keeps the entries at the start while the title is hidden.
    row->addStretch(1);
    return bar;
}

QWidget *TopBar::consoleTopBar(EventTimerViewMdl &vm)
{
    auto *bar = new QWidget(this);
    bar->setObjectName("consoleTopBar");
    auto *row = barRow(bar);
    auto *setting = entry(bar, "consoleSetting", "Setting", int(IconKind::gear));
    QObject::connect(setting, &QToolButton::clicked, bar, [&vm] { vm.setIsShowEventId(); });
    auto *qr = entry(bar, "consoleQrCode", "Event ID QR-Code", int(IconKind::qrCode));
    QObject::connect(qr, &QToolButton::clicked, bar, [&vm, bar] { showQRCode(vm, bar); });
    // Kept as a member because `refresh` hides it outside console mode. The setting and QR entries
    // stay local because they are never hidden on this bar.
    sync_ = entry(bar, "sync", "Sync", int(IconKind::sync));
    QObject::connect(sync_, &QToolButton::clicked, bar, [&vm] { vm.sync(); });
    for (QWidget *w : std::initializer_list<QWidget *>{setting, qr, sync_})
        row->addWidget(w);
    consoleTitle_ = titleLabel(bar, "topBarTitle");
    row->addWidget(consoleTitle_, 100);
    row->addStretch(1);
    // The button comes from messageEntry, and `refresh` updates it through refreshMessageEntry.
    message_ = messageEntry(vm, bar);
    row->addWidget(message_);
    // The room's screens (key D) and counting to a time of day.
    until_ = new QToolButton(bar);
    until_->setObjectName("untilToggle");
    until_->setText("Until…");
    until_->setToolTip("Count to a time of day");
    displays_ = new QToolButton(bar);
    displays_->setObjectName("displaysToggle");
    displays_->setText("Displays");
    displays_->setToolTip("Displays (D)");
    for (QToolButton *b : {until_, displays_}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet("QToolButton { color: black; font-size: 15px; }");
        // Their words must not hold a narrow window open: there they turn into signs, then go
        // (the D key still opens the displays panel).
        b->setMinimumWidth(1);
        row->addWidget(b);
    }
    // Flips the until flag in the shared health state, then uses notifyListeners (not notifyBuild)
    // so subscribers rebuild and the on-notify functions run too.
    QObject::connect(until_, &QToolButton::clicked, bar, [&vm] {
        vm.health->untilBarOpen = !vm.health->untilBarOpen;
        vm.notifyListeners();
    });
    QObject::connect(displays_, &QToolButton::clicked, bar, [&vm] { DisplaysPanel::toggle(vm); });
    presets_ = entry(bar, "presetsToggle", "Presets", int(IconKind::timerOutline));
    // The text beside the icon is the preset count that `refresh` writes, for example "(3)".
    presets_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    presets_->setStyleSheet("QToolButton { color: black; font-size: 18px; }");
    QObject::connect(presets_, &QToolButton::clicked, bar, [&vm] { vm.changPresetsOpen(); });
    row->addWidget(presets_);
    return bar;
}

void TopBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width picks a band: 420 or more gives 2 (words), 300 to 419 gives 1 (signs), below 300
    // gives 0. For example, a width of 350 gives 1.
    const int fit = width() >= 420 ? 2 : width() >= 300 ? 1 : 0;
    // Only a change of band touches the buttons, so resizing within a band changes no text.
    if (fit == fit_)
        return;
    fit_ = fit;
    // Bands 1 and 0 both get the sign texts. At 0, showWordedEntries hides them anyway.
    until_->setText(fit == 2 ? QStringLiteral("Until\u2026") : QStringLiteral("\u21E5"));
    displays_->setText(fit == 2 ? QStringLiteral("Displays") : QStringLiteral("\u25A6"));
    showWordedEntries();
}

void TopBar::showWordedEntries()
{
    // Shown only when `refresh` found the console entries apply and the width allows at least
    // signs. Both resizeEvent and `refresh` end here, so either one can change visibility.
    ui::setShown(displays_, consoleEntries_ && fit_ > 0);
    ui::setShown(until_, consoleEntries_ && fit_ > 0);
}

QString TopBar::getTitle(const EventTimerViewMdl &vm)
{
    // Outside a preset entry the title is the version, for example version "1.2" and build "34"
    // give "v1.2 (34)". Total is checked before Delete, so if both flags are set the result is
    // "Total".
    if (!vm.isUpdate)
        return QString("v%1 (%2)")
            .arg(QString::fromStdString(vm.appVersion), QString::fromStdString(vm.buildNumber));
    if (vm.isTotal)
        return "Total";
    if (vm.isDelete)
        return "Delete";
    return "Reminder";
}

void TopBar::refresh(const EventTimerViewMdl &vm)
{
    refreshMessageEntry(message_, vm);
    ui::setShown(speaker_, vm.timerView == TimerView::speakerView);
    ui::setShown(display_, vm.timerView == TimerView::dispalyView);
    ui::setShown(console_, vm.timerView == TimerView::consoleView);
    // `mode` mirrors getTitle's branches: 0 version, 1 Total, 2 Delete, 3 Reminder. `titleMode_`
    // starts at -1, so the first `refresh` always sets the text.
    const int mode = !vm.isUpdate ? 0 : vm.isTotal ? 1 : vm.isDelete ? 2 : 3;
    if (mode != titleMode_ || vm.appVersion != titleVersion_ || vm.buildNumber != titleBuild_) {
        titleMode_ = mode;
        titleVersion_ = vm.appVersion;
        titleBuild_ = vm.buildNumber;
        const QString title = getTitle(vm);
        for (QLabel *l : {displayTitle_, consoleTitle_})
            ui::setText(l, title);
    }
    for (QLabel *l : {displayTitle_, consoleTitle_})
        ui::setShown(l, !vm.isShowEventId);
    // Stored because resizeEvent calls showWordedEntries between refreshes and needs the last
    // console state.
    const bool consoleEntries = vm.isConsole() && !vm.isShowEventId;
    ui::setShown(sync_, consoleEntries);
    ui::setShown(presets_, consoleEntries);
    ui::setShown(message_, consoleEntries);
    consoleEntries_ = consoleEntries;
    showWordedEntries();
    // `presetCount_` starts at -1, so the first `refresh` writes the text even for a count of 0,
    // which gives "(0)".
    if (vm.presetDurationCount() != presetCount_) {
        presetCount_ = vm.presetDurationCount();
        presets_->setText(QString("(%1)").arg(presetCount_));
    }
}

} // namespace cuewise
