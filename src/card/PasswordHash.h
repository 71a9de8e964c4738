#pragma once

#include <QString>

// Operator passwords at rest: a salted Argon2id hash in libsodium's self-describing text form
// ("$argon2id$v=19$m=65536,t=2,p=1$salt$hash"), which names its own parameters, so hashes made
// with other limits keep verifying. Entries written before hashing hold the password through
// the reversible cipher (TEncrypt); they are still recognised and are to be replaced by a hash
// at the next successful login.
namespace PasswordHash {

// Room the hash text needs in a column (libsodium's crypto_pwhash_STRBYTES, its terminator
// included).
constexpr int kStoredWidth = 128;

// A new hash with a fresh random salt, made with libsodium's interactive limits (2 passes over
// 64 MiB). Throws std::runtime_error when the memory cannot be had.
QString make(const QString& password);

// True for a stored value in the hash form (any Argon2 variant libsodium can check).
bool isHash(const QString& stored);

// Whether the typed password is the one stored: a hash is verified, an entry in the old form
// is deciphered and compared exactly. An empty stored value never matches.
bool matches(const QString& stored, const QString& typed);

// True when the stored value should be written again: still in the old form, or a hash made
// with weaker limits than make() uses now.
bool needsRehash(const QString& stored);

} // namespace PasswordHash
