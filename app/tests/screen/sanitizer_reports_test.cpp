/*
 * Feeds made-up program outputs, written to a file in a temporary folder, to SanitizerReports and
 * compares the text it returns. The outputs mix the program's own lines with reports of four
 * kinds, so that both what is kept and what is dropped shows.
 */
#include "app/tests/screen/sanitizer_reports.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

constexpr char kOwnLines[] = "qt.qpa.xcb: QXcbConnection: XCB error: 3 (BadWindow)\n"
                             "The program's own line\n";
// The bar of equals signs comes before the line that is recognised as a start, so the expected
// reports lack it.
constexpr char kRace[] = "==================\n"
                         "WARNING: ThreadSanitizer: data race (pid=4242)\n"
                         "  Write of size 8 at 0x7b0c00001230 by thread T3:\n"
                         "    #0 Worker::Run() worker.cpp:12\n"
                         "SUMMARY: ThreadSanitizer: data race worker.cpp:12 in Worker::Run()\n";
constexpr char kRaceAfter[] = "==================\n";
// The start stands behind a pid here, so it must be found anywhere in a line. The summary names
// AddressSanitizer although the leak sanitizer reports: the end is told by "SUMMARY:" alone.
constexpr char kLeak[] = "=================================================================\n"
                         "==4242==ERROR: LeakSanitizer: detected memory leaks\n"
                         "\n"
                         "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n"
                         "    #0 operator new(unsigned long)\n"
                         "\n"
                         "SUMMARY: AddressSanitizer: 16 byte(s) leaked in 1 allocation(s).\n";
// Starts with its recognised line and ends with its summary, so it is expected back unchanged, as
// is the next sample.
constexpr char kOverflow[] = "==4242==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011\n"
                             "SUMMARY: AddressSanitizer: heap-buffer-overflow decoder.cpp:40 in Decode\n";
constexpr char kUndefined[] = "decoder.cpp:40:12: runtime error: signed integer overflow\n"
                              "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior decoder.cpp:40:12\n";

// Joins the parts as they are; each brings its own line ends.
std::string Lines(std::initializer_list<const char*> parts)
{
    std::string text;
    for (const char* part : parts)
        text += part;
    return text;
}

struct OutputCase
{
    const char* Name;
    std::string Output;
    std::string Reports;
};

TEST(SanitizerReportsTest, AreTheFirstReportWholeAndTheOthersFirstLines)
{
    // In the race followed by leaks, the leak report shrinks to its one ERROR line: its bar, its
    // details and its summary are all left out.
    const OutputCase cases[] = {
        {"none", kOwnLines, ""},
        {"a race", Lines({kOwnLines, kRace, kRaceAfter, kOwnLines}),
         Lines({"WARNING: ThreadSanitizer: data race (pid=4242)\n",
                "  Write of size 8 at 0x7b0c00001230 by thread T3:\n", "    #0 Worker::Run() worker.cpp:12\n",
                "SUMMARY: ThreadSanitizer: data race worker.cpp:12 in Worker::Run()\n"})},
        {"a race, then leaks at the exit", Lines({kRace, kRaceAfter, kOwnLines, kLeak}),
         Lines({"WARNING: ThreadSanitizer: data race (pid=4242)\n",
                "  Write of size 8 at 0x7b0c00001230 by thread T3:\n", "    #0 Worker::Run() worker.cpp:12\n",
                "SUMMARY: ThreadSanitizer: data race worker.cpp:12 in Worker::Run()\n",
                "==4242==ERROR: LeakSanitizer: detected memory leaks\n"})},
        {"an overflow", Lines({kOwnLines, kOverflow}), kOverflow},
        {"undefined behaviour", Lines({kUndefined, kOwnLines}), kUndefined},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so no case reads another's output.
        const test_support::TempFolder folder;
        EXPECT_EQ(SanitizerReports(folder.Write(QStringLiteral("output.log"), QByteArray::fromStdString(c.Output))),
                  c.Reports);
    }
}

} // namespace
