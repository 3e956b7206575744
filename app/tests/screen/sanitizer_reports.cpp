/*
 * Reads a program's output line by line and copies out the sanitizer reports, in one pass that is
 * either inside the first report or looking for a start.
 */
#include "app/tests/screen/sanitizer_reports.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace {

// How each sanitizer's reports start; each ends with a summary.
constexpr const char* kReportStarts[]
    = {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"};
constexpr char kReportEnd[] = "SUMMARY:";

bool StartsAReport(const QByteArray& line)
{
    return std::any_of(std::begin(kReportStarts), std::end(kReportStarts),
                       [&](const char* start) { return line.contains(start); });
}

} // namespace

std::string SanitizerReports(const QString& outputPath)
{
    QFile output(outputPath);
    if (!output.open(QIODevice::ReadOnly))
        return {};
    std::string first;
    std::string others;
    bool inFirst = false;
    while (!output.atEnd()) {
        const QByteArray line = output.readLine();
        if (!inFirst && StartsAReport(line)) {
            // Only the first start finds this empty; a later one adds its single line to the
            // others.
            inFirst = first.empty();
            if (!inFirst)
                others += line.toStdString();
        }
        if (inFirst) {
            first += line.toStdString();
            // The summary line is kept, then copying stops. A first report cut off before its
            // summary runs to the end of the file.
            inFirst = !line.startsWith(kReportEnd);
        }
    }
    return first + others;
}
