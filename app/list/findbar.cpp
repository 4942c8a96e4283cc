/*
 * Turns the text typed into a UserFilter and decides which model the list shows. Each change of
 * the text runs Apply(), which sets the filter first and then gives the view either the filter's
 * model or the grid's own. Refilter() takes the same path when the list or the showing of
 * passwords has changed. Opening and closing only add the bar's visibility and the keyboard's
 * place.
 */
#include "findbar.h"

#include "controltexts.h"
#include "icons.h"
#include "texttable.h"
#include "userfilter.h"
#include "userfiltermodel.h"
#include "usergridmodel.h"
#include "usergridview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(const UserGrid& grid, UserGridView& view, QWidget* parent)
    : QWidget(parent), m_view(view), m_model(new UserFilterModel(grid, this)), m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FindBar"));
    m_model->setSourceModel(view.GridModel());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    auto* label = new QLabel(texts::Text(texts::FindLabel), this);
    m_edit->setObjectName(QStringLiteral("FindEdit"));
    NameClearButtonOf(*m_edit); // (Qt gives it no name)
    label->setBuddy(m_edit);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("FindClose"));
    close->setIcon(icons::Cancel()); // (the style's own is dark on any palette)
    close->setAutoRaise(true);
    // A click on the button must not take the keyboard from the box or the list.
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(texts::Text(texts::FindClose));
    close->setAccessibleName(texts::Text(texts::FindClose));
    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(close);
    hide();
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, &FindBar::Apply);
    connect(close, &QToolButton::clicked, this, &FindBar::Close);
}

void FindBar::Open()
{
    show();
    emit Toggled();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void FindBar::Close()
{
    // Clearing a text sends textChanged, so Apply() has put the grid's own model back before the
    // list gets the keyboard.
    m_edit->clear(); // every user shown again
    hide();
    emit Toggled();
    m_view.setFocus(Qt::OtherFocusReason);
}

bool FindBar::Filtering() const
{
    return m_model->Filtering();
}

// Counts the filter model's rows even while the view shows the grid's own model.
int FindBar::Shown() const
{
    return m_model->rowCount();
}

void FindBar::Refilter(bool passwordsShown)
{
    m_passwordsShown = passwordsShown;
    Apply();
}

void FindBar::Apply()
{
    m_model->SetFilter(UserFilter(m_edit->text(), m_passwordsShown));
    m_view.ShowModel(m_model->Filtering() ? static_cast<QAbstractItemModel*>(m_model) : m_view.GridModel());
    emit FilterChanged();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        // Escape ends the search; Enter and Down go to the users found.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            m_view.setFocus(Qt::OtherFocusReason);
            // The key ends here: the box does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
