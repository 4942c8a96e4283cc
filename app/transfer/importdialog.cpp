/*
 * Lets the user adjust an import plan, see its effect in a table and accept it. A picked column or
 * a toggled option leads to Replan, which has the callback make a new plan, marks the lines
 * refused earlier, resets the table model and rewrites the summary. The model reads the dialog's
 * own plan through a pointer, so each change to the plan must be followed by a reset. Apply lets
 * the second callback object before the dialog is accepted. HandOut then turns the same dialog
 * into a view of the new credentials, and reject guards against closing it too early.
 */
#include "importdialog.h"

#include "ansitext.h"
#include "modal.h"
#include "placement.h"
#include "texttable.h"
#include "userreports.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using importing::Column;
using importing::PlanRow;

// The plan's rows: the file's line, what is to be done, the user's names, enabled, password and why.
class PlanModel : public QAbstractTableModel
{
public:
    PlanModel(bool showPasswords, QObject* parent) : QAbstractTableModel(parent), m_showPasswords(showPasswords)
    {
    }
    void Reset(const importing::Plan* plan)
    {
        // The dialog rebuilds its plan in place and passes the same address each time, so the
        // pointer alone shows no change; the reset is what makes the view count the rows and read
        // the cells again.
        beginResetModel();
        m_plan = plan;
        endResetModel();
    }
    // The passwords of the users added are shown once they are saved, to be written down.
    void ShowPasswords()
    {
        m_showPasswords = true;
        Reset(m_plan);
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no rows below a cell, hence 0 for a valid parent. The plan is null until the
        // dialog's first Replan.
        return parent.isValid() || !m_plan ? 0 : int(m_plan->Rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tooltip repeats the cell's text, so a value cut off by a narrow column can still be
        // read.
        if (!index.isValid() || !m_plan || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const PlanRow& row = m_plan->Rows[index.row()];
        // Indexed by the row's action, so the order must follow the values of PlanRow's
        // enumerators; a new action needs its text here too.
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
            // Only added users have a password to show. The mask has a fixed length, so it does
            // not tell how long the password is.
            return row.What == PlanRow::Add ? (m_showPasswords ? row.Wanted.Key : UserGridMask()) : QString();
        default:
            return Why(row);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // In the order of the cases in data(). The 7 here and in columnCount() must change
        // together with this list.
        static const texts::Id headers[] = {
            texts::ImportLine, texts::ImportAction,   texts::HeaderShortName, texts::HeaderFullName,
            texts::CsvEnabled, texts::HeaderPassword, texts::ImportWhy};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 7)
            return {};
        return texts::Text(headers[section]);
    }

private:
    static QString YesNo(bool yes) { return texts::Text(yes ? texts::CsvYes : texts::CsvNo); }
    // An added row tells where its password came from, a changed row lists its old values, and the
    // others show the reason stored in the plan.
    static QString Why(const PlanRow& row)
    {
        if (row.What == PlanRow::Add)
            return texts::Text(row.PasswordFromFile ? texts::ImportPasswordFromFile : texts::ImportPasswordDrawn);
        if (row.What != PlanRow::Change)
            return row.Why;
        const QString was = Was(row);
        return row.Rename ? texts::Text(texts::ImportRenamed) + QStringLiteral(", ") + was : was;
    }
    // What a changed user's changed fields were.
    static QString Was(const PlanRow& row)
    {
        QStringList was;
        if (row.Current.ShortName != row.Wanted.ShortName)
            was << texts::Format(texts::ImportWasShort, row.Current.ShortName);
        if (row.Current.FullName != row.Wanted.FullName)
            was << texts::Format(texts::ImportWasFull, row.Current.FullName);
        // IsValid and Disabled have opposite senses, so the state changed when "was disabled"
        // differs from "is to be disabled": with IsValid 1 and Disabled true, false != true, and
        // the old state is given as yes.
        if ((row.Current.IsValid == 0) != row.Wanted.Disabled)
            was << texts::Format(texts::ImportWasEnabled, YesNo(row.Current.IsValid != 0));
        return texts::Format(texts::ImportWas, was.join(QStringLiteral(", ")));
    }
    static QString UserGridMask() { return QStringLiteral("*********"); }
    // Not owned: it points to the dialog's m_plan.
    const importing::Plan* m_plan = nullptr;
    bool m_showPasswords;
};

namespace {

// The choices of a column, in the order the chooser lists them.
const Column Choices[] = {Column::Unused, Column::ShortName, Column::FullName, Column::Enabled, Column::Password};
// Parallel to Choices: a chooser's index picks from both arrays. Unused must stay at index 0,
// which ColumnChosen takes to mean "no field".
const texts::Id ChoiceTexts[] = {texts::ImportColumnUnused, texts::HeaderShortName, texts::HeaderFullName,
                                 texts::CsvEnabled, texts::HeaderPassword};
// Columns beyond these have no chooser and keep what was guessed for them.
constexpr int ChoosersAtMost = 12;

} // namespace

// Ends with a Replan, so the plan callback may already run before the constructor returns and must
// be ready by then.
ImportDialog::ImportDialog(const importing::FileTable& table, MakePlan plan, Vet vet, bool showPasswords,
                           QWidget* parent)
    : QDialog(parent), m_make(std::move(plan)), m_vet(std::move(vet)), m_model(new PlanModel(showPasswords, this)),
      m_summary(new QLabel(this)), m_disableMissing(new QCheckBox(this)), m_renameByPassword(new QCheckBox(this)),
      m_apply(new QPushButton(texts::Text(texts::ImportApply), this)),
      m_print(new QPushButton(texts::Text(texts::NewOfficePrint), this)),
      m_export(new QPushButton(texts::Text(texts::NewOfficeExport), this)),
      m_cancel(new QPushButton(texts::Text(texts::UserCancel), this))
{
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(texts::Text(texts::ImportTitle));
    resize(900, 420);
    m_summary->setObjectName(QStringLiteral("ImportSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("ImportPlan"));
    m_table->setAccessibleName(texts::Text(texts::ImportTableName));
    m_table->setModel(m_model);
    SetUpListTable(*m_table);
    m_disableMissing->setObjectName(QStringLiteral("DisableMissing"));
    m_renameByPassword->setObjectName(QStringLiteral("RenameByPassword"));
    m_renameByPassword->setText(texts::Text(texts::ImportRenameByPassword));
    const QList<std::pair<QPushButton*, const char*>> buttons = {
        {m_apply, "ApplyImport"}, {m_print, "PrintImported"}, {m_export, "ExportImported"}, {m_cancel, "CancelImport"}};
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const auto& [b, name] : buttons) {
        b->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default otherwise, and Enter could then press Apply.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // These two appear in HandOut, once there are credentials to give out.
    m_print->hide();
    m_export->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    // Fills m_columns and m_guessed, which the tab order and the first Replan below rely on.
    layout->addWidget(ColumnChoosers(table));
    layout->addWidget(m_table, 1);
    layout->addWidget(m_disableMissing);
    layout->addWidget(m_renameByPassword);
    layout->addLayout(row);
    for (QCheckBox* option : {m_disableMissing, m_renameByPassword})
        connect(option, &QCheckBox::toggled, this, &ImportDialog::Replan);
    connect(m_apply, &QPushButton::clicked, this, &ImportDialog::Apply);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The call stands left of ||, so it runs on each click, while a cancelled second print does
    // not clear an earlier success.
    connect(m_print, &QPushButton::clicked, this, [this] { m_handedOut = reports::PrintSlips(this, m_added) || m_handedOut; });
    connect(m_export, &QPushButton::clicked, this,
            [this] { m_handedOut = reports::ExportCredentials(this, m_added) || m_handedOut; });
    // From the top down: the columns, the plan, the choices, the buttons.
    QWidget* previous = nullptr;
    QList<QWidget*> order(m_columns.begin(), m_columns.end());
    order << m_table << m_disableMissing << m_renameByPassword << m_apply << m_print << m_export << m_cancel;
    // Links neighbours in pairs: exchange returns the old widget and stores the new one, so a, b,
    // c gives (a, b) and then (b, c).
    for (QWidget* w : order)
        if (previous)
            QWidget::setTabOrder(std::exchange(previous, w), w);
        else
            previous = w;
    m_table->setFocus();
    Replan();
}

ImportDialog::~ImportDialog() = default;

QWidget* ImportDialog::ColumnChoosers(const importing::FileTable& table)
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("ImportColumns"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(texts::Text(texts::ImportColumns), box);
    row->addWidget(label);
    // Must hold an entry for each column of the file, as it is indexed by column here and in
    // Columns().
    const QList<Column> guessed = importing::GuessColumns(table);
    // A file of 15 columns gets 12 choosers; the last three keep their guesses.
    for (int c = 0; c < std::min<int>(table.Columns, ChoosersAtMost); ++c) {
        auto* chooser = new QComboBox(box);
        chooser->setObjectName(QStringLiteral("ImportColumn%1").arg(c + 1));
        // value() gives an empty string where the header has no such column; the chooser is then
        // named by its number alone.
        const QString header = text::Trim(table.Header.value(c));
        const QString name = texts::Format(texts::ImportColumnNumber, QString::number(c + 1));
        chooser->setAccessibleName(header.isEmpty() ? name : name + QStringLiteral(": ") + header);
        chooser->setToolTip(chooser->accessibleName());
        for (const texts::Id choice : ChoiceTexts)
            chooser->addItem(texts::Text(choice));
        // Turns the guess into its place in the list, FullName into 2 for example. Each value that
        // can be guessed must be in Choices.
        chooser->setCurrentIndex(int(std::find(std::begin(Choices), std::end(Choices), guessed[c]) - Choices));
        // activated comes only from the user's own choice, so the setCurrentIndex calls in
        // ColumnChosen do not call it again.
        connect(chooser, &QComboBox::activated, this, [this, c] { ColumnChosen(c); });
        row->addWidget(chooser);
        m_columns << chooser;
    }
    row->addStretch(1);
    label->setBuddy(m_columns.value(0));
    m_guessed = guessed;
    return box;
}

// Starts from the guesses and overwrites those that have a chooser, so the result covers the
// columns without one as well.
QList<Column> ImportDialog::Columns() const
{
    QList<Column> columns = m_guessed;
    for (int c = 0; c < m_columns.size(); ++c)
        columns[c] = Choices[m_columns[c]->currentIndex()];
    return columns;
}

void ImportDialog::ColumnChosen(int column)
{
    // A field is in one column at most: choosing it for one takes it from another.
    const int chosen = m_columns[column]->currentIndex();
    // If column 1 is the short name and the user picks that for column 3, column 1 falls back to
    // unused. Unused itself may repeat, hence the test for 0.
    for (int c = 0; c < m_columns.size(); ++c)
        if (c != column && chosen != 0 && m_columns[c]->currentIndex() == chosen)
            m_columns[c]->setCurrentIndex(0);
    Replan();
}

void ImportDialog::Replan()
{
    const QList<Column> columns = Columns();
    // Without a usable set of columns the callback is not asked, and an empty plan clears the
    // table.
    m_plan = importing::Usable(columns)
                 ? m_make(columns, {m_disableMissing->isChecked(), m_renameByPassword->isChecked()})
                 : importing::Plan{};
    // The callback is not told of these refusals, so they are laid over each new plan. Unchanged
    // rows are left alone, as they ask for nothing to be applied. This must come before the
    // model's reset and the summary, which counts the rows as refused.
    for (PlanRow& row : m_plan.Rows)
        if (row.Line > 0 && m_refusedOnApply.contains(row.Line) && row.What != PlanRow::Unchanged)
            row = PlanRow{PlanRow::Refused, row.Line, row.Current, row.Wanted,
                          texts::Format(texts::ImportRefusedOnApply, m_refusedOnApply.value(row.Line))};
    m_model->Reset(&m_plan);
    FitColumns(*m_table);
    Summarise();
}

void ImportDialog::Summarise()
{
    if (!importing::Usable(Columns())) {
        m_summary->setText(texts::Text(texts::ImportColumnsNeeded));
        m_apply->setEnabled(false);
        return;
    }
    const auto n = [](int count) { return QString::number(count); };
    // Added users whose password is not from the file had one drawn: 10 added with 4 from the file
    // are reported as 10, 4 and 6.
    const int adds = m_plan.Count(PlanRow::Add), fromFile = m_plan.PasswordsFromFile();
    m_summary->setText(texts::Compose(
        texts::ImportSummary, {n(adds), n(fromFile), n(adds - fromFile), n(m_plan.Count(PlanRow::Change)),
                               n(m_plan.Renames()), n(m_plan.Count(PlanRow::Unchanged)),
                               n(m_plan.Count(PlanRow::Disable)), n(m_plan.Count(PlanRow::Refused)),
                               n(m_plan.Missing)}));
    // The label carries the count, so it is set with each usable plan and not in the constructor.
    m_disableMissing->setText(texts::Format(texts::ImportDisableMissing, n(m_plan.Missing)));
    m_apply->setEnabled(m_plan.ChangesAnything());
}

void ImportDialog::Apply()
{
    // The server is asked about the passwords first: the plan shown is what is applied.
    if (m_vet && m_vet(m_plan)) {
        // The dialog stays open with the new plan, and the user has to press Apply again, which
        // asks the callback once more.
        Replan();
        return;
    }
    accept();
}

// A non-empty list is what makes reject() ask before closing; with no users added the dialog
// closes at once.
void ImportDialog::HandOut(const QList<UserInput>& added)
{
    m_added = added;
    m_handedOut = false;
    m_summary->setText(texts::Format(texts::ImportApplied, QString::number(added.size())));
    // With the options and choosers disabled the user can no longer set off a Replan, so the table
    // keeps showing the plan that was applied.
    for (QWidget* w : std::initializer_list<QWidget*>{m_disableMissing, m_renameByPassword, m_apply})
        w->setEnabled(false);
    for (QComboBox* chooser : m_columns)
        chooser->setEnabled(false);
    m_apply->hide();
    m_print->show();
    m_export->show();
    // Only the label changes: the button still goes through reject().
    m_cancel->setText(texts::Text(texts::NewOfficeClose));
    m_model->ShowPasswords();
    // Real passwords may need another width than the mask.
    FitColumns(*m_table);
}

void ImportDialog::reject()
{
    // The tests run left to right, so the question appears only when all three hold. No is the
    // default button, so a hasty Enter keeps the passwords on screen.
    if (!m_added.isEmpty() && !m_handedOut && !modal::RejectingAll() &&
        modal::Message(this, QMessageBox::Question, texts::Text(texts::NewOfficeCloseNotHandedOut),
                       QMessageBox::Yes | QMessageBox::No, modal::AppTitle(), QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::reject();
}
