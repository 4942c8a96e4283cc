#include "ansitext.h"
#include "csvexport.h"
#include "gridfill.h"
#include "importplan.h"
#include "texttable.h"

#include <QSet>

#include <gtest/gtest.h>

// An import's file read and planned without a database: which user each line names, what it would
// do, and why a line is not taken.
namespace {

using importing::PlanRow;

class ImportPlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gridfill::Fill(m_all, {
                                  {"Иванов", "Иванов Иван", "1001"},
                                  {"Off", "Disabled user", "1002", 0},
                                  {"O'Brien", "Patrick \"Pat\"; O'Brien", "1003"},
                                  {"=SUM", "=HYPERLINK(\"x\")", "-1004"},
                                  {"Twin", "Twin One", "1005"},
                                  {"Twin", "Twin Two", "1006"},
                              });
    }
    importing::Plan PlanOf(const QByteArray& file, bool disableMissing = false,
                           const importing::PlanOptions& more = {}, const QSet<QByteArray>& taken = {}) const
    {
        importing::PlanOptions options = more;
        options.DisableMissing = options.DisableMissing || disableMissing;
        return importing::MakePlan(importing::ReadCsv(file), m_all, options, taken, [](int line, int attempt) {
            return QStringLiteral("drawn%1").arg(line * 10 + attempt);
        });
    }
    const PlanRow& LineOf(const importing::Plan& plan, int line)
    {
        const auto row =
            std::find_if(plan.Rows.begin(), plan.Rows.end(), [line](const PlanRow& r) { return r.Line == line; });
        static const PlanRow none;
        EXPECT_NE(row, plan.Rows.end()) << "no row for line " << line;
        return row == plan.Rows.end() ? none : *row;
    }
    QList<int> AllRows() const
    {
        QList<int> rows;
        for (int r = 1; r < m_all.RowCount(); ++r)
            rows << r;
        return rows;
    }

    UserGrid m_all;
};

// The program's own export, with or without passwords and with either separator, names every user as
// it is: nothing to add, change or refuse.
TEST_F(ImportPlanTest, TheProgramsOwnExportChangesNothing)
{
    for (const bool passwords : {false, true})
        for (const QChar separator : {u';', u','}) {
            SCOPED_TRACE(std::string(passwords ? "with" : "without") + " passwords, separator " +
                         char(separator.unicode()));
            const importing::Plan plan = PlanOf(csvexport::UsersCsv(m_all, AllRows(), passwords, separator));
            EXPECT_FALSE(plan.ChangesAnything());
            EXPECT_EQ(plan.Count(PlanRow::Unchanged), 6);
            EXPECT_EQ(plan.Missing, 0);
            for (const PlanRow& r : plan.Rows)
                EXPECT_EQ(r.What, PlanRow::Unchanged) << r.Line << ": " << r.Why.toStdString();
        }
}

// A spreadsheet's lines, each named by its password when it has one, else by its names.
TEST_F(ImportPlanTest, EachLineIsPlannedAsItNamesAUser)
{
    const struct
    {
        const char* name;
        QString line; // short name;full name;enabled;password
        PlanRow::Action action;
        QString key; // the key of the user named, or the new user's password
        QString why; // the start of the reason, for a line not taken
    } cases[] = {
        {"by its names, now disabled", "Иванов;Иванов Иван;нет;", PlanRow::Change, "1001", {}},
        {"by its short name alone, renamed", "Off;Someone Else;;", PlanRow::Change, "1002", {}},
        {"by its password, full name changed", "O'Brien;Other Name;да;1003", PlanRow::Change, "1003", {}},
        {"by its password, short name changed", "Pat;\"Patrick \"\"Pat\"\"; O'Brien\";да;1003", PlanRow::Change, "1003", {}},
        {"someone's password, names of nobody", "Новый1;Новый Первый Сотрудник;да;1001", PlanRow::Refused, {},
         texts::Text(texts::ImportPasswordTaken)},
        {"someone's password, another's names", "Иванов;Иванов Иван;да;1003", PlanRow::Refused, {},
         texts::Text(texts::ImportPasswordTaken)},
        {"by its password, as it is", "Twin;Twin One;да;1005", PlanRow::Unchanged, "1005", {}},
        {"nobody: added with a password drawn", "New;New User;да;", PlanRow::Add, "drawn20", {}},
        {"nobody: added with the file's password", "New;New User;;777", PlanRow::Add, "777", {}},
        {"a short name two users share",
         "Twin;Twin Three;да;",
         PlanRow::Refused,
         {},
         texts::Format(texts::ImportAmbiguous, QStringLiteral("Twin"))},
        {"unclear whether enabled",
         "Иванов;Иванов Иван;может быть;",
         PlanRow::Refused,
         {},
         QStringLiteral("Не понятно, включён ли пользователь")},
        {"no full name", "Новый;;да;", PlanRow::Refused, {}, QStringLiteral("Не заданно полное имя.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file =
            (QStringLiteral("Краткое имя;Полное имя;Включён;Пароль\r\n") + c.line).toUtf8();
        const importing::Plan plan = PlanOf(file);
        const auto row =
            std::find_if(plan.Rows.begin(), plan.Rows.end(), [](const PlanRow& r) { return r.Line == 2; });
        ASSERT_NE(row, plan.Rows.end());
        EXPECT_EQ(row->What, c.action) << row->Why.toStdString();
        if (c.action == PlanRow::Add) {
            EXPECT_EQ(row->Wanted.Key, c.key);
        } else if (c.action != PlanRow::Refused) {
            EXPECT_EQ(text::FromAnsi(row->Current.StoredKey), c.key);
        }
        EXPECT_TRUE(row->Why.startsWith(c.why)) << row->Why.toStdString();
        if (c.action == PlanRow::Refused) { // the line's names stay beside why
            EXPECT_EQ(row->Wanted.ShortName, c.line.section(u';', 0, 0));
        }
    }
}

// A user named by two lines is changed by the first; the file's own password for a new user is
// refused where a user has it; and a file in Windows-1251 with commas and no header reads the
// columns in order.
TEST_F(ImportPlanTest, LinesThatCannotAllBeTaken)
{
    importing::Plan plan = PlanOf(text::ToAnsi(u"Off,Disabled user,да\r\nOff,Disabled user,нет\r\n"
                                               u"Иванов,Иванов Иван,да\r\n"));
    ASSERT_EQ(plan.Rows.size(), 3);
    EXPECT_EQ(plan.Rows[0].What, PlanRow::Change);
    EXPECT_EQ(plan.Rows[1].What, PlanRow::Refused);
    EXPECT_EQ(plan.Rows[1].Why, texts::Format(texts::ImportNamedTwice, QStringLiteral("1")));
    EXPECT_EQ(plan.Rows[2].What, PlanRow::Unchanged) << plan.Rows[2].Why.toStdString();

    plan = PlanOf(
        QByteArrayLiteral("Short name;Full name;Enabled;Password\r\nA;First;yes;555\r\nB;Second;no;555\r\n"));
    ASSERT_EQ(plan.Rows.size(), 2);
    EXPECT_EQ(plan.Rows[0].What, PlanRow::Add);
    EXPECT_EQ(plan.Rows[1].What, PlanRow::Refused); // the first line's password
    EXPECT_TRUE(plan.Rows[1].Wanted.Disabled);
}

// Users missing from the file are left alone, and disabled only when asked (those disabled already
// are not touched).
TEST_F(ImportPlanTest, UsersMissingFromTheFileAreDisabledOnlyWhenAsked)
{
    const QByteArray file = QByteArrayLiteral("Иванов;Иванов Иван;да\r\n");
    importing::Plan plan = PlanOf(file);
    EXPECT_EQ(plan.Missing, 5);
    EXPECT_FALSE(plan.ChangesAnything());
    plan = PlanOf(file, true);
    EXPECT_EQ(plan.Missing, 5);
    EXPECT_EQ(plan.Count(PlanRow::Disable), 4); // Off is disabled already
    for (const PlanRow& r : plan.Rows)
        if (r.What == PlanRow::Disable) {
            EXPECT_TRUE(r.Wanted.Disabled && r.Line == 0);
        }
}

// A password names its user only beside one of that user's names: a line whose names are nobody's is
// a new person with a taken password, refused; asked for, it renames that user, counted as a rename.
TEST_F(ImportPlanTest, APasswordRenamesOnlyWhenAskedTo)
{
    const QByteArray file = QStringLiteral("Краткое имя;Полное имя;Включён;Пароль\r\n"
                                           "Новый1;Новый Первый Сотрудник;да;1001\r\n")
                                .toUtf8();
    importing::Plan plan = PlanOf(file);
    EXPECT_EQ(LineOf(plan, 2).What, PlanRow::Refused);
    EXPECT_FALSE(LineOf(plan, 2).Why.contains(QStringLiteral("Иванов")));
    EXPECT_FALSE(plan.ChangesAnything());

    plan = PlanOf(file, false, {false, true});
    const PlanRow& renamed = LineOf(plan, 2);
    EXPECT_EQ(renamed.What, PlanRow::Change);
    EXPECT_TRUE(renamed.Rename);
    EXPECT_EQ(renamed.Current.ShortName, QStringLiteral("Иванов"));
    EXPECT_EQ(plan.Renames(), 1);

    // Not even when asked, to the names of another user.
    plan = PlanOf(QStringLiteral("Краткое имя;Полное имя;Включён;Пароль\r\nOff;Disabled user;;1001\r\n").toUtf8(),
                  false, {false, true});
    EXPECT_EQ(LineOf(plan, 2).What, PlanRow::Refused);
}

// A user that a line names is never missing from the file, whether the line is taken or not: the
// program's own export with a damaged enabled cell and a line two users match disables nobody.
TEST_F(ImportPlanTest, NobodyALineNamesIsMissing)
{
    const QByteArray file = QStringLiteral("Краткое имя;Полное имя;Включён\r\n"
                                           "Иванов;Иванов Иван;да?\r\n"      // refused: unclear
                                           "Twin;Twin Three;да\r\n"          // refused: two users are Twin
                                           "Off;Disabled user;нет\r\n"
                                           "O'Brien;\"Patrick \"\"Pat\"\"; O'Brien\";да\r\n"
                                           "=SUM;=HYPERLINK(\"\"x\"\");да\r\n")
                                .toUtf8();
    const importing::Plan plan = PlanOf(file, true);
    EXPECT_EQ(plan.Count(PlanRow::Refused), 2);
    EXPECT_EQ(plan.Missing, 0);
    EXPECT_EQ(plan.Count(PlanRow::Disable), 0);
}

// A person the file names twice is added once (the repeat is refused, naming the first line), and
// users that share both names are each taken by one line of the program's own export.
TEST_F(ImportPlanTest, RepeatsAndTwinsAreTakenOnce)
{
    importing::Plan plan = PlanOf(QByteArrayLiteral("New;New Person\r\nNew;New Person\r\n"));
    EXPECT_EQ(plan.Count(PlanRow::Add), 1);
    EXPECT_EQ(LineOf(plan, 2).What, PlanRow::Refused);
    EXPECT_EQ(LineOf(plan, 2).Why, texts::Format(texts::ImportNamedTwice, QStringLiteral("1")));

    gridfill::Fill(m_all, {{"Same", "Same Person", "2001"}, {"Same", "Same Person", "2002", 0}, {"Other", "Other", "2003"}});
    for (const bool passwords : {false, true}) {
        plan = PlanOf(csvexport::UsersCsv(m_all, AllRows(), passwords, u';'), true);
        EXPECT_FALSE(plan.ChangesAnything()) << passwords;
        EXPECT_EQ(plan.Count(PlanRow::Unchanged), 3) << passwords;
        EXPECT_EQ(plan.Missing, 0) << passwords;
    }
}

// Which passwords come from the file and which are drawn; a column is a password or the enabled flag
// only by its header, or for the flag by holding да or нет alone: never by its place.
TEST_F(ImportPlanTest, ColumnsAreTakenForWhatTheyAre)
{
    const struct
    {
        const char* name;
        QByteArray file;
        QList<importing::Column> columns;
        int users; // lines read as users
    } cases[] = {
        {"no header, a fourth column", "Петров;Петров Пётр;да;103\r\nСидоров;Сидоров С.;нет;104\r\n",
         {importing::Column::ShortName, importing::Column::FullName, importing::Column::Enabled, importing::Column::Unused}, 2},
        {"no header, a department third", "Петров;Петров Пётр;Бухгалтерия\r\n",
         {importing::Column::ShortName, importing::Column::FullName, importing::Column::Unused}, 1},
        {"an office's header", "Фамилия;ФИО;Отдел\r\nПетров;Петров Пётр Петрович;Бухгалтерия\r\n",
         {importing::Column::ShortName, importing::Column::FullName, importing::Column::Unused}, 1},
        {"other spellings", "Отдел;Ф.И.О.;Логин;PASSWORD;Активен\r\nБух;Петров П.;petrov;k7;да\r\n",
         {importing::Column::Unused, importing::Column::FullName, importing::Column::ShortName,
          importing::Column::Password, importing::Column::Enabled}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const importing::FileTable table = importing::ReadTable(c.file);
        EXPECT_EQ(importing::GuessColumns(table), c.columns);
        EXPECT_EQ(importing::Read(table, c.columns).Rows.size(), c.users);
    }
    importing::Plan plan = PlanOf(QByteArrayLiteral("Петров;Петров Пётр;да;103\r\n"));
    EXPECT_EQ(LineOf(plan, 1).What, PlanRow::Add);
    EXPECT_FALSE(LineOf(plan, 1).PasswordFromFile);
    EXPECT_NE(LineOf(plan, 1).Wanted.Key, QStringLiteral("103"));
    plan = PlanOf(QStringLiteral("Фамилия;ФИО;Пароль\r\nПетров;Петров Пётр;k7Pq\r\nСидоров;Сидоров С.;\r\n").toUtf8());
    EXPECT_TRUE(LineOf(plan, 2).PasswordFromFile);
    EXPECT_EQ(LineOf(plan, 2).Wanted.Key, QStringLiteral("k7Pq"));
    EXPECT_FALSE(LineOf(plan, 3).PasswordFromFile);
    EXPECT_EQ(plan.PasswordsFromFile(), 1);
}

// What cannot be read is refused with its line and why, and the lines after it are read: a file in
// UTF-16, NUL or a carriage return inside a cell, a quote never closed.
TEST_F(ImportPlanTest, WhatCannotBeReadIsRefusedByLine)
{
    QByteArray utf16 = QByteArrayLiteral("\xFF\xFE");
    for (const QChar c : QStringLiteral("Петров;Петров Пётр\r\n"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    const struct
    {
        const char* name;
        QByteArray file;
        int refusedLine;
        QString why;
        int users;
    } cases[] = {
        {"UTF-16 with its mark", utf16, 1, texts::Text(texts::ImportUtf16), 0},
        {"UTF-16 without it", utf16.mid(2), 1, texts::Text(texts::ImportUtf16), 0},
        {"NUL in a cell", QByteArray("A;First\r\nB;Sec\0ond\r\nC;Third\r\n", 29), 2,
         texts::Text(texts::ImportForbiddenCharacter), 2},
        {"CR in a quoted cell", "A;First\r\nB;\"Sec\rond\"\r\nC;Third\r\n", 2,
         texts::Text(texts::ImportForbiddenCharacter), 2},
        {"a quote not closed", "A;First\r\nB;\"Second\r\nC;Third\r\nD;Fourth\r\n", 2,
         texts::Text(texts::ImportQuoteOpen), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const importing::FileReading reading = importing::ReadCsv(c.file);
        ASSERT_EQ(reading.Refused.size(), 1);
        EXPECT_EQ(reading.Refused.front().first.Line, c.refusedLine);
        EXPECT_EQ(reading.Refused.front().second, c.why);
        EXPECT_EQ(reading.Rows.size(), c.users);
        for (const importing::FileRow& row : reading.Rows)
            EXPECT_FALSE(row.FullName.contains(QChar(0)) || row.FullName.contains(u'\n'));
    }
    // A quote inside a cell, not at its start, is a character of the cell.
    const importing::FileReading reading = importing::ReadCsv(QByteArrayLiteral("A;Patrick \"Pat\" O'Brien\r\nB;Second\r\n"));
    ASSERT_EQ(reading.Rows.size(), 2);
    EXPECT_EQ(reading.Rows[0].FullName, QStringLiteral("Patrick \"Pat\" O'Brien"));
}

// Passwords the server knows as taken (a hidden user's, a record's): the file's is refused, a drawn
// one is drawn again.
TEST_F(ImportPlanTest, PasswordsTheServerKnowsAreNotGiven)
{
    const QByteArray file = QStringLiteral("Фамилия;ФИО;Пароль\r\nA;First;5555\r\nB;Second;\r\n").toUtf8();
    const importing::Plan plan = PlanOf(file, false, {}, {"5555", "drawn30"});
    EXPECT_EQ(LineOf(plan, 2).What, PlanRow::Refused);
    EXPECT_EQ(LineOf(plan, 2).Why, texts::Text(texts::ImportPasswordTaken));
    EXPECT_EQ(LineOf(plan, 3).What, PlanRow::Add);
    EXPECT_EQ(LineOf(plan, 3).Wanted.Key, QStringLiteral("drawn31"));
}

} // namespace
