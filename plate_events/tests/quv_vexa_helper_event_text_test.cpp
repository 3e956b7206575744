/*
 * Checks the text side of the helper: cutting a value out from between tags, turning a written
 * time into an OLE date, and building a PlateEvent from a whole event text. The calls are static,
 * so no server manager or polling thread takes part. Apart from the length test, the tests are
 * tables of named rows run in a loop, where SCOPED_TRACE puts the row's name into a failure
 * message. Expected times come from Ole, which counts days with Boost, so a parser error does not
 * shift them too.
 */
#include "plate_events/quv_vexa_helper.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using vexa::QuvVexaHelper;

constexpr int kServerHandle = 17;
constexpr double kOneMsInDays = 1.0 / 86400000.0;
// A tenth of a millisecond, in days. Doubles near 31.12.9999, day 2958465, lie about 0.04 ms
// apart, so a much tighter bound would fail on rounding, while 1 ms would blur the millisecond
// rows.
constexpr double kTimeTolerance = kOneMsInDays / 10;

// OLE date of a wall-clock time, worked out apart from the code under test.
double Ole(int year, int month, int day, double hours = 0, double minutes = 0, double seconds = 0, double ms = 0)
{
    // Day 0 of OLE dates. Before it OLE counts the time of day away from zero, which the plain sum
    // below does not do; 01.01.1400, the one earlier date expected here, is at midnight, where
    // both agree.
    const boost::gregorian::date oleEpoch(1899, 12, 30);
    const double days = static_cast<double>((boost::gregorian::date(year, month, day) - oleEpoch).days());
    // Nothing is range-checked, so large parts simply carry into later days. 31.01.2019 10:00
    // gives 43496 + 36000 / 86400, about 43496.4167.
    return days + ((hours * 60 + minutes) * 60 + seconds) / 86400.0 + ms * kOneMsInDays;
}

// The opening tag is looked for first, then the nearest closing tag behind it, which settles the
// rows with repeated tags. A missing tag and an empty value both give an empty string, so a caller
// cannot tell them apart.
TEST(ExtractTagTest, Cases)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {"the value between the tags", "<T>abc</T>", "abc"},
        {"no trimming, no entity decoding", "<T> a&lt;b </T>", " a&lt;b "},
        {"empty value", "<T></T>", ""},
        {"no opening tag", "abc</T>", ""},
        {"no closing tag", "<T>abc", ""},
        {"a closing tag before the opening one is not used", "</T>x<T>y</T>", "y"},
        {"first opening, first closing after it", "<T>a</T><T>b</T>", "a"},
        {"an opening tag inside the value stays", "<T><T>x</T>", "<T>x"},
        {"tags are case-sensitive", "<t>a</t>", ""},
        {"a longer tag name is another tag", "<TT>a</TT>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuvVexaHelper::ExtractTag(c.text, "T"), c.value);
    }
}

// Day, month and year must name a real date in the years 1400 to 9999, while hours, minutes and
// seconds are added to it as lengths of time: 00:90:75 becomes 01:31:15. The sum must still fall
// within 9999.
TEST(ParseEventTimeTest, Cases)
{
    const std::string nines(40, '9');
    struct Case
    {
        const char* name;
        std::string text;
        // 0 is itself the OLE date of 30.12.1899 00:00, so that moment could not be told from an
        // unreadable text.
        double time; // 0: unreadable
    };
    // The row with 2562047789 hours sits just past a limit: one hour less still fits a signed
    // 64-bit count of microseconds.
    const Case cases[] = {
        {"date and time", "31.01.2019 10:00:00", Ole(2019, 1, 31, 10)},
        {"single digits", "1.2.2019 3:4:5", Ole(2019, 2, 1, 3, 4, 5)},
        {"a point and 5 is 5 ms", "31.01.2019 10:00:00.5", Ole(2019, 1, 31, 10, 0, 0, 5)},
        {"a point and 250 is 250 ms", "31.01.2019 10:00:00.250", Ole(2019, 1, 31, 10, 0, 0, 250)},
        {"a point and 2500 is 2500 ms", "31.01.2019 10:00:00.2500", Ole(2019, 1, 31, 10, 0, 2, 500)},
        {"a point without digits is not read", "31.01.2019 10:00:00.", Ole(2019, 1, 31, 10)},
        {"25 hours run into the next day", "31.12.2019 25:00:00", Ole(2020, 1, 1, 1)},
        {"minutes and seconds run over too", "01.01.2020 00:90:75", Ole(2020, 1, 1, 1, 31, 15)},
        {"100000 hours are 11 years on", "01.01.2019 100000:00:00", Ole(2019, 1, 1, 100000)},
        {"found inside other text", "at 01.02.2019 03:04:05 local", Ole(2019, 2, 1, 3, 4, 5)},
        {"the first time counts", "01.01.2019 01:00:00 02.01.2019 02:00:00", Ole(2019, 1, 1, 1)},
        {"leading zeros are no overflow", "0000000000000000000000031.01.2019 10:00:00", Ole(2019, 1, 31, 10)},
        {"leap day", "29.02.2020 12:00:00", Ole(2020, 2, 29, 12)},
        {"first year", "01.01.1400 00:00:00", Ole(1400, 1, 1)},
        {"last moment", "31.12.9999 23:59:59.999", Ole(9999, 12, 31, 23, 59, 59, 999)},
        {"no leap day in 2019", "29.02.2019 12:00:00", 0},
        {"31 February", "31.02.2019 10:00:00", 0},
        {"day 0", "00.01.2019 10:00:00", 0},
        {"month 0", "01.00.2019 10:00:00", 0},
        {"month 13", "01.13.2019 10:00:00", 0},
        {"year 1399", "31.12.1399 10:00:00", 0},
        {"year 10000", "01.01.10000 10:00:00", 0},
        {"hours past the last year", "31.12.9999 24:00:00", 0},
        {"endless day digits", nines + ".01.2019 10:00:00", 0},
        {"endless year digits", "01.01." + nines + " 10:00:00", 0},
        {"endless hour digits", "01.01.2019 " + nines + ":00:00", 0},
        {"hours beyond the microsecond count", "01.01.2019 2562047789:00:00", 0},
        {"seconds beyond the calendar", "01.01.2019 00:00:9223372036854775807", 0},
        {"endless millisecond digits", "01.01.2019 10:00:00." + nines, 0},
        {"no time of day", "31.01.2019", 0},
        {"other separators", "31/01/2019 10:00:00", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(QuvVexaHelper::ParseEventTime(c.text), c.time, kTimeTolerance);
    }
}

TEST(ParseEventTimeTest, LongTextsAreNotMatched)
{
    const std::string time = "31.01.2019 10:00:00";
    // The padding goes in front because a time is also found inside other text, so the length
    // alone decides. The limit must be at least 19, the length of the time, or the unsigned
    // subtraction wraps round.
    const std::string longest = std::string(QuvVexaHelper::kMaxTimeTextLength - time.size(), ' ') + time;
    EXPECT_NEAR(QuvVexaHelper::ParseEventTime(longest), Ole(2019, 1, 31, 10), kTimeTolerance);
    EXPECT_EQ(QuvVexaHelper::ParseEventTime(longest + " "), 0.0);
    EXPECT_EQ(QuvVexaHelper::ParseEventTime(std::string(1000000, '1')), 0.0);
}

// An event needs a W that reads as 4097 and a C from 0 to 2047; Channel is C plus one. Numbers may
// start with blanks and one sign, end at the first other character, and read as 0 without digits.
// So a missing C means camera 0, while a missing W means no event.
TEST(ParseEventTest, Cases)
{
    using Fields = std::map<std::string, std::string>;
    struct Case
    {
        const char* name;
        std::string text;
        int channel; // 0: no event
        std::string plate;
        // Keys have their ASCII letters lowered before they are stored, so NUM and num share one
        // entry and the later value wins.
        Fields fields;
    };
    // The wrapping rows are built from powers of two: 4294971393 is 2^32 + 4097,
    // 18446744073709555713 is 2^64 + 4097 and -4294967291 is 5 - 2^32. Narrowing before the range
    // check would let them pass as valid numbers.
    const Case cases[] = {
        {"plate with num and conf",
         "<T>31.01.2019 10:00:00</T><W>4097</W><C>3</C><S>num=A123BC77;conf=87</S>",
         4,
         "A123BC77",
         {{"conf", "87"}, {"num", "A123BC77"}}},
        {"kind 4096 is no plate", "<W>4096</W><C>3</C><S>num=A1</S>", 0, "", {}},
        {"no kind", "<C>3</C><S>num=A1</S>", 0, "", {}},
        {"empty kind", "<W></W><C>3</C><S>num=A1</S>", 0, "", {}},
        {"tags are case-sensitive", "<w>4097</w><C>3</C><S>num=A1</S>", 0, "", {}},
        {"camera index 2048", "<W>4097</W><C>2048</C><S>A1</S>", 0, "", {}},
        {"camera index -1", "<W>4097</W><C>-1</C><S>A1</S>", 0, "", {}},
        {"camera index 2047", "<W>4097</W><C>2047</C><S>A1</S>", 2048, "A1", {}},
        {"no camera reads as index 0", "<W>4097</W><S>A1</S>", 1, "A1", {}},
        {"a camera without its closing tag reads as 0", "<W>4097</W><C>5<S>A1</S>", 1, "A1", {}},
        {"a camera without digits reads as 0", "<W>4097</W><C>x7</C><S>A1</S>", 1, "A1", {}},
        {"camera digits end at another character", "<W>4097</W><C>12abc</C><S>A1</S>", 13, "A1", {}},
        {"kind with blanks and a sign", "<W> \t+4097</W><S>A1</S>", 1, "A1", {}},
        {"kind followed by other text", "<W>4097;x</W><S>A1</S>", 1, "A1", {}},
        {"kind with leading zeros", "<W>00000000000000000000004097</W><S>A1</S>", 1, "A1", {}},
        {"a sign after a sign is no number", "<W>+-4097</W><S>A1</S>", 0, "", {}},
        {"kind that wraps to 4097 in 32 bits", "<W>4294971393</W><S>A1</S>", 0, "", {}},
        {"kind that wraps to 4097 in 64 bits", "<W>18446744073709555713</W><S>A1</S>", 0, "", {}},
        {"camera that wraps to 3 in 32 bits", "<W>4097</W><C>4294967299</C><S>A1</S>", 0, "", {}},
        {"negative camera that wraps to 5", "<W>4097</W><C>-4294967291</C><S>A1</S>", 0, "", {}},
        {"endless camera digits", "<W>4097</W><C>" + std::string(500, '9') + "</C><S>A1</S>", 0, "", {}},
        {"no body", "<W>4097</W><C>0</C>", 1, "", {}},
        {"a body without = is the plate", "<W>4097</W><S>A123BC</S>", 1, "A123BC", {}},
        {"NUM then num: the later one",
         "<W>4097</W><S>NUM=X1;conf=5;num=Y2</S>",
         1,
         "Y2",
         {{"conf", "5"}, {"num", "Y2"}}},
        {"Num in any case", "<W>4097</W><S>Num=K7;</S>", 1, "K7", {{"num", "K7"}}},
        {"without num the plate is the whole body",
         "<W>4097</W><S>conf=87;lane=2</S>",
         1,
         "conf=87;lane=2",
         {{"conf", "87"}, {"lane", "2"}}},
        {"values keep further =; empty items and items without = are skipped",
         "<W>4097</W><S>;;a=b=c;junk;num=P1</S>",
         1,
         "P1",
         {{"a", "b=c"}, {"num", "P1"}}},
        {"only ASCII letters of keys are lowered", "<W>4097</W><S>K\xC9Y=v</S>", 1, "K\xC9Y=v", {{"k\xC9y", "v"}}},
        {"an empty key", "<W>4097</W><S>=v</S>", 1, "=v", {{"", "v"}}},
        {"text around and between the tags",
         "log <W>4097</W> - <C>5</C> ... <S>num=E7</S> end",
         6,
         "E7",
         {{"num", "E7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PlateEvent> event = QuvVexaHelper::ParseEvent(c.text, kServerHandle);
        ASSERT_EQ(event.has_value(), c.channel != 0);
        if (!event)
            continue;
        EXPECT_EQ(event->ServerHandle, kServerHandle);
        EXPECT_EQ(event->Channel, c.channel);
        EXPECT_EQ(event->Plate, c.plate);
        EXPECT_EQ(event->Fields, c.fields);
        // Parsing fills in neither frame value; TakeNextEvent and GetLatestEvent do that later.
        EXPECT_FALSE(event->Frame.has_value());
        EXPECT_EQ(event->FrameTime, 0.0);
    }
}

// A bad time sets Time to 0 but does not cost the event. The readable row proves that Time is
// filled in at all, which gives the zeros of the other rows their meaning.
TEST(ParseEventTest, AnUnreadableTimeKeepsTheEvent)
{
    struct Case
    {
        const char* name;
        std::string time; // the T tag, none when empty
        double expected;
    };
    const Case cases[] = {
        {"readable", "<T>31.01.2019 10:00:00.250</T>", Ole(2019, 1, 31, 10, 0, 0, 250)},
        {"31 February", "<T>31.02.2019 10:00:00</T>", 0},
        {"endless hours", "<T>31.01.2019 " + std::string(300, '7') + ":00:00</T>", 0},
        {"no T", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PlateEvent> event
            = QuvVexaHelper::ParseEvent(c.time + "<W>4097</W><C>0</C><S>num=A1</S>", kServerHandle);
        ASSERT_TRUE(event.has_value());
        EXPECT_NEAR(event->Time, c.expected, kTimeTolerance);
        EXPECT_EQ(event->Plate, "A1");
    }
}

} // namespace
