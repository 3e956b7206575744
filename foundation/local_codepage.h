#pragma once

#include <QString>
#include <string>

// Texts inside records (names, hosts, passwords, plates, paths) are bytes in
// Windows-1251 on every platform, so files written by a Windows installation
// stay readable. Every conversion between QString and record bytes goes here.
namespace local_codepage {

std::string FromQString(const QString& text);
QString ToQString(const std::string& bytes);

} // namespace local_codepage
