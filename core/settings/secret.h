#pragma once

#include <QString>

#include <QByteArray>

#include <optional>

// The program's folder in the user's configuration folder: $XDG_CONFIG_HOME/lomarix-users, else
// ~/.config/lomarix-users; on Windows %APPDATA%\lomarix-users. It holds the key file, and the user's own
// settings file where the program's folder cannot be written.
QString UserConfigFolder();

// The user's key held in memory for many values at once (a journal entry's passwords): sealed and
// opened without reading the key file for each. Wiped when it goes.
class SealingKey
{
public:
    SealingKey(const SealingKey&) = delete;
    SealingKey& operator=(const SealingKey&) = delete;
    SealingKey(SealingKey&& other) noexcept;
    ~SealingKey();

    // The protected form of `bytes` (the marker, then base64 of the nonce and the sealed bytes).
    QString Seal(const QByteArray& bytes) const;
    // The same as Latin-1 bytes (every character of it is ASCII).
    QByteArray SealToBytes(const QByteArray& bytes) const;
    // The bytes sealed in `sealed`; nothing when this key does not open it.
    std::optional<QByteArray> Open(const QString& sealed) const;

    // A tag that only this key makes for `bytes` (crypto_auth under a subkey of its own, derived from
    // the key), and whether `mac` is that tag: what the program wrote is told from what it did not.
    static constexpr qsizetype MacSize = 32;
    QByteArray Mac(QByteArrayView bytes) const;
    // The tag of `first` followed by `second`, as Mac makes it for the two joined.
    QByteArray Mac(QByteArrayView first, QByteArrayView second) const;
    bool Verifies(QByteArrayView bytes, QByteArrayView mac) const;

private:
    friend class PasswordProtector;
    explicit SealingKey(QByteArray key) : m_key(std::move(key)) {}
    QByteArray m_key;
};

// Keeps the database password out of the settings file in clear, with the system's protection of the
// user's secrets. On POSIX systems the protected form is a fixed marker followed by base64 of a nonce
// and the password sealed with crypto_secretbox under a random key of the user's own, kept in a file
// only that user can read. On Windows it is another marker followed by base64 of the password
// protected with DPAPI for the current user. Either system takes the other's form for protected, and
// not to be opened here. The journal's passwords are sealed with the key file's key on both systems.
class PasswordProtector
{
public:
    static constexpr const char* Marker = "lxp1:";      // sealed with the key file's key
    static constexpr const char* DpapiMarker = "lxw1:"; // protected with Windows' DPAPI

    // The key file in the user's configuration folder (UserConfigFolder).
    static QString DefaultKeyFile();

    explicit PasswordProtector(QString keyFile = DefaultKeyFile());
    const QString& KeyFile() const { return m_keyFile; }

    // The protected form of `password`. Creates the key file (mode 0600, in a folder of mode 0700)
    // on first use. Throws SettingsError when the key cannot be created, or when a key file exists but
    // cannot be read: that file is never replaced, since values sealed with it would be lost. On
    // Windows it throws when DPAPI refuses.
    QString Protect(const QString& password) const;

    // Why a protected value cannot be opened here, when the key file is the reason: it is damaged (not
    // a key), unreadable, or readable by others and not this user's own. Empty otherwise. On Windows,
    // where the password is not sealed with the key file's key, that it was protected for another
    // account or on another computer.
    QString KeyProblem() const;

    // True for a value in the protected form, whether or not this user's key opens it.
    static bool IsProtected(const QString& stored);

    // The password in `stored`: a value in the protected form opened with this user's key, or clear
    // text as it stands. Nothing for a protected value that this key does not open (sealed by another
    // user, with a key file that is missing or unreadable, or damaged).
    std::optional<QString> Open(const QString& stored) const;

    // The key, read (or made, as Protect makes it) once, for many values; throws as Protect does.
    SealingKey KeyToSeal() const;
    // The key to open values with; nothing when there is none this user may use.
    std::optional<SealingKey> KeyToOpen() const;

    // The password in `stored`, or `stored` itself when it does not open: used as the password, it
    // fails the login as any wrong password does.
    QString Unprotect(const QString& stored) const { return Open(stored).value_or(stored); }

private:
    QString m_keyFile;
};
