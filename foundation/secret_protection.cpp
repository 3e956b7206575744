/*
 * Seals secrets with libsodium's secretbox under one key kept in a file, and opens them again.
 * Protect and Unprotect both get the key through LoadKey, which caches it in gKey after the first
 * success; only Protect lets it create the file. A sealed value is the marker followed by the
 * base64 of nonce, authentication tag and ciphertext, and opens only with the key that sealed it.
 */
#include "foundation/secret_protection.h"

#include "foundation/trace.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <unistd.h>

namespace secret_protection {

const char kMarker[] = "quvsealed1:";

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::mutex gKeyMutex; // guards gKeyFilePath and gKey; a leaf lock
QString gKeyFilePath;
std::optional<Key> gKey;

QString DefaultKeyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/QuvMap/secret.key";
}

bool ReadKeyFile(const QString& path, Key& key)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, key.data(), key.size());
    ::close(fd);
    // A file shorter than the key counts as unreadable; bytes beyond the key size are ignored.
    return got == static_cast<ssize_t>(key.size());
}

// Created with O_EXCL and mode 0600 so the key is never readable by others,
// not even for a moment; an existing file is never replaced.
bool CreateKeyFile(const QString& path, Key& key)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    randombytes_buf(key.data(), key.size());
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    // close can report a write error too, so it counts toward success.
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return true;
    // A cut key file would be kept forever and fail every later save; without
    // it the next save tries again.
    ::unlink(QFile::encodeName(path).constData());
    return false;
}

// The key, loaded or (when allowed) created on first use; caller holds gKeyMutex.
const Key* LoadKey(bool createWhenMissing)
{
    if (gKey)
        return &*gKey;
    if (sodium_init() < 0)
        return nullptr;
    const QString path = gKeyFilePath.isEmpty() ? DefaultKeyFilePath() : gKeyFilePath;
    Key key {};
    if (!ReadKeyFile(path, key)) {
        // A file that exists but does not yield a whole key is left alone: a new key in its place
        // could not open the values sealed before.
        if (!createWhenMissing || QFileInfo::exists(path) || !CreateKeyFile(path, key)) {
            qCDebug(quvmapTrace) << "secret_protection: no key at" << path;
            return nullptr;
        }
    }
    // Cached only on success, so a failure is tried again at the next call.
    gKey = key;
    return &*gKey;
}

} // namespace

std::optional<std::string> Protect(const std::string& secret)
{
    // Returns before the key is touched, so an empty secret neither needs nor creates a key file.
    if (secret.empty())
        return std::string();
    std::lock_guard<std::mutex> lock(gKeyMutex);
    const Key* key = LoadKey(true);
    if (!key)
        return std::nullopt;

    // A 10-byte secret takes 24 + 16 + 10 = 50 bytes, which become 68 base64 characters after the
    // marker.
    QByteArray sealed(static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size()), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Each call needs a fresh nonce: repeating one under the same key would break the encryption.
    // It also makes equal secrets seal to different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(secret.data()),
                          secret.size(), nonce, key->data());
    return kMarker + sealed.toBase64().toStdString();
}

std::optional<std::string> Unprotect(const std::string& stored)
{
    const std::size_t markerLength = std::strlen(kMarker);
    // Text shorter than the marker compares unequal as well and comes back unchanged.
    if (stored.compare(0, markerLength, kMarker) != 0)
        return stored;

    const QByteArray sealed = QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(markerLength)),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Bad base64 decodes to an empty array and ends here too. Without this test the subtraction
    // that sizes the secret below would wrap around.
    if (static_cast<std::size_t>(sealed.size()) < overhead) {
        qCDebug(quvmapTrace) << "secret_protection: a sealed value is damaged";
        return std::nullopt;
    }

    std::lock_guard<std::mutex> lock(gKeyMutex);
    const Key* key = LoadKey(false);
    if (!key)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    std::string secret(sealed.size() - overhead, '\0');
    // The tag is verified as part of opening, so a wrong key or a single changed byte gives an
    // error, not garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(&secret[0]), nonce + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, nonce, key->data())
        != 0) {
        qCDebug(quvmapTrace) << "secret_protection: a sealed value does not open with this user's key";
        return std::nullopt;
    }
    return secret;
}

QString KeyFilePath()
{
    std::lock_guard<std::mutex> lock(gKeyMutex);
    return gKeyFilePath.isEmpty() ? DefaultKeyFilePath() : gKeyFilePath;
}

void SetKeyFilePath(const QString& path)
{
    std::lock_guard<std::mutex> lock(gKeyMutex);
    gKeyFilePath = path;
    // Forgets the cached key, so the next use reads the file at the new path.
    gKey.reset();
}

} // namespace secret_protection
