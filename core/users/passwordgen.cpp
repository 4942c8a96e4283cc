#include "passwordgen.h"

#include "texttable.h"
#include "usergrid.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace passwordgen {

QString Generate(int length)
{
    if (sodium_init() < 0)
        throw std::runtime_error(texts::Text(texts::CryptoUnavailable).toStdString());
    constexpr auto size = static_cast<uint32_t>(sizeof Alphabet - 1);
    QString password(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        password[i] = QLatin1Char(Alphabet[randombytes_uniform(size)]);
    return password;
}

int LengthFor(int capacity)
{
    return capacity > 0 ? std::min(capacity, PreferredLength) : PreferredLength;
}

QString GenerateFor(const UserGrid& grid, const std::function<QString(int)>& source)
{
    const int length = LengthFor(grid.Capacity(UserGrid::Key));
    // A listed key is drawn again; the save's check and the server still decide, since hidden users
    // may hold the password. A column so short that the listed users hold (nearly) every password that
    // fits it gives up instead of drawing for ever.
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        QString password = source(length);
        if (grid.FindKey(password) < 0)
            return password;
    }
    throw std::runtime_error(texts::Format(texts::PasswordsExhausted, QString::number(length)).toStdString());
}

} // namespace passwordgen
