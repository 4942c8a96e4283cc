#include "userchecks.h"

#include "text.h"
#include "usergrid.h"

namespace userchecks {

QString Validate(const UserInput& input, const UserGrid& grid, int mode)
{
    if (input.ShortName.isEmpty())
        return QStringLiteral("Не заданно короткое имя.");
    if (input.FullName.isEmpty())
        return QStringLiteral("Не заданно полное имя.");
    if (input.Key.isEmpty())
        return QStringLiteral("Пароль не может быть пустым.");

    // The database stores Windows-1251 text: refuse what it would turn into '?'.
    const struct
    {
        const QString& value;
        const char* field;
    } fields[] = {{input.ShortName, "Короткое имя"}, {input.FullName, "Полное имя"}, {input.Key, "Пароль"}};
    for (const auto& f : fields)
        if (!text::IsAnsi(f.value))
            return QStringLiteral("%1 содержит символы, которые нельзя сохранить в базе данных "
                                  "(допустимы русские и латинские буквы, цифры и знаки).")
                .arg(QString::fromUtf8(f.field));

    const QByteArray key = text::ToAnsi(text::Trim(input.Key));
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (mode == Editing && row == grid.CurrentRow())
            continue;
        if (text::ToAnsi(text::Trim(grid.Cell(UserGrid::Key, row))) == key)
            return QStringLiteral("Пользователь с таким паролем уже существует.");
    }
    return {};
}

} // namespace userchecks
