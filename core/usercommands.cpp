#include "usercommands.h"

#include "connection.h"
#include "operators.h"
#include "settings.h"
#include "text.h"
#include "usergrid.h"

namespace usercommands {
namespace {

void Open(Database& db, const tsys& s)
{
    OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
}

} // namespace

int LoadUsers(Database& db, Query& query, const tsys& s, UserGrid& grid, const QString& selectKey)
{
    UserGrid::BulkChange change(grid);
    grid.SetRowCount(2);
    grid.RowAt(1) = UserGrid::Row{};

    Open(db, s);
    query.Close();
    query.SetSQL(s.HideDisabled ? operators::SelectEnabledSql : operators::SelectAllSql);
    query.Open();

    const int keyField = query.FieldIndex(u"ID");
    const int shortField = query.FieldIndex(u"SHORTNAME");
    const int fullField = query.FieldIndex(u"FULLNAME");
    const int statusField = query.FieldIndex(u"ISVALID");
    // One byte a character: text travels as Windows-1251.
    grid.SetCapacity(UserGrid::Key, query.FieldCapacity(keyField));
    grid.SetCapacity(UserGrid::ShortName, query.FieldCapacity(shortField));
    grid.SetCapacity(UserGrid::FullName, query.FieldCapacity(fullField));
    static const QString zero = QStringLiteral("0"), one = QStringLiteral("1");

    int n = 0;
    int target = 1;
    for (; !query.Eof(); query.Next()) {
        UserGrid::Row row;
        const QString key = text::FromAnsi(text::Trim(query.AsBytes(keyField)));
        row[UserGrid::ShortName] = text::FromAnsi(text::Trim(query.AsBytes(shortField)));
        row[UserGrid::FullName] = text::FromAnsi(text::Trim(query.AsBytes(fullField)));
        row[UserGrid::Password] = s.ShowPasswords ? key : UserGrid::Mask;
        const int status = query.AsInteger(statusField);
        row[UserGrid::Status] = status == 0 ? zero : status == 1 ? one : QString::number(status);
        row[UserGrid::Key] = key;
        ++n;
        if (n == 1)
            grid.RowAt(1) = std::move(row);
        else
            grid.AppendRow(std::move(row));
        if (key == selectKey)
            target = n;
    }

    query.Close();
    db.Disconnect();
    grid.SetCurrentRow(target);
    if (grid.Tag != 0)
        grid.SortByColumn(grid.Tag - 1);
    return n;
}

CommandState DecideCommands(bool connected, const UserGrid& grid)
{
    if (!connected)
        return {};
    return {true, !grid.Cell(UserGrid::ShortName, 1).isEmpty() && grid.CurrentRow() > 0};
}

void AddUser(Database& db, Query& query, const tsys& s, const userchecks::UserInput& user)
{
    Open(db, s);
    operators::Insert(query, user.Key, user.ShortName, user.FullName, operators::Status(user.Disabled));
}

void EditUser(Database& db, Query& query, const tsys& s, const QString& oldKey,
              const userchecks::UserInput& user)
{
    Open(db, s);
    operators::Update(query, oldKey, user.Key, user.ShortName, user.FullName,
                      operators::Status(user.Disabled));
}

QString UserNotFoundText(bool reloaded, bool stillListed)
{
    if (stillListed)
        return QStringLiteral("Пользователь не найден в базе данных по своему паролю: в базе данных пароль "
                              "хранится с пробелами по краям, а список показывает его без них. Изменить или "
                              "удалить такого пользователя этой программой нельзя.");
    const QString text = operators::UserNotFound().Message();
    return reloaded ? text + QStringLiteral(" Список обновлён.") : text;
}

DeleteOutcome DeleteUser(Database& db, Query& query, const tsys& s, const QString& key)
{
    Open(db, s);
    const bool inRelay = operators::RelayRefers(query, key);
    query.Close();
    const bool inStoreWindow = operators::StoreWindowRefers(query, key);
    query.Close();
    if (inRelay || inStoreWindow)
        return DeleteOutcome::Referenced;
    operators::Delete(query, key);
    return DeleteOutcome::Deleted;
}

} // namespace usercommands
