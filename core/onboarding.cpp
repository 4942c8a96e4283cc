#include "onboarding.h"

#include "text.h"
#include "texts.h"
#include "userchecks.h"
#include "usergrid.h"

namespace onboarding {

QList<Line> Read(const QString& text, const UserGrid& grid, QStringList& passwords,
                 const std::function<QString(const UserGrid&)>& draw)
{
    QList<Line> lines;
    const QStringList rows = text.split(u'\n');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        row.remove(u'\r');
        if (text::Trim(row).isEmpty())
            continue;
        Line line;
        line.Number = int(i) + 1;
        // A spreadsheet's cells come separated by tabs; typed lines may use ';'.
        const QStringList fields = row.split(row.contains(u'\t') ? u'\t' : u';');
        if (fields.size() != 2)
            line.Problem = texts::Text(texts::OnboardTwoFields);
        line.User.ShortName = text::Trim(fields.value(0));
        line.User.FullName = text::Trim(fields.value(1));
        lines << line;
    }
    QStringList taken;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (passwords.size() <= i)
            passwords << QString();
        // A password of its own, nobody else's among the listed users and the lines before it.
        while (passwords[i].isEmpty() || taken.contains(passwords[i]))
            passwords[i] = draw(grid);
        taken << passwords[i];
        Line& line = lines[i];
        line.User.Key = passwords[i];
        if (line.Problem.isEmpty())
            line.Problem = userchecks::Validate(line.User, grid, userchecks::Adding);
    }
    return lines;
}

bool AllPass(const QList<Line>& lines)
{
    if (lines.isEmpty())
        return false;
    for (const Line& line : lines)
        if (!line.Problem.isEmpty())
            return false;
    return true;
}

} // namespace onboarding
