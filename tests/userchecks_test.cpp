#include "printers.h"
#include "userchecks.h"
#include "usergrid.h"

#include <gtest/gtest.h>

namespace {

void FillKeys(UserGrid& grid, const QStringList& keys, int current)
{
    grid.SetRowCount(keys.size() + 1);
    for (int i = 0; i < keys.size(); ++i)
        grid.RowAt(i + 1) = {QStringLiteral("s"), QStringLiteral("f"), UserGrid::Mask, QStringLiteral("1"),
                             keys[i]};
    grid.SetCurrentRow(current);
}

TEST(ValidateInput, ChecksInOrderWithTheirMessages)
{
    UserGrid grid;
    FillKeys(grid, {"111", "Пароль", "333"}, 2);
    const QString duplicate = QStringLiteral("Пользователь с таким паролем уже существует.");
    const struct
    {
        const char* name;
        userchecks::UserInput input;
        int mode;
        QString message;
    } cases[] = {
        {"all empty: only the first message", {"", "", ""}, userchecks::Adding, "Не заданно короткое имя."},
        {"no full name", {"s", "", ""}, userchecks::Adding, "Не заданно полное имя."},
        {"no password", {"s", "f", ""}, userchecks::Adding, "Пароль не может быть пустым."},
        {"spaces are not empty", {" ", " ", "  new  "}, userchecks::Adding, ""},
        {"fresh password", {"s", "f", "444"}, userchecks::Adding, ""},
        {"taken password", {"s", "f", "111"}, userchecks::Adding, duplicate},
        {"taken password with blanks", {"s", "f", " \t333  "}, userchecks::Adding, duplicate},
        {"case matters", {"s", "f", "пароль"}, userchecks::Adding, ""},
        {"editing skips the current row", {"s", "f", "Пароль"}, userchecks::Editing, ""},
        {"adding does not skip it", {"s", "f", "Пароль"}, userchecks::Adding, duplicate},
        {"editing to another user's password", {"s", "f", "111"}, userchecks::Editing, duplicate},
        {"short name outside Windows-1251",
         {"Straße", "f", "p"},
         userchecks::Adding,
         "Короткое имя содержит символы, которые нельзя сохранить в базе данных (допустимы русские и "
         "латинские "
         "буквы, цифры и знаки)."},
        {"full name outside Windows-1251",
         {"s", "日本", "p"},
         userchecks::Adding,
         "Полное имя содержит символы"},
        {"password outside Windows-1251 comes before uniqueness",
         {"s", "f", "111😀"},
         userchecks::Adding,
         "Пароль содержит символы"},
    };
    for (const auto& c : cases) {
        const QString got = userchecks::Validate(c.input, grid, c.mode);
        if (c.message.isEmpty())
            EXPECT_EQ(got, QString()) << c.name;
        else
            EXPECT_TRUE(got.startsWith(c.message)) << c.name << ": " << got.toStdString();
    }
}

TEST(ValidateInput, EmptyListHasOneEmptyKey)
{
    // The empty list's single row has an empty key, which a password of blanks matches once trimmed.
    UserGrid empty;
    FillKeys(empty, {""}, 1);
    EXPECT_EQ(userchecks::Validate({"s", "f", "p"}, empty, userchecks::Adding), QString());
    EXPECT_EQ(userchecks::Validate({"s", "f", "   "}, empty, userchecks::Adding),
              QStringLiteral("Пользователь с таким паролем уже существует."));
}

} // namespace
