#pragma once

#include <QString>

#include <string>

// What the sanitizers of a sanitized build reported in a program's output
// (the file its standard output and error went to): the first report whole,
// the others by their first lines; empty when there is none.
std::string SanitizerReports(const QString& outputPath);
