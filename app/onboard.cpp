/*
 * Turns lines of people into new users with generated passwords, then hands out their credentials
 * on paper or in a file. A change of the text runs Check, which reads the lines anew and redraws
 * table and buttons through ShowLines. Save sends the users of those lines as one AddUsers command
 * and, once that is done, sets m_saved, which freezes text and lines. Printing and exporting then
 * take their users from the same m_lines, so these must stay as saved until Run clears them after
 * closing.
 */
#include "onboard.h"

#include "commandhost.h"
#include "modal.h"
#include "passwordgen.h"
#include "texts.h"
#include "ui_Onboard.h"
#include "usergrid.h"
#include "userreports.h"

#include <QHeaderView>
#include <QPushButton>

OnboardDialog::OnboardDialog(const UserGrid& users, CommandHost& host, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::OnboardDialog>()), m_users(users), m_host(host)
{
    ui->setupUi(this);
    setWindowTitle(texts::Text(texts::OnboardTitle));
    ui->Help->setText(texts::Text(texts::OnboardHelp));
    ui->Save->setText(texts::Text(texts::OnboardSave));
    ui->Print->setText(texts::Text(texts::OnboardPrint));
    ui->Export->setText(texts::Text(texts::OnboardExport));
    ui->Close->setText(texts::Text(texts::OnboardClose));
    ui->Lines->setColumnCount(5);
    ui->Lines->setHorizontalHeaderLabels(
        {texts::Text(texts::OnboardLine), texts::Text(texts::HeaderShortName),
         texts::Text(texts::HeaderFullName), texts::Text(texts::HeaderPassword),
         texts::Text(texts::OnboardCheck)});
    ui->Lines->verticalHeader()->hide();
    ui->Lines->horizontalHeader()->setStretchLastSection(true);
    for (QPushButton* button : {ui->Save, ui->Print, ui->Export, ui->Close})
        button->setAutoDefault(false);
    connect(ui->People, &QPlainTextEdit::textChanged, this, &OnboardDialog::Check);
    connect(ui->Save, &QPushButton::clicked, this, &OnboardDialog::Save);
    connect(ui->Print, &QPushButton::clicked, this, &OnboardDialog::PrintSlips);
    connect(ui->Export, &QPushButton::clicked, this, &OnboardDialog::ExportCredentials);
    connect(ui->Close, &QPushButton::clicked, this, &QDialog::reject);
}

OnboardDialog::~OnboardDialog() = default;

void OnboardDialog::Run()
{
    // Reset before the text is cleared: clearing can fire textChanged, and Check does nothing
    // while m_saved is still set.
    m_saved = false;
    m_passwords.clear();
    ui->People->setReadOnly(false);
    ui->People->clear();
    ui->Outcome->clear();
    // Called directly because clearing a text that is already empty need not signal a change, and
    // the buttons must be set for the new run.
    Check();
    modal::Exec(*this);
    // The credentials go with the dialog.
    m_lines.clear();
    m_passwords.clear();
    ui->People->clear();
    // After a save Check returns early, so emptying the text does not empty the table; its rows,
    // passwords included, are dropped here.
    ui->Lines->setRowCount(0);
}

void OnboardDialog::Check()
{
    // Once saved, the lines are the record of what the server took; reading the text again could
    // replace the passwords to be printed.
    if (m_saved)
        return;
    m_lines = onboarding::Read(ui->People->toPlainText(), m_users, m_passwords,
                               [](const UserGrid& grid) { return passwordgen::GenerateFor(grid); });
    ShowLines();
}

void OnboardDialog::ShowLines()
{
    ui->Lines->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const onboarding::Line& line = m_lines[r];
        const QStringList cells{QString::number(line.Number), line.User.ShortName, line.User.FullName,
                                line.User.Key,
                                line.Problem.isEmpty() ? texts::Text(texts::OnboardOk) : line.Problem};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            if (!line.Problem.isEmpty())
                item->setForeground(QColor(200, 0, 0));
            // The table owns the item from here and deletes the one it replaces, so redrawing
            // leaks nothing.
            ui->Lines->setItem(r, c, item);
        }
    }
    ui->Save->setEnabled(!m_saved && onboarding::AllPass(m_lines));
    ui->Print->setEnabled(m_saved);
    ui->Export->setEnabled(m_saved);
}

QList<UserInput> OnboardDialog::Saved() const
{
    QList<UserInput> users;
    for (const onboarding::Line& line : m_lines)
        users << line.User;
    return users;
}

void OnboardDialog::Save()
{
    if (!onboarding::AllPass(m_lines))
        return;
    // The command captures its own copy of this list, so it does not depend on m_lines while it
    // runs.
    const QList<UserInput> users = Saved();
    CommandOutcome outcome =
        m_host.RunCommand([users](UserSession& session) { return session.AddUsers(users); });
    // Read before the outcome is moved into TellOutcome, after which its content can't be relied
    // on.
    const bool done = outcome.Result == CommandOutcome::Done;
    m_host.TellOutcome(std::move(outcome));
    m_host.CommandEnded();
    if (!done)
        return; // the refusal names the line; nothing was saved
    m_saved = true;
    ui->People->setReadOnly(true);
    ui->Outcome->setText(texts::OnboardSavedCount(int(users.size())));
    ShowLines();
}

void OnboardDialog::PrintSlips()
{
    reports::PrintSlips(this, Saved());
}

void OnboardDialog::ExportCredentials()
{
    reports::ExportCredentials(this, Saved());
}
