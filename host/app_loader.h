#pragma once

#include "app/startup/app_main.h"

#include <QLibrary>
#include <QString>

#include <memory>

namespace cuewise {

// A module's file name as the system names modules ("app" -> app.so or app.dll).
QString moduleFileName(const QString &baseName);

// The application library's place: data/ beside the program, named as the system names modules.
QString applicationLibraryPath(const QString &programDirectory);

// The loaded application library and its entry point; `error` is one line for people when
// either is missing.
struct LoadedApplication
{
    std::unique_ptr<QLibrary> library;
    AppEntryPoint entry = nullptr;
    QString error;
};

LoadedApplication loadApplication(const QString &path);

} // namespace cuewise
