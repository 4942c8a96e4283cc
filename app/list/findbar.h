#pragma once

#include <QWidget>

class QLineEdit;
class UserFilterModel;
class UserGrid;
class UserGridView;

// The find bar under the list: the list shows the users whose short or full name (or password, while
// passwords are shown) holds the text typed. Hidden until asked for; Escape or its close button show
// everyone again. While nothing is filtered the view shows the grid's own model: a filter that passes
// every row of a long list costs each load tens of milliseconds on the window's thread.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    FindBar(const UserGrid& grid, UserGridView& view, QWidget* parent);

    // Shown, with the keyboard in its box and the text selected.
    void Open();
    // Emptied and hidden; the keyboard back in the list.
    void Close();
    bool Filtering() const;
    // Users the filter passes.
    int Shown() const;
    // Applies the text again to the list as it now is; passwords are looked in while `passwordsShown`.
    void Refilter(bool passwordsShown);

signals:
    // What the view shows changed: the count and the selection follow.
    void FilterChanged();
    // Opened or closed: the window lays itself out again.
    void Toggled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();

    UserGridView& m_view;
    UserFilterModel* m_model;
    QLineEdit* m_edit;
    bool m_passwordsShown = false;
};
