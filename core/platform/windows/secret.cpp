#include "secret.h"

#include "errors.h"
#include "files.h"
#include "keyfile.h"
#include "texttable.h"
#include "winfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dpapi.h>

// On Windows the stored password is protected with DPAPI for the account the program runs as; the
// journal's sealing key is kept in a file the same way. A value that DPAPI does not open here (another
// account's, another computer's, damaged) and a value sealed on a POSIX system are protected and not
// opened: never taken for the password.

using namespace platform::windows;

namespace {

// Ties the program's values to it: another program's DPAPI blob of the same account does not open as one.
constexpr char Entropy[] = "lomarix-users";

// LocalAlloc'd output of DPAPI, wiped and freed when it goes.
struct Blob
{
    DATA_BLOB Data = {0, nullptr};
    Blob() = default;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    ~Blob()
    {
        if (Data.pbData) {
            ::SecureZeroMemory(Data.pbData, Data.cbData);
            ::LocalFree(Data.pbData);
        }
    }
    QByteArray Bytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(Data.pbData), qsizetype(Data.cbData));
    }
};

DATA_BLOB In(const QByteArray& bytes)
{
    return {DWORD(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()))};
}

std::optional<QByteArray> ProtectBytes(const QByteArray& plain)
{
    DATA_BLOB in = In(plain);
    DATA_BLOB entropy = {DWORD(sizeof Entropy - 1), reinterpret_cast<BYTE*>(const_cast<char*>(Entropy))};
    Blob out;
    if (!::CryptProtectData(&in, L"lomarix-users", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out.Data))
        return std::nullopt;
    return out.Bytes();
}

// The bytes protected in `blob`, into `plain` (wiped by its owner); false when DPAPI does not open it.
bool OpenBytes(const QByteArray& blob, QByteArray& plain)
{
    DATA_BLOB in = In(blob);
    DATA_BLOB entropy = {DWORD(sizeof Entropy - 1), reinterpret_cast<BYTE*>(const_cast<char*>(Entropy))};
    Blob out;
    if (blob.isEmpty() ||
        !::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.Data))
        return false;
    plain = out.Bytes();
    return true;
}

void Wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        ::SecureZeroMemory(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

namespace platform {

KeyState ReadKey(const QString& path, QByteArray& key, qsizetype size)
{
    const std::optional<QByteArray> blob = ReadShared(path);
    if (!blob) {
        const DWORD error = ::GetLastError();
        const bool missing =
            (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && !QFileInfo(path).isSymLink();
        return missing ? KeyState::Missing : KeyState::Unusable;
    }
    // Another account's key, or a damaged one, does not open: it is never replaced.
    if (!OpenBytes(*blob, key) || key.size() != size) {
        Wipe(key);
        return KeyState::Unusable;
    }
    return KeyState::Read;
}

// Writes the protected key under a name of its own and moves it into place without replacing, which
// fails when another process got there first; the key there is then the one to use.
KeyState WriteNewKey(const QString& path, QByteArray& key)
{
    const qsizetype size = key.size();
    const std::optional<QByteArray> blob = ProtectBytes(key);
    Wipe(key);
    if (!blob)
        return KeyState::Missing;
    const QString own = path + u'.' + QString::number(QRandomGenerator::global()->generate64(), 36);
    OwnerOnly owner;
    Handle h(::CreateFileW(Native(own).c_str(), GENERIC_WRITE, 0, owner.Attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    const bool written = owner.Ok() && h.Valid() && WriteAll(h.Get(), blob->constData(), blob->size()) &&
                         ::FlushFileBuffers(h.Get());
    h.Close();
    const bool moved =
        written && ::MoveFileExW(Native(own).c_str(), Native(path).c_str(), MOVEFILE_WRITE_THROUGH);
    const DWORD error = ::GetLastError();
    if (moved)
        return ReadKey(path, key, size);
    ::DeleteFileW(Native(own).c_str());
    if (written && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return ReadKey(path, key, size);
    return KeyState::Missing;
}

} // namespace platform

QString UserConfigFolder()
{
    QString base = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return base + QStringLiteral("/lomarix-users");
}

QString PasswordProtector::Protect(const QString& password) const
{
    QByteArray plain = password.toUtf8();
    const std::optional<QByteArray> blob = ProtectBytes(plain);
    Wipe(plain);
    if (!blob)
        throw SettingsError(texts::Text(texts::PassNotProtected));
    return QLatin1String(DpapiMarker) + QString::fromLatin1(blob->toBase64());
}

std::optional<QString> PasswordProtector::Open(const QString& stored) const
{
    if (!IsProtected(stored))
        return stored;
    if (!stored.startsWith(QLatin1String(DpapiMarker)))
        return std::nullopt; // sealed with a key file's key elsewhere
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(qstrlen(DpapiMarker)).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    QByteArray plain;
    if (!decoded || !OpenBytes(decoded.decoded, plain))
        return std::nullopt;
    const QString password = QString::fromUtf8(plain);
    Wipe(plain);
    return password;
}

QString PasswordProtector::KeyProblem() const
{
    return texts::Text(texts::PassProtectedElsewhere);
}
