#include "userchecks.h"

#include "ansitext.h"
#include "texttable.h"
#include "usergrid.h"

namespace userchecks {

QString ValidateFields(const UserInput& input, const UserGrid& grid)
{
    // A name of blanks only is no name: the list would show it empty.
    if (text::Trim(input.ShortName).isEmpty())
        return texts::Text(texts::NoShortName);
    if (text::Trim(input.FullName).isEmpty())
        return texts::Text(texts::NoFullName);
    if (input.Key.isEmpty())
        return texts::Text(texts::NoPassword);

    const struct
    {
        const QString& value;
        texts::Id field;
        int capacity;
    } fields[] = {{input.ShortName, texts::UserShortNameLabel, grid.Capacity(UserGrid::ShortName)},
                  {input.FullName, texts::UserFullNameLabel, grid.Capacity(UserGrid::FullName)},
                  {input.Key, texts::UserPasswordLabel, grid.Capacity(UserGrid::Key)}};
    // The database stores Windows-1251 text: refuse what it would turn into '?'.
    for (const auto& f : fields)
        if (!text::IsAnsi(f.value))
            return texts::NotAnsiIn(f.field);
    // ...and refuses text longer than its column: say so here, while what was typed is still there.
    for (const auto& f : fields)
        if (f.capacity > 0 && f.value.size() > f.capacity)
            return texts::TooLongIn(f.field, f.capacity);
    return {};
}

QString Validate(const UserInput& input, const UserGrid& grid, Mode mode)
{
    if (QString problem = ValidateFields(input, grid); !problem.isEmpty())
        return problem;
    const QByteArray key = text::ToAnsi(text::Trim(input.Key));
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (mode == Editing && row == grid.CurrentRow())
            continue;
        if (text::Trim(grid.CellBytes(UserGrid::Key, row)) == key)
            return texts::Text(texts::PasswordTaken);
    }
    return {};
}

UserInput Retry(const UserInput& shown, const UserInput& typed, const UserInput& now,
                QList<Conflict>& conflicts)
{
    conflicts.clear();
    UserInput merged = now;
    const struct
    {
        QString UserInput::*field;
        Conflict::Field which;
    } fields[] = {{&UserInput::ShortName, Conflict::ShortName}, {&UserInput::FullName, Conflict::FullName}};
    for (const auto& t : fields) {
        if (typed.*t.field == shown.*t.field)
            continue; // not touched: as it now is
        merged.*t.field = typed.*t.field;
        if (now.*t.field != shown.*t.field && now.*t.field != typed.*t.field)
            conflicts << Conflict{t.which, now.*t.field, typed.*t.field};
    }
    // The password is the row's key, the same in both; a yes-or-no box changed by both is changed alike.
    if (typed.Key != shown.Key)
        merged.Key = typed.Key;
    if (typed.Disabled != shown.Disabled)
        merged.Disabled = typed.Disabled;
    return merged;
}

} // namespace userchecks
