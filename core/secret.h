#pragma once

#include <QString>

// Keeps the database password out of the settings file in clear. The protected form is a fixed marker
// followed by base64 of a nonce and the password sealed with crypto_secretbox under a random key of the
// user's own, kept in a file only that user can read.
class PasswordProtector
{
public:
    static constexpr const char* Marker = "lxp1:";

    // The key file in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
    static QString DefaultKeyFile();

    explicit PasswordProtector(QString keyFile = DefaultKeyFile());

    // The protected form of `password`. Creates the key file (mode 0600, in a folder of mode 0700)
    // on first use. Throws SettingsError when the key cannot be created.
    QString Protect(const QString& password) const;

    // The password in `stored`. A value that does not open under this user's key (clear text, a value
    // sealed under another key, a damaged value) is taken as the password itself.
    QString Unprotect(const QString& stored) const;

private:
    QString m_keyFile;
};
