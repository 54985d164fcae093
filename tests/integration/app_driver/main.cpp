// A test-only driver: the whole application in one process, as the host starts it, scripted
// through stdin one command a line as a user would use it (widgets by objectName, clicks, typed
// text, keys). Every command answers one line on stdout: "ok [value]" or "err <why>".
//
//   prefix <url>          point the Event ID check at <url> (the venue server's /events/)
//   wait <name>           until the widget is shown (bounded)
//   click <name>          a left click in the widget's centre
//   type <name> <text>    focus and type
//   key <name> <key>      Return, Escape, Space
//   choose <label> <text> in the device form, pick the option <text> of the node labelled <label>
//   text <name>           the widget's text
//   time                  the digits as shown ("04:59", "-00:05")
//   colour                the timer screen's background ("#rrggbb", "none")
//   blinking              "yes" while the screen blinks, else "no"
//   status                the status bar's text ("" when hidden)
//   quit
#include "app/config/app_config_service.h"
#include "app/startup/app_main.h"
#include "app/ui/clock_glyph.h"
#include "app/ui/event_timer.h"
#include "base/platform.h"
#include "base/service_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTest>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace cuewise;

namespace {

class NullWindowManager : public WindowManager
{
public:
    explicit NullWindowManager(QWidget *w)
        : window(w)
    {}
    void ensureInitialized() override {}
    void setAlwaysOnTop(bool) override {}
    void setMinimumSize(int, int) override {}
    void setSize(int w, int h) override { window->resize(w, h); }
    void setPreferredOrientations(bool) override {}
    QWidget *window;
};

QWidget *findShown(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            return top;
        for (QWidget *w : top->findChildren<QWidget *>(name))
            if (w->isVisible())
                return w;
    }
    return nullptr;
}

QWidget *waitShown(const QString &name, int ms = 10000)
{
    QWidget *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = findShown(name)) != nullptr; }, ms);
    return found;
}

EventTimerViewMdl *timerModel()
{
    auto *timer = dynamic_cast<EventTimer *>(findShown("eventTimer"));
    return timer ? &timer->model() : nullptr;
}

QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *g = qobject_cast<ClockGlyph *>(w))
        return g->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return {};
}

// Picks an option in the device form as a user does: the node titled `label`; a drop-down is
// opened with a click and the option clicked in its list, a button group's option clicked.
QString choose(const QString &label, const QString &option)
{
    QWidget *dialog = waitShown("deviceFormDialog");
    if (!dialog)
        return "err no device form";
    for (QLabel *title : dialog->findChildren<QLabel *>()) {
        QString shown = title->text().trimmed();
        if (shown.endsWith(" *")) // a required node's mark
            shown.chop(2);
        if (shown != label || !title->isVisible())
            continue;
        QWidget *node = title->parentWidget();
        if (auto *dropDown = node->findChild<QLineEdit *>("dropDown")) {
            QTest::mouseClick(dropDown, Qt::LeftButton);
            QListWidget *list = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    for (QWidget *top : QApplication::topLevelWidgets())
                        for (QListWidget *l : top->findChildren<QListWidget *>("options"))
                            if (l->isVisible())
                                list = l;
                    return list != nullptr;
                },
                5000);
            if (!list)
                return "err no option list";
            // Options may still be arriving.
            QListWidgetItem *item = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    const auto found = list->findItems(option, Qt::MatchExactly);
                    item = found.isEmpty() ? nullptr : found.first();
                    return item != nullptr;
                },
                5000);
            if (!item)
                return "err no option " + option;
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
            return "ok";
        }
        for (QAbstractButton *b : node->findChildren<QAbstractButton *>())
            if (b->text() == option && b->isVisible()) {
                // Already chosen (the form's default): a second click would take it back.
                if (!(b->isCheckable() && b->isChecked()))
                    QTest::mouseClick(b, Qt::LeftButton);
                return "ok";
            }
        return "err no option " + option;
    }
    return "err no node " + label;
}

QString run(const QString &line)
{
    const QString command = line.section(' ', 0, 0);
    const QString name = line.section(' ', 1, 1);
    const QString rest = line.section(' ', 2);
    if (command == "prefix") {
        EventTimerViewMdl *vm = timerModel();
        if (!vm || !vm->appConfigService)
            return "err not started";
        vm->appConfigService->write("urlPrefix", name.toStdString());
        vm->urlPrefix = name.toStdString();
        return "ok";
    }
    if (command == "time") {
        QString t;
        for (const char *n : {"timerSign", "digit600", "digit60", "digit10", "digit1"}) {
            if (QString(n) == "digit10")
                t += ":";
            QWidget *w = findShown(n);
            t += w ? textOf(w) : QString();
        }
        return "ok " + t;
    }
    if (command == "colour") {
        EventTimerViewMdl *vm = timerModel();
        if (!vm)
            return "err not started";
        return vm->currentColor ? "ok " + QColor::fromRgba(*vm->currentColor).name() : "ok none";
    }
    if (command == "blinking") {
        EventTimerViewMdl *vm = timerModel();
        if (!vm)
            return "err not started";
        return vm->blinkTimer ? "ok yes" : "ok no";
    }
    if (command == "status") {
        QWidget *bar = findShown("statusBar");
        if (!bar)
            return "ok ";
        QStringList texts;
        for (QLabel *l : bar->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text();
        return "ok " + texts.join(" | ");
    }
    if (command == "choose")
        return choose(name, rest);
    if (command == "quit") {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return "ok";
    }
    QWidget *w = waitShown(name);
    if (!w)
        return "err not shown: " + name;
    if (command == "wait")
        return "ok";
    if (command == "text")
        return "ok " + textOf(w);
    if (command == "click") {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        return "ok";
    }
    if (command == "type") {
        w->setFocus();
        QTest::keyClicks(w, rest);
        return "ok";
    }
    if (command == "key") {
        const int key = rest == "Return"   ? Qt::Key_Return
                        : rest == "Escape" ? Qt::Key_Escape
                                           : Qt::Key_Space;
        QTest::keyClick(w, Qt::Key(key));
        return "ok";
    }
    return "err unknown command " + command;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName("mainWindow");
    window.resize(500, 300);

    HostServices services;
    services.windowManager = std::make_shared<NullWindowManager>(&window);
    services.mainWindow = &window;
    startApplication(std::move(services));
    window.show();

    // Commands are read between events, so the application runs while the driver waits.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    bool busy = false;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, int(n));
        if (busy)
            return;
        busy = true;
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            const QString answer = run(line);
            std::fprintf(stdout, "%s\n", answer.toUtf8().constData());
            std::fflush(stdout);
        }
        busy = false;
    });
    return app.exec();
}
