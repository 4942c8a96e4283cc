#pragma once

#include "journal.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class JournalModel;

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

    // Shows it modally, the entries read anew.
    void Run();
    // The entries read anew from the journal.
    void Reload();

signals:
    void UndoAsked(const QString& id);

private:
    void UndoSelected();
    void Export();

    const changes::Journal& m_journal;
    JournalModel* m_model;
    QSortFilterProxyModel* m_filter;
    QLineEdit* m_find;
    QTableView* m_table;
    QPushButton* m_undo;
};
