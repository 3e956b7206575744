/*
 * Checks sealing and opening of stored secrets together with the life of the key file behind them.
 * Protect creates a missing key file, while Unprotect does not and returns nullopt for marked text
 * it cannot open. Each test holds a ScopedSecretKey; nesting a second one switches to another key
 * until its scope ends.
 */
#include "foundation/secret_protection.h"

#include "foundation/tests/scoped_file_size_limit.h"
#include "foundation/tests/scoped_secret_key.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using foundation_tests::ScopedFileSizeLimit;
using foundation_tests::ScopedSecretKey;
using namespace secret_protection;

constexpr mode_t kOwnerOnly = 0600;
constexpr mode_t kPermissionBits = 0777;

// Reports a failed sealing but goes on with an empty string, so callers need not check an
// optional.
std::string Sealed(const std::string& secret)
{
    const std::optional<std::string> sealed = Protect(secret);
    EXPECT_TRUE(sealed.has_value());
    return sealed.value_or(std::string());
}

TEST(SecretProtectionTest, SealsAndOpensWithAFreshNonceEachTime)
{
    ScopedSecretKey key;
    const std::string secret = "p\xE0ss <&> \"w\"";
    const std::string first = Sealed(secret);
    const std::string second = Sealed(secret);
    // A match at position 0 means the text starts with the marker.
    EXPECT_EQ(first.rfind(kMarker, 0), 0u);
    EXPECT_EQ(first.find(secret), std::string::npos);
    EXPECT_NE(first, second);
    EXPECT_EQ(Unprotect(first), secret);
    EXPECT_EQ(Unprotect(second), secret);
    // An empty secret stays empty: it gets no marker and needs no opening.
    EXPECT_EQ(Sealed(""), "");
}

TEST(SecretProtectionTest, KeyFileIsCreatedForTheOwnerOnly)
{
    ScopedSecretKey key;
    EXPECT_EQ(KeyFilePath(), key.Path());
    EXPECT_FALSE(QFileInfo::exists(key.Path()));
    Sealed("secret");
    // The word struct is required, because stat is also the name of a function.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(key.Path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & kPermissionBits, kOwnerOnly);
}

TEST(SecretProtectionTest, UnmarkedValuesAreClearTextFromOlderFiles)
{
    ScopedSecretKey key;
    // The marker has to match exactly, from the first character through the colon. A missing
    // colon, other case or a leading space makes the value clear text, returned as it stands.
    for (const char* stored : {"", "secret", "quvsealed1", "QUVSEALED1:abc", " quvsealed1:abc"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(Unprotect(stored), stored);
    }
}

TEST(SecretProtectionTest, ValuesThatDoNotOpenGiveNothing)
{
    ScopedSecretKey key;
    std::string tampered = Sealed("secret");
    // Picks a replacement that surely differs from the present last character.
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    const std::string marker = kMarker;
    const std::string cases[] = {
        marker,
        marker + "not base64 !!!",
        marker + "AAAA",
        tampered,
    };
    for (const std::string& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(Unprotect(stored), std::nullopt);
    }
}

TEST(SecretProtectionTest, AnotherUsersKeyOpensNothing)
{
    ScopedSecretKey firstKey;
    const std::string sealed = Sealed("secret");
    {
        ScopedSecretKey missingKey;
        EXPECT_EQ(Unprotect(sealed), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(missingKey.Path())) << "reading must not create a key";
    }
    {
        ScopedSecretKey otherKey;
        // Creates the second key file, so that a wrong key is tried here and not a missing one
        // again.
        Sealed("creates the other key");
        EXPECT_EQ(Unprotect(sealed), std::nullopt);
    }
    EXPECT_EQ(Unprotect(sealed), "secret");
}

TEST(SecretProtectionTest, DamagedKeyFileIsKeptAndSealingFails)
{
    ScopedSecretKey key;
    const QByteArray damaged("short");
    QFile file(key.Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    EXPECT_FALSE(Protect("secret").has_value());
    EXPECT_EQ(test_support::TempFolder::Read(key.Path()), damaged);
}

TEST(SecretProtectionTest, KeyFileCutShortIsRemovedAndMadeAgainLater)
{
    ScopedSecretKey key;
    {
        // The limit cuts the key write short. Its scope must end before the retry below, which has
        // to write a whole key.
        ScopedFileSizeLimit fullDisk;
        EXPECT_FALSE(Protect("secret").has_value());
    }
    // A partial key left behind would count as a damaged file, which is kept, and sealing would go
    // on failing.
    EXPECT_FALSE(QFileInfo::exists(key.Path()));
    EXPECT_EQ(Unprotect(Sealed("secret")), "secret");
}

} // namespace
