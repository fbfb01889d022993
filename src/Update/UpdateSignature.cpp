/*
 * Signs and checks update packages with Ed25519 through libsodium, carrying keys and signatures as
 * base64. Whole-buffer signing and checking use libsodium's detached calls. verifyFile() maps the
 * package and works through the verification equation itself, so that the SHA-512 can be fed in
 * chunks and stopped by a cancel. A secret key is stored as a 32-byte seed, and
 * keyPairFromSecret() expands it into libsodium's key pair each time one is needed; the seed and
 * the expanded secret are wiped afterwards. libsodium is initialised before any key, signature or
 * random work.
 */
#include "UpdateSignature.h"

#include <QFile>
#include <QtDebug>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Update {

namespace {

// Strict: stray characters are an error rather than skipped, and the length must be exact.
bool decodeBase64(const QByteArray &text, int expectedSize, QByteArray &decoded)
{
    // trimmed() lets a trailing newline from a key or signature file pass. The exact-size check
    // then rejects, for example, a 63-byte signature or a 33-byte key.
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
    // sodium_init() returns 1 when it has already run, which is not below zero, so calling it
    // before each operation is harmless.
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
    // The seed must decode to exactly crypto_sign_SEEDBYTES (32) bytes. Anything else is a
    // malformed key and leaves both outputs untouched.
    if (!initSodium() || !decodeBase64(secretKeyBase64, crypto_sign_SEEDBYTES, seed)) {
        return false;
    }
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secret.resize(crypto_sign_SECRETKEYBYTES);
    // The same seed always gives the same key pair, which is why the seed alone serves as the
    // secret key.
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
        reinterpret_cast<unsigned char *>(secret.data()), bytes(seed));
    sodium_memzero(seed.data(), static_cast<size_t>(seed.size()));
    return true;
}

// Lets an empty file be signed and verified like any other.
class MappedFile
{
public:
    // On failure data stays null, and callers test for that: the file cannot be opened, it is
    // larger than an int can hold, or map() fails.
    explicit MappedFile(const QString &path)
        : file(path)
    {
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        size = file.size();
        // The int bound suits signFile(), which wraps the mapping in a QByteArray sized by an int.
        if (size > std::numeric_limits<int>::max()) {
            return;
        }
        // Mapping is skipped for an empty file. data then points at a static empty literal, which
        // is non-null, so a size of 0 reaches hashing and signing as an empty message.
        data = size == 0 ? reinterpret_cast<const uchar *>("") : file.map(0, size);
    }

    // The QFile is a member so the mapping stays valid for the MappedFile's lifetime.
    QFile file;
    qint64 size = 0;
    const uchar *data = nullptr;
};

bool decodeSignatureAndKey(const QByteArray &signatureBase64, const QByteArray &publicKeyBase64,
    QByteArray &signature, QByteArray &key)
{
    if (!initSodium()) {
        return false;
    }
    // A signature must decode to 64 bytes and a key to 32, and each failure is logged separately.
    if (!decodeBase64(signatureBase64, crypto_sign_BYTES, signature)) {
        qWarning() << "Malformed update signature";
        return false;
    }
    if (!decodeBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, key)) {
        qWarning() << "Malformed update public key";
        return false;
    }
    return true;
}

// 1 MiB per SHA-512 update, the same as UpdatePackage::chunkSize, so a cancel is noticed at most
// one chunk late.
constexpr size_t hashChunkSize = size_t { 1024 } * 1024;

// A scalar is canonical when reducing it modulo the group order leaves it unchanged: it is widened
// to 64 bytes with zeros, reduced and compared. An S at or above the order fails, which refuses
// the second signature that adding the order to S would give.
bool isCanonicalScalar(const unsigned char *scalar)
{
    unsigned char wide[crypto_core_ed25519_NONREDUCEDSCALARBYTES] = {};
    std::memcpy(wide, scalar, crypto_core_ed25519_SCALARBYTES);
    unsigned char reduced[crypto_core_ed25519_SCALARBYTES];
    crypto_core_ed25519_scalar_reduce(reduced, wide);
    return sodium_memcmp(reduced, scalar, crypto_core_ed25519_SCALARBYTES) == 0;
}

// Ed25519 verification as crypto_sign_verify_detached does it, R == [S]B - [h]A with
// h = SHA-512(R || A || message), but with the message hashed piece by piece: libsodium hashes
// it in one call, which a cancel cannot cut into. Stricter in one respect: the key and R must
// lie in the prime-order subgroup, as every key and signature made by sign() do.
bool verifyInChunks(const unsigned char *data, size_t size, const QByteArray &signature,
    const QByteArray &key, const std::function<bool()> &isCancelled)
{
    // The signature is R (32 bytes) followed by S (32 bytes).
    const unsigned char *r = bytes(signature);
    const unsigned char *s = r + crypto_core_ed25519_BYTES;
    // crypto_core_ed25519_is_valid_point() rejects points of small order and points outside the
    // main subgroup, so both the key and R must pass it.
    if (!isCanonicalScalar(s) || crypto_core_ed25519_is_valid_point(bytes(key)) != 1
        || crypto_core_ed25519_is_valid_point(r) != 1) {
        return false;
    }
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    // The hash order is R, then A, then the message, the same order signing used to compute h. Any
    // other order gives a different h, and no signature would verify.
    crypto_hash_sha512_update(&state, r, crypto_core_ed25519_BYTES);
    crypto_hash_sha512_update(&state, bytes(key), crypto_core_ed25519_BYTES);
    // With size 0 the loop body never runs, so an empty file is hashed as R || A alone and no
    // cancel is checked.
    for (size_t done = 0; done < size; done += hashChunkSize) {
        if (isCancelled && isCancelled()) {
            return false;
        }
        crypto_hash_sha512_update(&state, data + done, std::min(hashChunkSize, size - done));
    }
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final(&state, digest);
    unsigned char h[crypto_core_ed25519_SCALARBYTES];
    // The 64-byte digest is reduced modulo the group order to the 32-byte scalar h.
    crypto_core_ed25519_scalar_reduce(h, digest);
    unsigned char sB[crypto_core_ed25519_BYTES];
    unsigned char hA[crypto_core_ed25519_BYTES];
    unsigned char expected[crypto_core_ed25519_BYTES];
    // The noclamp variants use s and h as given, because clamping would alter them and break the
    // equation. Either multiplication fails with a nonzero return when its result is the identity,
    // so that case does not verify. R is compared with [S]B - [h]A in constant time.
    return crypto_scalarmult_ed25519_base_noclamp(sB, s) == 0
        && crypto_scalarmult_ed25519_noclamp(hA, h, bytes(key)) == 0
        && crypto_core_ed25519_sub(expected, sB, hA) == 0
        && sodium_memcmp(expected, r, crypto_core_ed25519_BYTES) == 0;
}

} // namespace

QByteArray UpdateSignature::builtInPublicKey()
{
    return QByteArrayLiteral(TAMARUNE_UPDATE_PUBLIC_KEY);
}

QByteArray UpdateSignature::publicKey()
{
    // Whitespace around the environment value is ignored, and a blank value counts as unset.
    const QByteArray override = qgetenv("TAMARUNE_UPDATE_KEY").trimmed();
    return override.isEmpty() ? builtInPublicKey() : override;
}

bool UpdateSignature::verify(
    const QByteArray &data, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    QByteArray signature;
    QByteArray key;
    if (!decodeSignatureAndKey(signatureBase64, publicKeyBase64, signature, key)) {
        return false;
    }
    // libsodium's own check hashes the data in one call, so unlike verifyFile() this path has no
    // cancel.
    if (crypto_sign_verify_detached(
            bytes(signature), bytes(data), static_cast<unsigned long long>(data.size()), bytes(key))
        != 0) {
        qWarning() << "Update signature does not verify";
        return false;
    }
    return true;
}

bool UpdateSignature::verifyFile(const QString &path, const QByteArray &signatureBase64,
    const QByteArray &publicKeyBase64, const std::function<bool()> &isCancelled)
{
    const MappedFile mapped(path);
    // The file is read before the signature is decoded, so an unreadable package is reported as
    // such even when the signature is also malformed.
    if (mapped.data == nullptr) {
        qWarning() << "Failed to read the update package" << path;
        return false;
    }
    QByteArray signature;
    QByteArray key;
    if (!decodeSignatureAndKey(signatureBase64, publicKeyBase64, signature, key)) {
        return false;
    }
    if (!verifyInChunks(
            mapped.data, static_cast<size_t>(mapped.size), signature, key, isCancelled)) {
        // A cancel also makes verifyInChunks() return false. Asking isCancelled again keeps a
        // cancelled check from being logged as a bad signature.
        if (!isCancelled || !isCancelled()) {
            qWarning() << "Update signature does not verify";
        }
        return false;
    }
    return true;
}

bool UpdateSignature::generateKeyPair(QByteArray &publicKeyBase64, QByteArray &secretKeyBase64)
{
    if (!initSodium()) {
        return false;
    }
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    // The 32-byte seed comes from libsodium's random source, is kept only as base64 and is then
    // wiped. The public key is derived from that base64 along the same path sign() uses.
    randombytes_buf(seed.data(), static_cast<size_t>(seed.size()));
    secretKeyBase64 = seed.toBase64();
    sodium_memzero(seed.data(), static_cast<size_t>(seed.size()));
    publicKeyBase64 = publicKeyFor(secretKeyBase64);
    // An empty public key means the derivation failed, and the false result reports that.
    return !publicKeyBase64.isEmpty();
}

QByteArray UpdateSignature::publicKeyFor(const QByteArray &secretKeyBase64)
{
    QByteArray publicKey;
    QByteArray secret;
    if (!keyPairFromSecret(secretKeyBase64, publicKey, secret)) {
        return {};
    }
    // Only the public half is wanted, so the expanded secret is wiped at once.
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
    // The signature is over the raw bytes with no prehash, so verifyInChunks() can check it with a
    // plain SHA-512 of R, A and the message.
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
    // fromRawData wraps the mapping without copying, so the bytes are valid only while mapped
    // lives, which covers the sign() call.
    return sign(QByteArray::fromRawData(
                    reinterpret_cast<const char *>(mapped.data), static_cast<int>(mapped.size)),
        secretKeyBase64);
}

} // namespace Update
