#include "keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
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
    // Zero stands for no counterpart, as for digits and function keys; callers test for it.
    return 0;
}

// The Latin key of a Russian letter: the same physical key.
int Latin(char16_t cyrillic)
{
    // Tries each printable ASCII code, since Qt's key codes for these signs are the same numbers.
    // The argument may be in either case: 'а' is raised to 'А', which the table has on Key_F. A
    // Latin letter finds nothing and gives 0.
    for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key)
        if (Cyrillic(key) == QChar(cyrillic).toUpper().unicode())
            return key;
    return 0;
}

// The mnemonic of a control's text ("С&охранить": о), or nothing.
QChar Mnemonic(const QString& text)
{
    // Stops one short of the end, so a lone & in last place is no mnemonic.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'&') {
            if (text[i + 1] != u'&')
                return text[i + 1].toUpper();
            // A doubled & is a literal ampersand, and both are passed over: in "R&&D &Save" the
            // answer is S, not D.
            ++i;
        }
    return {};
}

// Presses the button, or goes to the buddy of the label, whose mnemonic is one of `letters` in
// `window`: true when there was one.
bool Activate(QWidget& window, const QList<QChar>& letters)
{
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->window() == &window && button->isVisible() && button->isEnabled() &&
            letters.contains(Mnemonic(button->text()))) {
            // Focus moves before the click, so a box being left gets its focus-out handling before
            // the button acts.
            button->setFocus(Qt::ShortcutFocusReason);
            button->click();
            return true;
        }
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->window() == &window && label->buddy() && label->isVisible() &&
            letters.contains(Mnemonic(label->text()))) {
            label->buddy()->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    return false;
}

class AltKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (mods != Qt::AltModifier || key->text().isEmpty() || !widget || !widget->window())
            return false;
        if (event->type() == QEvent::KeyPress && std::exchange(m_pressed, false))
            return true; // the press of a mnemonic already pressed as its shortcut was looked for
        const QChar typed = key->text().front().toUpper();
        QList<QChar> letters{typed};
        if (const char16_t cyrillic = Cyrillic(key->key()))
            letters << QChar(cyrillic);
        if (const int latin = Latin(typed.unicode()))
            letters << QChar(latin).toUpper();
        // Pressed at once, whichever layout the key came in: Qt's own mnemonic presses its button a
        // moment later, and keys typed meanwhile would still reach the dialog instead of the list.
        if (Activate(*widget->window(), letters)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                m_pressed = true;
            }
            return true;
        }
        // Never typed into a box.
        return event->type() == QEvent::KeyPress &&
               (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget));
    }

private:
    bool m_pressed = false;
};

} // namespace

void TakeAltKeysOnAnyLayout(QObject& application)
{
    application.installEventFilter(new AltKeys(&application));
}

QList<QKeySequence> OnAnyLayout(const QKeySequence& sequence)
{
    QList<QKeySequence> all{sequence};
    // Only a single key press is translated; a sequence of several is returned as it came.
    if (sequence.count() != 1)
        return all;
    const QKeyCombination combination = sequence[0];
    if (const char16_t letter = Cyrillic(combination.key()))
        all << QKeySequence(QKeyCombination(combination.keyboardModifiers(), Qt::Key(letter)));
    return all;
}

void ShowKey(QAction& action, const QString& key)
{
    // A menu shows what follows the tab in its shortcut column. Each call appends, so call it once
    // per action.
    action.setText(action.text() + u'\t' + key);
}

void Bind(QWidget& window, QAction& action, const QKeySequence& sequence)
{
    ShowKey(action, sequence.toString(QKeySequence::NativeText));
    // The action is held by reference and must live as long as the window's shortcuts can fire.
    AddShortcut(window, sequence, [&action] { action.trigger(); });
}

void AddShortcut(QWidget& window, const QKeySequence& sequence, const std::function<void()>& run)
{
    for (const QKeySequence& s : OnAnyLayout(sequence)) {
        auto* shortcut = new QShortcut(s, &window);
        QObject::connect(shortcut, &QShortcut::activated, &window, run);
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, &window, run);
    }
}

} // namespace keys
