#pragma once

#include "foundation/secret_protection.h"
#include "tests/support/temp_folder.h"

namespace foundation_tests {

// Points the secret key file into a fresh temporary folder for one scope, so
// no test creates or reads the user's real key.
class ScopedSecretKey
{
public:
    ScopedSecretKey() : previous_(secret_protection::KeyFilePath()) { secret_protection::SetKeyFilePath(Path()); }
    ~ScopedSecretKey() { secret_protection::SetKeyFilePath(previous_); }
    ScopedSecretKey(const ScopedSecretKey&) = delete;
    ScopedSecretKey& operator=(const ScopedSecretKey&) = delete;

    QString Path() const { return folder_.File("secret.key"); }

private:
    test_support::TempFolder folder_;
    QString previous_;
};

} // namespace foundation_tests
