/*
 * Builds the set-up control: a stack with a progress page at index 0 and an entry page at index 1
 * holding the Event ID field, confirm button and error label. The constructor builds the children,
 * then calls `bind`, which subscribes `refresh` and runs the ready lambda. That lambda installs
 * the form dialog and queues `init` for a later turn of the event loop. Typing writes into the
 * controller's text, while Enter and confirm both call onConfirm.
 */
#include "app/ui/ve_config.h"

#include "app/ui/ui_helpers.h"
#include "widgets/loading_progress_wave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cuewise {

// The builder casts back to VeConfig to reach the private `refresh`. The ready lambda copies the
// constructor arguments so `init` still has them after the constructor returns.
VeConfig::VeConfig(VeConfigViewMdl::SuccessCallback successCallback, std::string urlPrefix,
                   std::string suffix, std::optional<std::string> eventId,
                   std::optional<nlohmann::ordered_json> form, QWidget *parent)
    : BaseView<VeConfigViewMdl>(
          [](auto &view, auto &vm) { static_cast<VeConfig &>(view).refresh(vm); },
          [this, successCallback, urlPrefix, eventId, form](VeConfigViewMdl &vm) {
              // The QPointer turns null once this widget is destroyed, so a later dialog never
              // gets a dangling screen.
              vm.formDialog = [self = QPointer<QWidget>(this)](VeForm &form) {
                  return showDeviceFormDialog(form, self);
              };
              // On the next turn of the event loop, once the control is built.
              auto model = modelPtr();
              // `this` is the context object, so Qt drops the queued call if the view is destroyed
              // first. The shared pointer keeps the model alive until the call runs.
              QMetaObject::invokeMethod(
                  this,
                  [model, successCallback, urlPrefix, eventId, form] {
                      model->init(urlPrefix, successCallback, eventId, form);
                  },
                  Qt::QueuedConnection);
          },
          parent)
{
    // The wizard always asks for the ".json" document; the suffix is kept by `init`.
    (void)suffix;
    setObjectName("veConfig");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    // Added first, so it is index 0, which is the page `refresh` shows while busy.
    auto *busy = new LoadingProgressWave(stack_);
    busy->setObjectName("eventIdChecking");
    stack_->addWidget(busy);

    auto *page = new QWidget(stack_);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(_showEventId(page), 1);
    row->addWidget(_confirmButton(page));
    column->addLayout(row);
    message_ = _messageBox(page);
    column->addWidget(message_);
    column->addStretch();
    stack_->addWidget(page);
    // Runs only once every child widget exists, so the builder never meets a null member. The
    // explicit `refresh` after it applies the present state, since `bind` does not run the
    // builder.
    bind();
    refresh(model());
}

QWidget *VeConfig::_showEventId(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *label = new QLabel("Event ID", box);
    label->setObjectName("eventIdLabel");
    column->addWidget(label);
    field_ = new QLineEdit(box);
    field_->setObjectName("eventIdField");
    field_->setAccessibleName("Event ID");
    field_->setPlaceholderText("Event ID");
    ui::setRole(field_, QPalette::Text, Qt::black);
    label->setBuddy(field_);
    column->addWidget(field_);
    // textEdited fires only for user edits, not for setText in `refresh`, so loading the
    // controller's text does not write it back.
    QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        model().eventIdController->text = text.toStdString();
    });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { model().onConfirm(); });
    return box;
}

QPushButton *VeConfig::_confirmButton(QWidget *parent)
{
    auto *button = new QPushButton("confirm", parent);
    button->setObjectName("eventIdConfirm");
    button->setStyleSheet("QPushButton { color: white; background: #ff9800; border: none;"
                          " border-radius: 4px; padding: 4px 10px; }");
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, this, [this] { model().onConfirm(); });
    return button;
}

QLabel *VeConfig::_messageBox(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName("eventIdError");
    label->setWordWrap(true);
    ui::setRole(label, QPalette::WindowText, Qt::red);
    // Two lines at most.
    label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
    return label;
}

void VeConfig::refresh(VeConfigViewMdl &vm)
{
    stack_->setCurrentIndex(vm.isBusy ? 0 : 1);
    // Compared by pointer: the field is reloaded only when the model hands over a new controller,
    // so the user's typing and cursor otherwise stay. The member starts empty, so the first
    // `refresh` loads the field.
    if (shownController_ != vm.eventIdController) {
        shownController_ = vm.eventIdController;
        field_->setText(QString::fromStdString(shownController_->text));
    }
    const QString message = QString::fromStdString(vm.errorMessage.value_or(""));
    ui::setText(message_, message);
    // Hidden only when there is no message at all. A present but empty message still shows the
    // label.
    ui::setShown(message_, vm.errorMessage.has_value());
}

} // namespace cuewise
