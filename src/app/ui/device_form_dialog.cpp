// The device form dialog of the set-up wizard.
#include "app/ui/ve_config.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "form/views/ve_form_view.h"

namespace cuewise {

QCoro::Task<bool> showDeviceFormDialog(VeForm &form, QPointer<QWidget> screen)
{
    QWidget *window = screen ? screen->window() : nullptr;
    auto *dialog = new QDialog(window);
    dialog->setObjectName("deviceFormDialog");
    dialog->setWindowTitle("Device");
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(8, 8, 8, 8);
    auto *view = new VeFormView(form, dialog);
    view->setObjectName("deviceForm");
    column->addWidget(view, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton("cancel", dialog);
    cancel->setObjectName("deviceFormCancel");
    cancel->setAutoDefault(false);
    cancel->setStyleSheet("QPushButton { color: black; }");
    auto *confirm = new QPushButton("confirm", dialog);
    confirm->setObjectName("deviceFormConfirm");
    confirm->setAutoDefault(false);
    confirm->setStyleSheet("QPushButton { color: white; background: #ff9800; border: none;"
                           " border-radius: 4px; padding: 4px 10px; }");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // A form that does not validate keeps the dialog open with its messages: closing it would
    // look like success while nothing is joined.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, &form] {
        if (form.validate())
            dialog->accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    if (window) {
        const QSize area = window->size();
        dialog->resize(std::max(240, area.width() - 40), std::max(160, area.height() - 20));
    }
    dialog->open();
    // Deleted only after the wait: the completion is delivered queued, and a dialog deleted on
    // close would drop it.
    QPointer<QDialog> guard(dialog);
    const int code = co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return code == QDialog::Accepted;
}

} // namespace cuewise
