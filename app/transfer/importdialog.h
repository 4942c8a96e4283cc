#pragma once

#include "importplan.h"

#include <QDialog>

#include <functional>

class PlanModel;
class QCheckBox;
class QLabel;
class QTableView;

// "Импорт…": the plan of an import, before anything is done: the users to add, to change, those
// unchanged, the lines not taken and why, and, when asked for, the users missing from the file to be
// disabled. Nothing touches the database until "Применить".
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    // `plan` makes the plan, disabling the users missing from the file or not; passwords are shown
    // only while the list shows them.
    ImportDialog(std::function<importing::Plan(bool disableMissing)> plan, bool showPasswords,
                 QWidget* parent);
    ~ImportDialog() override;

    // The plan as it stands when the dialog is accepted.
    const importing::Plan& Chosen() const { return m_plan; }

private:
    void Replan();

    std::function<importing::Plan(bool)> m_make;
    importing::Plan m_plan;
    PlanModel* m_model;
    QLabel* m_summary;
    QCheckBox* m_disableMissing;
    QPushButton* m_apply;
    QTableView* m_table = nullptr;
};
