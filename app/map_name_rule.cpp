/*
 * Decides whether a typed name can serve as a map's file name and words the first fault found.
 * MapNameProblem tests for an empty name, then each character, the leading dot, the ending and the
 * device names; an empty answer means the name is accepted. StaysInMapsFolder is a separate,
 * looser test that looks only for separators.
 */
#include "app/map_name_rule.h"

#include "foundation/local_codepage.h"

#include <QStringList>
#include <algorithm>

namespace {

// The separators of both systems, then the characters Windows refuses in names.
const QString kSeparators = QStringLiteral("/\\");
// Built from kSeparators, so it must stay below it: constants of one file are initialised in the
// order they are written.
const QString kForbiddenCharacters = kSeparators + QStringLiteral("<>:\"|?*");
// Windows takes these as devices whatever follows the first dot.
const QStringList kWindowsDevices = {
    QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
    QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
    QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
    QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
    QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
    QStringLiteral("LPT8"), QStringLiteral("LPT9"),
};

// A control character shows as nothing, so it is named by its code.
QString Shown(const QString& character)
{
    // A tab, code 9, becomes "U+0009".
    if (character.size() == 1 && character[0].category() == QChar::Other_Control)
        return QStringLiteral("U+%1").arg(character[0].unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QLatin1Char('"') + character + QLatin1Char('"');
}

QString CharacterProblem(const QString& character)
{
    // A character beyond U+FFFF arrives as two QChars, so the size is checked before the first one
    // is judged alone.
    const bool control = character.size() == 1 && character[0].category() == QChar::Other_Control;
    if (control || kForbiddenCharacters.contains(character))
        return QStringLiteral("символ %1 недопустим в имени файла").arg(Shown(character));
    // Stored as "?", two names would share one file.
    if (local_codepage::ToQString(local_codepage::FromQString(character)) != character)
        return QStringLiteral("символа %1 нет в кодировке Windows-1251").arg(Shown(character));
    return {};
}

} // namespace

bool IsAcceptableMapName(const QString& name)
{
    return MapNameProblem(name).isEmpty();
}

QString MapNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("название пустое");
    // Going by code points keeps a surrogate pair together, both for the code page test and in the
    // message.
    for (const uint codePoint : name.toUcs4()) {
        const QString problem = CharacterProblem(QString::fromUcs4(&codePoint, 1));
        if (!problem.isEmpty())
            return problem;
    }
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("название начинается с точки");
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("название оканчивается точкой или пробелом");
    // Only the part before the first dot counts: "con.v2" gives "con", which is refused because
    // the comparison ignores case.
    QString device = name.section(QLatin1Char('.'), 0, 0);
    // "CON .txt" is the device too.
    while (device.endsWith(QLatin1Char(' ')))
        device.chop(1);
    if (kWindowsDevices.contains(device, Qt::CaseInsensitive))
        return QStringLiteral("имя %1 занято устройством Windows").arg(device.toUpper());
    return {};
}

bool StaysInMapsFolder(const QString& name)
{
    // Dots need no test: without a separator even ".." only becomes "...xml" once the suffix is
    // added.
    return !name.isEmpty() && std::none_of(name.begin(), name.end(), [](QChar ch) { return kSeparators.contains(ch); });
}
