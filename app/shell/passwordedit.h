#pragma once

#include <QLineEdit>

// A password box whose text accessibility clients (screen readers, and any process on the session's
// accessibility bus) never receive while it masks it: they hear its name, that it is a password and how
// many characters it holds at most. Shown (echo mode Normal), it is an ordinary text box.
class PasswordEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    bool Masked() const { return echoMode() != QLineEdit::Normal; }
    // How many characters the box's value may have (0: not known), said to accessibility clients.
    void SetCapacity(int characters) { m_capacity = characters; }
    int Capacity() const { return m_capacity; }
    // Where the character at `offset` is drawn, in the box's coordinates; empty past the text.
    QRect CharacterRect(int offset) const;

private:
    int m_capacity = 0;
};

// Keeps the text of masked boxes from accessibility clients: the interface of every PasswordEdit, and a
// filter on the updates that leave any line edit while it masks its text (Qt sends them with the text in
// clear, whatever the echo mode). The filter goes in front of whatever receives the updates now: the
// platform's bridge when nothing else does. Called again after another handler was installed, it goes in
// front of that one.
void GuardPasswordsFromAccessibility();
