// Renders the set-up screens offscreen to PNG files: the set-up page with the wizard, its error,
// the device form dialog and the QR code dialog, at the console's and the display's sizes.
//   cuewise_setup_screenshots <output directory>
#include "app/setup/ve_config_viewmdl.h"
#include "app/ui/qr_code_dialog.h"
#include "app/ui/ve_config.h"
#include "screenshot_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <qcoro/qcorotask.h>

using namespace cuewise;

namespace {

// Set from the Run in main before any screen runs, so that save can write there without being
// passed the directory.
QString outDir;

// Builds the config from the app_config.json asset in the source tree, then sets a fixed device
// id, then makes the shared registration and adds the set-up view model. If the asset can't be
// opened, the config holds only the device id.
void registerServices(const QString &dbDir)
{
    auto config = std::make_shared<AppConfigService>();
    QFile asset(QStringLiteral(CUEWISE_SOURCE_DIR "/assets/json/app_config.json"));
    if (asset.open(QIODevice::ReadOnly)) {
        // nlohmann's parse throws on malformed JSON; nothing here catches it, so a bad asset ends
        // the program.
        const auto values = nlohmann::ordered_json::parse(asset.readAll().toStdString());
        for (const auto &[key, value] : values.items())
            config->write(key, value);
    }
    // Written after the asset's keys, so it replaces any "_deviceUUID" the asset holds.
    config->write("_deviceUUID", "5f0c2a8e-3b1d-4c55-9d2e-8a7b6c5d4e3f");
    shots::registerServices(dbDir, config);
    locator().registerFactory<VeConfigViewMdl>([] { return std::make_shared<VeConfigViewMdl>(); });
}

void save(QWidget *w, const char *name)
{
    shots::savePng(w->grab().toImage(), outDir, name);
}

// Returns the first visible top-level widget with this object name, or nullptr. Hidden ones are
// skipped, so a dialog closed at the end of an earlier screen is not taken.
QWidget *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// A fresh screen of the given size, put into a state; `after` saves what it wants.
void screen(QSize size, const std::function<void(Root &, EventTimerViewMdl &)> &run)
{
    Root root;
    root.resize(size);
    root.show();
    (void)QTest::qWaitForWindowExposed(&root);
    // Relies on the screen having a child named "eventTimer" that is an EventTimer; the cast does
    // not check this.
    auto *timer = static_cast<EventTimer *>(root.findChild<QWidget *>("eventTimer"));
    auto &vm = timer->model();
    (void)QTest::qWaitFor([&] { return vm.currentColor.has_value(); }, 2000);
    QTest::qWait(20);
    run(root, vm);
    vm.clock.stop();
    // Closes every other window the state opened, such as the dialogs, so the next screen's
    // topLevel lookups find only its own.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &root && w->isVisible())
            w->close();
    QTest::qWait(10);
}

} // namespace

int main(int argc, char **argv)
{
    // Built first: it sets the offscreen platform before the QApplication exists and creates the
    // output directory.
    shots::Run run(argc, argv);
    outDir = run.outDir;
    registerServices(run.db.path());

    // Each size runs three fresh screens; the suffix ends each file name, e.g.
    // setup_wizard_console.png.
    for (const auto &[size, suffix] :
         {std::pair{QSize(500, 300), "console"}, std::pair{QSize(340, 200), "display"}}) {
        const bool display = QString(suffix) == "display";
        screen(size, [&](Root &root, EventTimerViewMdl &vm) {
            if (display) {
                vm.role = "Display";
                vm.timerView = TimerView::dispalyView;
            }
            // Blocks on the coroutine until the wizard is shown; the typing below needs the event
            // id field.
            QCoro::waitFor(vm.setIsShowEventId());
            QTest::qWait(30);
            if (auto *field = root.findChild<QLineEdit *>("eventIdField"))
                QTest::keyClicks(field, "DEMO2026");
            QTest::qWait(20);
            save(&root, (std::string("setup_wizard_") + suffix).c_str());
            // The error shot reuses the wizard's screen; notifyListeners makes it redraw with the
            // error.
            vm.setupError = "The event's configuration has no device form; ask the event's "
                            "organiser.";
            vm.notifyListeners();
            QTest::qWait(20);
            save(&root, (std::string("setup_error_") + suffix).c_str());
        });
        screen(size, [&](Root &root, EventTimerViewMdl &vm) {
            if (display) {
                vm.role = "Display";
                vm.timerView = TimerView::dispalyView;
                vm.notifyListeners();
            }
            vm.eventId = "DEMO2026";
            showQRCode(vm, &root);
            QTest::qWait(30);
            // Saved only if the dialog is visible, so a failed dialog gives no file and no
            // message.
            if (QWidget *dialog = topLevel("qrCodeDialog"))
                save(dialog, (std::string("qr_code_") + suffix).c_str());
        });
        screen(size, [&](Root &root, EventTimerViewMdl &) {
            auto vm = locator().get<VeConfigViewMdl>();
            // Relies on the config holding a "form" entry from the asset; the value is
            // dereferenced without a check.
            auto description = *locator().get<AppConfigService>()->read("form");
            description["children"][0]["options"] = nlohmann::ordered_json::parse(
                R"([{"key":"Main Hall","value":"Main Hall"},{"key":"Room B","value":"Room B"}])");
            // The QPointer goes null if the screen is destroyed before the dialog callback runs.
            vm->formDialog = [screen = QPointer<QWidget>(&root)](VeForm &form) {
                return showDeviceFormDialog(form, screen);
            };
            vm->showStepTwoDialog(description);
            (void)QTest::qWaitFor([] { return topLevel("deviceFormDialog") != nullptr; }, 2000);
            QTest::qWait(30);
            if (QWidget *dialog = topLevel("deviceFormDialog"))
                save(dialog, (std::string("device_form_") + suffix).c_str());
        });
    }
    return 0;
}
