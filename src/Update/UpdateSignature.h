#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace Update {

// Ed25519 detached signatures over update packages. Keys and signatures travel as base64 text:
// a public key is 32 bytes, a secret key file holds the 32-byte seed, a signature is 64 bytes.
class UpdateSignature
{
public:
    // The key packages must be signed with: TAMARUNE_UPDATE_KEY when it is set, otherwise the
    // one built in. Whoever can set a user's environment already runs code as that user, so the
    // override gives nobody a power they did not have; it lets self-hosters and tests use a key
    // of their own without rebuilding.
    static QByteArray publicKey();
    static QByteArray builtInPublicKey();

    static bool verify(const QByteArray &data, const QByteArray &signatureBase64,
        const QByteArray &publicKeyBase64 = publicKey());
    // Maps the file rather than reading it, so a large package costs no heap, and hashes it in
    // chunks with a look at isCancelled between them; a cancelled check does not verify.
    static bool verifyFile(const QString &path, const QByteArray &signatureBase64,
        const QByteArray &publicKeyBase64 = publicKey(),
        const std::function<bool()> &isCancelled = {});

    static bool generateKeyPair(QByteArray &publicKeyBase64, QByteArray &secretKeyBase64);
    // The base64 public key that belongs to a secret key; empty if the secret key is malformed.
    static QByteArray publicKeyFor(const QByteArray &secretKeyBase64);
    // The base64 signature, or empty when the key is malformed or the file unreadable.
    static QByteArray sign(const QByteArray &data, const QByteArray &secretKeyBase64);
    static QByteArray signFile(const QString &path, const QByteArray &secretKeyBase64);
};

} // namespace Update
