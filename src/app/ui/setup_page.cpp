/*
 * Shows a loading wave at stack index 0 or a scrolling form at index 1, chosen on each refresh
 * from the view-model's loading flag. Each refresh also brings the device line, both switches and
 * the error text into line with the view-model. The device line stays on one line by shrinking its
 * font to the page width, both when its text changes and on every resize. The wizard exists only
 * while the form part is wanted, so each new showing builds a fresh one. Its success callback
 * forwards to the view-model unless the page has been destroyed.
 */
#include "app/ui/setup_page.h"

#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/ve_config.h"
#include "widgets/loading_progress_wave.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cuewise {

SetupPage::SetupPage(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
    , vm_(vm)
{
    setObjectName("setupPage");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    auto *loading = new LoadingProgressWave(stack_);
    loading->setObjectName("setupLoading");
    stack_->addWidget(loading);

    auto *scroll = new QScrollArea(stack_);
    scroll->setObjectName("setupScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    deviceLabel_ = new QLabel(page);
    deviceLabel_->setObjectName("setupDeviceUUID");
    deviceLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // One line whose font shrinks to the page's width: an identifier broken or cut is useless.
    deviceLabel_->setWordWrap(false);
    // An ignored horizontal policy keeps a long identifier from widening the page; fitDeviceLine
    // shrinks the font instead.
    deviceLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Every fit starts again from this unshrunk font, so a wider page lets the text grow back.
    baseFont_ = deviceLabel_->font();
    col->addWidget(deviceLabel_);
    onTop_ = new QCheckBox("Always on top", page);
    onTop_->setObjectName("alwaysOnTop");
    onTop_->setStyleSheet("QCheckBox::indicator:checked { background: #ff9800;"
                          " border: 1px solid #c77700; border-radius: 3px; }");
    // The handler listens to clicked rather than toggled, so refresh's own setChecked calls never
    // write the value back.
    QObject::connect(onTop_, &QCheckBox::clicked, this, [this](bool on) { vm_.setOnTop(on); });
    col->addWidget(onTop_, 0, Qt::AlignLeft);
    joinAtStart_ = new QCheckBox(page);
    joinAtStart_->setObjectName("joinAtStart");
    joinAtStart_->setStyleSheet(onTop_->styleSheet());
    QObject::connect(joinAtStart_, &QCheckBox::clicked, this, [this](bool on) {
        // Without a config service the choice is not stored, and the next refresh sets the box
        // back to unchecked.
        if (vm_.appConfigService)
            vm_.appConfigService->write(configkey::joinAtStart, on);
    });
    col->addWidget(joinAtStart_, 0, Qt::AlignLeft);
    error_ = new QLabel(page);
    error_->setObjectName("setupError");
    error_->setWordWrap(true);
    ui::setRole(error_, QPalette::WindowText, Qt::red);
    col->addWidget(error_);
    wizardSlot_ = new QVBoxLayout;
    wizardSlot_->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the wizard all the height the other rows leave.
    col->addLayout(wizardSlot_, 1);
    scroll->setWidget(page);
    stack_->addWidget(scroll);
}

void SetupPage::makeWizard(const EventTimerViewMdl &vm)
{
    // The timer screen and its view-model live for the whole run; the guard only covers a page
    // that went away while a wizard's step was still running.
    QPointer<SetupPage> page(this);
    VeConfigViewMdl::SuccessCallback callback =
        [page](std::optional<std::string> url, std::string id,
               std::optional<nlohmann::ordered_json> result) -> QCoro::Task<void> {
        // A destroyed page still hands back an already finished task, so the caller always has
        // something to await.
        if (!page)
            return []() -> QCoro::Task<void> {
                co_return;
            }();
        return page->vm_.onSuccess(std::move(url), std::move(id), std::move(result));
    };
    // The wizard copies the view-model's URL prefix, event id and form when it is built; later
    // changes reach it only through a rebuilt wizard.
    wizard_ = new VeConfig(std::move(callback), vm.urlPrefix, ".json", vm.eventId, vm.form, this);
    wizardSlot_->addWidget(wizard_);
}

void SetupPage::dropWizard()
{
    if (!wizard_)
        return;
    // Hiding it removes it from view at once, while deleteLater puts off destruction until the
    // event loop runs.
    wizard_->hide();
    wizard_->deleteLater();
    wizard_ = nullptr;
}

void SetupPage::fitDeviceLine()
{
    // This is the usable width: the column's 8-pixel margins on both sides plus 2 more. For
    // example, a 300-pixel page leaves 282.
    const int room = width() - 2 * 8 - 2;
    QFont font = baseFont_;
    // A font set in pixels reports a point size of -1, so 10 is used as the starting size. The
    // loop then steps down by 0.5 and stops at 5, even if the text is still too wide.
    qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    const QString text = deviceLabel_->text();
    while (size > 5 && QFontMetricsF(font).horizontalAdvance(text) > room) {
        size -= 0.5;
        font.setPointSizeF(size);
    }
    // The font is set only when it changed, which avoids a needless relayout.
    if (deviceLabel_->font() != font)
        deviceLabel_->setFont(font);
}

void SetupPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitDeviceLine();
}

void SetupPage::refresh(const EventTimerViewMdl &vm)
{
    stack_->setCurrentIndex(vm.isLoading ? 0 : 1);
    std::string uuid;
    if (vm.appConfigService) {
        try {
            // If this throws, the identifier is left empty and the label shows the prefix alone.
            uuid = vm.appConfigService->deviceUUID();
        } catch (const std::exception &) {
            // Not known yet; the line stays without it.
        }
    }
    const QString line = "Devcive UUID: " + QString::fromStdString(uuid);
    // The line is refitted only when its text changes; resizeEvent covers width changes.
    if (deviceLabel_->text() != line) {
        ui::setText(deviceLabel_, line);
        fitDeviceLine();
    }
    if (onTop_->isChecked() != vm.alwaysOnTop)
        onTop_->setChecked(vm.alwaysOnTop);
    // Offered once the device has a room to join.
    const std::string room = vm.deviceName.value_or("");
    bool joinAtStart = false;
    if (vm.appConfigService) {
        try {
            // A ConfigTypeError leaves the box unchecked; any other exception passes to the
            // caller.
            joinAtStart = vm.appConfigService->value(configkey::joinAtStart);
        } catch (const ConfigTypeError &) {
        }
    }
    // The switch is hidden until the device has a name, and the label names that room.
    ui::setShown(joinAtStart_, !room.empty());
    const QString joinText = "Join " + QString::fromStdString(room) + " at start";
    if (joinAtStart_->text() != joinText)
        joinAtStart_->setText(joinText);
    if (joinAtStart_->isChecked() != joinAtStart)
        joinAtStart_->setChecked(joinAtStart);
    ui::setText(error_, QString::fromStdString(vm.setupError.value_or("")));
    // The text is always updated, but the label is shown only when the view-model holds an error.
    ui::setShown(error_, vm.setupError.has_value());
    // The wizard lives while the page shows its form part: loading or a closed page end it.
    const bool wanted = vm.isShowEventId && !vm.isLoading;
    // The page's closed() drops the wizard the same way.
    if (!wanted)
        dropWizard();
    else if (!wizard_)
        makeWizard(vm);
}

} // namespace cuewise
