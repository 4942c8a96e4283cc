/*
 * Makes shortcuts work whichever layout, Latin or Russian, is active. AddShortcut takes the
 * variants of a sequence from OnAnyLayout, which looks up the Cyrillic twin of the key, and
 * registers a QShortcut for each. ShowKey stands apart: it only writes a key into a menu text and
 * registers nothing.
 */
#include "keys.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

#include <functional>

namespace keys {
namespace {

// The Russian (ЙЦУКЕН) letter on the key of each Latin letter or sign of the US layout.
char16_t Cyrillic(int key)
{
    static const struct
    {
        int latin;
        char16_t cyrillic;
    } map[] = {
        {Qt::Key_Q, u'Й'},         {Qt::Key_W, u'Ц'},           {Qt::Key_E, u'У'},
        {Qt::Key_R, u'К'},         {Qt::Key_T, u'Е'},           {Qt::Key_Y, u'Н'},
        {Qt::Key_U, u'Г'},         {Qt::Key_I, u'Ш'},           {Qt::Key_O, u'Щ'},
        {Qt::Key_P, u'З'},         {Qt::Key_BracketLeft, u'Х'}, {Qt::Key_BracketRight, u'Ъ'},
        {Qt::Key_A, u'Ф'},         {Qt::Key_S, u'Ы'},           {Qt::Key_D, u'В'},
        {Qt::Key_F, u'А'},         {Qt::Key_G, u'П'},           {Qt::Key_H, u'Р'},
        {Qt::Key_J, u'О'},         {Qt::Key_K, u'Л'},           {Qt::Key_L, u'Д'},
        {Qt::Key_Semicolon, u'Ж'}, {Qt::Key_Apostrophe, u'Э'},  {Qt::Key_Z, u'Я'},
        {Qt::Key_X, u'Ч'},         {Qt::Key_C, u'С'},           {Qt::Key_V, u'М'},
        {Qt::Key_B, u'И'},         {Qt::Key_N, u'Т'},           {Qt::Key_M, u'Ь'},
        {Qt::Key_Comma, u'Б'},     {Qt::Key_Period, u'Ю'},      {Qt::Key_QuoteLeft, u'Ё'},
    };
    for (const auto& m : map)
        if (m.latin == key)
            return m.cyrillic;
    // No twin, as for digits and function keys: such a shortcut keeps its single form.
    return 0;
}

} // namespace

QList<QKeySequence> OnAnyLayout(const QKeySequence& sequence)
{
    QList<QKeySequence> all{sequence};
    // An empty sequence stops here too, so sequence[0] below exists.
    if (sequence.count() != 1)
        return all;
    const QKeyCombination combination = sequence[0];
    // Qt's key code for a letter is its upper-case Unicode value, so the table's capitals cast
    // straight to Qt::Key: Ctrl+F gains Ctrl+А.
    if (const char16_t letter = Cyrillic(combination.key()))
        all << QKeySequence(QKeyCombination(combination.keyboardModifiers(), Qt::Key(letter)));
    return all;
}

void ShowKey(QAction& action, const QString& key)
{
    // Menus draw what follows the tab in their shortcut column; a second call would append a
    // second key.
    action.setText(action.text() + u'\t' + key);
}

void AddShortcut(QWidget& window, const QKeySequence& sequence, const std::function<void()>& run)
{
    for (const QKeySequence& s : OnAnyLayout(sequence)) {
        auto* shortcut = new QShortcut(s, &window);
        QObject::connect(shortcut, &QShortcut::activated, &window, run);
        // Qt emits this instead of activated when several shortcuts match the same keys, so run is
        // called in that case too.
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, &window, run);
    }
}

} // namespace keys
