/*
 * Seals and opens values with a key kept in the user's key file. KeyToSeal reads that key, or
 * makes it when there is none, while KeyToOpen only reads it; both start libsodium first and hand
 * the key over in a SealingKey, whose methods then work in memory. Those methods pass the key to
 * libsodium as a bare pointer, so they count on its being KeySize bytes long and on the library
 * having been started.
 */
#include "secret.h"

#include "inifile.h"
#include "texttable.h"

#include "files.h"
#include "keyfile.h"

#include <QByteArray>
#include <QFileInfo>

#include <array>
#include <sodium.h>

using platform::KeyState;

namespace {

constexpr qsizetype KeySize = crypto_secretbox_KEYBYTES;

void InitSodium()
{
    // Runs once and the result is kept, so after a failure each later call throws too. sodium_init
    // gives 1 when already started, hence >= 0.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw SettingsError(texts::Text(texts::CryptoUnavailable));
}

} // namespace

QString PasswordProtector::DefaultKeyFile()
{
    return UserConfigFolder() + QStringLiteral("/secret.key");
}

PasswordProtector::PasswordProtector(QString keyFile) : m_keyFile(std::move(keyFile)) {}

// The source is left with an empty key, so its destructor has nothing to wipe.
SealingKey::SealingKey(SealingKey&& other) noexcept : m_key(std::move(other.m_key)) {}

SealingKey::~SealingKey()
{
    // data() would detach from a shared buffer and wipe only a copy, so the key must be moved in,
    // not shared.
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), m_key.size());
}

QString SealingKey::Seal(const QByteArray& plain) const
{
    return QString::fromLatin1(SealToBytes(plain));
}

QByteArray SealingKey::SealToBytes(const QByteArray& plain) const
{
    // Nonce, tag and ciphertext in one run: 10 bytes make 24 + 16 + 10 = 50, which is 68
    // characters of base64 and 73 with the marker.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // A new nonce each time, as secretbox must not see one twice under the same key. The same
    // bytes sealed twice therefore differ.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(m_key.constData()));
    return PasswordProtector::Marker + sealed.toBase64();
}

std::optional<QByteArray> SealingKey::Open(const QString& stored) const
{
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(qstrlen(PasswordProtector::Marker)).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // A shorter value would make the size of plain negative; exactly 40 bytes is a sealed empty
    // value. A value with the DPAPI marker ends here as well.
    if (!stored.startsWith(QLatin1String(PasswordProtector::Marker)) || !decoded ||
        decoded.decoded.size() < overhead)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    QByteArray plain(decoded.decoded.size() - overhead, '\0');
    // The tag is checked as part of opening, so another key or one changed byte gives nothing, not
    // garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   decoded.decoded.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(m_key.constData())) != 0)
        return std::nullopt;
    return plain;
}

namespace {

// The key's subkey for tags: derived with a context of its own, so that a tag is never made with the
// key that seals.
std::array<unsigned char, crypto_auth_KEYBYTES> MacKey(const QByteArray& key)
{
    static_assert(crypto_auth_BYTES == SealingKey::MacSize && crypto_kdf_KEYBYTES == KeySize &&
                  crypto_auth_KEYBYTES >= crypto_kdf_BYTES_MIN &&
                  crypto_auth_KEYBYTES <= crypto_kdf_BYTES_MAX);
    std::array<unsigned char, crypto_auth_KEYBYTES> sub = {};
    // The number 1 and the 8-byte context are part of the derivation: changing either changes the
    // tags, and those made before stop verifying.
    crypto_kdf_derive_from_key(sub.data(), sub.size(), 1, "lxmac001",
                               reinterpret_cast<const unsigned char*>(key.constData()));
    return sub;
}

} // namespace

QByteArray SealingKey::Mac(QByteArrayView bytes) const
{
    return Mac(bytes, {});
}

QByteArray SealingKey::Mac(QByteArrayView first, QByteArrayView second) const
{
    static_assert(crypto_auth_BYTES == crypto_auth_hmacsha512256_BYTES &&
                  crypto_auth_KEYBYTES == crypto_auth_hmacsha512256_KEYBYTES); // crypto_auth's own
    auto sub = MacKey(m_key);
    crypto_auth_hmacsha512256_state state;
    crypto_auth_hmacsha512256_init(&state, sub.data(), sub.size());
    // An empty part adds nothing, which lets the one-argument Mac come through here.
    for (QByteArrayView part : {first, second})
        crypto_auth_hmacsha512256_update(&state, reinterpret_cast<const unsigned char*>(part.data()),
                                         static_cast<unsigned long long>(part.size()));
    QByteArray mac(crypto_auth_BYTES, '\0');
    crypto_auth_hmacsha512256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
    sodium_memzero(&state, sizeof state);
    sodium_memzero(sub.data(), sub.size());
    return mac;
}

bool SealingKey::Verifies(QByteArrayView bytes, QByteArrayView mac) const
{
    // crypto_auth_verify takes no length for the tag and reads 32 bytes.
    if (mac.size() != crypto_auth_BYTES)
        return false;
    auto sub = MacKey(m_key);
    const bool ok = crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       sub.data()) == 0;
    sodium_memzero(sub.data(), sub.size());
    return ok;
}

SealingKey PasswordProtector::KeyToSeal() const
{
    InitSodium();
    QByteArray key;
    KeyState state = platform::ReadKey(m_keyFile, key, KeySize);
    // Only a missing file leads to a new key; what WriteNewKey reports then goes through the same
    // checks as a read.
    if (state == KeyState::Missing) {
        // A folder of our own making is ours alone; one that was there keeps its mode.
        if (platform::MakePrivateFolder(QFileInfo(m_keyFile).absolutePath())) {
            key.resize(KeySize);
            randombytes_buf(key.data(), KeySize);
            state = platform::WriteNewKey(m_keyFile, key);
        }
        if (state == KeyState::Missing)
            throw SettingsError(texts::Format(texts::KeyFileNotCreated, m_keyFile));
    }
    if (state == KeyState::Foreign)
        throw SettingsError(texts::Format(texts::KeyFileForeign, m_keyFile));
    if (state == KeyState::Unusable)
        throw SettingsError(texts::Format(texts::KeyFileNotRead, m_keyFile));
    return SealingKey(std::move(key));
}

std::optional<SealingKey> PasswordProtector::KeyToOpen() const
{
    InitSodium();
    QByteArray key;
    // Makes no file: whatever keeps the key from being read gives nothing. A libsodium that cannot
    // start still throws.
    if (platform::ReadKey(m_keyFile, key, KeySize) != KeyState::Read)
        return std::nullopt;
    return SealingKey(std::move(key));
}

bool PasswordProtector::IsProtected(const QString& stored)
{
    return stored.startsWith(QLatin1String(Marker)) || stored.startsWith(QLatin1String(DpapiMarker));
}
