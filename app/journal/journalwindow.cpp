/*
 * Shows the journal in a modal dialog through a chain of three: JournalModel holds the listing,
 * m_filter passes the rows that match the find box, and m_table shows them. Rows of the table are
 * therefore rows of m_filter, and must go through mapToSource() before they are used on the model.
 * Reload() takes a new listing, and FollowRule() then sets the undo button for the current row.
 * The window undoes nothing itself: it emits UndoAsked with the entry's id and reads the journal
 * again. Export writes the rows the filter passes.
 */
#include "journalwindow.h"

#include "atomicfile.h"
#include "controltexts.h"
#include "csvexport.h"
#include "modal.h"
#include "placement.h"
#include "texttable.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

QString KindText(changes::Change::Kind kind)
{
    using changes::Change;
    // Indexed by the kind's value, so the order must stay that of the enum; a kind outside Add to
    // Undo gives an empty text.
    static const texts::Id names[] = {texts::KindAdd,       texts::KindEdit,    texts::KindReplace,
                                      texts::KindDelete,    texts::KindDisable, texts::KindEnable,
                                      texts::KindNewOffice, texts::KindImport,  texts::KindUndo};
    return kind >= Change::Add && kind <= Change::Undo ? texts::Text(names[kind]) : QString();
}

QString StateText(changes::Change::State state, bool undone)
{
    if (undone)
        return texts::Text(texts::StateUndone);
    return texts::Text(state == changes::Change::Saved      ? texts::StateSaved
                       : state == changes::Change::NotSaved ? texts::StateNotSaved
                                                            : texts::StatePending);
}

QString StateText(const changes::Journal::Brief& entry)
{
    switch (entry.Made) {
    case changes::Journal::Entry::Damaged:
        return texts::Text(texts::StateDamaged);
    case changes::Journal::Entry::OldFormat:
        // The older format is told around the usual state, so the reader still sees whether the
        // change was saved or undone.
        return texts::Format(texts::StateOldFormat, StateText(entry.Now, entry.Undone));
    default:
        return StateText(entry.Now, entry.Undone);
    }
}

// The entries as a table, a row each, newest first: what the journal's index keeps of each, its line's
// fields read when a row is shown (the last rows read are kept).
class JournalModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The order is that of the columns on screen and in the exported file, and the headers' table
    // in headerData() must match it. ColumnCount has to stay last, as it is the number of columns.
    enum Column
    {
        When,
        What,
        Users,
        Rows,
        ComputerUser,
        Login,
        State,
        ColumnCount
    };
    void Reset(changes::Journal::Listing entries)
    {
        beginResetModel();
        // Both are changed between the begin and the end of the reset, so no view asks for rows
        // halfway. The rows read are keyed by row number, and in the new listing a number may mean
        // another entry, so they must go too.
        m_entries = std::move(entries);
        m_read.clear();
        endResetModel();
    }
    // Reads an entry the first time its row is asked for and answers from m_read afterwards. The
    // reference points into that hash: the next call for another row, or a Reset(), can make it
    // invalid, so use it at once or copy what is needed.
    const changes::Journal::Entry& Entry(int row) const
    {
        if (const auto it = m_read.constFind(row); it != m_read.constEnd())
            return *it;
        // The whole hash is dropped when full, not the oldest row: with 512 rows held, reading one
        // more leaves just that one, and the others are read again when next asked for.
        if (m_read.size() >= 512)
            m_read.clear();
        return *m_read.insert(row, m_entries.Read(row));
    }
    const changes::Journal::Listing& Entries() const { return m_entries; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_entries.Size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }
    // The one source of a cell's text, for the view, the find box and the export, so what is found
    // and what is written match what is shown.
    QString Cell(int row, int column) const
    {
        if (column == State) // (from the index alone: every row's is measured to fit the column)
            return StateText(m_entries[row]);
        const changes::Journal::Entry& e = Entry(row);
        switch (column) {
        case When:
            return e.When.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case What:
            return KindText(e.What);
        case Users:
            return texts::NamesList(e.Names);
        case Rows:
            return QString::number(e.Rows);
        case ComputerUser:
            return e.ComputerUser;
        // Login, the only column left, as State was answered above.
        default:
            return e.Login;
        }
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return Cell(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const texts::Id headers[] = {
            texts::JournalWhen,         texts::JournalWhat,  texts::JournalUsers, texts::JournalRows,
            texts::JournalComputerUser, texts::JournalLogin, texts::JournalState};
        // The section is checked before it is used as an index into the headers.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
            return {};
        return texts::Text(headers[section]);
    }

private:
    changes::Journal::Listing m_entries;
    mutable QHash<int, changes::Journal::Entry> m_read; // the rows last read
};

JournalWindow::JournalWindow(const changes::Journal& journal, const QString& database, QWidget* parent)
    : QDialog(parent), m_journal(journal), m_model(new JournalModel(this)),
      m_filter(new QSortFilterProxyModel(this)), m_find(new QLineEdit(this)), m_table(new QTableView(this)),
      m_undo(new QPushButton(this))
{
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(texts::Text(texts::JournalTitle));
    resize(900, 420);
    auto* face = new QLabel(texts::Format(texts::JournalFace, database), this);
    face->setWordWrap(true);
    // The database's name is part of this text and must not be taken for markup.
    face->setTextFormat(Qt::PlainText);
    auto* findLabel = new QLabel(texts::Text(texts::FindLabel), this);
    findLabel->setBuddy(m_find);
    m_find->setObjectName(QStringLiteral("JournalFind"));
    NameClearButtonOf(*m_find);
    m_filter->setSourceModel(m_model);
    // Column -1 makes the filter look in all columns. It asks the model for their display texts,
    // so a search reads entries far beyond the rows on screen.
    m_filter->setFilterKeyColumn(-1);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_table->setObjectName(QStringLiteral("JournalEntries"));
    m_table->setAccessibleName(texts::Text(texts::JournalTableName));
    m_table->setModel(m_filter);
    SetUpListTable(*m_table);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_undo->setObjectName(QStringLiteral("UndoEntry"));
    m_undo->setText(texts::Text(texts::JournalUndo));
    auto* exportButton = new QPushButton(texts::Text(texts::JournalExport), this);
    exportButton->setObjectName(QStringLiteral("ExportJournal"));
    auto* close = new QPushButton(texts::Text(texts::JournalClose), this);
    close->setObjectName(QStringLiteral("CloseJournal"));
    // In a dialog, Enter in the find box would otherwise press an auto-default button.
    for (QPushButton* b : {m_undo, exportButton, close})
        b->setAutoDefault(false);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(m_find, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_undo);
    buttons->addWidget(exportButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(face);
    layout->addLayout(findRow);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    connect(m_find, &QLineEdit::textChanged, m_filter, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_undo, &QPushButton::clicked, this, &JournalWindow::UndoSelected);
    // Must come after setModel(), which gives the table a new selection model; a connection to the
    // earlier one would hear nothing.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &JournalWindow::FollowRule);
    // A reset or a new layout can change which entry is current, so the button is set again after
    // these as well.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &JournalWindow::FollowRule);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &JournalWindow::FollowRule);
    connect(exportButton, &QPushButton::clicked, this, &JournalWindow::Export);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

JournalWindow::~JournalWindow() = default;

void JournalWindow::Run()
{
    Reload();
    modal::Exec(*this);
}

void JournalWindow::Reload()
{
    m_model->Reset(m_journal.List());
    FitColumns(*m_table);
    // Row 0 is the newest entry that the find box's text lets through, which need not be the
    // newest in the journal.
    if (m_filter->rowCount() > 0)
        m_table->selectRow(0);
    FollowRule();
}

void JournalWindow::FollowRule()
{
    const QModelIndex current = m_table->currentIndex();
    const int row = current.isValid() ? m_filter->mapToSource(current).row() : -1;
    // Whether a refusal is there decides the button, and its text is only the tooltip. With no
    // current row it is there but empty: the button is off without a reason. With a row and no
    // rule it is missing: the button is on.
    const std::optional<QString> refusal = row < 0  ? std::optional<QString>(QString())
                                           : m_rule ? m_rule(m_model->Entries(), row)
                                                    : std::nullopt;
    m_undo->setEnabled(!refusal);
    m_undo->setToolTip(refusal.value_or(QString()));
}

void JournalWindow::UndoSelected()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid() || !m_undo->isEnabled())
        return;
    // The slot is called directly, so the undo has been carried out or refused by the time the
    // entries are read again.
    emit UndoAsked(m_model->Entry(m_filter->mapToSource(current).row()).Id);
    Reload();
}

void JournalWindow::Export()
{
    const std::optional<QString> file = modal::SaveFile(
        this, {QDir::home().filePath(QStringLiteral("lomarix-journal.csv")), texts::Text(texts::CsvFilter)});
    if (!file)
        return;
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < JournalModel::ColumnCount; ++c)
        header << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    rows << header;
    // Walks the filter's rows, so the file holds what the find box leaves, in the order shown.
    // Each is mapped to its source row because Cell() takes the model's own row numbers.
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        const int source = m_filter->mapToSource(m_filter->index(r, 0)).row();
        QStringList row;
        for (int c = 0; c < JournalModel::ColumnCount; ++c)
            row << m_model->Cell(source, c);
        rows << row;
    }
    // Who changed whom: the owner's alone, as every file of the program's that names users' changes.
    ReplaceOptions options;
    options.ThroughDanglingLink = false;
    options.Mode = 0600;
    // Only a failure is told; a file written leaves no message.
    if (!ReplaceWholeFile(*file, csvexport::TableCsv(rows, csvexport::LocaleSeparator()), options))
        modal::Message(this, QMessageBox::Critical, texts::Format(texts::ExportFailed, *file));
}
