#pragma once

#include "importplan.h"

#include <QDialog>
#include <QHash>

#include <functional>

class PlanModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// "Импорт…": the plan of an import, before anything is done: what each column of the file is taken
// for (the administrator may choose), the users to add (and whose passwords come from the file), to
// change, those unchanged, the lines not taken and why, and, when asked for, the users missing from
// the file to be disabled. Nothing touches the database until "Применить". Once applied, the new
// users' passwords are shown here, to be printed or exported, and nowhere else.
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    using MakePlan = std::function<importing::Plan(const QList<importing::Column>&, const importing::PlanOptions&)>;
    // Asked before the plan is applied: true when it found what the plan must be made again for (the
    // server knows a password as taken).
    using Vet = std::function<bool(const importing::Plan&)>;

    // `plan` makes the plan; passwords are shown only while the list shows them.
    ImportDialog(const importing::FileTable& table, MakePlan plan, Vet vet, bool showPasswords, QWidget* parent);
    ~ImportDialog() override;

    // The plan as it stands when the dialog is accepted.
    const importing::Plan& Chosen() const { return m_plan; }
    // The plan made again (the users read again), with the lines refused when it was applied marked.
    void Replan();
    void MarkRefused(int line, const QString& why) { m_refusedOnApply.insert(line, why); }
    // After the plan was applied: the new users' credentials, to be printed or exported.
    void HandOut(const QList<UserInput>& added);

public slots:
    // Closing with new passwords neither printed nor exported asks first.
    void reject() override;

private:
    QWidget* ColumnChoosers(const importing::FileTable& table);
    QList<importing::Column> Columns() const;
    void ColumnChosen(int column);
    void Apply();
    void Summarise();

    MakePlan m_make;
    Vet m_vet;
    importing::Plan m_plan;
    QHash<int, QString> m_refusedOnApply; // the file's line: why
    QList<UserInput> m_added;
    bool m_handedOut = false;
    PlanModel* m_model;
    QLabel* m_summary;
    QList<QComboBox*> m_columns;
    QList<importing::Column> m_guessed; // what each column was taken for at first
    QCheckBox* m_disableMissing;
    QCheckBox* m_renameByPassword;
    QPushButton* m_apply;
    QPushButton* m_print;
    QPushButton* m_export;
    QPushButton* m_cancel;
    QTableView* m_table = nullptr;
};
