#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QObject;
class QWidget;

namespace keys {

// The program's own shortcuts.
inline const QKeySequence Settings{Qt::CTRL | Qt::Key_Comma};
inline const QKeySequence Browse{Qt::CTRL | Qt::Key_O};
inline const QKeySequence TestConnection{Qt::CTRL | Qt::Key_T};
inline const QKeySequence GeneratePassword{Qt::CTRL | Qt::Key_G};
inline const QKeySequence RevealPassword{Qt::CTRL | Qt::Key_H};
inline const QKeySequence Find{Qt::CTRL | Qt::Key_F};
inline const QKeySequence Export{Qt::CTRL | Qt::Key_S};
inline const QKeySequence Print{Qt::CTRL | Qt::Key_P};
inline const QKeySequence Disable{Qt::CTRL | Qt::Key_D};
inline const QKeySequence Enable{Qt::CTRL | Qt::Key_E};
inline const QKeySequence NewOffice{Qt::CTRL | Qt::Key_M};
inline const QKeySequence Undo{Qt::CTRL | Qt::Key_Z};
inline const QKeySequence Journal{Qt::CTRL | Qt::Key_J};
inline const QKeySequence Import{Qt::CTRL | Qt::Key_I};
inline const QKeySequence DatabaseLabel{Qt::CTRL | Qt::Key_L};
// Add besides Insert, which screen readers take as their own key.
inline const QKeySequence AddNew{Qt::CTRL | Qt::Key_N};
// Sorting by the list's shown columns, as a header click does: Alt+1 for the first, up to Alt+9.
inline QKeySequence SortBy(int section)
{
    return section >= 0 && section < 9 ? QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + section))
                                       : QKeySequence();
}

// `sequence` and, for a key of a Latin letter or sign, the same physical key under the Russian layout
// (Ctrl+F and Ctrl+А): where no Latin layout is installed beside the Russian one, the window system
// reports the Cyrillic letter only.
QList<QKeySequence> OnAnyLayout(const QKeySequence& sequence);

// Shows `sequence` beside the action's text in menus, for a key that something else takes.
void ShowKey(QAction& action, const QString& key);

// The action's key: shown in menus, and triggering it in `window` on either layout (a disabled action
// takes no key).
void Bind(QWidget& window, QAction& action, const QKeySequence& sequence);

// Runs `run` on `sequence`, on either layout, while `window` is active. Where a Latin layout is
// installed beside the Russian one, Qt matches the Latin key as well as the Cyrillic letter: the two
// shortcuts then both match, which Qt calls ambiguous and passes to one of them, which runs too.
void AddShortcut(QWidget& window, const QKeySequence& sequence, const std::function<void()>& run);

// Alt with a letter, as a mnemonic ("С&охранить": Alt+О) works by its physical key under either layout
// (Alt+J on a Latin layout presses it too), and never types its letter into a box. For every window
// of the application.
void TakeAltKeysOnAnyLayout(QObject& application);

} // namespace keys
