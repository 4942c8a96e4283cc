#include "passwordedit.h"

#include "texttable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

#include <algorithm>

QRect PasswordEdit::CharacterRect(int offset) const
{
    const QString shown = displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    // The cursor's place is known; the character is as far from it as the text between them is wide.
    const QFontMetrics metrics(font());
    const QRect cursor = cursorRect();
    const int x = cursor.left() + cursor.width() / 2 + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(cursorPosition()));
    return {x, cursor.top(), metrics.horizontalAdvance(shown.mid(offset, 1)), metrics.height()};
}

namespace {

bool Masks(const QObject* object)
{
    const auto* edit = qobject_cast<const QLineEdit*>(object);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

// What accessibility clients read of a PasswordEdit: while it masks its text, an empty text box that
// is a password, named by its label, saying how long its value may be; shown, its text.
class PasswordEditAccessible : public QAccessibleWidget,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface
{
public:
    explicit PasswordEditAccessible(PasswordEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && Shown())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Edit().isReadOnly();
        state.editable = !state.readOnly;
        state.passwordEdit = !Shown();
        state.selectableText = Shown();
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Shown() ? Edit().text() : QString();
        if (t == QAccessible::Description && !Shown())
            return Edit().Capacity() > 0 ? texts::LengthTipFor(Edit().Capacity()) : QString();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Value)
            Edit().setText(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    // The text, its cursor and selection: nothing while masked.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && selectionCount() == 1) {
            *startOffset = Edit().selectionStart();
            *endOffset = Edit().selectionEnd();
        }
    }
    int selectionCount() const override { return Shown() && Edit().hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0 && Shown())
            Edit().deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0 && Shown())
            Edit().setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return Shown() ? Edit().cursorPosition() : 0; }
    void setCursorPosition(int position) override
    {
        if (Shown())
            Edit().setCursorPosition(position);
    }
    QString text(int startOffset, int endOffset) const override
    {
        if (!Shown())
            return {};
        const QString all = Edit().text();
        if (endOffset < 0 || endOffset > all.size())
            endOffset = all.size();
        startOffset = std::clamp(startOffset, 0, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return Shown() ? int(Edit().text().size()) : 0; }
    QRect characterRect(int offset) const override
    {
        const QRect r = Shown() ? Edit().CharacterRect(offset) : QRect();
        return r.isEmpty() ? QRect() : QRect(Edit().mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Shown() ? Edit().cursorPositionAt(Edit().mapFromGlobal(point)) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        setCursorPosition(endIndex);
        setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = Shown() ? offset : 0;
        return {};
    }

    // Editing by offsets, only while the text is shown (its offsets are known to the client then).
    void deleteText(int startOffset, int endOffset) override
    {
        Edit().setText(Edit().text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override
    {
        Edit().setText(Edit().text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        Edit().setText(Edit().text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    PasswordEdit& Edit() const { return *static_cast<PasswordEdit*>(widget()); }
    bool Shown() const { return !Edit().Masked(); }
};

QAccessibleInterface* PasswordEditFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(PasswordEdit::staticMetaObject.className()))
        return nullptr;
    auto* edit = qobject_cast<PasswordEdit*>(object);
    // (Owned by Qt's cache of interfaces, which deletes it with the box.)
    return edit ? new PasswordEditAccessible(edit) : nullptr;
}

// Updates that say nothing of a box's text or value; the others of a box that masks its text stay here.
bool SaysNoText(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::Focus:
    case QAccessible::StateChanged:
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
    case QAccessible::LocationChanged:
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
        return true;
    default:
        return false;
    }
}

QAccessible::UpdateHandler nextHandler = nullptr;

void Guard(QAccessibleEvent* event)
{
    QAccessibleInterface* face = event->accessibleInterface();
    if (Masks(face ? face->object() : event->object()) && !SaysNoText(event->type()))
        return;
    if (nextHandler)
        return nextHandler(event);
    // A table's own bookkeeping of this one was done before any handler was called, and would be done
    // again below (its cells shifted twice); the platforms' bridges do nothing with it.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    // Where Qt sends an update when no handler is installed: the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Guard);
}

} // namespace

void GuardPasswordsFromAccessibility()
{
    QAccessible::installFactory(&PasswordEditFactory); // (once: a factory already there is not added)
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Guard);
    if (previous != &Guard)
        nextHandler = previous;
}
