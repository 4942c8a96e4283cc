#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// An empty, invisible child of the window that accessibility clients see as a notification whose
// name is the last text said.
class Announcement : public QWidget
{
public:
    explicit Announcement(QWidget& window) : QWidget(&window)
    {
        setObjectName(QStringLiteral("Announcement"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 0, 0);
    }
    QString Text;
};

class AccessibleAnnouncement : public QAccessibleWidget
{
public:
    explicit AccessibleAnnouncement(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<const Announcement*>(widget())->Text : QString();
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    // (The widget is a plain QWidget to the meta-object system: it is told by its name.)
    if (className == QLatin1String("QWidget") && object && object->objectName() == QLatin1String("Announcement"))
        return new AccessibleAnnouncement(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

namespace announce {

void Say(QWidget& anyInWindow, const QString& text)
{
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
    QWidget* window = anyInWindow.window();
    if (!window || text.isEmpty())
        return;
    auto* announcement = window->findChild<Announcement*>(QStringLiteral("Announcement"), Qt::FindDirectChildrenOnly);
    if (!announcement)
        announcement = new Announcement(*window);
    announcement->Text = text;
    if (!announcement->isVisible()) {
        announcement->show(); // a screen reader speaks a notification as it shows
        return;
    }
    if (!QAccessible::isActive())
        return;
    // Its new name first (clients keep the last one they read), then shown again.
    QAccessibleEvent renamed(announcement, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace announce
