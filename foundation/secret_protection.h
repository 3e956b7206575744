#pragma once

#include <QString>
#include <optional>
#include <string>

// Passwords and access keys in settings and map files are stored sealed with a
// per-user random key (authenticated encryption), as a marker plus base64.
// Values without the marker are taken as clear text, so older files still load.
namespace secret_protection {

extern const char kMarker[];

// The sealed form of a secret; nullopt when the key is unavailable. An empty
// secret stays empty.
std::optional<std::string> Protect(const std::string& secret);

// The secret behind a stored value; nullopt, with a trace, for a sealed value
// that cannot be opened (wrong key, damaged text).
std::optional<std::string> Unprotect(const std::string& stored);

// The key file, 0600, created on first use. Defaults to "QuvMap/secret.key"
// in the user's configuration folder; tests point it elsewhere.
QString KeyFilePath();
void SetKeyFilePath(const QString& path);

} // namespace secret_protection
