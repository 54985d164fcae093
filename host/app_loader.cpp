/*
 * Finds and loads the application library. moduleFileName adds the platform's module suffix, and
 * applicationLibraryPath places the result under data/ beside the program. loadApplication loads
 * the library and resolves its entry point, reporting each failure through the returned error text
 * rather than by throwing, so a caller tells success by a non-null entry.
 */
#include "app_loader.h"

#include <QDir>
#include <QFileInfo>

namespace cuewise {

QString moduleFileName(const QString &baseName)
{
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".dll");
#else
    return baseName + QStringLiteral(".so");
#endif
}

QString applicationLibraryPath(const QString &programDirectory)
{
    return QDir::cleanPath(programDirectory + QStringLiteral("/data/") +
                           moduleFileName(QStringLiteral("app")));
}

LoadedApplication loadApplication(const QString &path)
{
    LoadedApplication loaded;
    const QString shown = QDir::toNativeSeparators(path);
    // Checked before QLibrary is involved, so a missing file gets its own message rather than the
    // loader's wording.
    if (!QFileInfo(path).isFile()) {
        loaded.error = QStringLiteral("cuewise: the application library %1 is missing").arg(shown);
        return loaded;
    }
    loaded.library = std::make_unique<QLibrary>(path);
    if (!loaded.library->load()) {
        QString reason = loaded.library->errorString();
        // Loader messages can span several lines; turning newlines into spaces keeps error to the
        // one line the header promises.
        reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
        loaded.error = QStringLiteral("cuewise: cannot load the application library %1: %2")
                           .arg(shown, reason);
        return loaded;
    }
    loaded.entry = reinterpret_cast<AppEntryPoint>(loaded.library->resolve(appEntryPointName));
    // On this path the library stays loaded in loaded.library while entry is null and error is
    // set.
    if (!loaded.entry)
        loaded.error = QStringLiteral("cuewise: the application library %1 has no entry point %2")
                           .arg(shown, QLatin1String(appEntryPointName));
    return loaded;
}

} // namespace cuewise
