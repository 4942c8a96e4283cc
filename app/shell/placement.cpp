#include "placement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

bool HasFrame(const QWidget& window)
{
    return window.frameGeometry().size() != window.size();
}

// Ends a wait once the window manager has put its frame round the window, or once the window is
// on the screen without one: a window manager frames a window before it shows it, so a window shown
// frameless has no window manager to frame it.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget& window, QEventLoop& loop) : m_window(window), m_loop(loop) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (HasFrame(m_window) || Shown())
                m_loop.quit();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool Shown() const { return m_window.windowHandle() && m_window.windowHandle()->isExposed(); }

    QWidget& m_window;
    QEventLoop& m_loop;
};

// The window manager tells the frame round a window only once it has taken the window: wait for
// that (on a real screen) by the window's events, a moment at most, so that the outer size is known.
void WaitForFrame(QWidget& window)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return;
    QWindow* handle = window.windowHandle();
    if (HasFrame(window) || !handle || handle->isExposed())
        return;
    constexpr int cap = 200; // milliseconds
    QEventLoop loop;
    FrameWatch watch(window, loop);
    handle->installEventFilter(&watch);
    QTimer::singleShot(cap, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    handle->removeEventFilter(&watch);
}

} // namespace

void PlaceByDefaultWithFrame(QWidget& window, const settings::StoredEdges& stored)
{
    if (stored.Left && stored.Top)
        return;
    WaitForFrame(window);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize screenSize = screen->geometry().size();
    const QSize outer = window.frameGeometry().size();
    const settings::Placement defaults = settings::DefaultPlacement(screenSize, outer);
    settings::Placement p{stored.Left ? window.pos().x() : defaults.Left,
                          stored.Top ? window.pos().y() : defaults.Top};
    p = settings::BringOntoScreen(p, screenSize, outer);
    window.move(p.Left, p.Top);
}

void FitOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    WaitForFrame(window); // a window as large as the screen is larger once its frame is round it
    const QRect free = screen->availableGeometry();
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize fitted = window.size().boundedTo(free.size() - frame).expandedTo(window.minimumSize());
    if (fitted != window.size())
        window.resize(fitted);
    const QSize outer = window.frameGeometry().size();
    const settings::Placement p =
        settings::BringOntoScreen({window.pos().x(), window.pos().y()}, screen->geometry().size(), outer);
    if (p.Left != window.pos().x() || p.Top != window.pos().y())
        window.move(p.Left, p.Top);
}

void LayOut(const MainWindowLayout& w)
{
    // The designed client area, the status bar's 19 pixels off; controls keep their distance to the
    // edges they are anchored to.
    constexpr QSize designed(484, 192);
    constexpr int findBarHeight = 24;
    const int dx = w.Central.width() - designed.width();
    const int dy = w.Central.height() - designed.height();
    const int bar = w.FindBar && !w.FindBar->isHidden() ? findBarHeight : 0;
    w.Grid.setGeometry(0, 0, 455 + dx, 192 + dy - bar);
    if (bar)
        w.FindBar->setGeometry(0, 192 + dy - bar, 455 + dx, bar);
    const int tops[] = {1, 22, 49};
    for (int i = 0; i < 3; ++i)
        w.TopButtons[i]->move(460 + dx, tops[i]);
    w.SettingsButton.move(460 + dx, 170 + dy);
}

void SetUpListTable(QTableView& table)
{
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setTabKeyNavigation(false);
    table.setWordWrap(false);
    QHeaderView& rows = *table.verticalHeader();
    rows.hide();
    rows.setSectionResizeMode(QHeaderView::Fixed);
    rows.setDefaultSectionSize(table.fontMetrics().height() + 6);
}

namespace {

// Keeps a list window's last column as wide as its longest text, or as what the table leaves it when
// that is wider: its text is shown whole, a scroll bar coming when the window is narrower.
class LastColumnFit : public QObject
{
public:
    LastColumnFit(QTableView& table, int width) : QObject(&table), m_table(table), Width(width)
    {
        setObjectName(QStringLiteral("LastColumnFit"));
        table.viewport()->installEventFilter(this);
    }
    void Fit()
    {
        QHeaderView& header = *m_table.horizontalHeader();
        const int last = header.count() - 1;
        if (last < 0)
            return;
        const int others = header.length() - header.sectionSize(last);
        header.resizeSection(last, std::max(Width, m_table.viewport()->width() - others));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Fit();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView& m_table;

public:
    int Width;
};

} // namespace

void FitColumns(QTableView& table)
{
    QHeaderView& header = *table.horizontalHeader();
    header.setResizeContentsPrecision(50);
    header.setStretchLastSection(false);
    table.resizeColumnsToContents();
    // The last column (what a line means, its state) is read whole: every row's text is measured (each
    // text once: a long journal says a few states again and again).
    const int last = header.count() - 1;
    int width = last >= 0 ? header.sectionSizeHint(last) : 0;
    const int margin = 2 * table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 8;
    QSet<QString> measured;
    for (int r = 0; last >= 0 && r < table.model()->rowCount(); ++r)
        if (const QString text = table.model()->index(r, last).data().toString(); !measured.contains(text)) {
            measured.insert(text);
            width = std::max(width, table.fontMetrics().horizontalAdvance(text) + margin);
        }
    // The others as wide as their texts while the screen has room for them all, else at most 30
    // characters each (a long name is cut rather than the last column pushed out of view).
    QWidget& window = *table.window();
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // (The room beside the table is measured from the layout: a window not shown yet is not laid out.)
    const QMargins margins = window.layout() ? window.layout()->contentsMargins() : QMargins();
    const int beside = margins.left() + margins.right() + 2 * table.frameWidth() +
                       table.verticalScrollBar()->sizeHint().width();
    const int room =
        screen ? screen->availableGeometry().width() * 9 / 10 - beside : table.viewport()->width();
    if (last < 0 || header.length() - header.sectionSize(last) + width > room) {
        const int widest = table.fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30;
        for (int c = 0; c + 1 < header.count(); ++c)
            header.resizeSection(c, std::min(header.sectionSize(c), widest));
    }
    // (A plain QObject to the meta-object system: found by its name.)
    auto* fit = static_cast<LastColumnFit*>(
        table.findChild<QObject*>(QStringLiteral("LastColumnFit"), Qt::FindDirectChildrenOnly));
    if (!fit)
        fit = new LastColumnFit(table, width);
    fit->Width = width;
    // A window not shown yet opens as wide as its columns need, as far as its screen allows.
    const int missing = header.length() - header.sectionSize(last) + width - table.viewport()->width();
    if (!window.isVisible() && screen && missing > 0)
        window.resize(std::min(window.width() + missing + 4, screen->availableGeometry().width() * 9 / 10),
                      window.height());
    fit->Fit();
}
