/*
 * Returns a non-empty CUEWISE_DOCUMENTS_DIR if set, else Qt's writable documents location, and
 * throws when that is empty.
 */
#include "base/paths.h"

#include <QStandardPaths>
#include <cstdlib>
#include <stdexcept>

namespace cuewise {

std::string documentsDirectory()
{
    if (const char *dir = std::getenv("CUEWISE_DOCUMENTS_DIR"); dir && *dir)
        return dir;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        throw std::runtime_error("No documents directory is available");
    return path.toStdString();
}

} // namespace cuewise
