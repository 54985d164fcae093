/*
 * Finds and creates the file-system places that configuration loading needs: directories made
 * along with any missing parents, the asset directory located from where the running code lies,
 * and the text of an asset read from that directory.
 */
#include "app/config/file_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <stdexcept>

namespace cuewise {

std::string FileHelper::createDirectory(const std::string &path)
{
    if (!QDir().mkpath(QString::fromStdString(path)))
        throw std::runtime_error("Cannot create the directory " + path);
    return path;
}

std::string FileHelper::assetDirectory()
{
    // The assets are installed beside the application library, wherever the program lies.
    Dl_info info{};
    // dladdr names the loaded file that holds this function, and its folder is chosen only when an
    // "assets" folder sits inside it.
    if (dladdr(reinterpret_cast<void *>(&FileHelper::assetDirectory), &info) && info.dli_fname) {
        const QFileInfo library(QString::fromLocal8Bit(info.dli_fname));
        if (QDir(library.absolutePath()).exists(QStringLiteral("assets")))
            return library.absolutePath().toStdString();
    }
    // Without an application object the program's directory is unknown, so a path relative to the
    // working directory is the last choice.
    if (QCoreApplication::instance())
        return (QCoreApplication::applicationDirPath() + QStringLiteral("/data")).toStdString();
    return "data";
}

std::optional<std::string> FileHelper::loadAsset(const std::string &relativePath)
{
    QFile file(QDir(QString::fromStdString(assetDirectory()))
                   .filePath(QString::fromStdString(relativePath)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

} // namespace cuewise
