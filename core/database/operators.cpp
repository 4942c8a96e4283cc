/*
 * Reads and changes rows of the OPERATOR table, and counts the records that name a key, through
 * fixed statements or through blocks of many rows built here. A Statements object works on one
 * shared Query or on a Query per statement; Use or QueryFor hands it out, then parameters are
 * bound by position. Changes of many rows go through RunBlocks or ReadingBlocks, whose EXECUTE
 * BLOCK texts abort themselves when a row does not fit. RunBlocks then falls back to single rows,
 * ReadingBlocks to std::nullopt. On a throw, atFault names the rows concerned. Nothing here
 * commits or rolls back, which stays with the caller.
 */
#include "operators.h"

#include "ansitext.h"
#include "texttable.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace operators {

UserNotFound::UserNotFound() : DatabaseError(texts::Text(texts::UserNotFound)) {}

// Carries the user as the row stands now, so the catcher can show or adopt the current values
// without another read.
UserChanged::UserChanged(const ListedUser& now)
    : DatabaseError(texts::Text(texts::UserChangedElsewhere)), Now(now)
{
}

SeveralRows::SeveralRows() : DatabaseError(texts::Text(texts::MoreThanOneRow)) {}

// The message is composed from both counts, and Records keeps them for a catcher that needs the
// numbers themselves.
KeyNamedByRecords::KeyNamedByRecords(const References& records)
    : DatabaseError(texts::Compose(texts::KeyNamedByRecords,
                                   {QString::number(records.Relay), QString::number(records.StoreWindow)})),
      Records(records)
{
}

namespace {

// The same parameters as UpdateSql: the new ID, SHORTNAME, FULLNAME and ISVALID at 0 to 3, the key
// to look for at 4. The RETURNING clause makes it fit ExecOne, which needs a returned row to tell
// a hit from a miss.
const QString RevertSql = UpdateSql + QStringLiteral(" returning ID");

// The statement's number is the index into the table, so the table's order must follow the
// Statement enumeration; an entry added to one has to go to the same place in the other. The five
// empty entries belong to statements whose text is built when they run: their callers take the
// Query from QueryFor and set the text themselves.
const QString& SqlOf(int statement)
{
    static const QString none; // (a statement made for its row)
    static const QString* const sql[] = {&SelectOneSql,   &InsertSql,
                                         &UpdateSql,      &SetValidSql,
                                         &DeleteSql,      &OperatorCountSql,
                                         &RelayCountSql,  &StoreWindowCountSql,
                                         &RelayNamingSql, &StoreWindowNamingSql,
                                         &ForeignKeysSql, &SelectEverySql,
                                         &SetValidOneSql, &DeleteOneSql,
                                         &RevertSql,      &ColumnsSql,
                                         &none,           &none,
                                         &none,           &none,
                                         &none,           &SelectEverySql};
    return *sql[statement];
}

// A change of one row that says which it touched: exactly one, or the failure (the server refuses
// more than one).
void ExecOne(Query& query)
{
    try {
        query.ExecReturning();
    } catch (const DatabaseError& e) {
        // Translated here, so callers see one SeveralRows whether the server refused the change or
        // a row count showed it. Other refusals, such as a lock or a broken constraint, pass
        // through unchanged.
        if (MoreThanOneRowRefused(e))
            throw SeveralRows();
        throw;
    }
    if (query.Eof())
        throw UserNotFound();
}

// The rows a change touched: exactly one, or the failure.
void ExpectOneRow(Query& query)
{
    // The statement has already run when this count is read. With SeveralRows the extra rows are
    // therefore already changed in the transaction, unlike in ExecOne, where the server refuses
    // the statement.
    const int rows = query.RowsAffected();
    if (rows == 0)
        throw UserNotFound();
    if (rows > 1)
        throw SeveralRows();
}

// Copies the bytes, because a view from AsBytes is valid only until the next row is fetched.
QByteArray Trimmed(QByteArrayView bytes)
{
    return text::Trim(bytes).toByteArray();
}

// Binds the four values that an insert and an update share, at 0 to 3. Update adds the stored key
// at 4, so the order here must match both statements.
void BindUser(Query& query, const UserInput& user)
{
    query.SetParam(0, user.Key);
    query.SetParam(1, user.ShortName);
    query.SetParam(2, user.FullName);
    query.SetParam(3, IsValid(user.Disabled));
}

} // namespace

QString ListSql(bool enabledOnly, const QStringList& further)
{
    const QString& fixed = enabledOnly ? SelectEnabledSql : SelectAllSql;
    if (further.isEmpty())
        return fixed;
    // The further columns go in just before the first " from ", after the fixed ones, so the fixed
    // columns keep their indexes: "select A,B from T" with X and Y becomes "select A,B,X,Y from
    // T". The search is case-sensitive, so the fixed texts must write the word in lower case.
    const qsizetype from = fixed.indexOf(QLatin1String(" from "));
    return fixed.left(from) + u',' + further.join(u',') + fixed.mid(from);
}

QStringList FurtherColumns(Query& query, std::span<const usercolumns::Column> columns)
{
    QStringList names;
    std::optional<QList<QByteArray>> present;
    for (const usercolumns::Column& c : columns) {
        if (!c.Reads)
            continue;
        // The table's columns are asked for at most once, and only when an optional column turns
        // up. Asking runs on the given query and replaces its statement, so the caller must set
        // its own SQL after this call. The test below may dereference present because an optional
        // column has filled it by then.
        if (c.Optional && !present)
            present = Statements(query).Columns();
        if (!c.Optional || present->contains(QByteArray(c.Reads)))
            names << QString::fromLatin1(c.Reads);
    }
    return names;
}

Statements::Statements(Query& query) : m_single(&query) {}

Statements::Statements(Database& db) : m_db(&db) {}

Statements::~Statements() = default;

// With a single query, each statement kind gets the same object, so taking one for a second
// statement replaces the text and rows of the first. With a database, each kind gets its own Query
// on first use and keeps it, so its text can be reused across calls.
Query& Statements::QueryFor(Statement statement)
{
    if (m_single)
        return *m_single;
    auto& own = m_own[statement];
    if (!own)
        own = std::make_unique<Query>(*m_db);
    return *own;
}

// Gives the query closed and holding the statement's fixed text. The text is set only when it
// differs, so repeated use of one kind keeps its statement; otherwise Close ends whatever result
// the previous use left open.
Query& Statements::Use(Statement statement)
{
    Query* query = &QueryFor(statement);
    if (query->SQL() != SqlOf(statement))
        query->SetSQL(SqlOf(statement));
    else
        query->Close();
    return *query;
}

namespace {

// The current row, every column the program can write back (an array, which it cannot, is left out).
changes::RowImage Image(const Query& query)
{
    changes::RowImage row;
    for (int i = 0; i < query.FieldCount(); ++i)
        if (query.HasLiteral(i))
            row.Columns << changes::Column{query.FieldName(i), query.IsNull(i), query.IsTextField(i),
                                           query.AsLiteral(i)};
    return row;
}

// Takes the same four values a listed user holds, so CheckListed can compare the two directly.
ListedUser AsListed(const changes::RowImage& row)
{
    return {row.Key(), row.ShortName(), row.FullName(), row.IsValid()};
}

} // namespace

// Confirms that the row still is what the list showed, and returns every writable column of it.
// Listed "AB" while the server also matches "ab" gives two rows and SeveralRows; a lone "AB "
// gives one row but no exact match, so UserNotFound. One exact row with another name or state
// gives UserChanged with the present values.
changes::RowImage Statements::CheckListed(const ListedUser& listed)
{
    Query& query = Use(SelectOne);
    query.SetParamBytes(0, listed.StoredKey);
    query.Open();
    const int key = query.FieldIndex(u"ID");
    int rows = 0;
    std::optional<changes::RowImage> exact;
    for (; !query.Eof(); query.Next()) {
        ++rows;
        // The server finds keys that differ in trailing blanks, or in case under a case-insensitive
        // collation, too; the listed user's row is the one whose key is stored exactly as listed.
        if (query.AsBytes(key) == listed.StoredKey)
            exact = Image(query);
    }
    query.Close();
    // Tested before the exact match: even when the listed row was among them, a change by this key
    // would reach the other rows too.
    if (rows > 1)
        throw SeveralRows();
    if (!exact)
        throw UserNotFound();
    if (AsListed(*exact) != listed)
        throw UserChanged(AsListed(*exact));
    return *exact;
}

// Brings a key to the form in which trailing blanks do not count: "AB  " becomes "AB", a key of
// blanks becomes empty, and leading blanks stay.
QByteArray Statements::ComparedKey(QByteArrayView key)
{
    while (!key.isEmpty() && key.back() == ' ')
        key.chop(1);
    return key.toByteArray();
}

// The result has an entry for each requested key, in its ComparedKey form, with an empty list when
// no row was found; a caller can tell "no row" from "not asked". One entry may hold several rows,
// since stored "AB" and "AB " both fall under "AB".
QHash<QByteArray, QList<changes::RowImage>> Statements::RowsOf(const QList<QByteArray>& keys,
                                                               QSet<QByteArray>* ambiguous)
{
    QHash<QByteArray, QList<changes::RowImage>> rows;
    for (const QByteArray& k : keys)
        rows.insert(ComparedKey(k), {});
    // A batch of keys a statement, looked up by the key's index. The server may give rows for keys its
    // collation takes for these too; only those whose key, blanks aside, is one of them are kept, as a
    // read of the whole table would keep them.
    constexpr int batch = 128;
    // The text has 128 markers whatever the number of keys, so one statement serves full and short
    // batches. With 200 keys the second batch binds keys 128 to 199 in its first 72 places and key
    // 199 in the other 56.
    static const QString sql = [] {
        QStringList marks;
        for (int i = 0; i < batch; ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("select * from OPERATOR where ID in (%1)").arg(marks.join(u','));
    }();
    Query& query = QueryFor(SelectEvery);
    if (query.SQL() != sql)
        query.SetSQL(sql);
    QSet<QByteArray> seen;
    for (qsizetype from = 0; from < keys.size(); from += batch) {
        for (int i = 0; i < batch; ++i) // (a short batch repeats its last key)
            query.SetParamBytes(i, keys[std::min<qsizetype>(from + i, keys.size() - 1)]);
        query.Open();
        const int key = query.FieldIndex(u"ID");
        bool foreign = false; // a row the server gave for a key of the batch that is not its own
        for (; !query.Eof(); query.Next()) {
            // Copied before it is used as a hash key, because the view ends with the next fetch.
            // The lookup uses the key without trailing blanks, while seen compares the stored
            // bytes, so rows that differ only in blanks are both kept.
            const QByteArray stored = query.AsBytes(key).toByteArray();
            const auto it = rows.find(ComparedKey(stored));
            foreign = foreign || it == rows.end();
            if (it != rows.end() && !seen.contains(stored)) {
                seen.insert(stored); // (a row found by two batches is one row)
                it->append(Image(query));
            }
        }
        query.Close();
        // Which of the batch's keys the server takes for more than one row: asked key by key, only
        // where the collation made it give a row of another key.
        for (qsizetype i = from; foreign && ambiguous && i < std::min<qsizetype>(from + batch, keys.size());
             ++i)
            if (Count(OperatorCount, keys[i]) > 1)
                ambiguous->insert(ComparedKey(keys[i]));
    }
    return rows;
}

// Gives the row only when the key finds exactly one; none or several both give std::nullopt,
// without a throw. Unlike CheckListed it does not require the stored key to equal the given bytes.
std::optional<changes::RowImage> Statements::Row(const QByteArray& key)
{
    Query& query = Use(SelectOne);
    query.SetParamBytes(0, key);
    query.Open();
    std::optional<changes::RowImage> found;
    int rows = 0;
    for (; !query.Eof(); query.Next())
        if (++rows == 1)
            found = Image(query);
    query.Close();
    return rows == 1 ? found : std::nullopt;
}

// The names are kept byte for byte, because FurtherColumns and Restore look them up by exact
// comparison.
QList<QByteArray> Statements::Columns()
{
    Query& query = Use(Columns_);
    query.Open();
    QList<QByteArray> names;
    for (; !query.Eof(); query.Next())
        names << query.AsBytes(0).toByteArray();
    query.Close();
    return names;
}

namespace {

// A column's name in a statement: quoted as a delimited identifier (its quotes doubled); in dialect 1,
// which has none, as it stands, the table's own names being plain there.
QString Identifier(const QByteArray& name, int dialect)
{
    const QString text = text::FromAnsi(name);
    if (dialect < 3)
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

// A column the row has but the table has lost is dropped; a column the table has but the row lacks
// is left out of the insert, so the server gives it its default. Columns() must run before the
// query is taken: with a single query it would otherwise overwrite the insert's text.
void Statements::Restore(const changes::RowImage& row)
{
    // Not a statement of its own kind: the columns are those of the row that the table has, named as
    // the table names them, never as the row does.
    const QList<QByteArray> table = Columns();
    Query& query = QueryFor(Restore_);
    QStringList names, marks;
    // Pointers into the caller's row, gathered in step with the markers, so that values[i] belongs
    // to the marker at i.
    QList<const changes::Column*> values;
    for (const changes::Column& c : row.Columns)
        if (const qsizetype at = table.indexOf(c.Name); at >= 0) {
            names << Identifier(table[at], query.Dialect());
            marks << QStringLiteral("?");
            values << &c;
        }
    const QString sql =
        QStringLiteral("insert into OPERATOR (%1) values (%2)").arg(names.join(u','), marks.join(u','));
    if (query.SQL() != sql)
        query.SetSQL(sql);
    for (int i = 0; i < values.size(); ++i) {
        if (values[i]->Null)
            query.SetParamNull(i);
        else
            query.SetParamBytes(i, values[i]->Value);
    }
    query.ExecSQL();
}

// Only the key and the two names are compared. It is also true when nothing differs at all, and it
// does not look at columns outside these four.
bool Statements::OnlyValidDiffers(const changes::RowImage& now, const changes::RowImage& row)
{
    return now.Key() == row.Key() && now.ShortName() == row.ShortName() && now.FullName() == row.FullName();
}

namespace {

// The text of a block of `count` rows of a kind: its rows' parameters, typed as the columns they go to
// (so a key is compared as a plain statement's parameter would be), then its rows' statements, two
// lines a row after the block's first line.
QString BlockSql(const std::function<QString(int)>& params, const std::function<QString(int)>& body,
                 int count, const QString& returns = QString())
{
    QStringList declared, statements;
    for (int i = 0; i < count; ++i) {
        declared << params(i);
        statements << body(i);
    }
    return QStringLiteral("execute block (%1) %2 as declare FAILED integer; begin\n%3\nend")
        .arg(declared.join(QStringLiteral(", ")), returns, statements.join(u'\n'));
}

// As many rows as a block holds within the server's limits on a statement, a hundred at most: its
// text's length (64 KiB) and the tables it names (255), `tables` a row.
int RowsFitting(const std::function<QString(int)>& params, const std::function<QString(int)>& body,
                int tables, qsizetype fixed = 0)
{
    constexpr int length = 60000, named = 250;
    // Measured with index 99, the widest that a block of 100 rows uses, plus 3 characters for the
    // ", " and the line break that join the rows.
    const qsizetype row = params(99).size() + body(99).size() + 3;
    if (fixed + row > length)
        return 0;
    // For inserts, which name three tables a row, 250 / 3 gives 83 rows; for updates, which name
    // one, the cap of 100 decides. The fixed part, the RETURNS clause, is taken off once a block,
    // and 0 says that not even one row fits beside it.
    return int(std::clamp<qsizetype>(std::min<qsizetype>((length - fixed) / row, named / tables), 1, 100));
}

// The order of the markers, key then state, is the order in which the block's Bind must fill them.
// The single-row statement takes them the other way round.
QString SetValidParams(int i)
{
    return QStringLiteral("K%1 type of column OPERATOR.ID = ?, V%1 type of column OPERATOR.ISVALID = ?")
        .arg(i);
}

// A block run this way gives the client no count for each row, so it checks itself: when the
// update touches no row or several, the division by zero raises an error that ends the block and
// undoes its work. The body must stay exactly two lines, or RowAt would name the wrong row.
QString SetValidBody(int i)
{
    return QStringLiteral("update OPERATOR set ISVALID = :V%1 where ID = :K%1;\n"
                          "if (row_count <> 1) then FAILED = 1 / 0;")
        .arg(i);
}

// Four parameters a row in the order key, short name, full name, state; the BindUser that takes a
// first index fills them in that order.
QString UserParams(int i)
{
    return QStringLiteral("K%1 type of column OPERATOR.ID = ?, S%1 type of column OPERATOR.SHORTNAME = ?, "
                          "F%1 type of column OPERATOR.FULLNAME = ?, V%1 type of column OPERATOR.ISVALID = ?")
        .arg(i);
}

QString UpdateBody(int i)
{
    return QStringLiteral(
               "update OPERATOR set SHORTNAME = :S%1, FULLNAME = :F%1, ISVALID = :V%1 where ID = :K%1;\n"
               "if (row_count <> 1) then FAILED = 1 / 0;")
        .arg(i);
}

// The key once more for each table that may name it, typed as that table's column (as Naming binds it).
QString InsertParams(int i)
{
    return UserParams(i) + QStringLiteral(", R%1 type of column RELAY.OPERATORID = ?, W%1 type of column "
                                          "STORE_WINDOW.STOREOPERATORID = ?")
                               .arg(i);
}

// The check comes before the insert, as CheckKeyFree comes before Insert for a single row, so a
// key that existing records name stops the block before its row is made. The constants written
// here must agree with the image that Inserted builds.
QString InsertBody(int i)
{
    return QStringLiteral(
               "if (exists(select 1 from RELAY where OPERATORID = :R%1) or exists(select 1 from "
               "STORE_WINDOW where STOREOPERATORID = :W%1)) then FAILED = 1 / 0;\n"
               "insert into OPERATOR (ID, SHORTNAME, FULLNAME, POSTOFFICEID, ISVALID, INSTALL_SHELL, "
               "RUN_EXPLORER, RUN_WIN_SHELL) values (:K%1, :S%1, :F%1, NULL, :V%1, 1, 1, 1);")
        .arg(i);
}

// The check's division by zero, and nothing else: the block holds no other arithmetic.
bool CheckFailed(const DatabaseError& e)
{
    constexpr long divideByZero = 335544778; // isc_exception_integer_divide_by_zero
    constexpr long arithmetic = 335544321;   // isc_arith_except
    const std::vector<long>& codes = e.EngineCodes();
    // Either the server's own code for an integer division by zero is present, or the general
    // arithmetic code together with SQL code -802.
    return std::find(codes.begin(), codes.end(), divideByZero) != codes.end() ||
           (std::find(codes.begin(), codes.end(), arithmetic) != codes.end() && e.SqlCode() == -802);
}

// Which row of a block the server's refusal is about, from the line it names (two lines a row, after
// the block's first), or -1.
int RowAt(const DatabaseError& e)
{
    static const QRegularExpression line(QStringLiteral("At block line: (\\d+), col"));
    const QRegularExpressionMatch m = line.match(e.Message());
    return m.hasMatch() ? (m.captured(1).toInt() - 2) / 2 : -1;
}

// A null byte array means SQL NULL, while an empty one is bound as a value.
void BindValid(Query& query, int param, const QByteArray& isValid)
{
    if (isValid.isNull())
        query.SetParamNull(param);
    else
        query.SetParamBytes(param, isValid);
}

// Takes the key as stored bytes, not as user.Key, so the row is found by the key exactly as it was
// read.
void BindUser(Query& query, int first, const QByteArray& key, const UserInput& user)
{
    query.SetParamBytes(first, key);
    query.SetParam(first + 1, user.ShortName);
    query.SetParam(first + 2, user.FullName);
    query.SetParam(first + 3, IsValid(user.Disabled));
}

} // namespace

// The row is noted in atFault before it runs, so when Alone throws, atFault already names that row
// and the exception needs no handling here.
void Statements::RunAlone(const BlockKind& kind, qsizetype from, int count, bool failed,
                          QList<qsizetype>& atFault)
{
    for (int i = 0; i < count; ++i) {
        atFault = {from + i};
        kind.Alone(from + i, failed);
    }
    atFault.clear(); // (each did what it should)
}

bool Statements::ThrownAsIs(const DatabaseError& e, qsizetype from, int count, QList<qsizetype>& atFault)
{
    atFault.clear();
    const int at = RowAt(e);
    // A row another transaction holds (waiting for it again, row by row, would only wait as long
    // again), or a refusal that names no statement (a connection lost): as it is.
    if (RowLockRefused(e) || (at < 0 && !CheckFailed(e))) {
        for (int i = 0; i < count; ++i)
            if (at < 0 || at == i)
                atFault << from + i;
        return true;
    }
    return false;
}

// Runs the rows in blocks of kind.Batch and calls beat after each. With 250 rows and a batch of
// 100 the counts are 100, 100 and 50; the text changes only for the last, so the statement is
// prepared twice. If a later block throws, the earlier ones are already applied in the
// transaction.
void Statements::RunBlocks(qsizetype rows, const BlockKind& kind, const std::function<void()>& beat,
                           QList<qsizetype>& atFault)
{
    Query& query = QueryFor(kind.Which);
    for (qsizetype from = 0; from < rows; from += kind.Batch) {
        const int count = int(std::min<qsizetype>(kind.Batch, rows - from));
        const QString sql = m_noBlocks ? QString() : BlockSql(kind.Params, kind.Body, count);
        // Compared for each block, not once before the loop: the last block may be shorter, and
        // with a single query RunAlone has replaced the text by its own statements.
        if (!m_noBlocks && query.SQL() != sql) {
            query.SetSQL(sql);
            try {
                query.Prepare();
            } catch (const DatabaseError& e) {
                m_noBlocks = true; // a server without EXECUTE BLOCK: the statements as they ran before it
            }
        }
        if (m_noBlocks) {
            RunAlone(kind, from, count, false, atFault);
        } else {
            // Each row owns a run of ParamsPerRow places: with 6 a row, row 2 of the block starts
            // at 12.
            for (int i = 0; i < count; ++i)
                kind.Bind(query, kind.ParamsPerRow * i, from + i);
            try {
                query.ExecSQL();
            } catch (const DatabaseError& e) {
                if (ThrownAsIs(e, from, count, atFault))
                    throw;
                // The block changed nothing: its rows again one by one, each saying which row it touched
                // or refused as it is, stop at the first at fault.
                RunAlone(kind, from, count, true, atFault);
            }
        }
        if (beat)
            beat();
    }
}

void Statements::SetValidMany(const QList<ValidChange>& rows, const std::function<void()>& beat,
                              QList<qsizetype>& atFault)
{
    const BlockKind kind{SetValidBlock,
                         ValidBatch,
                         2,
                         SetValidParams,
                         SetValidBody,
                         [&](Query& q, int first, qsizetype row) {
                             q.SetParamBytes(first, rows[row].Key);
                             BindValid(q, first + 1, rows[row].IsValid);
                         },
                         [&](qsizetype row, bool failed) {
                             // m_checked lets the plain statement run without looking at the rows
                             // it touched. After a failed block that no longer holds, so the
                             // returning form is used, which reports a missing or doubled row.
                             const bool trusted = m_checked && !failed;
                             Query& one = Use(trusted ? SetValid_ : SetValidOne);
                             BindValid(one, 0, rows[row].IsValid);
                             one.SetParamBytes(1, rows[row].Key);
                             trusted ? one.ExecSQL() : ExecOne(one);
                         }};
    RunBlocks(rows.size(), kind, beat, atFault);
}

Statements::ReadBack Statements::DescribeReadBack()
{
    // The columns a read of every column gives (an array, which the program cannot write back, left
    // out), read back by each update as they were, into the block's outputs, one row a user.
    Query& described = Use(Described);
    // Preparing is enough to learn the columns; no row is read.
    described.Prepare();
    ReadBack back;
    QStringList returned, old, into;
    for (int i = 0; i < described.FieldCount(); ++i)
        if (described.HasLiteral(i)) {
            const QString column = Identifier(described.FieldName(i), described.Dialect());
            back.Names << described.FieldName(i);
            // The number is the column's place in the description, so an array leaves a gap: with
            // an array second of three, the outputs are C0 and C2. Names has no gap, which is why
            // rows are read by position and not by these names.
            returned << QStringLiteral("C%1 type of column OPERATOR.%2").arg(i).arg(column);
            old << QStringLiteral("old.") + column;
            into << QStringLiteral(":C%1").arg(i);
        }
    back.Returned = returned.join(QStringLiteral(", "));
    back.Old = old.join(u',');
    back.Into = into.join(u',');
    return back;
}

// Makes the changes and returns the rows as they were before, in the order of the given rows. An
// empty list of rows gives an empty result. std::nullopt means the caller must take another way,
// but not that nothing changed: when a later block fails, the earlier ones have already been
// applied in the transaction.
std::optional<QList<changes::RowImage>> Statements::ReadingBlocks(qsizetype rows, const ReadingKind& kind,
                                                                  const std::function<void()>& beat,
                                                                  QList<qsizetype>& atFault)
{
    const ReadBack back = DescribeReadBack();
    const QString returns = QStringLiteral("returns (%1)").arg(back.Returned);
    // "old." in the RETURNING clause gives the values from before the update, and suspend sends
    // them out as one row. The added text keeps the body at two lines, as RowAt needs.
    const auto body = [&](int i) {
        return kind.Update(i) + QStringLiteral(" returning %1 into %2;\n"
                                               "if (row_count <> 1) then FAILED = 1 / 0; suspend;")
                                    .arg(back.Old, back.Into);
    };
    const int batch = RowsFitting(kind.Params, body, 1, returns.size());
    Query& query = QueryFor(ReadingBlock);
    QList<changes::RowImage> read;
    for (qsizetype from = 0; from < rows; from += batch) {
        const int count = int(std::min<qsizetype>(batch, rows - from));
        const QString sql = BlockSql(kind.Params, body, count, returns);
        // A batch of 0 has to leave here, since the loop would not advance by it.
        if (m_noBlocks || m_noReading || batch == 0)
            return std::nullopt;
        if (query.SQL() != sql) {
            query.SetSQL(sql);
            try {
                query.Prepare();
            } catch (const DatabaseError&) {
                m_noReading = true; // (a server or a table that cannot: the checked way)
                return std::nullopt;
            }
        }
        for (int i = 0; i < count; ++i)
            kind.Bind(query, kind.ParamsPerRow * i, from + i);
        try {
            for (query.Open(); !query.Eof(); query.Next()) {
                changes::RowImage row;
                // The names come from the description, because the block's own outputs are called
                // C0, C1 and so on.
                for (int i = 0; i < query.FieldCount(); ++i)
                    row.Columns << changes::Column{back.Names[i], query.IsNull(i), query.IsTextField(i),
                                                   query.AsLiteral(i)};
                read << row;
            }
        } catch (const DatabaseError& e) {
            query.Close();
            if (ThrownAsIs(e, from, count, atFault))
                throw;
            return std::nullopt;
        }
        query.Close();
        // read grows over all blocks, so after the second block of 150 rows by 100 it must hold
        // 100 + 50. Any other number would pair old values with the wrong users.
        if (read.size() != from + count)
            return std::nullopt;
        if (beat)
            beat();
    }
    return read;
}

std::optional<QList<changes::RowImage>> Statements::SetValidReading(const QList<ValidChange>& rows,
                                                                    const std::function<void()>& beat,
                                                                    QList<qsizetype>& atFault)
{
    return ReadingBlocks(
        rows.size(),
        {SetValidParams, 2,
         [](int i) { return QStringLiteral("update OPERATOR set ISVALID = :V%1 where ID = :K%1").arg(i); },
         [&](Query& q, int first, qsizetype row) {
             q.SetParamBytes(first, rows[row].Key);
             BindValid(q, first + 1, rows[row].IsValid);
         }},
        beat, atFault);
}

std::optional<QList<changes::RowImage>> Statements::UpdateManyReading(const QList<NamesChange>& rows,
                                                                      const std::function<void()>& beat,
                                                                      QList<qsizetype>& atFault)
{
    return ReadingBlocks(rows.size(),
                         {UserParams, 4,
                          [](int i) {
                              return QStringLiteral("update OPERATOR set SHORTNAME = :S%1, FULLNAME = :F%1, "
                                                    "ISVALID = :V%1 where ID = :K%1")
                                  .arg(i);
                          },
                          [&](Query& q, int first, qsizetype row) {
                              BindUser(q, first, rows[row].Listed.StoredKey, rows[row].User);
                          }},
                         beat, atFault);
}

void Statements::UpdateMany(const QList<NamesChange>& rows, const std::function<void()>& beat,
                            QList<qsizetype>& atFault)
{
    static const int batch = RowsFitting(UserParams, UpdateBody, 1);
    const BlockKind kind{UpdateBlock,
                         batch,
                         4,
                         UserParams,
                         UpdateBody,
                         [&](Query& q, int first, qsizetype row) {
                             BindUser(q, first, rows[row].Listed.StoredKey, rows[row].User);
                         },
                         [&](qsizetype row, bool) {
                             // The block does not write ID, but the single update does. Giving it
                             // the stored key as the new one keeps the key unchanged on this path
                             // too.
                             UserInput user = rows[row].User;
                             user.Key = text::FromAnsi(rows[row].Listed.StoredKey);
                             Update(rows[row].Listed, user);
                         }};
    RunBlocks(rows.size(), kind, beat, atFault);
}

void Statements::InsertMany(const QList<UserInput>& users, const std::function<void()>& beat,
                            QList<qsizetype>& atFault)
{
    static const int batch = RowsFitting(InsertParams, InsertBody, 3);
    const BlockKind kind{InsertBlock,
                         batch,
                         6,
                         InsertParams,
                         InsertBody,
                         [&](Query& q, int first, qsizetype row) {
                             // The key is bound three times, once for OPERATOR and once for each
                             // table searched, so that each comparison uses that table's own
                             // column type.
                             const QByteArray key = text::ToAnsi(users[row].Key);
                             BindUser(q, first, key, users[row]);
                             q.SetParamBytes(first + 4, key);
                             q.SetParamBytes(first + 5, key);
                         },
                         [&](qsizetype row, bool) {
                             CheckKeyFree(text::ToAnsi(users[row].Key));
                             Insert(users[row]);
                         }};
    RunBlocks(users.size(), kind, beat, atFault);
}

// Brings the row from now back to row. When the key and names agree, only ISVALID is written;
// otherwise all four values are. A column the image lacks is written as NULL, the same as one that
// was NULL.
void Statements::Revert(const changes::RowImage& now, const changes::RowImage& row)
{
    const QByteArray key = now.Key();
    if (OnlyValidDiffers(now, row)) {
        const changes::Column* c = row.Find("ISVALID");
        Query& query = Use(m_checked ? SetValid_ : SetValidOne);
        if (!c || c->Null)
            query.SetParamNull(0);
        else
            query.SetParamBytes(0, c->Value);
        query.SetParamBytes(1, key);
        return m_checked ? query.ExecSQL() : ExecOne(query);
    }
    Query& query = Use(Revert_);
    const changes::Column* isValid = row.Find("ISVALID");
    query.SetParamBytes(0, row.Key());
    for (const auto& [i, name] : {std::pair{1, "SHORTNAME"}, {2, "FULLNAME"}}) {
        const changes::Column* c = row.Find(name);
        if (!c || c->Null)
            query.SetParamNull(i);
        else
            query.SetParamBytes(i, c->Value);
    }
    if (!isValid || isValid->Null)
        query.SetParamNull(3);
    else
        query.SetParamBytes(3, isValid->Value);
    // The row is looked up by the key it has now, while parameter 0 gives back the former one:
    // after a change from A to B this sets ID to A where ID is B.
    query.SetParamBytes(4, key);
    ExecOne(query);
}

// Builds the image of a new row without reading it back. Its fixed values repeat those of
// InsertBody and must change with them. Columns outside this list do not appear in the image.
changes::RowImage Statements::Inserted(const UserInput& user)
{
    return changes::RowImage{{{"ID", false, true, text::ToAnsi(user.Key)},
                              {"SHORTNAME", false, true, text::ToAnsi(user.ShortName)},
                              {"FULLNAME", false, true, text::ToAnsi(user.FullName)},
                              {"POSTOFFICEID", true, false, {}},
                              {"ISVALID", false, false, QByteArray::number(IsValid(user.Disabled))},
                              {"INSTALL_SHELL", false, false, "1"},
                              {"RUN_EXPLORER", false, false, "1"},
                              {"RUN_WIN_SHELL", false, false, "1"}}};
}

// Starts from the earlier image, so columns that the update does not write keep their earlier
// values.
changes::RowImage Statements::Updated(const changes::RowImage& before, const UserInput& user)
{
    return before.With("ID", text::ToAnsi(user.Key))
        .With("SHORTNAME", text::ToAnsi(user.ShortName))
        .With("FULLNAME", text::ToAnsi(user.FullName))
        .With("ISVALID", QByteArray::number(IsValid(user.Disabled)), false);
}

void Statements::Insert(const UserInput& user)
{
    Query& query = Use(Insert_);
    BindUser(query, user);
    query.ExecSQL();
}

// Finds the row by the key as listed and may give it a new one from user. The count is checked
// each time, whatever m_checked says, so a throw can follow a change already made.
void Statements::Update(const ListedUser& listed, const UserInput& user)
{
    Query& query = Use(Update_);
    BindUser(query, user);
    query.SetParamBytes(4, listed.StoredKey);
    query.ExecSQL();
    ExpectOneRow(query);
}

// The state is parameter 0 and the key parameter 1, the reverse of the block's order.
void Statements::SetValid(const ListedUser& listed, int isValid)
{
    Query& query = Use(m_checked ? SetValid_ : SetValidOne);
    query.SetParam(0, isValid);
    query.SetParamBytes(1, listed.StoredKey);
    m_checked ? query.ExecSQL() : ExecOne(query);
}

void Statements::Delete(const ListedUser& listed)
{
    Query& query = Use(m_checked ? Delete_ : DeleteOne);
    query.SetParamBytes(0, listed.StoredKey);
    m_checked ? query.ExecSQL() : ExecOne(query);
}

// A null except leaves the second parameter unbound, so it must go with a statement that has one
// parameter; an empty but non-null one is still bound. The query is closed before returning, so
// the value is read first.
int Statements::Count(Statement statement, const QByteArray& key, const QByteArray& except)
{
    Query& query = Use(statement);
    query.SetParamBytes(0, key);
    if (!except.isNull())
        query.SetParamBytes(1, except);
    query.Open();
    const int n = query.AsInteger(0);
    query.Close();
    return n;
}

// except is a key to leave out of the search, and its presence selects the statements that take
// two parameters.
References Statements::Naming(const QByteArray& key, const QByteArray& except)
{
    if (except.isNull())
        return {Count(RelayCount, key), Count(StoreWindowCount, key)};
    return {Count(RelayNaming, key, except), Count(StoreWindowNaming, key, except)};
}

void Statements::CheckKeyFree(const QByteArray& key, const QByteArray& own)
{
    if (const References records = Naming(key, own); records.Total() > 0)
        throw KeyNamedByRecords(records);
}

bool Statements::KeyTaken(const QByteArray& key)
{
    // The records are searched only when no OPERATOR row has the key, since either finding is
    // enough.
    return Count(OperatorCount, key) > 0 || Naming(key).Total() > 0;
}

Cascades Statements::FindCascades()
{
    Cascades cascades;
    Query& query = Use(ForeignKeys);
    for (query.Open(); !query.Eof(); query.Next()) {
        // Trimmed because system tables may pad names with blanks, and "RELAY" followed by blanks
        // would not equal "RELAY".
        const QByteArray table = Trimmed(query.AsBytes(0));
        const QByteArray column = Trimmed(query.AsBytes(1));
        // Keys with another delete rule are passed over, so a flag stays at its initial value
        // unless a cascading key on exactly that table and column is found.
        if (Trimmed(query.AsBytes(2)) != "CASCADE")
            continue;
        if (table == "RELAY" && column == "OPERATORID")
            cascades.Relay = true;
        if (table == "STORE_WINDOW" && column == "STOREOPERATORID")
            cascades.StoreWindow = true;
    }
    query.Close();
    return cascades;
}

} // namespace operators
