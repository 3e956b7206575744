#include "app/map_name_rule.h"

namespace {

// The separators of both systems and the characters Windows refuses in names.
const QString kForbiddenCharacters = QStringLiteral("/\\<>:\"|?*");

} // namespace

bool IsAcceptableMapName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control || kForbiddenCharacters.contains(ch))
            return false;
    }
    return true;
}
