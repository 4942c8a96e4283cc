/*
 * Turns pasted or typed text into checked lines with passwords, saves them together and hands the
 * credentials out. Each change of the text runs Check, which replaces m_lines, and ShowLines then
 * resets the table and sets the buttons. Save asks the server about the passwords, redraws those
 * taken and adds the users. From then on m_saved freezes the lines, because printing and exporting
 * read the same m_lines. Run clears this state before and after the modal loop, so one dialog
 * object can be opened repeatedly.
 */
#include "newofficedialog.h"

#include "colours.h"
#include "modal.h"
#include "passwordgen.h"
#include "texttable.h"
#include "ui_NewOfficeDialog.h"
#include "usergrid.h"
#include "userreports.h"

#include <QAbstractTableModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

// The lines as a table: the number in the text, the names, the password and what the check says.
// A model over the lines, reset as a whole, so that thousands of lines cost no widget each.
class LinesModel : public QAbstractTableModel
{
public:
    // Keeps a reference to the dialog's own list, not a copy: whoever replaces the list's contents
    // must call Reset afterwards.
    LinesModel(const QList<newoffice::Line>& lines, QObject* parent)
        : QAbstractTableModel(parent), m_lines(lines)
    {
    }
    // Called when the list has already changed; the reset makes the view forget its old indexes
    // and ask for the row count again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_lines.size());
    }
    static constexpr int Columns = 5;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The list is replaced before the reset, so an index from the old, longer list may still
        // point past its end.
        if (!index.isValid() || index.row() >= m_lines.size())
            return {};
        const newoffice::Line& line = m_lines[index.row()];
        if (role == Qt::ForegroundRole)
            return line.Problem.isEmpty()
                       ? QVariant()
                       : colours::Failure(QGuiApplication::palette().color(QPalette::Base));
        // The tooltip repeats the cell's text, so what a narrow column cuts off can still be read.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case 0:
            return line.Number;
        case 1:
            return line.User.ShortName;
        case 2:
            return line.User.FullName;
        case 3:
            return line.User.Key;
        default:
            return line.Problem.isEmpty() ? texts::Text(texts::NewOfficeOk) : line.Problem;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const texts::Id headers[] = {texts::NewOfficeLine, texts::HeaderShortName, texts::HeaderFullName,
                                     texts::HeaderPassword, texts::NewOfficeCheck};
        return texts::Text(headers[section]);
    }

private:
    const QList<newoffice::Line>& m_lines;
};

NewOfficeDialog::NewOfficeDialog(const UserGrid& users, NewOfficeCommand command, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::NewOfficeDialog>()), m_users(users),
      m_command(std::move(command))
{
    ui->setupUi(this);
    setWindowTitle(texts::Text(texts::NewOfficeTitle));
    ui->Help->setText(texts::Text(texts::NewOfficeHelp));
    // The box is named shortly; the help above it is what it says of itself.
    ui->People->setAccessibleName(texts::Text(texts::NewOfficePeopleName));
    ui->People->setAccessibleDescription(texts::Text(texts::NewOfficeHelp));
    ui->Save->setText(texts::Text(texts::NewOfficeSave));
    ui->Print->setText(texts::Text(texts::NewOfficePrint));
    ui->Export->setText(texts::Text(texts::NewOfficeExport));
    ui->Close->setText(texts::Text(texts::NewOfficeClose));
    m_model = new LinesModel(m_lines, this);
    ui->Lines->setAccessibleName(texts::Text(texts::NewOfficeTableName));
    ui->Lines->setModel(m_model);
    ui->Lines->verticalHeader()->hide();
    ui->Lines->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->Lines->horizontalHeader()->setStretchLastSection(true);
    // Push buttons in a dialog are auto-default, so Enter could press one of them; here saving
    // takes a deliberate click.
    for (QPushButton* button : {ui->Save, ui->Print, ui->Export, ui->Close})
        button->setAutoDefault(false);
    ui->People->SetLineLimit(newoffice::MaxLines);
    // The count arrives before the cut text is inserted, so the Check which that insertion starts
    // already sees it.
    connect(ui->People, &LinesEdit::PasteCut, this, [this](int lines) { m_pastedLines = lines; });
    connect(ui->People, &QPlainTextEdit::textChanged, this, &NewOfficeDialog::Check);
    ui->Lines->verticalHeader()->setDefaultSectionSize(ui->Lines->fontMetrics().height() + 6);
    // A reason is read whole: it wraps. Only the rows in view are measured, as they come into view (a
    // keystroke over 10,000 lines stays quick).
    ui->Lines->setWordWrap(true);
    connect(ui->Lines->verticalScrollBar(), &QScrollBar::valueChanged, this, &NewOfficeDialog::FitReasons);
    connect(ui->Lines->horizontalHeader(), &QHeaderView::sectionResized, this, &NewOfficeDialog::FitReasons);
    connect(ui->Save, &QPushButton::clicked, this, &NewOfficeDialog::Save);
    connect(ui->Print, &QPushButton::clicked, this, &NewOfficeDialog::PrintSlips);
    connect(ui->Export, &QPushButton::clicked, this, &NewOfficeDialog::ExportCredentials);
    connect(ui->Close, &QPushButton::clicked, this, &NewOfficeDialog::reject);
}

NewOfficeDialog::~NewOfficeDialog() = default;

void NewOfficeDialog::Run()
{
    // Must be cleared before Check runs below, as Check does nothing while it is set.
    m_saved = false;
    m_handedOut = false;
    m_passwords.clear();
    m_refused.clear();
    m_pastedLines = 0;
    m_listed = newoffice::ListedKeys(m_users);
    // The passwords are read off the table to be written down: their column shows them whole.
    const QFontMetrics metrics(ui->Lines->font());
    // Measured with W, a wide letter, for as many characters as the generator is asked for; the 16
    // pixels are room for the cell's margins.
    const int length = passwordgen::LengthFor(m_users.Capacity(UserGrid::Key));
    ui->Lines->setColumnWidth(3, metrics.horizontalAdvance(QString(length, u'W')) + 16);
    // The line's number as wide as its header, the names as the list's columns are designed, and the
    // dialog wide enough that the check's column is in view beside them (its screen permitting).
    ui->Lines->setColumnWidth(0, metrics.horizontalAdvance(texts::Text(texts::NewOfficeLine)) + 16);
    ui->Lines->setColumnWidth(1, usercolumns::Of(usercolumns::ShortName)->Width);
    ui->Lines->setColumnWidth(2, usercolumns::Of(usercolumns::FullName)->Width);
    int columns = 0;
    for (int c = 0; c < 4; ++c)
        columns += ui->Lines->columnWidth(c);
    // With the four columns at 400 pixels and the check's header text at 60, this wants 400 + 180
    // + 40 = 620. The dialog is only ever widened to it, so a larger size the administrator chose
    // stays.
    const int wanted = columns + metrics.horizontalAdvance(texts::Text(texts::NewOfficeCheck)) * 3 + 40;
    if (width() < wanted)
        resize(wanted, height());
    ui->People->setReadOnly(false);
    ui->People->clear();
    ui->Outcome->clear();
    Check();
    modal::Exec(*this);
    // The credentials go with the dialog.
    m_lines.clear();
    m_passwords.clear();
    m_refused.clear();
    m_model->Reset();
    ui->People->clear();
}

void NewOfficeDialog::Check()
{
    // The saved lines are what the slips and the export are made from, so the text must not be
    // read into them again.
    if (m_saved)
        return;
    const int length = passwordgen::LengthFor(m_users.Capacity(UserGrid::Key));
    // The whole text is read anew at each change. The passwords and the refused ones are members,
    // so they outlast a single reading.
    newoffice::Reading reading = newoffice::Read(
        ui->People->toPlainText(), m_users, m_listed, m_passwords,
        [length] { return passwordgen::Generate(length); }, m_refused);
    m_lines = std::move(reading.Lines);
    QStringList note;
    const QLocale russian(QLocale::Russian);
    // A cut paste leaves only the permitted lines in the box, so the text alone would hide the
    // loss. Were the limit 100 and the paste 130 lines, the text would hold 100 and the note still
    // say 130.
    const int inText = std::max(reading.LinesInText, m_pastedLines);
    if (inText > newoffice::MaxLines)
        note << texts::Compose(texts::NewOfficeTooManyLines,
                               {russian.toString(newoffice::MaxLines), russian.toString(inText)});
    if (reading.ColumnsLeftOut)
        note << texts::Text(texts::NewOfficeColumnsLeftOut);
    // Kept as well as shown, because Save writes it again under its own message.
    m_note = note.join(u'\n');
    ui->Outcome->setText(m_note);
    ShowLines();
}

void NewOfficeDialog::ShowLines()
{
    // The reset comes first: FitReasons matches table rows to m_lines by number, so both must hold
    // the same lines.
    m_model->Reset();
    FitReasons();
    ui->Save->setEnabled(!m_saved && newoffice::AllPass(m_lines));
    ui->Print->setEnabled(m_saved);
    ui->Export->setEnabled(m_saved);
}

void NewOfficeDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The column's width is settled before the rows are measured, since the wrapping of a reason
    // depends on it.
    FitCheckColumn();
    FitReasons();
}

// With 28 letters of 7 pixels the least width is 196. A viewport of 700 with other columns of 400
// leaves 300, so the column stretches; with others of 600 only 100 is left, so stretching is
// turned off and the column is set to 196.
void NewOfficeDialog::FitCheckColumn()
{
    QTableView& table = *ui->Lines;
    const int check = LinesModel::Columns - 1;
    const int least = table.fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28;
    int others = 0;
    for (int c = 0; c < check; ++c)
        others += table.columnWidth(c);
    const bool roomy = table.viewport()->width() - others >= least;
    if (table.horizontalHeader()->stretchLastSection() != roomy)
        table.horizontalHeader()->setStretchLastSection(roomy);
    if (!roomy && table.columnWidth(check) != least)
        table.setColumnWidth(check, least);
}

// Walks down from the row at the viewport's top, adding up heights as it sets them, until the
// viewport is full. With a height of 100, plain rows of 20 and a second row needing 60, y goes 20,
// 80, 100 and three rows are done. An empty table has no row at the top (-1), and the loop doesn't
// start.
void NewOfficeDialog::FitReasons()
{
    QTableView& table = *ui->Lines;
    const int line = table.verticalHeader()->defaultSectionSize();
    const int top = table.rowAt(0);
    for (int r = std::max(top, 0), y = 0; top >= 0 && r < m_lines.size() && y < table.viewport()->height();
         ++r) {
        if (m_lines[r].Problem.isEmpty()) {
            if (table.rowHeight(r) != line)
                table.setRowHeight(r, line);
        } else {
            // The cast is needed because QTableView makes sizeHintForRow protected, while its base
            // class has it public.
            table.setRowHeight(
                r, std::max(line, static_cast<const QAbstractItemView&>(table).sizeHintForRow(r)));
        }
        y += table.rowHeight(r);
    }
}

// Reads the current lines whether or not they are saved: Save calls it for the users it is about
// to add.
QList<UserInput> NewOfficeDialog::Saved() const
{
    QList<UserInput> users;
    for (const newoffice::Line& line : m_lines)
        users << line.User;
    return users;
}

// Each round asks about all the current passwords, adds the taken ones to m_refused and lets Check
// draw again. The new draw may be taken too, hence the next round; after the fifth, the last draw
// goes to the save without another question.
bool NewOfficeDialog::RedrawTaken()
{
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        QStringList keys;
        for (const newoffice::Line& line : m_lines)
            keys << line.User.Key;
        const std::optional<QStringList> taken = m_command.TakenKeys(keys);
        // Tested before the answer: a wait that was given up may bring no answer, which would
        // otherwise pass as a server that can't be asked and let the save go on.
        if (m_command.Interrupted())
            return false;
        if (!taken || taken->isEmpty())
            return true; // (a server that cannot be asked refuses the save itself)
        for (const QString& key : *taken)
            m_refused.insert(key);
        Check();
        if (!newoffice::AllPass(m_lines))
            return false;
    }
    return true;
}

void NewOfficeDialog::Save()
{
    // The order matters: the local check costs nothing, the permission comes next, and the server
    // is asked about passwords only when both allow it.
    if (!newoffice::AllPass(m_lines) ||
        !m_command.MayChange(texts::Format(texts::WorkingNewOffice,
                                           texts::CountOf(int(m_lines.size()), texts::UsersAccusative))) ||
        !RedrawTaken())
        return;
    // Taken after RedrawTaken, which may have replaced passwords in the lines.
    const QList<UserInput> users = Saved();
    if (!m_command.Add(users))
        return; // the refusal names the line; nothing was saved
    // Set before ShowLines, which reads it to turn Save off and Print and Export on.
    m_saved = true;
    ui->People->setReadOnly(true);
    QStringList said{texts::NewOfficeSavedCount(int(users.size()))};
    if (!m_note.isEmpty())
        said << m_note;
    ui->Outcome->setText(said.join(u'\n'));
    ShowLines();
}

// A cancelled or failed print leaves m_handedOut as it was, so closing still asks; one success,
// here or in the export, is enough.
void NewOfficeDialog::PrintSlips()
{
    if (reports::PrintSlips(this, Saved()))
        m_handedOut = true;
}

void NewOfficeDialog::ExportCredentials()
{
    if (reports::ExportCredentials(this, Saved()))
        m_handedOut = true;
}

// Escape, the Close button and the window's own close all come through here. The two conditions
// exclude each other, as one needs m_saved and the other its absence, so the question fits the
// case. Anything but Yes keeps the dialog open, and nothing is asked while modal::RejectingAll()
// holds.
void NewOfficeDialog::reject()
{
    const bool unsaved = !m_saved && !m_lines.isEmpty();
    const bool notHandedOut = m_saved && !m_handedOut;
    if ((unsaved || notHandedOut) && !modal::RejectingAll() &&
        modal::Message(
            this, QMessageBox::Question,
            texts::Text(unsaved ? texts::NewOfficeCloseUnsaved : texts::NewOfficeCloseNotHandedOut),
            QMessageBox::Yes | QMessageBox::No, modal::AppTitle(), QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::reject();
}
