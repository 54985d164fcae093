#include "app/ui/notice_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace cuewise {

QCoro::Task<void> showNoticeDialog(QPointer<QWidget> context, std::string text, std::string button)
{
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName("noticeDialog");
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(QString::fromStdString(text), dialog);
    label->setObjectName("noticeText");
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QString::fromStdString(button), dialog);
    ok->setObjectName("noticeButton");
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // Deleted only after the wait: a dialog deleted on close would drop the completion and leave
    // the caller waiting for ever.
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

} // namespace cuewise
