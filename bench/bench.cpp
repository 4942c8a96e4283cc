// Benchmarks on generated databases of 1,000, 10,000, 100,000 and 1,000,000 users (see scripts/bench).
// Prints Google Benchmark's table, then one table of the targets as ratios from the same run.

#include "Unit1.h"
#include "Unit3.h"
#include "ansitext.h"
#include "application.h"
#include "changecommands.h"
#include "commandcontrols.h"
#include "commandservices.h"
#include "connection.h"
#include "deaflistener.h"
#include "findbar.h"
#include "importplan.h"
#include "journal.h"
#include "journalwindow.h"
#include "modal.h"
#include "newofficedialog.h"
#include "operationrunner.h"
#include "operators.h"
#include "passwordgen.h"
#include "presenter.h"
#include "sessionjob.h"
#include "settings.h"
#include "settingskeeper.h"
#include "userchecks.h"
#include "userfilter.h"
#include "userfiltermodel.h"
#include "usergrid.h"
#include "usergridmodel.h"
#include "usergridview.h"
#include "usersession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>

// The floor is measured on the client library itself.
#include <ibase.h>

namespace {

// The databases' folder and the login come from the environment. A variable that is not set gives
// an empty string here, and the failure shows up later, at the attach.
QString Env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Whether the run measures the databases of long Cyrillic names (LOMARIX_BENCH_NAMES=long) rather than
// those of mixed short names.
bool LongNamesRun()
{
    return Env("LOMARIX_BENCH_NAMES") == QLatin1String("long");
}

// The generated databases: names of a few mixed Latin and Cyrillic words, or long Cyrillic ones.
QString DbPath(int users, bool longNames = LongNamesRun())
{
    return QStringLiteral("%1/users-%2%3.fdb")
        .arg(Env("LOMARIX_BENCH_DIR"), longNames ? QStringLiteral("long-") : QString())
        .arg(users);
}

// The two flags are taken in one order and stored in the other: Settings(100000, true, false)
// hides disabled users and masks passwords. Check the order when adding a call, as swapped
// booleans still compile.
tsys Settings(int users, bool hideDisabled = false, bool showPasswords = true)
{
    return {DbPath(users), Env("LOMARIX_BENCH_FB_USER"), Env("LOMARIX_BENCH_FB_PASSWORD"), showPasswords,
            hideDisabled};
}

// A status vector reports an error when its first element is 1 and the code after it is not zero.
// Warnings start with a different tag and pass. Call this after each client call whose failure
// must stop the run.
void Check(const ISC_STATUS* status)
{
    if (status[0] == 1 && status[1])
        throw std::runtime_error("the floor's client call failed with engine code " +
                                 std::to_string(status[1]));
}

// Builds the attach parameters: a version byte, then for each item its tag, one byte of length and
// the text. A user name of six letters becomes the tag, 6 and the letters. One byte of length
// means that no value may be longer than 255 bytes.
QByteArray Dpb()
{
    QByteArray dpb(1, char(isc_dpb_version1));
    auto add = [&](char item, const QByteArray& v) {
        dpb.append(item);
        dpb.append(char(v.size()));
        dpb.append(v);
    };
    add(isc_dpb_user_name, Env("LOMARIX_BENCH_FB_USER").toLatin1());
    add(isc_dpb_password, Env("LOMARIX_BENCH_FB_PASSWORD").toLatin1());
    // Names the providers without the embedded engine, so the floor talks to a server and does not
    // open the file inside this process.
    add(isc_dpb_config, "Providers=Remote,Loopback");
    return dpb;
}

// The floor: attach, run the list query, fetch every row touching each field, detach. No conversions.
// `carried`, when given, adds up the bytes the rows' fields carry (a text's length, a number's size).
size_t FloorLoad(const QByteArray& path, const QByteArray& dpb, size_t* carried = nullptr)
{
    ISC_STATUS_ARRAY st{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    isc_attach_database(st, short(path.size()), path.constData(), &db, short(dpb.size()), dpb.constData());
    Check(st);
    isc_start_transaction(st, &tr, 1, &db, 0, nullptr);
    Check(st);
    alignas(XSQLDA) char sqldaBuf[XSQLDA_LENGTH(4)];
    auto* out = reinterpret_cast<XSQLDA*>(sqldaBuf);
    out->version = SQLDA_VERSION1;
    out->sqln = 4;
    isc_dsql_allocate_statement(st, &db, &stmt);
    Check(st);
    const QByteArray sql = operators::SelectAllSql.toLatin1();
    isc_dsql_prepare(st, &tr, &stmt, 0, sql.constData(), 3, out);
    Check(st);
    char buffers[4][128];
    short nulls[4] = {}; // (a column that cannot be NULL leaves its indicator as it was)
    for (int i = 0; i < out->sqld; ++i) {
        out->sqlvar[i].sqldata = buffers[i];
        out->sqlvar[i].sqlind = &nulls[i];
    }
    isc_dsql_execute(st, &tr, &stmt, 3, nullptr);
    Check(st);
    size_t touched = 0;
    while (isc_dsql_fetch(st, &stmt, 1, out) == 0) {
        for (int i = 0; i < out->sqld; ++i) {
            const XSQLVAR& v = out->sqlvar[i];
            if (nulls[i] < 0)
                continue;
            if ((v.sqltype & ~1) == SQL_VARYING) {
                const auto len = static_cast<unsigned short>(isc_vax_integer(v.sqldata, 2));
                touched += len + static_cast<unsigned char>(v.sqldata[2 + (len ? len - 1 : 0)]);
                if (carried)
                    *carried += len;
            } else {
                touched += static_cast<unsigned char>(v.sqldata[0]);
                if (carried)
                    *carried += static_cast<size_t>(v.sqllen);
            }
        }
    }
    Check(st);
    isc_dsql_free_statement(st, &stmt, DSQL_drop);
    isc_commit_transaction(st, &tr);
    Check(st);
    isc_detach_database(st, &db);
    Check(st);
    return touched;
}

// Path and parameters are made outside the loop, so the time is the client library's and the
// server's. The sum goes to DoNotOptimize, which keeps the compiler from dropping the reads that
// produced it.
void BM_Floor(benchmark::State& state)
{
    const QByteArray path = DbPath(int(state.range(0))).toUtf8();
    const QByteArray dpb = Dpb();
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorLoad(path, dpb));
}

// Times opening and closing a connection through the program's own code. One Database object
// serves every pass, so it must be disconnected before the next one opens it.
void BM_AttachDetach(benchmark::State& state)
{
    Database db;
    const tsys s = Settings(1000);
    for (auto _ : state) {
        OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
        db.Disconnect();
    }
}

// A list load as the window makes it: the session reads, the grid takes the rows.
int Load(UserSession& session, UserGrid& grid)
{
    LoadOutcome load = session.LoadUsers(QStringLiteral("0"));
    // A failed load would be very quick and look like a good figure, so it ends the run instead.
    if (!load.Ok)
        throw std::runtime_error(load.Error.LogLine.toStdString());
    // Only the users are moved out of the outcome, so its count can still be read on the next
    // line.
    grid.Apply(std::move(load.Users), true);
    return load.Count;
}

// The session and the grid outlive the loop: the first pass fills an empty grid, and the later
// ones replace the rows of the load before.
void LoadUsersWith(benchmark::State& state, bool hideDisabled)
{
    const tsys s = Settings(int(state.range(0)), hideDisabled);
    Database db;
    Transaction tr(db);
    Query q(db);
    UserSession session(db, q, s);
    UserGrid grid;
    for (auto _ : state)
        benchmark::DoNotOptimize(Load(session, grid));
}

void BM_LoadUsers(benchmark::State& state)
{
    LoadUsersWith(state, false);
}

void BM_LoadUsersHideDisabled(benchmark::State& state)
{
    LoadUsersWith(state, true);
}

// Wall-clock seconds that `f` takes.
template <class F> double Seconds(F f)
{
    // The steady clock does not jump when the system's time is set.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's measures keep their order. With an even count it takes the
// upper of the two middle values: 1, 2, 3, 4 gives 3. No measures give 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The floor, a load into an empty grid and a reload over the same number of users, run in turn in one
// process so that the machine's drift hits all three alike; the targets take the median of the
// ratios of eleven rounds.
void BM_LoadVersusFloor(benchmark::State& state)
{
    const int users = int(state.range(0));
    const tsys s = Settings(users);
    const QByteArray path = DbPath(users).toUtf8();
    const QByteArray dpb = Dpb();
    Database db;
    Transaction tr(db);
    Query q(db);
    UserSession session(db, q, s);
    std::vector<double> loadRatios, reloadRatios, floors;
    for (auto _ : state) {
        for (int round = 0; round < 11; ++round) {
            // The floor goes first in one round and last in the next, so that whatever the server does
            // after a query ends falls on both sides alike.
            double floor = 0;
            // Stores its result in `floor`, which the ratios divide by. One of the two parity
            // tests below runs it in each round, so it is set before the division.
            const auto measureFloor = [&] {
                floor = Seconds([&] { benchmark::DoNotOptimize(FloorLoad(path, dpb)); });
            };
            if (round % 2 == 0)
                measureFloor();
            // A new grid in each round makes the first load one into an empty grid and the second
            // a reload.
            UserGrid grid;
            rusage before{}, after{};
            // The counts are taken right around the two loads. The floor runs before the first
            // reading or after the second, so its page faults are not among them.
            getrusage(RUSAGE_SELF, &before);
            const double load = Seconds([&] { benchmark::DoNotOptimize(Load(session, grid)); });
            const double reload = Seconds([&] { benchmark::DoNotOptimize(Load(session, grid)); });
            getrusage(RUSAGE_SELF, &after);
            if (round % 2 == 1)
                measureFloor();
            // Setting this variable prints each round's raw times, which shows whether an odd
            // median comes from one bad round or from all of them. It goes to stderr, apart from
            // the tables.
            if (qEnvironmentVariableIsSet("LOMARIX_BENCH_ROUNDS"))
                std::fprintf(
                    stderr, "round %d: floor %.1f ms, load %.1f ms, reload %.1f ms, %ld page faults\n", round,
                    floor * 1000, load * 1000, reload * 1000, after.ru_minflt - before.ru_minflt);
            floors.push_back(floor);
            // Each ratio uses the floor of its own round: a load of 210 ms beside a floor of 200
            // ms gives 1.05, even if the next round is slower for both.
            loadRatios.push_back(load / floor);
            reloadRatios.push_back(reload / floor);
        }
    }
    state.counters["floor_ms"] = Median(floors) * 1000;
    state.counters["load_ratio"] = Median(loadRatios);
    state.counters["reload_ratio"] = Median(reloadRatios);
}

// The five cells of a row.
using Row = std::array<QString, UserGrid::ColumnCount>;

// Grids loaded once and copied before each sort.
const std::vector<Row>& LoadedRows(int users, bool masked)
{
    // Kept for the whole process, one entry for each pair of size and masking. The map does not
    // move its entries when it grows, so the references handed out stay valid. Callers must not
    // measure the first call, which reads from the server.
    static std::map<std::pair<int, bool>, std::vector<Row>> cache;
    auto& rows = cache[{users, masked}];
    if (rows.empty()) {
        const tsys s = Settings(users, false, !masked);
        Database db;
        Transaction tr(db);
        Query q(db);
        UserSession session(db, q, s);
        UserGrid grid;
        Load(session, grid);
        // Users start at row 1. Row 0 is not one of them, which is why the count of users
        // elsewhere is RowCount() - 1.
        for (int i = 1; i < grid.RowCount(); ++i) {
            Row row;
            for (int c = 0; c < UserGrid::ColumnCount; ++c)
                row[c] = grid.Cell(c, i);
            rows.push_back(row);
        }
    }
    return rows;
}

// The rows again, in the server's order, as a reload leaves them.
void Fill(UserGrid& grid, const std::vector<Row>& rows)
{
    LoadedUsers load;
    // Turns the cells back into the bytes that a load delivers. The last argument is false where
    // the password cell shows the mask, so rows read masked are told apart from rows read in
    // clear.
    for (const Row& r : rows)
        load.Rows.Append(text::ToAnsi(r[UserGrid::Key]), text::ToAnsi(r[UserGrid::ShortName]),
                         text::ToAnsi(r[UserGrid::FullName]), r[UserGrid::IsValid].toInt(),
                         r[UserGrid::Password] != UserGrid::Mask);
    // The middle of the list: 50,000 for 100,000 rows.
    load.Target = int(rows.size()) / 2;
    grid.Apply(std::move(load), true);
}

// The arguments are the number of users, the column, and whether passwords are masked.
void BM_SortByColumn(benchmark::State& state)
{
    const int users = int(state.range(0));
    const int column = int(state.range(1));
    const bool masked = state.range(2) != 0;
    const auto& rows = LoadedRows(users, masked);
    UserGrid grid;
    for (auto _ : state) {
        state.PauseTiming();
        // The sort changes the grid itself, so without a refill the second pass would sort a list
        // already in order. The refill costs far more than a bare loop step, so it happens while
        // the clock is stopped.
        Fill(grid, rows);
        state.ResumeTiming();
        grid.SortByColumn(column);
    }
}

// std::stable_sort of the same keys, converted to bytes beforehand.
std::vector<QByteArray> PrecomputedKeys(int users, int column)
{
    // Key i belongs to row i of the unmasked rows, so the order found for the keys is an order of
    // the rows.
    std::vector<QByteArray> keys;
    for (const auto& r : LoadedRows(users, false))
        keys.push_back(text::ToAnsi(r[column]));
    return keys;
}

void StableSortOfKeys(const std::vector<QByteArray>& keys, std::vector<int>& order)
{
    // Moves row numbers and leaves the keys where they are. Equal keys keep the order they had,
    // which is why `order` must start as 0, 1, 2 and so on.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QByteArray& x = keys[a];
        const QByteArray& y = keys[b];
        // Compares the bytes as unsigned values over the length both keys share. If that part is
        // equal the shorter key comes first, so "ab" goes before "abc".
        const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        return c < 0 || (c == 0 && x.size() < y.size());
    });
}

void BM_StableSortOfKeys(benchmark::State& state)
{
    const std::vector<QByteArray> keys = PrecomputedKeys(int(state.range(0)), int(state.range(1)));
    std::vector<int> order(keys.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The numbers are put back in their starting order before each pass, outside the measured
        // time; otherwise later passes would sort what is sorted already.
        std::iota(order.begin(), order.end(), 0);
        state.ResumeTiming();
        StableSortOfKeys(keys, order);
        benchmark::DoNotOptimize(order.data());
    }
}

// The grid's sort and std::stable_sort of the same keys, converted beforehand, in turn: the median of
// nine pairwise ratios, and the median time of the grid's sort.
void BM_SortVersusKeys(benchmark::State& state)
{
    const int users = int(state.range(0));
    const int column = int(state.range(1));
    const auto& rows = LoadedRows(users, false);
    const std::vector<QByteArray> keys = PrecomputedKeys(users, column);
    std::vector<int> order(keys.size());
    UserGrid grid;
    std::vector<double> ratios, sorts;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            // Both the refill and the reset of `order` stand outside the timed calls. The two
            // sorts of a round follow each other closely, so their ratio suffers little from a
            // machine that slows down: 30 ms beside 20 ms gives 1.5.
            Fill(grid, rows);
            const double sort = Seconds([&] { grid.SortByColumn(column); });
            std::iota(order.begin(), order.end(), 0);
            const double base = Seconds([&] { StableSortOfKeys(keys, order); });
            sorts.push_back(sort);
            ratios.push_back(sort / base);
        }
    }
    state.counters["sort_ms"] = Median(sorts) * 1000;
    state.counters["ratio"] = Median(ratios);
}

void BM_UniquenessCheck(benchmark::State& state)
{
    const auto& rows = LoadedRows(int(state.range(0)), false);
    UserGrid grid;
    Fill(grid, rows);
    // The input should match no listed user. A name or a password already taken could end the
    // check early and hide what a full search costs.
    const UserInput input{QStringLiteral("Новый"), QStringLiteral("Новый Пользователь"),
                          QStringLiteral("  нет такого  "), false};
    for (auto _ : state)
        benchmark::DoNotOptimize(userchecks::Validate(input, grid, userchecks::Adding));
}

// Writes a data.ini into the folder and returns the folder's path. Only the file, login and
// password of the settings get there; the two flags are not written. The text in `listView` is put
// before the [Base] section as it is, so it must end with a line break. The caller keeps `dir`
// alive while a window uses it, since the folder is deleted with it.
QString WriteIni(QTemporaryDir& dir, int users, const QByteArray& listView = {})
{
    const tsys s = Settings(users, true, false);
    QFile f(dir.filePath(QStringLiteral("data.ini")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(listView + "[Base]\r\nFile=" + s.DatabaseFile.toUtf8() + "\r\nLogin=" + s.Login.toUtf8() +
            "\r\nPass=" + s.Password.toUtf8() + "\r\n");
    return dir.path();
}

// The main window as the program starts it: shown, then connected and loaded.
std::unique_ptr<TForm1> StartWindow(const QString& folder, const QString& key)
{
    auto form = std::make_unique<TForm1>(folder, key);
    form->show();
    // Connecting and loading go on while events are processed, so the loop has to keep running
    // them. It has no time limit of its own: it ends when the window says that it has started.
    while (!form->Started())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return form;
}

// From nothing to a window with its grid filled and its commands set.
void BM_Startup(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = WriteIni(dir, int(state.range(0)));
    const QString key = dir.filePath(QStringLiteral("key"));
    for (auto _ : state) {
        auto form = StartWindow(folder, key);
        state.PauseTiming();
        // Row 0 is not a user, so fewer than three rows means fewer than two users. That catches a
        // window that started without its list, whose time would be worthless.
        if (form->Users.RowCount() < 3)
            state.SkipWithError("the list did not load");
        // The window is taken down while the clock is stopped, as only starting is measured.
        form.reset();
        state.ResumeTiming();
    }
}

// The floor, a bare attach and detach, and the start-up window, in turn: the median of five ratios of
// start-up to (floor + 3 attach/detach), the measures of one round.
void BM_StartupVersusFloor(benchmark::State& state)
{
    const int users = int(state.range(0));
    QTemporaryDir dir;
    const QString folder = WriteIni(dir, users);
    const QString key = dir.filePath(QStringLiteral("key"));
    const QByteArray path = DbPath(users).toUtf8();
    const QByteArray dpb = Dpb();
    // The bare attach uses the database of 1,000 users whatever size is being measured, so it
    // stands for the cost of a connection and not of a list.
    const tsys s = Settings(1000);
    Database db;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const double floor = Seconds([&] { benchmark::DoNotOptimize(FloorLoad(path, dpb)); });
            const double attach = Seconds([&] {
                OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
                db.Disconnect();
            });
            std::unique_ptr<TForm1> window;
            // The window is kept in a variable outside the timed call, so its destruction comes
            // after the measure.
            const double startup = Seconds([&] { window = StartWindow(folder, key); });
            window.reset();
            // With a floor of 200 ms, an attach of 10 ms and a start-up of 253 ms, this is 253 /
            // 230 = 1.1.
            ratios.push_back(startup / (floor + 3 * attach));
        }
    }
    state.counters["startup_ratio"] = Median(ratios);
}

// Records the gaps between the runs of the window thread's event loop: a 1 ms timer that notes how
// long it has been since it last ran. The longest gap is the longest the window could not repaint or
// answer.
class StallRecorder
{
public:
    StallRecorder()
    {
        // A coarse timer may be moved to fire together with others, which would add gaps that the
        // window did not cause.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        // The function holds a pointer to this recorder, so the recorder must stay where it is
        // while the timer runs. Each tick compares the gap just ended with the longest one and
        // starts the next.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
    }
    void Start()
    {
        m_longest = 0;
        // The clock starts before the timer, so the time up to the first tick counts as a gap as
        // well.
        m_since.start();
        m_timer.start();
    }
    // The longest gap so far, counting the one that is open, in milliseconds.
    double Stop()
    {
        m_timer.stop();
        // If the longest gap was 12 ms but the last tick is 30 ms ago, the answer is 30. Without
        // this a stall that lasts until the end would be missed, since no tick comes to record it.
        return std::max(m_longest, m_since.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// The window started on `users`, the list sorted by short name: the longest stall of its event loop
// from its showing (the first paint included) to a filled grid with its commands set.
void BM_StartupStall(benchmark::State& state)
{
    QTemporaryDir dir;
    // The extra lines ask for a sorted list, so that the sorting is part of the start-up being
    // watched.
    const QString folder = WriteIni(dir, int(state.range(0)), "[]\r\nSort=1\r\n");
    const QString key = dir.filePath(QStringLiteral("key"));
    StallRecorder stalls;
    std::vector<double> longest;
    for (auto _ : state) {
        // The window is built before the recorder starts, so its construction is not counted as a
        // stall.
        auto form = std::make_unique<TForm1>(folder, key);
        stalls.Start();
        form->show();
        while (!form->Started())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest.push_back(stalls.Stop());
        if (form->Users.RowCount() < 3)
            state.SkipWithError("the list did not load");
        form.reset();
    }
    // The worst gap over all passes, not a median: one long freeze is enough to miss the target.
    // At least one pass must have run, as the maximum of an empty list cannot be read.
    state.counters["max_stall_ms"] = *std::max_element(longest.begin(), longest.end());
}

// The window on `users`, sorted by short name: header clicks on the full name and the short name in
// turn, six clicks; the longest stall of the window's event loop while they sort, and the median
// time of a click from the press to the sorted list shown.
void BM_HeaderClickStall(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = WriteIni(dir, int(state.range(0)), "[]\r\nSort=1\r\n");
    const QString key = dir.filePath(QStringLiteral("key"));
    StallRecorder stalls;
    std::vector<double> longest, clicks;
    for (auto _ : state) {
        auto form = std::make_unique<TForm1>(folder, key);
        form->show();
        while (!form->Started())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (form->Users.RowCount() < 3)
            state.SkipWithError("the list did not load");
        QHeaderView& header = *form->findChild<QTableView*>()->horizontalHeader();
        for (int click = 0; click < 6; ++click) {
            QCoreApplication::processEvents();
            stalls.Start();
            clicks.push_back(Seconds([&] { emit header.sectionClicked(click % 2 ? 0 : 1); }));
            QCoreApplication::processEvents(); // the view's repaint of the sorted list
            longest.push_back(stalls.Stop());
        }
        form.reset();
    }
    state.counters["max_stall_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["click_ms"] = Median(clicks) * 1000;
}

// Start-up against a server that never answers, stopped after two seconds: the longest stall of the
// window's event loop meanwhile.
void BM_SilentServerStall(benchmark::State& state)
{
    // Lives until the end of the function, so the port stays taken while the windows try to reach
    // it.
    DeafListener silent(DeafListener::NeverAccepting);
    QTemporaryDir dir;
    {
        // The inner block closes the file, so its text is on the disk before a window reads it.
        QFile f(dir.filePath(QStringLiteral("data.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Base]\r\nFile=localhost/%1:/silent.fdb\r\nLogin=SYSDBA\r\nPass=x\r\n")
                    .arg(silent.Port())
                    .toUtf8());
    }
    const QString key = dir.filePath(QStringLiteral("key"));
    StallRecorder stalls;
    std::vector<double> longest;
    for (auto _ : state) {
        auto form = std::make_unique<TForm1>(dir.path(), key);
        // The form is the timer's context object, so the call is dropped if the form is destroyed
        // within the two seconds. Without this stop the loop below would depend on the connection
        // attempt giving up by itself.
        QTimer::singleShot(2000, form.get(), [&form] { form->StopWaiting(); });
        stalls.Start();
        form->show();
        while (!form->Started())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest.push_back(stalls.Stop());
        form.reset();
    }
    state.counters["max_stall_ms"] = *std::max_element(longest.begin(), longest.end());
}

// 10,000 users of the 100,000 disabled in one step, as the selection's command does it: the users'
// rows looked up 128 keys a statement, updated in one transaction. They are enabled again afterwards,
// not timed.
void BM_DisableMany(benchmark::State& state)
{
    const int count = int(state.range(0));
    const tsys s = Settings(100000, true, false);
    Database db;
    Transaction tr(db);
    Query q(db);
    UserSession session(db, q, s);
    // Reads the list anew and returns its first n users. The loop also ends at the last user, so a
    // shorter list gives fewer than asked for, which the check on `Changed` below would report.
    const auto listed = [&](int n) {
        UserGrid grid;
        Load(session, grid);
        QList<ListedUser> users;
        for (int r = 1; r <= n && grid.IsUserRow(r); ++r)
            users << grid.User(r);
        return users;
    };
    // Each pass stops the clock for the list, runs it for the one command, and stops it again for
    // the check and the way back. The last resume leaves the clock running, as the loop expects at
    // the end of a pass.
    for (auto _ : state) {
        state.PauseTiming();
        const QList<ListedUser> users = listed(count);
        state.ResumeTiming();
        const CommandOutcome out = session.SetUsersEnabled(users, false);
        state.PauseTiming();
        // A command that ends well but changes fewer users than asked would look too fast, so the
        // number is checked along with the result.
        if (out.Result != CommandOutcome::Done || out.Changed != count)
            state.SkipWithError("the users were not disabled");
        // The users as they stand after the command. The call that enables them is given this
        // state and not the one read before it.
        QList<ListedUser> disabled = users;
        for (ListedUser& u : disabled)
            u.IsValid = 0;
        // Puts the database back as it was, so that the next pass, and the benchmarks that run
        // later, find the same users enabled.
        session.SetUsersEnabled(disabled, true);
        state.ResumeTiming();
    }
}

// The floor of a change of many users' flag: attach, the updates in one transaction, commit, detach,
// with nothing read or checked; the fastest of two ways, EXECUTE BLOCKs of a hundred updates with the
// keys and values bound, and updates of 128 keys a statement (ID in (...)).
double UpdateFloor(const tsys& s, const QList<ListedUser>& users, int isValid)
{
    const auto run = [&](bool block) {
        return Seconds([&] {
            Database db;
            Transaction tr(db);
            Query q(db);
            OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
            const int batch = block ? 100 : 128;
            for (qsizetype from = 0; from < users.size(); from += batch) {
                const int n = int(std::min<qsizetype>(batch, users.size() - from));
                QStringList parts;
                for (int i = 0; i < n; ++i)
                    parts << (block ? QStringLiteral("K%1 varchar(20) = ?").arg(i) : QStringLiteral("?"));
                QString sql;
                if (block) {
                    QStringList body;
                    for (int i = 0; i < n; ++i)
                        body << QStringLiteral("update OPERATOR set ISVALID = %1 where ID = :K%2;")
                                    .arg(isValid)
                                    .arg(i);
                    sql = QStringLiteral("execute block (%1) as begin %2 end")
                              .arg(parts.join(u','), body.join(u' '));
                } else {
                    sql = QStringLiteral("update OPERATOR set ISVALID = %1 where ID in (%2)")
                              .arg(isValid)
                              .arg(parts.join(u','));
                }
                if (q.SQL() != sql)
                    q.SetSQL(sql);
                for (int i = 0; i < n; ++i)
                    q.SetParamBytes(i, users[from + i].StoredKey);
                q.ExecSQL();
            }
            tr.Commit();
            db.Disconnect();
        });
    };
    const double block = run(true);
    const double in = run(false); // (the second leaves the flag as the first did)
    return std::min(block, in);
}

// The floor of a change of many users' flag that keeps what the journal and the commands promise: attach,
// EXECUTE BLOCKs of a hundred updates in one transaction, each update checked to change exactly one row
// and, with `reading`, reading the row as it was, every column (what the journal holds of it), the rows
// fetched and nothing else done with them; commit, detach.
double CheckedUpdateFloor(const tsys& s, const QList<ListedUser>& users, int isValid, bool reading)
{
    static const char* const columns[] = {"ID",      "SHORTNAME",     "FULLNAME",     "POSTOFFICEID",
                                          "ISVALID", "INSTALL_SHELL", "RUN_EXPLORER", "RUN_WIN_SHELL"};
    QStringList returned, old, into;
    for (int c = 0; c < 8; ++c) {
        returned << QStringLiteral("C%1 type of column OPERATOR.%2").arg(c).arg(QLatin1String(columns[c]));
        old << QStringLiteral("old.") + QLatin1String(columns[c]);
        into << QStringLiteral(":C%1").arg(c);
    }
    return Seconds([&] {
        Database db;
        Transaction tr(db);
        Query q(db);
        OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
        for (qsizetype from = 0; from < users.size(); from += 100) {
            const int n = int(std::min<qsizetype>(100, users.size() - from));
            QStringList params, body;
            for (int i = 0; i < n; ++i) {
                params << QStringLiteral("K%1 varchar(20) = ?").arg(i);
                body << QStringLiteral("update OPERATOR set ISVALID = %1 where ID = :K%2%3; "
                                       "if (row_count <> 1) then C4 = 1 / 0;%4")
                            .arg(isValid)
                            .arg(i)
                            .arg(reading ? QStringLiteral(" returning %1 into %2")
                                               .arg(old.join(u','), into.join(u','))
                                         : QString(),
                                 reading ? QStringLiteral(" suspend;") : QString());
            }
            const QString sql = reading
                                    ? QStringLiteral("execute block (%1) returns (%2) as begin %3 end")
                                          .arg(params.join(u','), returned.join(u','), body.join(u' '))
                                    : QStringLiteral("execute block (%1) as declare C4 integer; begin %2 end")
                                          .arg(params.join(u','), body.join(u' '));
            if (q.SQL() != sql)
                q.SetSQL(sql);
            for (int i = 0; i < n; ++i)
                q.SetParamBytes(i, users[from + i].StoredKey);
            if (reading) {
                for (q.Open(); !q.Eof(); q.Next())
                    benchmark::DoNotOptimize(q.FieldCount());
                q.Close();
            } else {
                q.ExecSQL();
            }
        }
        tr.Commit();
        db.Disconnect();
    });
}

// 10,000 of the 100,000 users disabled as the selection's command does it (journaled, the list read
// again), and that change taken back, each against the update floor measured just before it: five
// rounds, the medians of the ratios; the disable against the update floor and the list floor (BM_Floor)
// together, the least a change that shows the list again does; and both against the reading floor
// (CheckedUpdateFloor), the least updates that read every column of the rows for the journal and check
// that each changed one row do, alone and with the list floor.
void BM_DisableVersusFloor(benchmark::State& state)
{
    const int count = int(state.range(0));
    const tsys s = Settings(100000, true, false);
    Database db;
    Transaction tr(db);
    Query q(db);
    UserSession session(db, q, s);
    QTemporaryDir dir;
    PasswordProtector protector(dir.filePath(QStringLiteral("secret.key")));
    auto journal = std::make_shared<changes::Journal>(dir.path(), s.DatabaseFile, protector);
    session.SetRecorder(journal.get());
    UserGrid grid;
    Load(session, grid);
    QList<ListedUser> users;
    for (int r = 1; r <= count && grid.IsUserRow(r); ++r)
        users << grid.User(r);
    const QByteArray path = s.DatabaseFile.toUtf8();
    const QByteArray dpb = Dpb();
    std::vector<double> floors, disables, undos, disableRatios, undoRatios, withListRatios, checkedRatios,
        readingRatios, undoReadingRatios, readingListRatios;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const double floor = UpdateFloor(s, users, 0);
            UpdateFloor(s, users, 1); // (enabled again, untimed, before each floor)
            const double checked = CheckedUpdateFloor(s, users, 0, false);
            UpdateFloor(s, users, 1);
            const double reading = CheckedUpdateFloor(s, users, 0, true);
            const double list = Seconds([&] { benchmark::DoNotOptimize(FloorLoad(path, dpb)); });
            UpdateFloor(s, users, 1); // (enabled again, untimed)
            CommandOutcome out;
            const double disable = Seconds([&] { out = session.SetUsersEnabled(users, false); });
            const std::optional<changes::Change> change = journal->Load(journal->Entries().front().Id);
            if (out.Result != CommandOutcome::Done || out.Changed != count || !change) {
                state.SkipWithError("the users were not disabled");
                return;
            }
            const double undoFloor = UpdateFloor(s, users, 1);
            UpdateFloor(s, users, 0);
            const double undoReading = CheckedUpdateFloor(s, users, 1, true);
            UpdateFloor(s, users, 0); // (as the change left them, untimed)
            const double undo = Seconds([&] { out = session.UndoChange(*change); });
            if (out.Result != CommandOutcome::Done) {
                state.SkipWithError("the change was not taken back");
                return;
            }
            floors.push_back(floor);
            disables.push_back(disable);
            undos.push_back(undo);
            disableRatios.push_back(disable / floor);
            undoRatios.push_back(undo / undoFloor);
            withListRatios.push_back(disable / (floor + list));
            checkedRatios.push_back(checked / floor);
            readingRatios.push_back(disable / reading);
            undoReadingRatios.push_back(undo / undoReading);
            readingListRatios.push_back(disable / (reading + list));
            if (qEnvironmentVariableIntValue("LOMARIX_BENCH_ROUNDS"))
                std::fprintf(stderr,
                             "round %d: floor %.3f s, checked %.3f s, reading %.3f s, list floor %.3f s, "
                             "disable %.3f s, undo floor %.3f s, its reading floor %.3f s, undo %.3f s\n",
                             round, floor, checked, reading, list, disable, undoFloor, undoReading, undo);
        }
    }
    state.counters["floor_s"] = Median(floors);
    state.counters["disable_s"] = Median(disables);
    state.counters["undo_s"] = Median(undos);
    state.counters["disable_ratio"] = Median(disableRatios);
    state.counters["undo_ratio"] = Median(undoRatios);
    state.counters["with_list_ratio"] = Median(withListRatios);
    state.counters["checked_floor_ratio"] = Median(checkedRatios);
    state.counters["reading_ratio"] = Median(readingRatios);
    state.counters["undo_reading_ratio"] = Median(undoReadingRatios);
    state.counters["reading_list_ratio"] = Median(readingListRatios);
}

// Runs `rows` statements in EXECUTE BLOCKs of a hundred, each statement's values bound: `params(i)`
// declares row i's input parameters, `body(i)` is its statement, `bind(q, first, i)` binds them.
void RunBlocks(Query& q, int rows, int perRow, const std::function<QString(int)>& params,
               const std::function<QString(int)>& body, const std::function<void(Query&, int, int)>& bind)
{
    for (int from = 0; from < rows; from += 100) {
        const int n = std::min(100, rows - from);
        QStringList declared, statements;
        for (int i = 0; i < n; ++i) {
            declared << params(i);
            statements << body(i);
        }
        const QString sql = QStringLiteral("execute block (%1) as begin %2 end")
                                .arg(declared.join(u','), statements.join(u' '));
        if (q.SQL() != sql)
            q.SetSQL(sql);
        for (int i = 0; i < n; ++i)
            bind(q, perRow * i, from + i);
        q.ExecSQL();
    }
}

// The parameters of a row's key, short name and full name, typed as the columns are.
QString UserParams(int i)
{
    return QStringLiteral("K%1 type of column OPERATOR.ID = ?, S%1 type of column OPERATOR.SHORTNAME = ?, "
                          "F%1 type of column OPERATOR.FULLNAME = ?")
        .arg(i);
}

// An import's writes: `adds` inserted, `changes` given their names and flag, in one transaction (its
// own attachment, committed and closed).
void WriteUsers(const tsys& s, const QList<UserInput>& adds,
                const QList<std::pair<QByteArray, UserInput>>& changes)
{
    Database db;
    Transaction tr(db);
    Query q(db);
    OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
    const auto bindUser = [](Query& q, int first, const QByteArray& key, const UserInput& u) {
        q.SetParamBytes(first, key);
        q.SetParamBytes(first + 1, text::ToAnsi(u.ShortName));
        q.SetParamBytes(first + 2, text::ToAnsi(u.FullName));
    };
    RunBlocks(
        q, int(adds.size()), 3, UserParams,
        [&](int i) {
            return QStringLiteral(
                       "insert into OPERATOR (ID, SHORTNAME, FULLNAME, POSTOFFICEID, ISVALID, "
                       "INSTALL_SHELL, RUN_EXPLORER, RUN_WIN_SHELL) values (:K%1, :S%1, :F%1, NULL, "
                       "1, 1, 1, 1);")
                .arg(i);
        },
        [&](Query& q, int first, int row) { bindUser(q, first, text::ToAnsi(adds[row].Key), adds[row]); });
    RunBlocks(
        q, int(changes.size()), 3, UserParams,
        [&](int i) {
            return QStringLiteral("update OPERATOR set SHORTNAME = :S%1, FULLNAME = :F%1 where ID = :K%1;")
                .arg(i);
        },
        [&](Query& q, int first, int row) { bindUser(q, first, changes[row].first, changes[row].second); });
    tr.Commit();
    db.Disconnect();
}

// The users the import benchmark adds and changes are taken out and put back, untimed.
void RemoveUsers(const tsys& s, const QList<QByteArray>& keys)
{
    Database db;
    Transaction tr(db);
    Query q(db);
    OpenConnection(db, s.DatabaseFile, s.Login, s.Password);
    RunBlocks(
        q, int(keys.size()), 1,
        [](int i) { return QStringLiteral("K%1 type of column OPERATOR.ID = ?").arg(i); },
        [](int i) { return QStringLiteral("delete from OPERATOR where ID = :K%1;").arg(i); },
        [&](Query& q, int first, int row) { q.SetParamBytes(first, keys[row]); });
    tr.Commit();
    db.Disconnect();
}

// The first `count` listed users given other names, long Cyrillic ones: as an import changes them, as
// the floor writes them, and as they were.
void ImportChanges(const UserGrid& grid, int count, QList<std::pair<ListedUser, UserInput>>& changes,
                   QList<std::pair<QByteArray, UserInput>>& floorChanges,
                   QList<std::pair<QByteArray, UserInput>>& restore)
{
    for (int i = 0; i < count; ++i) {
        const ListedUser u = grid.User(i + 1);
        const UserInput wanted{QStringLiteral("Изменённая%1").arg(i),
                               QStringLiteral("Константинопольская-Преображенская Анастасия %1").arg(i),
                               QString::fromLatin1(u.StoredKey), u.IsValid == 0};
        changes << std::pair{u, wanted};
        floorChanges << std::pair{u.StoredKey, wanted};
        restore << std::pair{u.StoredKey, UserInput{u.ShortName, u.FullName, {}, u.IsValid == 0}};
    }
}

// `count` new users whose passwords start with `prefix`, and their keys.
QList<UserInput> NewUsers(const QString& prefix, int count, QList<QByteArray>& keys)
{
    QList<UserInput> users;
    keys.clear();
    for (int i = 0; i < count; ++i) {
        users << UserInput{QStringLiteral("Новикова%1").arg(i),
                           QStringLiteral("Новикова-Щедрина Екатерина Вячеславовна %1").arg(i),
                           prefix + QString::number(i)};
        keys << text::ToAnsi(users.back().Key);
    }
    return users;
}

// An import's apply of 10,000 lines beside 100,000 users, as its command does it (the changed users
// checked as listed, the new passwords checked free, journaled, the list read again): half the lines
// new users, half listed users given other names (long Cyrillic ones), against the floor of the same
// writes (WriteUsers: nothing read or checked) measured just before it; five rounds, the medians.
void BM_ImportApplyVersusFloor(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const tsys s = Settings(100000, false, false);
    Database db;
    Transaction tr(db);
    Query q(db);
    UserSession session(db, q, s);
    QTemporaryDir dir;
    PasswordProtector protector(dir.filePath(QStringLiteral("secret.key")));
    auto journal = std::make_shared<changes::Journal>(dir.path(), s.DatabaseFile, protector);
    session.SetRecorder(journal.get());
    UserGrid grid;
    Load(session, grid);
    QList<std::pair<ListedUser, UserInput>> changes;
    QList<std::pair<QByteArray, UserInput>> floorChanges, restore;
    ImportChanges(grid, lines / 2, changes, floorChanges, restore);
    const auto putBack = [&](const QList<QByteArray>& keys) {
        RemoveUsers(s, keys);
        WriteUsers(s, {}, restore);
        UserGrid all;
        Load(session, all); // (a read of every row, which clears what the change left behind)
    };
    std::vector<double> floors, applies, ratios, withListRatios;
    const QByteArray path = s.DatabaseFile.toUtf8();
    const QByteArray dpb = Dpb();
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            QList<QByteArray> floorAdded, added;
            // (New users under passwords of their own in each round, so that no round inserts a key
            // that an earlier one deleted.)
            const QList<UserInput> floorAdds =
                NewUsers(QStringLiteral("f%1-").arg(round), lines - lines / 2, floorAdded);
            const QList<UserInput> adds =
                NewUsers(QStringLiteral("i%1-").arg(round), lines - lines / 2, added);
            const double floor = Seconds([&] { WriteUsers(s, floorAdds, floorChanges); });
            putBack(floorAdded);
            const double list = Seconds([&] { benchmark::DoNotOptimize(FloorLoad(path, dpb)); });
            CommandOutcome out;
            const double apply = Seconds([&] { out = session.ApplyImport(adds, changes); });
            if (out.Result != CommandOutcome::Done || out.Changed != lines) {
                state.SkipWithError(
                    ("the import was not applied: " + out.Error.LogLine).toStdString().c_str());
                return;
            }
            putBack(added);
            floors.push_back(floor);
            applies.push_back(apply);
            ratios.push_back(apply / floor);
            withListRatios.push_back(apply / (floor + list));
            if (qEnvironmentVariableIntValue("LOMARIX_BENCH_ROUNDS"))
                std::fprintf(stderr, "round %d: write floor %.3f s, list floor %.3f s, apply %.3f s\n", round,
                             floor, list, apply);
        }
    }
    state.counters["floor_s"] = Median(floors);
    state.counters["apply_s"] = Median(applies);
    state.counters["apply_ratio"] = Median(ratios);
    state.counters["with_list_ratio"] = Median(withListRatios);
}

// The same change of 10,000 users with and without the journal, in turn, nine rounds: the median of the
// ratios. Then the journaled change taken back, timed.
void BM_JournalOverhead(benchmark::State& state)
{
    const int count = int(state.range(0));
    const tsys s = Settings(100000, true, false);
    Database db;
    Transaction tr(db);
    Query q(db);
    UserSession session(db, q, s);
    QTemporaryDir dir;
    // The key file and the journal both go into the temporary folder, so nothing is left behind
    // after the run.
    PasswordProtector protector(dir.filePath(QStringLiteral("secret.key")));
    auto journal = std::make_shared<changes::Journal>(dir.path(), s.DatabaseFile, protector);
    UserGrid grid;
    Load(session, grid);
    QList<ListedUser> users, disabled;
    for (int r = 1; r <= count && grid.IsUserRow(r); ++r)
        users << grid.User(r);
    // The same users with the flag they have once disabled, needed to enable them again between
    // the two measured changes.
    for (ListedUser u : users) {
        u.IsValid = 0;
        disabled << u;
    }
    std::vector<double> ratios, undos;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            // A round disables without the journal, enables again, disables with the journal and
            // takes that back. Both measured changes therefore start from enabled users, and so
            // does the next round.
            session.SetRecorder(nullptr);
            const double plain = Seconds([&] { session.SetUsersEnabled(users, false); });
            session.SetUsersEnabled(disabled, true);
            // The session gets a plain pointer, so the journal must stay alive for as long as it
            // is set.
            session.SetRecorder(journal.get());
            const double journaled = Seconds([&] { session.SetUsersEnabled(users, false); });
            // Takes the first entry as the change just made, so this depends on the journal
            // listing the newest first. The reading is not timed.
            const std::optional<changes::Change> change = journal->Load(journal->Entries().front().Id);
            if (!change) {
                state.SkipWithError("the change was not journaled");
                return;
            }
            CommandOutcome undone;
            // Undoing is measured and is also what restores the users for the next round; if it
            // fails, further rounds would start from a different state, hence the return.
            undos.push_back(Seconds([&] { undone = session.UndoChange(*change); }));
            if (undone.Result != CommandOutcome::Done) {
                state.SkipWithError("the change was not taken back");
                return;
            }
            ratios.push_back(journaled / plain);
        }
    }
    state.counters["journal_ratio"] = Median(ratios);
    state.counters["undo_s"] = Median(undos);
}

// An import's plan of 10,000 lines beside 100,000 users: the file read and the plan made.
void BM_ImportPlan(benchmark::State& state)
{
    LoadedUsers load;
    for (int i = 0; i < 100000; ++i)
        load.Rows.Append("k" + QByteArray::number(i), "User" + QByteArray::number(i),
                         "Generated user number " + QByteArray::number(i), 1, false);
    load.Capacity = {20, 60, 20};
    UserGrid all;
    all.Apply(std::move(load), true);
    QByteArray csv = "\xEF\xBB\xBF" + QStringLiteral("Краткое имя;Полное имя;Включён\r\n").toUtf8();
    for (int i = 0; i < int(state.range(0)); ++i)
        csv += i % 2 ? "User" + QByteArray::number(i) + ";Generated user number " + QByteArray::number(i) +
                           ";1\r\n"
                     : "New" + QByteArray::number(i) + ";New user " + QByteArray::number(i) + ";1\r\n";
    std::vector<double> plans;
    for (auto _ : state)
        plans.push_back(Seconds([&] {
            const importing::Plan plan = importing::MakePlan(
                importing::ReadCsv(csv), all, {}, {}, [](int, int) { return passwordgen::Generate(12); });
            benchmark::DoNotOptimize(plan.Rows.size());
        }));
    state.counters["plan_s"] = Median(plans);
}

// One edit of one user journaled and settled, as the program writes it: the journal's lines read back
// (its heading, the change, its settling), for a benchmark to copy into a journal of many entries.
QList<QByteArray> OneChangeWritten(changes::Journal& journal)
{
    changes::Change c;
    c.What = changes::Change::Edit;
    c.Login = QStringLiteral("SYSDBA");
    const changes::RowImage row{{{"ID", false, true, "k1"},
                                 {"SHORTNAME", false, true, "User1"},
                                 {"FULLNAME", false, true, "Generated user number 1"},
                                 {"POSTOFFICEID", true, false, {}},
                                 {"ISVALID", false, false, "1"}}};
    c.Rows = {{row, row.With("ISVALID", "0", false)}};
    journal.Settled(journal.Pending(c), true);
    QFile file(journal.File());
    file.open(QIODevice::ReadOnly);
    return file.readAll().split('\n');
}

// A journal of 100,000 entries opened in its window: the entries read and shown.
void BM_JournalOpen(benchmark::State& state)
{
    QTemporaryDir dir;
    PasswordProtector protector(dir.filePath(QStringLiteral("secret.key")));
    changes::Journal journal(dir.path(), QStringLiteral("bench"), protector);
    QFile file(journal.File());
    const QList<QByteArray> lines = OneChangeWritten(journal);
    const QByteArray firstId = lines[1].split('\t')[1];
    QByteArray content = lines[0] + '\n';
    for (int i = 0; i < int(state.range(0)); ++i) {
        const QByteArray id = "id" + QByteArray::number(i);
        content += QByteArray(lines[1]).replace(firstId, id) + '\n';
        content += "S\t" + id + "\t1\t2026-12-16T10:00:00.000\n";
    }
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    file.close();
    std::vector<double> opens;
    for (auto _ : state)
        opens.push_back(Seconds([&] {
            JournalWindow window(journal, QStringLiteral("bench"), nullptr);
            window.Reload();
            QCoreApplication::processEvents();
        }));
    state.counters["open_s"] = Median(opens);
}

// Confirmed dialog -> update -> reload -> command state.
void BM_EditCommand(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto window = StartWindow(WriteIni(dir, int(state.range(0))), dir.filePath(QStringLiteral("key")));
    TForm1& form1 = *window;
    int round = 0;
    // Stands in for the user: instead of being shown, the dialog gets a new text in its field, has
    // its button clicked, and hands back the result that the click has set.
    modal::SetDialogHandler([&](QDialog& d) {
        // The text alternates between 1 and 0 at its end, so each pass changes the value that the
        // pass before has saved. An edit without a difference might not measure an update at all.
        d.findChild<QLineEdit*>(QStringLiteral("Edit2"))
            ->setText(QStringLiteral("Изменён %1").arg(++round % 2));
        d.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        return d.result();
    });
    for (auto _ : state) {
        form1.SpeedButton2Click();
        form1.UpdateCommands();
    }
    // The handler refers to `round`, which ends with this function, so it must not stay set.
    modal::SetDialogHandler(nullptr);
}

// Finds the line that starts with the field and returns its number: "VmRSS:   12345 kB" gives
// 12345. The field is passed with its colon. If there is no such line the result is -1.
qint64 ProcStatusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A journal of `entries` changes, each saved, in the folder of a program's journals: the lines of one
// change written by the journal itself, then copied under new ids and tagged again with the journal's own
// tag, and the whole file written at once (a million entries take seconds, not the fsync of each line).
struct GeneratedJournal
{
    std::unique_ptr<QTemporaryDir> Dir = std::make_unique<QTemporaryDir>();
    QString Folder = Dir->filePath(QStringLiteral("journals"));
    QString KeyFile = Dir->filePath(QStringLiteral("secret.key"));
    qint64 Bytes = 0;
};

const GeneratedJournal& JournalOf(int entries)
{
    static std::map<int, GeneratedJournal> made;
    if (const auto it = made.find(entries); it != made.end())
        return it->second;
    GeneratedJournal& g = made[entries];
    PasswordProtector protector(g.KeyFile);
    // (The journal of the database in use when none is named: no attach is made to find it.)
    changes::Journal journal(g.Folder, QString(), protector);
    QFile file(journal.File());
    const QList<QByteArray> lines = OneChangeWritten(journal);
    const QByteArray body = lines[1].first(lines[1].lastIndexOf('\t'));
    const QByteArray firstId = body.split('\t')[1];
    const qsizetype idAt = body.indexOf(firstId);
    const SealingKey key = protector.KeyToSeal();
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk = lines[0] + '\n';
    for (int i = 0; i < entries; ++i) {
        const QByteArray id =
            QByteArray("00000000-0000-4000-8000-") + QByteArray::number(i).rightJustified(12, '0');
        chunk += journal.Tagged(QByteArray(body).replace(idAt, firstId.size(), id), key) + '\n';
        chunk += journal.Tagged("O\t" + id + "\t1\t2026-12-16T10:00:00.000", key) + '\n';
        if (chunk.size() > (4 << 20) || i + 1 == entries) {
            file.write(chunk);
            chunk.clear();
        }
    }
    g.Bytes = file.size();
    return g;
}

// The journal's commands as the main window has them, on its command services, on a database that
// needs no attach to be found (no database named). The runner refuses every operation, as it does once
// the window closes: a command goes as far as the point where its database work would start. The
// operations started are counted where each asks for its recorder (none runs, none records).
struct JournalCommands
{
    explicit JournalCommands(const GeneratedJournal& journal)
        : Protector(journal.KeyFile), Folder(journal.Folder), Keeper(journal.Folder, journal.KeyFile)
    {
        Runner.Finish(0);
        Services.SetClosing();
        Services.SetRecorder([this]() -> std::shared_ptr<changes::ChangeRecorder> {
            ++Ran;
            return nullptr;
        });
    }
    PasswordProtector Protector;
    QString Folder;
    tsys Settings;
    QWidget Window;
    QStatusBar Bar;
    UserGrid Users;
    UserGridView View;
    FindBar Find{Users, View, &Window};
    Presenter Teller{{Window, Bar, Users, View, Find, Settings, [this] { return Services.Closing(); },
                      [this] { return Runner.Stopped(); }, [this] { return Controls.RightsNote(); }}};
    QLabel Panel;
    QPushButton Stop;
    OperationRunner Runner{Panel, Stop};
    Operations Work{Runner, Settings, Users.Tag};
    CommandControls Controls;
    SettingsKeeper Keeper;
    CommandServices Services{{Work, Teller, Controls, Users, Find, Keeper, Settings, Window}};
    ChangeCommands Changes{{Settings, Protector, Folder, Services, Window}};
    int Ran = 0; // the operations started
};

// Ctrl+Z on a journal of `entries` saved changes, through the window's command up to the point where
// the database work starts: the first one (what start-up left: the changes pending settled) and the
// median of five after it.
void BM_JournalUndoLast(benchmark::State& state)
{
    const GeneratedJournal& journal = JournalOf(int(state.range(0)));
    std::vector<double> undos;
    double first = 0;
    for (auto _ : state) {
        JournalCommands c(journal);
        c.Changes.SettlePending(); // (as start-up does)
        first = Seconds([&] { c.Changes.UndoLast(); });
        for (int round = 0; round < 5; ++round)
            undos.push_back(Seconds([&] { c.Changes.UndoLast(); }));
        if (c.Ran != 6)
            state.SkipWithError("the newest change was not taken back");
    }
    state.counters["first_undo_s"] = first;
    state.counters["undo_s"] = Median(undos);
    state.counters["journal_mb"] = double(journal.Bytes) / 1048576;
}

// Start-up's settling of the changes left pending, on a journal of `entries` saved changes (none left
// pending): the journal's commands made anew each time, as at a start.
void BM_JournalSettle(benchmark::State& state)
{
    const GeneratedJournal& journal = JournalOf(int(state.range(0)));
    std::vector<double> settles;
    for (auto _ : state) {
        JournalCommands c(journal);
        settles.push_back(Seconds([&] { c.Changes.SettlePending(); }));
    }
    state.counters["settle_s"] = Median(settles);
}

// "Журнал изменений" opened on a journal of `entries` saved changes, as its command opens it after
// start-up: from the command to the window shown with its rows; the median of three.
void BM_JournalWindow(benchmark::State& state)
{
    const GeneratedJournal& journal = JournalOf(int(state.range(0)));
    std::vector<double> opens;
    int rows = 0;
    QElapsedTimer shown;
    modal::SetDialogHandler([&](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        opens.push_back(shown.nsecsElapsed() / 1e9);
        rows = d.findChild<QTableView*>(QStringLiteral("JournalEntries"))->model()->rowCount();
        return int(QDialog::Rejected);
    });
    for (auto _ : state) {
        JournalCommands c(journal);
        c.Changes.SettlePending(); // (as start-up does)
        for (int round = 0; round < 3; ++round) {
            shown.start();
            c.Changes.ShowJournal();
        }
    }
    modal::SetDialogHandler(nullptr);
    if (rows != state.range(0))
        state.SkipWithError("the window did not show every entry");
    state.counters["open_s"] = Median(opens);
}

// Child process: the resident memory of the program with the journal's window open on the journal in
// `folder`, against the same program before it opened, and its peak.
int MeasureJournalMemory(const QString& folder, const QString& keyFile)
{
    GeneratedJournal journal;
    journal.Folder = folder;
    journal.KeyFile = keyFile;
    JournalCommands c(journal);
    QCoreApplication::processEvents();
    const qint64 before = ProcStatusKb("VmRSS:");
    qint64 shown = 0;
    int rows = 0;
    modal::SetDialogHandler([&](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        shown = ProcStatusKb("VmRSS:");
        rows = d.findChild<QTableView*>(QStringLiteral("JournalEntries"))->model()->rowCount();
        return int(QDialog::Rejected);
    });
    c.Changes.SettlePending();
    c.Changes.ShowJournal();
    std::printf("%d %lld %lld %lld\n", rows, before, shown, ProcStatusKb("VmHWM:"));
    return 0;
}

// The journal's window open on `entries` saved changes, in a process of its own: the resident memory
// it adds, open, and at the peak (start-up's settling included), in MiB and in bytes an entry.
void BM_JournalMemory(benchmark::State& state)
{
    const GeneratedJournal& journal = JournalOf(int(state.range(0)));
    QList<QByteArray> m;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--journal-memory"), journal.Folder, journal.KeyFile});
        child.waitForFinished(300000);
        m = child.readAllStandardOutput().trimmed().split(' ');
    }
    if (m.size() != 4 || m[0].toInt() != state.range(0)) {
        state.SkipWithError("the child did not measure");
        return;
    }
    const double shownKb = m[2].toDouble() - m[1].toDouble(), peakKb = m[3].toDouble() - m[1].toDouble();
    state.counters["open_mib"] = shownKb / 1024;
    state.counters["peak_mib"] = peakKb / 1024;
    state.counters["open_b_per_entry"] = shownKb * 1024 / m[0].toDouble();
    state.counters["journal_mib"] = double(journal.Bytes) / 1048576;
}

// Child process: peak memory of a window with `users` loaded against the same window empty, and the
// Windows-1251 text the users hold; then the high-water mark set back to what is resident and the list
// read again over itself, as a command does, and its peak; last, the bytes the rows' fields carry as
// the floor reads them (the least the read itself needs), out of the measured span.
int MeasureMemory(int users, bool longNames)
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key"));
    QTemporaryDir emptyDir;
    {
        QFile f(emptyDir.filePath(QStringLiteral("data.ini")));
        f.open(QIODevice::WriteOnly);
        f.write("[Base]\r\nFile=/nonexistent/empty.fdb\r\n");
    }
    const auto window = StartWindow(emptyDir.path(), key);
    TForm1& form = *window;
    QCoreApplication::processEvents();
    const qint64 before = ProcStatusKb("VmRSS:");
    form.Settings = Settings(users, false, false);
    form.Settings.DatabaseFile = DbPath(users, longNames);
    form.Users.Tag = 1; // a remembered sort: the list is sorted as it is read
    form.LoadUsers(QStringLiteral("0"));
    form.UpdateCommands();
    QCoreApplication::processEvents();
    const qint64 steady = ProcStatusKb("VmRSS:");
    const qint64 peak = ProcStatusKb("VmHWM:");
    qint64 textBytes = 0;
    for (int r = 1; r < form.Users.RowCount(); ++r)
        textBytes += form.Users.CellBytes(0, r).size() + form.Users.CellBytes(1, r).size() +
                     form.Users.CellBytes(4, r).size();
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs")); // "5": the high-water mark starts again
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return 1;
    }
    form.LoadUsers(QStringLiteral("0"));
    form.UpdateCommands();
    QCoreApplication::processEvents();
    const qint64 reloadSteady = ProcStatusKb("VmRSS:");
    const qint64 reloadPeak = ProcStatusKb("VmHWM:");
    size_t carried = 0;
    FloorLoad(DbPath(users, longNames).toUtf8(), Dpb(), &carried);
    std::printf("%d %lld %lld %lld %lld %zu %lld %lld\n", form.Users.RowCount() - 1, before, steady, peak,
                textBytes, carried, reloadSteady, reloadPeak);
    return 0;
}

// The find bar's filter over 100,000 users, a keystroke at a time as a name is typed and erased: the
// filter applied, the proxy rebuilt and the view told, as in the window. The longest keystroke counts.
void BM_FilterKeystroke(benchmark::State& state)
{
    const int users = int(state.range(0));
    const QStringList surnames{"Иванов", "Петров", "Сидорова", "Кузнецов",
                               "Ёлкина", "Smith",  "Волкова",  "Зайцев"};
    LoadedUsers load;
    // The surname repeats every 8 users and the number every 997, so user 1000 has the short name
    // "Иванов3" and the full name ending in 1000. Many users share the start of a name, and a
    // filter leaves very different numbers of rows as it gets longer.
    for (int i = 0; i < users; ++i) {
        const QString surname = surnames[i % surnames.size()];
        load.Rows.Append(QByteArray::number(i), text::ToAnsi(surname + QString::number(i % 997)),
                         text::ToAnsi(surname + QStringLiteral(" Пётр Андреевич ") + QString::number(i)), 1,
                         true);
    }
    UserGrid grid;
    grid.Apply(std::move(load), true);
    UserGridView view;
    view.SetGrid(grid);
    UserFilterModel filter(grid);
    // The filter sits between the grid's model and the view. It needs the view's own model as its
    // source first, and only then takes that model's place in the view.
    filter.setSourceModel(view.GridModel());
    view.setModel(&filter);
    view.resize(455, 192);
    // Each text is what the box holds after one key. Erasing is included because a shorter text
    // brings rows back, and the empty text brings back all of them.
    const QStringList typed{"е",  "ел", "елк", "елки",   "елкин",   "елкина",   "елкин", "елк",
                            "ел", "е",  "",    "пётр 9", "пётр 99", "пётр 999", ""};
    std::vector<double> keystrokes;
    for (auto _ : state)
        for (const QString& t : typed)
            keystrokes.push_back(Seconds([&] {
                // The view is attached to the filter, so what it does when told of the change is
                // part of the measured time.
                filter.SetFilter(UserFilter(t, true));
                benchmark::DoNotOptimize(filter.rowCount());
            }));
    state.counters["max_keystroke_ms"] = *std::max_element(keystrokes.begin(), keystrokes.end()) * 1000;
    state.counters["median_keystroke_ms"] = Median(keystrokes) * 1000;
}

// "Добавить нескольких…" with 10,000 lines pasted beside 100,000 listed users: each keystroke reads the
// lines again, checks them and shows them. The longest keystroke of a name typed at the end counts.
void BM_NewOfficeKeystroke(benchmark::State& state)
{
    const NewOfficeCommand command{
        [](const QString&) { return true; },
        [](const QStringList&) { return std::optional<QStringList>(QStringList()); }, [] { return false; },
        [](const QList<UserInput>&) { return false; }};
    LoadedUsers load;
    for (int i = 0; i < 100000; ++i)
        load.Rows.Append(QByteArray::number(i), "User" + QByteArray::number(i), "Listed user", 1, false);
    load.Capacity = {20, 60, 20};
    UserGrid grid;
    grid.Apply(std::move(load), true);
    QString pasted;
    for (int i = 0; i < int(state.range(0)); ++i)
        pasted += QStringLiteral("Клерк%1\tКлерк номер %1\n").arg(i);
    std::vector<double> keystrokes;
    for (auto _ : state) {
        NewOfficeDialog dialog(grid, command, nullptr);
        auto* people = dialog.findChild<QPlainTextEdit*>(QStringLiteral("People"));
        dialog.show();
        people->setPlainText(pasted);
        QCoreApplication::processEvents();
        QTextCursor cursor(people->document());
        cursor.movePosition(QTextCursor::End);
        for (const QChar c : QStringLiteral("Новый\tНовый сотрудник"))
            keystrokes.push_back(Seconds([&] {
                cursor.insertText(QString(c));
                QCoreApplication::processEvents();
            }));
    }
    state.counters["max_keystroke_ms"] = *std::max_element(keystrokes.begin(), keystrokes.end()) * 1000;
    state.counters["median_keystroke_ms"] = Median(keystrokes) * 1000;
}

// Collects the median real time of each benchmark, in seconds, for the targets table.
class Collector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> counters; // "name/args/counter"
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // Joins only the function's name and its arguments. The full name of a run can also
            // carry its iterations or repetitions, and the targets table would then have to know
            // them to find a figure.
            const std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            // The accumulated time is for all iterations together, so it is divided by their
            // number.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                seconds[name] = r.real_accumulated_time / double(r.iterations);
            // Counters come from the plain runs, not from the aggregates. A benchmark that reports
            // aggregates alone therefore leaves its times here but no counters. If a name is
            // reported more than once, the last value stays.
            if (r.run_type == Run::RT_Iteration)
                for (const auto& [key, value] : r.counters)
                    counters[name + "/" + key] = value.value;
        }
        // The usual table is still printed; the collecting comes on top of it.
        ConsoleReporter::ReportRuns(runs);
    }
};

// The journal's rows of the targets: Ctrl+Z and the window's opening against their limits, start-up's
// settling and the window's memory as measured.
template <class Counter, class Row> void PrintJournalTargets(const Counter& counter, const Row& row)
{
    for (const char* entries : {"100000", "1000000"}) {
        const std::string at = std::string("/") + entries + "/";
        const bool million = std::strlen(entries) == 7;
        const std::string n = million ? "1,000,000" : "100,000";
        row("Ctrl+Z on a journal of " + n + " saved changes, to the database work, seconds (median of 5)",
            counter("BM_JournalUndoLast" + at + "undo_s"), "s", million ? 1.0 : 0.100);
        if (!million)
            row("the journal's window opened on 100,000 entries after start-up, seconds",
                counter("BM_JournalWindow" + at + "open_s"), "s", 1.0);
        const auto figure = [&](const char* what, const std::string& name, const char* format) {
            if (const std::optional<double> value = counter(name))
                std::printf(format, what, n.c_str(), *value);
        };
        if (million)
            figure("the journal's window opened on", "BM_JournalWindow" + at + "open_s",
                   "%s %s entries after start-up: %.3f s\n");
        figure("start-up's settling (the journal read whole once) of", "BM_JournalSettle" + at + "settle_s",
               "%s %s entries: %.3f s\n");
        if (const std::optional<double> open = counter("BM_JournalMemory" + at + "open_mib"))
            std::printf("memory: the journal's window open on %s entries (%.0f MiB of journal): %.1f MiB "
                        "(%.0f B/entry), %.1f MiB at the peak\n",
                        n.c_str(), *counter("BM_JournalMemory" + at + "journal_mib"), *open,
                        *counter("BM_JournalMemory" + at + "open_b_per_entry"),
                        *counter("BM_JournalMemory" + at + "peak_mib"));
    }
}

void PrintTargets(const Collector& c, const QByteArray (&memory)[3])
{
    // A figure whose benchmark did not run (filtered out) is "not measured", never a ratio of nothing.
    auto counter = [&](const std::string& name) -> std::optional<double> {
        auto it = c.counters.find(name);
        return it == c.counters.end() ? std::nullopt : std::optional<double>(it->second);
    };
    auto row = [](const std::string& what, std::optional<double> value, const char* unit, double limit) {
        if (!value) {
            std::printf("%-72s %14s       <= %-8.3g\n", what.c_str(), "not measured", limit);
            return;
        }
        std::printf("%-72s %10.3f %-3s  <= %-8.3g %s\n", what.c_str(), *value, unit, limit,
                    *value <= limit ? "met" : "MISSED");
    };
    // A figure that explains another, with no target of its own.
    auto info = [](const std::string& what, std::optional<double> value, const char* unit) {
        if (value)
            std::printf("%-72s %10.3f %-3s\n", what.c_str(), *value, unit);
        else
            std::printf("%-72s %14s\n", what.c_str(), "not measured");
    };
    std::printf("\nTargets (ratios from this run)\n");
    row("list load at 100,000 / floor (median of 11 rounds)", counter("BM_LoadVersusFloor/100000/load_ratio"),
        "x", 1.10);
    row("reload at 100,000 over 100,000 / floor (median of 11 rounds)",
        counter("BM_LoadVersusFloor/100000/reload_ratio"), "x", 1.15);
    for (int column : {0, 1}) {
        const std::string paired = "BM_SortVersusKeys/100000/" + std::to_string(column);
        const std::optional<double> sortMs = counter(paired + "/sort_ms");
        row("sort of 100,000 by column " + std::to_string(column) + ", seconds (median of 9)",
            sortMs ? std::optional<double>(*sortMs / 1000) : std::nullopt, "s", 0.030);
        row("sort of 100,000 by column " + std::to_string(column) +
                " / stable_sort of keys (median of 9 pairs)",
            counter(paired + "/ratio"), "x", 1.5);
    }
    const std::optional<double> keystroke = counter("BM_FilterKeystroke/100000/max_keystroke_ms");
    row("find bar at 100,000: the longest keystroke of a name typed and erased, seconds",
        keystroke ? std::optional<double>(*keystroke / 1000) : std::nullopt, "s", 0.050);
    const std::optional<double> onboard = counter("BM_NewOfficeKeystroke/10000/max_keystroke_ms");
    row("a new office of 10,000 lines: the longest keystroke, seconds",
        onboard ? std::optional<double>(*onboard / 1000) : std::nullopt, "s", 0.100);
    row("start-up at 100,000 / (floor + 3 attach/detach) (median of 5 rounds)",
        counter("BM_StartupVersusFloor/100000/startup_ratio"), "x", 1.15);
    // The peak is the whole process's high-water mark: the list as it is read and sorted, beside the
    // empty window; the steady figure is what stays once the list is shown.
    auto memoryRow = [&](const QByteArray& measured, const std::string& what, double limit, bool ratios,
                         const std::string& names = {}) {
        const QList<QByteArray> m = measured.trimmed().split(' ');
        if (m.size() != 8) {
            if (limit > 0)
                row(what, std::nullopt, "B", limit);
            else
                std::printf("%-72s %14s\n", what.c_str(), "not measured");
            return;
        }
        const double users = m[0].toDouble();
        const double empty = m[1].toDouble();
        const auto perUser = [&](int field) { return (m[field].toDouble() - empty) * 1024 / users; };
        std::printf("memory%s: empty window %s KiB; with %s users %s KiB steady (%.0f B/user), %s KiB at the "
                    "peak; text %.1f MiB; reloaded %s KiB steady (%.0f B/user), %s KiB at its peak\n",
                    names.c_str(), m[1].constData(), m[0].constData(), m[2].constData(), perUser(2),
                    m[3].constData(), m[4].toDouble() / 1048576, m[6].constData(), perUser(6),
                    m[7].constData());
        if (limit > 0)
            row(what, perUser(3), "B", limit);
        else // (a figure with no target of its own)
            std::printf("%-72s %10.1f B\n", what.c_str(), perUser(3));
        if (!ratios)
            return;
        const double read = m[5].toDouble() / users;
        std::printf("%-72s %10.1f B\n",
                    ("the read's bytes per user (the rows' fields as the floor reads them)" + names).c_str(),
                    read);
        std::printf("%-72s %10.1f B\n", ("first load: peak per user" + names).c_str(), perUser(3));
        std::printf("%-72s %10.1f B\n", ("reload over the loaded list: peak per user" + names).c_str(),
                    perUser(7));
        row("first load: peak / the read's bytes" + names, perUser(3) / read, "x", 1.3);
        row("reload over the loaded list: peak / the read's bytes" + names, perUser(7) / read, "x", 1.5);
    };
    memoryRow(memory[0], "peak memory per user at 100,000, text included, bytes", 150, false);

    std::printf("\nAt 1,000,000 users\n");
    row("start-up / (floor + 3 attach/detach) (median of 5 rounds)",
        counter("BM_StartupVersusFloor/1000000/startup_ratio"), "x", 1.15);
    const std::optional<double> stall = counter("BM_StartupStall/1000000/max_stall_ms");
    row("the longest stall of the window's event loop from showing to a filled grid, seconds",
        stall ? std::optional<double>(*stall / 1000) : std::nullopt, "s", 0.050);
    memoryRow(memory[1], "peak memory per user, text included, bytes", 100, true);
    memoryRow(memory[2], "peak memory per user, long Cyrillic names, bytes", 0, true, ", long names");
    const std::optional<double> clickStall = counter("BM_HeaderClickStall/1000000/max_stall_ms");
    row("a header click: the longest stall of the window's event loop while the list sorts, seconds",
        clickStall ? std::optional<double>(*clickStall / 1000) : std::nullopt, "s", 0.050);
    const std::optional<double> click = counter("BM_HeaderClickStall/1000000/click_ms");
    row("a header click: from the press to the sorted list, seconds (median of 6)",
        click ? std::optional<double>(*click / 1000) : std::nullopt, "s", 0.300);
    for (int column : {0, 1}) {
        const std::optional<double> sortMs =
            counter("BM_SortVersusKeys/1000000/" + std::to_string(column) + "/sort_ms");
        row("sort by column " + std::to_string(column) + ", seconds (median of 9)",
            sortMs ? std::optional<double>(*sortMs / 1000) : std::nullopt, "s", 0.300);
    }
    const auto disable = c.seconds.find("BM_DisableMany/10000");
    row("10,000 users disabled in one step (rows looked up, updated, committed), seconds",
        disable == c.seconds.end() ? std::nullopt : std::optional<double>(disable->second), "s", 2.0);
    row("10,000 users disabled in one step / the update floor (median of 5 rounds)",
        counter("BM_DisableVersusFloor/10000/disable_ratio"), "x", 1.5);
    row("that change taken back / the update floor (median of 5 rounds)",
        counter("BM_DisableVersusFloor/10000/undo_ratio"), "x", 2.0);
    row("the disable / (the update floor + the list floor) (median of 5 rounds)",
        counter("BM_DisableVersusFloor/10000/with_list_ratio"), "x", 1.5);
    info("  the updates each checked to change one row / the update floor",
         counter("BM_DisableVersusFloor/10000/checked_floor_ratio"), "x");
    info("  the disable / the same updates reading every column for the journal",
         counter("BM_DisableVersusFloor/10000/reading_ratio"), "x");
    info("  its undo / the undo's updates reading every column",
         counter("BM_DisableVersusFloor/10000/undo_reading_ratio"), "x");
    info("  the disable / (the updates reading every column + the list floor)",
         counter("BM_DisableVersusFloor/10000/reading_list_ratio"), "x");
    row("a change of 10,000 users journaled / not journaled (median of 9 pairs)",
        counter("BM_JournalOverhead/10000/journal_ratio"), "x", 1.10);
    row("that change taken back, seconds (median of 9)", counter("BM_JournalOverhead/10000/undo_s"), "s",
        2.0);
    row("an import's apply of 10,000 lines beside 100,000 users / the floor of its writes (median of 5)",
        counter("BM_ImportApplyVersusFloor/10000/apply_ratio"), "x", 2.0);
    row("the same / (the floor of its writes + the list floor) (median of 5)",
        counter("BM_ImportApplyVersusFloor/10000/with_list_ratio"), "x", 2.0);
    row("an import's plan of 10,000 lines beside 100,000 users, seconds",
        counter("BM_ImportPlan/10000/plan_s"), "s", 1.0);
    row("the journal of 100,000 entries opened, seconds", counter("BM_JournalOpen/100000/open_s"), "s", 1.0);
    PrintJournalTargets(counter, row);
    const std::optional<double> silent = counter("BM_SilentServerStall/max_stall_ms");
    row("against a silent server: the longest stall of the event loop, seconds",
        silent ? std::optional<double>(*silent / 1000) : std::nullopt, "s", 0.050);
}

} // namespace

// Medians of three repetitions: the server shares the two cores with the benchmark.
#define LOMARIX_BENCH(fn)                                                                                    \
    BENCHMARK(fn)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
LOMARIX_BENCH(BM_Floor)->Arg(1000)->Arg(10000)->Arg(100000);
LOMARIX_BENCH(BM_AttachDetach);
BENCHMARK(BM_LoadVersusFloor)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortVersusKeys)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupVersusFloor)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupStall)->Arg(1000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClickStall)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentServerStall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystroke)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewOfficeKeystroke)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisableVersusFloor)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalOverhead)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportApplyVersusFloor)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPlan)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalOpen)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalUndoLast)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalSettle)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalWindow)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalMemory)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
LOMARIX_BENCH(BM_LoadUsers)->Arg(1000)->Arg(10000)->Arg(100000);
LOMARIX_BENCH(BM_LoadUsersHideDisabled)->Arg(1000)->Arg(10000)->Arg(100000);
LOMARIX_BENCH(BM_SortByColumn)->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}, {0, 1}});
LOMARIX_BENCH(BM_StableSortOfKeys)->ArgsProduct({{100000}, {0, 1}});
LOMARIX_BENCH(BM_UniquenessCheck)->Arg(1000)->Arg(10000)->Arg(100000);
LOMARIX_BENCH(BM_Startup)->Arg(1000)->Arg(10000)->Arg(100000);
LOMARIX_BENCH(BM_EditCommand)->Arg(1000)->Arg(10000)->Arg(100000);
LOMARIX_BENCH(BM_DisableMany)->Arg(10000);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication(app);
    modal::SetMessageHandler([](const modal::MessageRequest& r) {
        std::fprintf(stderr, "message: %s\n", r.Text.toUtf8().constData());
        return QMessageBox::Ok;
    });
    if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "--memory") == 0)
        return MeasureMemory(std::atoi(argv[2]), argc == 4 && std::strcmp(argv[3], "long") == 0);
    if (argc == 4 && std::strcmp(argv[1], "--journal-memory") == 0)
        return MeasureJournalMemory(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    // Memory first, each size in a process of its own (unless LOMARIX_BENCH_SKIP_MEMORY is set).
    // (The third: 1,000,000 users with long Cyrillic names.)
    QByteArray memory[3];
    const QStringList sizes[3] = {{QStringLiteral("100000")},
                                  {QStringLiteral("1000000")},
                                  {QStringLiteral("1000000"), QStringLiteral("long")}};
    for (int i = 0; i < 3 && !qEnvironmentVariableIsSet("LOMARIX_BENCH_SKIP_MEMORY"); ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--memory")} + sizes[i]);
        child.waitForFinished(300000);
        memory[i] = child.readAllStandardOutput();
    }

    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTargets(collector, memory);
    benchmark::Shutdown();
    return 0;
}
