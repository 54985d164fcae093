/*
 * Splits camel-case text into words and upper-cases the first character, working in UTF-16
 * QStrings.
 */
#include "form/helpers/string_helper.h"

#include <QString>

namespace cuewise {

std::string StringHelper::splitWord(const std::string &s)
{
    const QString in = QString::fromStdString(s);
    QString out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // A surrogate pair is one character: keep its halves together.
        qsizetype len = 1;
        if (in[i].isHighSurrogate() && i + 1 < in.size() && in[i + 1].isLowSurrogate())
            len = 2;
        const QString c = in.mid(i, len);
        i += len - 1;
        // True for characters without a lower-case form. A space becomes " " plus an empty trimmed
        // string, so it stays one space. E.g. "deviceName" becomes "device Name", and
        // humpToNormalWord then gives "Device Name".
        if (c == c.toUpper())
            out += QStringLiteral(" ") + c.trimmed();
        else
            out += c;
    }
    return out.toStdString();
}

std::string StringHelper::headCapitalize(const std::string &s)
{
    const QString in = QString::fromStdString(s);
    if (in.isEmpty())
        return {};
    return (in.left(1).toUpper() + in.mid(1)).toStdString();
}

std::string StringHelper::humpToNormalWord(const std::string &s)
{
    return headCapitalize(splitWord(s));
}

} // namespace cuewise
