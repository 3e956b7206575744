/*
 * Converts texts to Windows-1251 bytes and back; one table drives both directions.
 */
#include "foundation/local_codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalCodepageTest, RecordBytesAreWindows1251)
{
    struct Case
    {
        const char* name;
        const char* utf8;
        std::string bytes;
    };
    // The 1 after \xB9 sits in a literal of its own because a hex escape takes in all hex digits
    // that follow it.
    const Case cases[] = {
        {"latin", "Camera 7", "Camera 7"},
        {"cyrillic", "Склад №1",
         "\xD1\xEA\xEB\xE0\xE4 \xB9"
         "1"},
        {"yo and capitals", "ЁЖЯ ёжя", "\xA8\xC6\xDF \xB8\xE6\xFF"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(local_codepage::FromQString(text), c.bytes);
        EXPECT_EQ(local_codepage::ToQString(c.bytes), text);
    }
}

} // namespace
