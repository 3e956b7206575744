/*
 * Holds the rule for map names from two sides: IsAcceptableMapName gives the verdict and
 * MapNameProblem the text for the operator. The first test runs one table through both, so they
 * have to agree on each row. The second fixes the exact wording for the different kinds of
 * refusal.
 */
#include "app/map_name_rule.h"

#include <gtest/gtest.h>

namespace {

TEST(MapNameRuleTest, RefusesNamesThatAreNoPlainFileName)
{
    struct Case
    {
        const char* what;
        QString name;
        bool acceptable;
    };
    // Accepted rows stand just inside a limit whose other side is refused further down: COM10
    // against COM9, pl..an against ..plan.., a leading blank against a trailing one. The device
    // rows look at the part before the first dot, without regard to case or blanks at its end:
    // "NUL .txt" counts as NUL, while plan.CON counts as plan and passes.
    const Case cases[] = {
        {"a plain name", QStringLiteral("Plan"), true},
        {"Cyrillic, blanks and a point", QStringLiteral("Этаж 2. Склад"), true},
        {"dots inside a name", QStringLiteral("pl..an"), true},
        {"the code page's own signs", QStringLiteral("Этаж №1 «Склад» – ёж"), true},
        {"a device name inside a longer word", QStringLiteral("CONSOLE"), true},
        {"a device name after the first dot", QStringLiteral("plan.CON"), true},
        {"a port number past 9", QStringLiteral("COM10"), true},
        {"a leading blank", QStringLiteral(" plan"), true},
        {"empty", QString(), false},
        {"the current folder", QStringLiteral("."), false},
        {"the parent folder", QStringLiteral(".."), false},
        {"a climb out of the maps folder", QStringLiteral("../x"), false},
        {"a sub-folder", QStringLiteral("a/b"), false},
        {"a Windows separator", QStringLiteral("..\\x"), false},
        {"a line feed", QStringLiteral("a\nb"), false},
        {"a tab", QStringLiteral("a\tb"), false},
        {"DEL", QStringLiteral("a\x7f"), false},
        {"a C1 control", QString(QChar(0x85)), false},
        {"less than", QStringLiteral("a<b"), false},
        {"greater than", QStringLiteral("a>b"), false},
        {"a colon", QStringLiteral("C:plan"), false},
        {"a double quote", QStringLiteral("\"plan\""), false},
        {"a bar", QStringLiteral("a|b"), false},
        {"a question mark", QStringLiteral("plan?"), false},
        {"an asterisk", QStringLiteral("*"), false},
        {"dots around a name", QStringLiteral("..plan.."), false},
        {"a hidden file", QStringLiteral(".plan"), false},
        {"a trailing dot", QStringLiteral("plan."), false},
        {"a trailing blank", QStringLiteral("plan "), false},
        {"a check mark", QStringLiteral("Зона ✓"), false},
        {"a sign past the basic plane", QStringLiteral("План 😀"), false},
        {"a Latin letter with a mark", QStringLiteral("Café"), false},
        {"a console", QStringLiteral("CON"), false},
        {"a printer in small letters", QStringLiteral("prn"), false},
        {"auxiliary with an extension", QStringLiteral("Aux.plan"), false},
        {"null with a blank before the dot", QStringLiteral("NUL .txt"), false},
        {"the first serial port", QStringLiteral("com1"), false},
        {"the last serial port", QStringLiteral("COM9.a.b"), false},
        {"the first parallel port", QStringLiteral("LPT1"), false},
        {"the last parallel port", QStringLiteral("lpt9"), false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; without it all rows would report the same line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsAcceptableMapName(c.name), c.acceptable);
        // An empty text stands for "no problem", so it has to go together with an accepted name.
        EXPECT_EQ(MapNameProblem(c.name).isEmpty(), c.acceptable);
    }
}

// The operator learns what to change in the name.
TEST(MapNameRuleTest, TheProblemNamesTheCharacterOrTheDevice)
{
    struct Case
    {
        QString name;
        QString said;
    };
    // The tab has no visible form and is reported by its code, U+0009. The emoji takes two QChars
    // and has to be quoted whole, not as half a pair. For lpt3.png only the device is named, in
    // capitals and without the extension.
    const Case cases[] = {
        {QStringLiteral("Зона ✓"), QStringLiteral("символа \"✓\" нет в кодировке Windows-1251")},
        {QStringLiteral("План 😀"), QStringLiteral("символа \"😀\" нет в кодировке Windows-1251")},
        {QStringLiteral("a|b"), QStringLiteral("символ \"|\" недопустим в имени файла")},
        {QStringLiteral("a\tb"), QStringLiteral("символ U+0009 недопустим в имени файла")},
        {QStringLiteral(".plan"), QStringLiteral("название начинается с точки")},
        {QStringLiteral("plan "), QStringLiteral("название оканчивается точкой или пробелом")},
        {QStringLiteral("lpt3.png"), QStringLiteral("имя LPT3 занято устройством Windows")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(MapNameProblem(c.name), c.said);
    }
}

} // namespace
