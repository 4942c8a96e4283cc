#include "gridfill.h"
#include "userfilter.h"
#include "userfiltermodel.h"
#include "usergrid.h"
#include "usergridmodel.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>

#include <gtest/gtest.h>

// The list's models under Qt's model tester while the list goes through what the window does to it:
// loads (an empty list among them), sorts, a new current row, and the find bar's filters. The tester
// checks every signal and answer as it comes, and says what is wrong as a warning of its own category.
namespace {

QStringList& Complaints()
{
    static QStringList lines;
    return lines;
}

void Catch(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("qt.modeltest")))
        Complaints() << message;
}

class ModelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Complaints().clear();
        m_previous = qInstallMessageHandler(Catch);
        QLoggingCategory::setFilterRules(QStringLiteral("qt.modeltest.debug=false"));
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(Complaints().isEmpty()) << Complaints().join(u'\n').toStdString();
    }
    // What the window does to the list, step by step.
    void Drive(UserFilterModel* filter)
    {
        using gridfill::TestUser;
        const std::vector<TestUser> users = {{"Петров", "Петров Пётр", "11"},
                                             {"Admin", "Administrator", "22"},
                                             {"Ёлкина", "Ёлкина Анна", "33"},
                                             {"Off", "Disabled user", "44", 0}};
        gridfill::Fill(m_grid, users);
        for (int column : {0, 1, 2, 4})
            m_grid.SortByColumn(column);
        m_grid.SetCurrentRow(3);
        if (filter)
            for (const char* text : {"ел", "ёлк", "nobody", "", "a"})
                filter->SetFilter(UserFilter(QString::fromUtf8(text), true));
        gridfill::Fill(m_grid, {}); // an empty list: one empty row, no user
        if (filter)
            filter->SetFilter(UserFilter(QStringLiteral("x"), false));
        gridfill::Fill(m_grid, users, 2);
        if (filter)
            filter->SetFilter(UserFilter(QString(), false));
    }

    UserGrid m_grid;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ModelsTest, TheGridsModelPassesQtsModelTester)
{
    UserGridModel model(m_grid);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Drive(nullptr);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), UserGridModel::VisibleColumns);
}

TEST_F(ModelsTest, TheFindBarsFilterPassesQtsModelTester)
{
    UserGridModel model(m_grid);
    UserFilterModel filter(m_grid);
    filter.setSourceModel(&model);
    QAbstractItemModelTester gridTester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::Warning);
    Drive(&filter);
    EXPECT_EQ(filter.rowCount(), 4);
}

} // namespace
