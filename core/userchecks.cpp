/*
 * Checks a user's input before it is saved and gives the message of the first rule it breaks. The
 * checks run from empty fields, through characters the database cannot hold and texts too long for
 * their columns, to a key that another listed user already has. The length check relies on the
 * character check before it, so their order matters.
 */
#include "userchecks.h"

#include "text.h"
#include "usergrid.h"

namespace userchecks {
namespace {

// "1 символа", "20 символов", "21 символа": the genitive that follows "не длиннее".
QString Characters(int n)
{
    // 11 and 111 end in 1 but take the other form, hence the test on the last two digits.
    return QStringLiteral("%1 %2").arg(n).arg(n % 10 == 1 && n % 100 != 11 ? QStringLiteral("символа")
                                                                           : QStringLiteral("символов"));
}

} // namespace

QString Validate(const UserInput& input, const UserGrid& grid, int mode)
{
    if (input.ShortName.isEmpty())
        return QStringLiteral("Не заданно короткое имя.");
    if (input.FullName.isEmpty())
        return QStringLiteral("Не заданно полное имя.");
    if (input.Key.isEmpty())
        return QStringLiteral("Пароль не может быть пустым.");

    // Past the character check one character is one byte, so value.size() can be compared with the
    // column's capacity. A capacity of 0 skips the length check.
    const struct
    {
        const QString& value;
        const char* field;
        int capacity;
    } fields[] = {{input.ShortName, "Короткое имя", grid.Capacity(UserGrid::ShortName)},
                  {input.FullName, "Полное имя", grid.Capacity(UserGrid::FullName)},
                  {input.Key, "Пароль", grid.Capacity(UserGrid::Key)}};
    // The database stores Windows-1251 text: refuse what it would turn into '?'.
    for (const auto& f : fields)
        if (!text::IsAnsi(f.value))
            return QStringLiteral("%1 содержит символы, которые нельзя сохранить в базе данных "
                                  "(допустимы русские и латинские буквы, цифры и знаки).")
                .arg(QString::fromUtf8(f.field));
    // ...and refuses text longer than its column: say so here, while what was typed is still there.
    for (const auto& f : fields)
        if (f.capacity > 0 && f.value.size() > f.capacity)
            return QStringLiteral("Слишком длинное значение в поле «%1»: допускается не длиннее %2.")
                .arg(QString::fromUtf8(f.field), Characters(f.capacity));

    // Both sides are compared trimmed, so a key typed with blanks around it still clashes with the
    // same key without them.
    const QByteArray key = text::ToAnsi(text::Trim(input.Key));
    for (int row = 1; row < grid.RowCount(); ++row) {
        // The edited user's own row would otherwise match its unchanged key.
        if (mode == Editing && row == grid.CurrentRow())
            continue;
        if (text::Trim(grid.CellBytes(UserGrid::Key, row)) == key)
            return QStringLiteral("Пользователь с таким паролем уже существует.");
    }
    return {};
}

} // namespace userchecks
