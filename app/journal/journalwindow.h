#pragma once

#include "journal.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class JournalModel;

// A change's kind and state as the journal's list says them.
QString KindText(changes::Change::Kind kind);
QString StateText(changes::Change::State state, bool undone);
// An entry's state as the journal's window shows it: damaged, or of the previous format, said so.
QString StateText(const changes::Journal::Brief& entry);

// "Журнал изменений": what the journal of the database in use holds, newest first, found by any of its
// words; an entry can be taken back ("Отменить изменение") and the list exported to a file only its
// owner can read. It says on its face what the journal is: the changes made with this program on this
// computer.
class JournalWindow : public QDialog
{
    Q_OBJECT
public:
    JournalWindow(const changes::Journal& journal, const QString& database, QWidget* parent);
    ~JournalWindow() override;

    // Why an entry (a row of the entries, newest first) cannot be taken back now: the undo button is
    // disabled, the text its tooltip; nothing when it can. Without a rule every entry can.
    using UndoRule =
        std::function<std::optional<QString>(const changes::Journal::Listing& entries, qsizetype row)>;
    void SetUndoRule(UndoRule rule) { m_rule = std::move(rule); }

    // Shows it modally, the entries read anew.
    void Run();
    // The entries read anew from the journal.
    void Reload();

signals:
    void UndoAsked(const QString& id);

private:
    void UndoSelected();
    void Export();
    // The undo button as the rule says for the entry selected.
    void FollowRule();

    const changes::Journal& m_journal;
    JournalModel* m_model;
    QSortFilterProxyModel* m_filter;
    QLineEdit* m_find;
    QTableView* m_table;
    QPushButton* m_undo;
    UndoRule m_rule;
};
