#include "onboarding.h"

#include "text.h"
#include "texts.h"
#include "userchecks.h"
#include "usergrid.h"

#include <exception>

namespace onboarding {
namespace {

// Draws until `password` is set and not among `taken`; answers why not when it cannot be.
QString DrawUnique(QString& password, const QStringList& taken, const UserGrid& grid,
                   const std::function<QString(const UserGrid&)>& draw)
{
    try {
        for (int draws = 0; password.isEmpty() || taken.contains(password); ++draws) {
            if (draws == MaxRedraws) {
                const QString length = QString::number(password.size());
                password.clear();
                return texts::Format(texts::PasswordsExhausted, length);
            }
            password = draw(grid);
        }
    } catch (const std::exception& e) {
        password.clear();
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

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
        Line& line = lines[i];
        // A password of its own, nobody else's among the listed users and the lines before it. A column
        // too short to hold one more leaves the line without, saying why.
        if (const QString problem = DrawUnique(passwords[i], taken, grid, draw); !problem.isEmpty()) {
            line.Problem = problem;
            continue;
        }
        taken << passwords[i];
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
