#pragma once

#include "settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

// What a database is called and how it is guarded: its name, its colour, and whether it is the
// working one (where every change to many users, an import and an undo ask first).
class DatabaseLabelDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DatabaseLabelDialog(QWidget* parent);

    void SetLabel(const settings::DatabaseLabel& label);
    settings::DatabaseLabel Label() const;

    // The colours offered, as stored ("#rrggbb"; empty for none).
    static const QStringList& Colours();

private:
    void Save();

    QLineEdit* m_name;
    QComboBox* m_colour;
    QCheckBox* m_working;
};
