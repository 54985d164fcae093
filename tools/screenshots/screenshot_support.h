#pragma once

// What both screenshot programs share: the output directory, the services the screens look up,
// and saving a widget as a PNG file.
#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "support/screen_services.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace cuewise::shots {

// One run of a screenshot program: the offscreen application, the output directory named by the
// first argument ("screenshots" without one, made when missing) and a scratch preset store.
class Run
{
public:
    Run(int &argc, char **argv)
        : app(offscreen(argc), argv)
        , outDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("screenshots"))
    {
        QDir().mkpath(outDir);
    }

    QApplication app;
    QString outDir;
    QTemporaryDir db;

private:
    static int &offscreen(int &argc)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
};

// The screens' services over `config`, with a preset store in `dbDir`; every timer screen gets
// the device's services.
inline void registerServices(const QString &dbDir, std::shared_ptr<AppConfigService> config)
{
    test::registerScreenServices(dbDir.toStdString(), std::move(config));
    locator().registerFactory<EventTimerViewMdl>(
        [] { return std::make_shared<EventTimerViewMdl>(TimerServices::registered()); });
}

// Writes `image` as <dir>/<name>.png and prints the path.
inline void savePng(const QImage &image, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name + ".png");
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

} // namespace cuewise::shots
