/*
 * Stores and checks operator passwords. make hashes a password with Argon2id under fixed
 * interactive limits, and matches checks a typed password against either a hash or an entry still
 * in the old reversible-cipher form. needsRehash tells a caller which stored entries to replace.
 * Every libsodium call is preceded by ensureSodium.
 */
#include "card/PasswordHash.h"

#include "card/TEncrypt.h"

#include <sodium.h>
#include <stdexcept>

namespace PasswordHash {
namespace {

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
static_assert(kStoredWidth == crypto_pwhash_STRBYTES);

// The static initialiser runs sodium_init once; a failure is kept, so every later call throws
// again rather than retrying.
void ensureSodium()
{
    // sodium_init() is safe to call from several threads and more than once.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

QString make(const QString& password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), kOpsLimit,
                          kMemLimit) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    // crypto_pwhash_str ends the text with a terminator, so fromLatin1 stops there.
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool matches(const QString& stored, const QString& typed)
{
    if (stored.isEmpty())
        return false;
    if (!isHash(stored))
        return TEncrypt::PasswordCipher(stored) == typed;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

bool needsRehash(const QString& stored)
{
    if (!isHash(stored))
        return true;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), kOpsLimit, kMemLimit) != 0;
}

} // namespace PasswordHash
