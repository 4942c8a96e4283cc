#include "importdialog.h"

#include "placement.h"
#include "texttable.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The plan's rows: the file's line, what is to be done, the user's names, enabled, password and why not.
class PlanModel : public QAbstractTableModel
{
public:
    PlanModel(bool showPasswords, QObject* parent)
        : QAbstractTableModel(parent), m_showPasswords(showPasswords)
    {
    }
    void Reset(const importing::Plan* plan)
    {
        beginResetModel();
        m_plan = plan;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_plan ? 0 : int(m_plan->Rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || !m_plan || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        using importing::PlanRow;
        const PlanRow& row = m_plan->Rows[index.row()];
        static const texts::Id actions[] = {texts::ActionAdd, texts::ActionChange, texts::ActionUnchanged,
                                            texts::ActionDisable, texts::ActionRefused};
        // The names are the line's (a refused line's too, so it can be found in the file).
        switch (index.column()) {
        case 0:
            return row.Line > 0 ? QString::number(row.Line) : QString();
        case 1:
            return texts::Text(actions[row.What]);
        case 2:
            return row.Wanted.ShortName;
        case 3:
            return row.Wanted.FullName;
        case 4:
            return row.What == PlanRow::Refused ? QString() : YesNo(!row.Wanted.Disabled);
        case 5:
            return row.What == PlanRow::Add ? (m_showPasswords ? row.Wanted.Key : UserGridMask()) : QString();
        default:
            return row.What == PlanRow::Change ? Was(row) : row.Why;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const texts::Id headers[] = {
            texts::ImportLine, texts::ImportAction,   texts::HeaderShortName, texts::HeaderFullName,
            texts::CsvEnabled, texts::HeaderPassword, texts::ImportWhy};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 7)
            return {};
        return texts::Text(headers[section]);
    }

private:
    static QString YesNo(bool yes) { return texts::Text(yes ? texts::CsvYes : texts::CsvNo); }
    // What a changed user's changed fields were.
    static QString Was(const importing::PlanRow& row)
    {
        QStringList was;
        if (row.Current.ShortName != row.Wanted.ShortName)
            was << texts::Format(texts::ImportWasShort, row.Current.ShortName);
        if (row.Current.FullName != row.Wanted.FullName)
            was << texts::Format(texts::ImportWasFull, row.Current.FullName);
        if ((row.Current.IsValid == 0) != row.Wanted.Disabled)
            was << texts::Format(texts::ImportWasEnabled, YesNo(row.Current.IsValid != 0));
        return texts::Format(texts::ImportWas, was.join(QStringLiteral(", ")));
    }
    static QString UserGridMask() { return QStringLiteral("*********"); }
    const importing::Plan* m_plan = nullptr;
    bool m_showPasswords;
};

ImportDialog::ImportDialog(std::function<importing::Plan(bool)> plan, bool showPasswords, QWidget* parent)
    : QDialog(parent), m_make(std::move(plan)), m_model(new PlanModel(showPasswords, this)),
      m_summary(new QLabel(this)), m_disableMissing(new QCheckBox(this)), m_apply(new QPushButton(this))
{
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(texts::Text(texts::ImportTitle));
    resize(900, 420);
    m_summary->setObjectName(QStringLiteral("ImportSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("ImportPlan"));
    table->setAccessibleName(texts::Text(texts::ImportTableName));
    table->setModel(m_model);
    SetUpListTable(*table);
    m_table = table;
    m_disableMissing->setObjectName(QStringLiteral("DisableMissing"));
    m_apply->setObjectName(QStringLiteral("ApplyImport"));
    m_apply->setText(texts::Text(texts::ImportApply));
    auto* cancel = new QPushButton(texts::Text(texts::UserCancel), this);
    cancel->setObjectName(QStringLiteral("CancelImport"));
    for (QPushButton* b : {m_apply, cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(table, 1);
    layout->addWidget(m_disableMissing);
    layout->addLayout(buttons);
    connect(m_disableMissing, &QCheckBox::toggled, this, &ImportDialog::Replan);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // From the top down: the plan, the choice, the buttons.
    QWidget::setTabOrder(table, m_disableMissing);
    QWidget::setTabOrder(m_disableMissing, m_apply);
    QWidget::setTabOrder(m_apply, cancel);
    table->setFocus();
    Replan();
}

ImportDialog::~ImportDialog() = default;

void ImportDialog::Replan()
{
    using importing::PlanRow;
    m_plan = m_make(m_disableMissing->isChecked());
    m_model->Reset(&m_plan);
    FitColumns(*m_table);
    m_summary->setText(texts::Compose(
        texts::ImportSummary,
        {QString::number(m_plan.Count(PlanRow::Add)), QString::number(m_plan.Count(PlanRow::Change)),
         QString::number(m_plan.Count(PlanRow::Unchanged)), QString::number(m_plan.Count(PlanRow::Refused)),
         QString::number(m_plan.Missing)}));
    m_disableMissing->setText(texts::Format(texts::ImportDisableMissing, QString::number(m_plan.Missing)));
    m_apply->setEnabled(m_plan.ChangesAnything());
}
