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
    const Case cases[] = {
        {"a plain name", QStringLiteral("Plan"), true},
        {"Cyrillic, blanks and a point", QStringLiteral("Этаж 2. Склад"), true},
        {"dots inside a name", QStringLiteral("..plan.."), true},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsAcceptableMapName(c.name), c.acceptable);
    }
}

} // namespace
