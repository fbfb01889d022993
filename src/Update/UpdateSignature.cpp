#include "UpdateSignature.h"

#include <QFile>
#include <QtDebug>

#include <sodium.h>

#include <limits>

namespace Update {

namespace {

// Strict: stray characters are an error rather than skipped, and the length must be exact.
bool decodeBase64(const QByteArray &text, int expectedSize, QByteArray &decoded)
{
    const auto result
        = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != expectedSize) {
        return false;
    }
    decoded = result.decoded;
    return true;
}

bool initSodium()
{
    if (sodium_init() < 0) {
        qWarning() << "Failed to initialise libsodium";
        return false;
    }
    return true;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

bool keyPairFromSecret(const QByteArray &secretKeyBase64, QByteArray &publicKey, QByteArray &secret)
{
    QByteArray seed;
    if (!initSodium() || !decodeBase64(secretKeyBase64, crypto_sign_SEEDBYTES, seed)) {
        return false;
    }
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secret.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
        reinterpret_cast<unsigned char *>(secret.data()), bytes(seed));
    sodium_memzero(seed.data(), static_cast<size_t>(seed.size()));
    return true;
}

// Lets an empty file be signed and verified like any other.
class MappedFile
{
public:
    explicit MappedFile(const QString &path)
        : file(path)
    {
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        size = file.size();
        if (size > std::numeric_limits<int>::max()) {
            return;
        }
        data = size == 0 ? reinterpret_cast<const uchar *>("") : file.map(0, size);
    }

    QFile file;
    qint64 size = 0;
    const uchar *data = nullptr;
};

} // namespace

QByteArray UpdateSignature::builtInPublicKey()
{
    return QByteArrayLiteral(TAMARUNE_UPDATE_PUBLIC_KEY);
}

QByteArray UpdateSignature::publicKey()
{
    const QByteArray override = qgetenv("TAMARUNE_UPDATE_KEY").trimmed();
    return override.isEmpty() ? builtInPublicKey() : override;
}

bool UpdateSignature::verify(
    const QByteArray &data, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    QByteArray signature;
    QByteArray key;
    if (!initSodium()) {
        return false;
    }
    if (!decodeBase64(signatureBase64, crypto_sign_BYTES, signature)) {
        qWarning() << "Malformed update signature";
        return false;
    }
    if (!decodeBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, key)) {
        qWarning() << "Malformed update public key";
        return false;
    }
    if (crypto_sign_verify_detached(
            bytes(signature), bytes(data), static_cast<unsigned long long>(data.size()), bytes(key))
        != 0) {
        qWarning() << "Update signature does not verify";
        return false;
    }
    return true;
}

bool UpdateSignature::verifyFile(
    const QString &path, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    const MappedFile mapped(path);
    if (mapped.data == nullptr) {
        qWarning() << "Failed to read the update package" << path;
        return false;
    }
    return verify(QByteArray::fromRawData(
                      reinterpret_cast<const char *>(mapped.data), static_cast<int>(mapped.size)),
        signatureBase64, publicKeyBase64);
}

bool UpdateSignature::generateKeyPair(QByteArray &publicKeyBase64, QByteArray &secretKeyBase64)
{
    if (!initSodium()) {
        return false;
    }
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), static_cast<size_t>(seed.size()));
    secretKeyBase64 = seed.toBase64();
    sodium_memzero(seed.data(), static_cast<size_t>(seed.size()));
    publicKeyBase64 = publicKeyFor(secretKeyBase64);
    return !publicKeyBase64.isEmpty();
}

QByteArray UpdateSignature::publicKeyFor(const QByteArray &secretKeyBase64)
{
    QByteArray publicKey;
    QByteArray secret;
    if (!keyPairFromSecret(secretKeyBase64, publicKey, secret)) {
        return {};
    }
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    return publicKey.toBase64();
}

QByteArray UpdateSignature::sign(const QByteArray &data, const QByteArray &secretKeyBase64)
{
    QByteArray publicKey;
    QByteArray secret;
    if (!keyPairFromSecret(secretKeyBase64, publicKey, secret)) {
        qWarning() << "Malformed update secret key";
        return {};
    }
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, bytes(data),
        static_cast<unsigned long long>(data.size()), bytes(secret));
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    return signature.toBase64();
}

QByteArray UpdateSignature::signFile(const QString &path, const QByteArray &secretKeyBase64)
{
    const MappedFile mapped(path);
    if (mapped.data == nullptr) {
        qWarning() << "Failed to read the update package" << path;
        return {};
    }
    return sign(QByteArray::fromRawData(
                    reinterpret_cast<const char *>(mapped.data), static_cast<int>(mapped.size)),
        secretKeyBase64);
}

} // namespace Update
