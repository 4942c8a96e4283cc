#include "ansitext.h"
#include "csvexport.h"
#include "gridfill.h"
#include "importplan.h"
#include "texttable.h"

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
    importing::Plan PlanOf(const QByteArray& file, bool disableMissing = false) const
    {
        int drawn = 0;
        return importing::MakePlan(importing::ReadCsv(file), m_all, disableMissing,
                                   [&drawn] { return QStringLiteral("drawn%1").arg(++drawn); });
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
        {"by its password, renamed", "Other;Other Name;да;1003", PlanRow::Change, "1003", {}},
        {"by its password, as it is", "Twin;Twin One;да;1005", PlanRow::Unchanged, "1005", {}},
        {"nobody: added with a password drawn", "New;New User;да;", PlanRow::Add, "drawn1", {}},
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

} // namespace
