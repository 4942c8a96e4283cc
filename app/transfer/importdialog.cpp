#include "importdialog.h"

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
        const bool wanted =
            row.What == PlanRow::Add || row.What == PlanRow::Change || row.What == PlanRow::Disable;
        switch (index.column()) {
        case 0:
            return row.Line > 0 ? QString::number(row.Line) : QString();
        case 1:
            return texts::Text(actions[row.What]);
        case 2:
            return wanted ? row.Wanted.ShortName : row.Current.ShortName;
        case 3:
            return wanted ? row.Wanted.FullName : row.Current.FullName;
        case 4:
            return row.What == PlanRow::Refused
                       ? QString()
                       : texts::Text(!(wanted ? row.Wanted.Disabled : row.Current.IsValid == 0)
                                         ? texts::CsvYes
                                         : texts::CsvNo);
        case 5:
            return row.What == PlanRow::Add ? (m_showPasswords ? row.Wanted.Key : UserGridMask()) : QString();
        default:
            return row.Why;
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
    resize(720, 420);
    m_summary->setObjectName(QStringLiteral("ImportSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("ImportPlan"));
    table->setModel(m_model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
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
    Replan();
}

ImportDialog::~ImportDialog() = default;

void ImportDialog::Replan()
{
    using importing::PlanRow;
    m_plan = m_make(m_disableMissing->isChecked());
    m_model->Reset(&m_plan);
    m_summary->setText(texts::Compose(
        texts::ImportSummary,
        {QString::number(m_plan.Count(PlanRow::Add)), QString::number(m_plan.Count(PlanRow::Change)),
         QString::number(m_plan.Count(PlanRow::Unchanged)), QString::number(m_plan.Count(PlanRow::Refused)),
         QString::number(m_plan.Missing)}));
    m_disableMissing->setText(texts::Format(texts::ImportDisableMissing, QString::number(m_plan.Missing)));
    m_apply->setEnabled(m_plan.ChangesAnything());
}
