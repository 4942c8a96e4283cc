/*
 * Runs the main window's add, edit, delete and reload against the database. Each of these opens
 * the connection first; those that write leave it open, and the LoadUsers call that follows reads
 * the users into the grid and disconnects, which commits the change. A write therefore needs a
 * reload after it.
 */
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
    grid.Clear();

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

    // The rows stay in the database's bytes; the key to select is compared in that form too.
    bool selectable = false;
    // A key that cannot be converted without loss selects nothing, and the first row becomes
    // current, as it does when no key matches.
    const QByteArray select = text::ToAnsi(selectKey, &selectable);
    int n = 0;
    int target = 1;
    for (; !query.Eof(); query.Next()) {
        // AppendUser copies the bytes, so these views are needed only until Next.
        const QByteArrayView key = text::Trim(query.AsBytes(keyField));
        grid.AppendUser(key, text::Trim(query.AsBytes(shortField)), text::Trim(query.AsBytes(fullField)),
                        query.AsInteger(statusField), s.ShowPasswords);
        // Counted before the comparison, since data rows start at 1: the first user read is row 1.
        ++n;
        if (selectable && key == select)
            target = n;
    }

    query.Close();
    db.Disconnect();
    // Set before the sort, which finds the current user again by key. Tag holds the sorted column
    // plus one, 0 for none: 3 sorts by column 2.
    grid.SetCurrentRow(target);
    if (grid.Tag != 0)
        grid.SortByColumn(grid.Tag - 1);
    return n;
}

CommandState DecideCommands(bool connected, const UserGrid& grid)
{
    if (!connected)
        return {};
    // A grid without users still has one blank data row that can be current, so the short name in
    // row 1 is tested as well.
    return {true, !grid.CellBytes(UserGrid::ShortName, 1).isEmpty() && grid.CurrentRow() > 0};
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
    // Tested first: while the key is still listed, the stored blanks are the explanation, whatever
    // 'reloaded' says.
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
    // Both look-ups come before the delete, so a referenced user is left untouched; the query is
    // closed after each one before it is used again.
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
