/*
 * Builds and updates the timer screen's plain top bar: a centred title label and a preset-count
 * button that toggles the preset panel through the view model. refresh hides the whole bar on the
 * speaker view. Otherwise it sets the two texts again only when the flags, count, version or build
 * differ from the snapshot in shown_. title derives the text from the update, total and delete
 * flags.
 */
#include "app/ui/plain_top_bar.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace cuewise {

PlainTopBar::PlainTopBar(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("topBar");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    title_ = new QLabel(this);
    title_->setObjectName("topBarTitle");
    title_->setAlignment(Qt::AlignCenter);
    ui::setPixelSize(title_, 20);
    row->addWidget(title_, 1);
    presets_ = new QToolButton(this);
    presets_->setObjectName("presetsToggle");
    presets_->setToolTip("Presets");
    presets_->setAutoRaise(true);
    presets_->setFocusPolicy(Qt::NoFocus);
    presets_->setStyleSheet("QToolButton { color: black; font-size: 18px; }");
    QObject::connect(presets_, &QToolButton::clicked, this, [&vm] { vm.changPresetsOpen(); });
    row->addWidget(presets_);
}

// The checks run in order, so isTotal wins over isDelete. Outside an update it falls back to the
// version and build, e.g. "v2.1 (345)".
QString PlainTopBar::title(const EventTimerViewMdl &vm)
{
    if (!vm.isUpdate)
        return QString("v%1 (%2)")
            .arg(QString::fromStdString(vm.appVersion), QString::fromStdString(vm.buildNumber));
    if (vm.isTotal)
        return "Total";
    if (vm.isDelete)
        return "Delete";
    return "Reminder";
}

void PlainTopBar::refresh(const EventTimerViewMdl &vm)
{
    // The speaker's bar has no title: in a window of 200 × 100 every line belongs to the digits.
    const bool speaker = vm.timerView == TimerView::speakerView;
    ui::setShown(this, !speaker);
    if (speaker)
        return;
    // Title and preset button step aside while the Event ID is shown, and the button exists only
    // on a console.
    ui::setShown(title_, !vm.isShowEventId);
    ui::setShown(presets_, vm.isConsole() && !vm.isShowEventId);
    // Compared field by field with the last snapshot, so a clock tick costs no setText. The -1
    // count that shown_ starts with makes the first refresh differ from any non-negative count.
    const bool same = shown_.isUpdate == vm.isUpdate && shown_.isTotal == vm.isTotal &&
                      shown_.isDelete == vm.isDelete &&
                      shown_.presetCount == vm.presetDurationCount() &&
                      shown_.version == vm.appVersion && shown_.build == vm.buildNumber;
    if (same)
        return;
    shown_ = {vm.isUpdate,   vm.isTotal,    vm.isDelete, vm.presetDurationCount(),
              vm.appVersion, vm.buildNumber};
    ui::setText(title_, title(vm));
    presets_->setText(QString("(%1)").arg(vm.presetDurationCount()));
}

} // namespace cuewise
