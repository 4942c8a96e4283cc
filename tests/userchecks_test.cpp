/*
 * Checks what may be typed, pasted, generated and searched for a user, against a UserGrid filled
 * in memory. The grid is what the checks share: its keys decide which passwords are taken, its
 * loaded capacities how long a text may be, and its current row which password an edit may keep.
 * So each test first hands the grid a load, by Apply or a fill helper, and then calls the code
 * under test; a grid without sizes sets no limits. Where the order of draws matters, the tests
 * pass their own draw function instead of the random generator.
 */
#include "gridfill.h"
#include "printers.h"
#include "userchecks.h"
#include "usergrid.h"

#include <gtest/gtest.h>

namespace {

// Gives the grid one row per key, in the given order and with the same names for all. `current`
// counts from 1 and becomes the load's target row; of `sizes` only the capacities are used, its
// rows are ignored.
void FillKeys(UserGrid& grid, const QStringList& keys, int current, const LoadedUsers& sizes = {})
{
    LoadedUsers load;
    for (const QString& key : keys)
        load.Rows.Append(text::ToAnsi(key), "s", "f", 1, false);
    load.Capacity = sizes.Capacity;
    load.Target = current;
    // The load is moved into the grid, so its fields must all be set before this call.
    grid.Apply(std::move(load), true);
}

// Only the first fault is reported: with all three fields empty the short name's message comes
// back, and with just a short name given, the full name's.
TEST(ValidateInput, ChecksInOrderWithTheirMessages)
{
    UserGrid grid;
    // Row 2, with the key "Пароль", is the current one: Editing accepts that password as the
    // user's own, Adding reports it as taken.
    FillKeys(grid, {"111", "Пароль", "333"}, 2);
    const QString duplicate = QStringLiteral("Пользователь с таким паролем уже существует.");
    const struct
    {
        const char* name;
        // Blanks are treated differently by field and by check: a name of blanks counts as
        // missing, a password of blanks does not. For uniqueness the password is compared trimmed,
        // so " \t333  " collides with the listed "333".
        UserInput input;
        userchecks::Mode mode;
        QString message;
    } cases[] = {
        {"all empty: only the first message",
         {"", "", "", false},
         userchecks::Adding,
         "Не заданно короткое имя."},
        {"no full name", {"s", "", ""}, userchecks::Adding, "Не заданно полное имя."},
        {"no password", {"s", "f", ""}, userchecks::Adding, "Пароль не может быть пустым."},
        {"a short name of blanks is none", {" \t", "f", "p"}, userchecks::Adding, "Не заданно короткое имя."},
        {"a full name of blanks is none", {"s", "  ", "p"}, userchecks::Adding, "Не заданно полное имя."},
        {"a password of blanks is one", {"s", "f", "   "}, userchecks::Adding, ""},
        {"blanks around names are kept", {" s ", " f ", "  new  "}, userchecks::Adding, ""},
        {"fresh password", {"s", "f", "444"}, userchecks::Adding, ""},
        {"taken password", {"s", "f", "111"}, userchecks::Adding, duplicate},
        {"taken password with blanks", {"s", "f", " \t333  "}, userchecks::Adding, duplicate},
        {"case matters", {"s", "f", "пароль"}, userchecks::Adding, ""},
        {"editing skips the current row", {"s", "f", "Пароль"}, userchecks::Editing, ""},
        {"adding does not skip it", {"s", "f", "Пароль"}, userchecks::Adding, duplicate},
        {"editing to another user's password", {"s", "f", "111"}, userchecks::Editing, duplicate},
        {"short name outside Windows-1251",
         {"Straße", "f", "p"},
         userchecks::Adding,
         "Короткое имя содержит символы, которые нельзя сохранить в базе данных (допустимы русские и "
         "латинские "
         "буквы, цифры и знаки)."},
        {"full name outside Windows-1251",
         {"s", "日本", "p"},
         userchecks::Adding,
         "Полное имя содержит символы"},
        {"password outside Windows-1251 comes before uniqueness",
         {"s", "f", "111😀"},
         userchecks::Adding,
         "Пароль содержит символы"},
    };
    for (const auto& c : cases) {
        const QString got = userchecks::Validate(c.input, grid, c.mode);
        // Acceptance needs its own comparison: every string starts with the empty one, so
        // startsWith would let any refusal pass here.
        if (c.message.isEmpty())
            EXPECT_EQ(got, QString()) << c.name;
        else
            EXPECT_TRUE(got.startsWith(c.message)) << c.name << ": " << got.toStdString();
    }
}

// The columns' sizes come from the last load; text longer than its column is refused here, after the
// Windows-1251 check and before the uniqueness check, instead of by the server after the dialog closed.
TEST(ValidateInput, TextLongerThanItsColumnIsRefusedNamingFieldAndLimit)
{
    UserGrid grid;
    LoadedUsers sizes;
    sizes.Capacity = {20, 21, 3}; // short name, full name, key
    FillKeys(grid, {"111"}, 1, sizes);
    const struct
    {
        const char* name;
        // Length is counted on the text as typed: " ab " makes 4 characters against the key's
        // limit of 3, though trimmed it would be 2.
        UserInput input;
        // The limits of 20 and 21 also bring out both forms of the noun: "20 символов" but "21
        // символа".
        QString message;
    } cases[] = {
        {"exactly the limits", {QString(20, u'Я'), QString(21, u'ё'), "abc"}, ""},
        {"short name one over",
         {QString(21, u'Я'), "f", "p"},
         "Слишком длинное значение в поле «Короткое имя»: допускается не длиннее 20 символов."},
        {"full name one over",
         {"s", QString(22, u'f'), "p"},
         "Слишком длинное значение в поле «Полное имя»: допускается не длиннее 21 символа."},
        {"password one over",
         {"s", "f", "abcd"},
         "Слишком длинное значение в поле «Пароль»: допускается не длиннее 3 символов."},
        {"blanks count: they are stored", {"s", "f", " ab "}, "Слишком длинное значение в поле «Пароль»"},
        {"a taken password that is also too long: length first", {"s", "f", "1111"}, "Слишком длинное"},
        {"characters outside Windows-1251 first",
         {QString(21, u'ß'), "f", "p"},
         "Короткое имя содержит символы"},
    };
    for (const auto& c : cases) {
        const QString got = userchecks::Validate(c.input, grid, userchecks::Adding);
        if (c.message.isEmpty())
            EXPECT_EQ(got, QString()) << c.name;
        else
            EXPECT_TRUE(got.startsWith(c.message)) << c.name << ": " << got.toStdString();
    }
    UserGrid unknown; // never loaded: no limits known
    FillKeys(unknown, {"111"}, 1);
    // FillKeys got no sizes, so the capacities keep their defaults, which Validate takes as no
    // limit: even 500 letters pass.
    EXPECT_EQ(userchecks::Validate({QString(500, u's'), "f", "p"}, unknown, userchecks::Adding), QString());
}

TEST(ValidateInput, EmptyListHasOneEmptyKey)
{
    // The empty list's single row has an empty key, which a password of blanks matches once trimmed.
    UserGrid empty;
    FillKeys(empty, {}, 1);
    EXPECT_EQ(userchecks::Validate({"s", "f", "p"}, empty, userchecks::Adding), QString());
    // Three blanks get past the check for an empty password, which does not trim, and fail at
    // uniqueness, which does. In a list that has users the same password is accepted.
    EXPECT_EQ(userchecks::Validate({"s", "f", "   "}, empty, userchecks::Adding),
              QStringLiteral("Пользователь с таким паролем уже существует."));
}

} // namespace

#include "newoffice.h"
#include "passwordgen.h"
#include "texttable.h"

#include <string_view>

#include <set>

namespace {

TEST(PasswordGenerator, DrawsEveryCharacterOfItsAlphabetAndNothingElse)
{
    const QString alphabet = QString::fromLatin1(passwordgen::Alphabet);
    // Characters easily taken for one another, such as 0 and O or 1 and l, and Latin letters
    // shaped like Cyrillic ones, such as B, H and P: a password read off paper must not be
    // ambiguous.
    for (const char* lookAlike : {"0", "O", "o", "1", "l", "I", "i", "A", "B", "C", "E", "H",
                                  "K", "M", "P", "T", "X", "Y", "a", "c", "e", "p", "x", "y"})
        EXPECT_FALSE(alphabet.contains(QLatin1String(lookAlike))) << lookAlike;
    std::set<QChar> seen;
    std::set<QString> passwords;
    // The number of draws matters: the test expects every character of the alphabet to turn up,
    // which random drawing makes practically certain only over many passwords.
    for (int i = 0; i < 1000; ++i) {
        const QString p = passwordgen::Generate(passwordgen::PreferredLength);
        ASSERT_EQ(p.size(), passwordgen::PreferredLength);
        for (QChar c : p) {
            ASSERT_TRUE(alphabet.contains(c)) << p.toStdString();
            seen.insert(c);
        }
        passwords.insert(p);
    }
    // Each character seen was asserted to be in the alphabet, so equal counts mean that all of it
    // was drawn. This also requires that the alphabet holds no character twice.
    EXPECT_EQ(seen.size(), size_t(alphabet.size()));
    EXPECT_EQ(passwords.size(), 1000u);
}

// The password fits the key column and is nobody's in the list; the save's check still decides.
TEST(PasswordGenerator, FitsTheColumnAndAvoidsListedPasswords)
{
    UserGrid grid;
    LoadedUsers load;
    load.Rows.Append("taken123", "s", "f", 1, false);
    load.Rows.Append(" spaced7 ", "s", "f", 1, false);
    load.Capacity = {20, 60, 8};
    grid.Apply(std::move(load), true);
    // The first two draws are refused, "spaced7" because the listed " spaced7 " is compared
    // without its blanks; the third is free. The list holds no fourth, so the generator must stop
    // there.
    QStringList drawn{"taken123", "spaced7", "fresh678"};
    QList<int> lengths;
    const QString p = passwordgen::GenerateFor(grid, [&](int length) {
        lengths << length;
        return drawn.takeFirst();
    });
    EXPECT_EQ(p, QStringLiteral("fresh678"));
    // Each attempt, the repeated ones included, asks for the 8 characters that the key column
    // holds.
    EXPECT_EQ(lengths, (QList<int>{8, 8, 8}));
    UserGrid unknown; // never loaded: the preferred length
    EXPECT_EQ(passwordgen::GenerateFor(unknown).size(), passwordgen::PreferredLength);
}

// A key column of one character whose every password is taken: the generator gives up and says why,
// instead of drawing for ever.
TEST(PasswordGenerator, GivesUpWhenEveryPasswordThatFitsIsTaken)
{
    UserGrid grid;
    LoadedUsers load;
    // With a key column of one character, a row for each character of the alphabet leaves no
    // password free.
    for (const char c : std::string_view(passwordgen::Alphabet))
        load.Rows.Append(QByteArray(1, c), "s", "f", 1, false);
    load.Capacity = {20, 60, 1};
    grid.Apply(std::move(load), true);
    try {
        passwordgen::GenerateFor(grid);
        // Reached only when nothing was thrown; without it the test would pass on a generator that
        // hands out a taken password.
        ADD_FAILURE() << "a password was found";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), texts::Format(texts::PasswordsExhausted, QStringLiteral("1")));
    }
}

// Lines pasted for a new office each get a password nobody else has; once the key column holds no more,
// the lines left say so instead of drawing for ever, and the generator's own refusal reaches the line.
TEST(PasswordGenerator, LinesOfANewOfficeStopDrawingWhenTheColumnIsFull)
{
    const std::string_view alphabet(passwordgen::Alphabet);
    // Makes a grid whose key column holds one character and whose listed passwords are the
    // characters of `taken`.
    const auto gridTaking = [](std::string_view taken) {
        auto grid = std::make_unique<UserGrid>();
        LoadedUsers load;
        for (const char c : taken)
            load.Rows.Append(QByteArray(1, c), "s", "f", 1, false);
        load.Capacity = {20, 60, 1};
        grid->Apply(std::move(load), true);
        return grid;
    };
    const QString exhausted = texts::Format(texts::PasswordsExhausted, QStringLiteral("1"));
    const QString people = QStringLiteral("a\tA\nb\tB\nc\tC\n");
    // Draws without looking at the grid, so Read itself has to turn down passwords that are listed
    // or already given to an earlier line.
    const auto draw = [] { return passwordgen::Generate(1); };

    const auto twoFree = gridTaking(alphabet.substr(2)); // two passwords left for three lines
    QStringList passwords;
    const QList<newoffice::Line> lines =
        newoffice::Read(people, *twoFree, newoffice::ListedKeys(*twoFree), passwords, draw).Lines;
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].Problem, QString());
    EXPECT_EQ(lines[1].Problem, QString());
    // The draws are random, so which line gets which of the two free characters is open; only
    // their difference is certain.
    EXPECT_NE(lines[0].User.Key, lines[1].User.Key);
    // A line left without a password keeps an empty key and carries the reason as its problem, and
    // one such line is enough to make AllPass false.
    EXPECT_EQ(lines[2].Problem, exhausted);
    EXPECT_EQ(lines[2].User.Key, QString());
    EXPECT_FALSE(newoffice::AllPass(lines));

    const auto full = gridTaking(alphabet); // the generator itself gives up
    // Read keeps the passwords it finds in this list from an earlier call, so those drawn for the
    // other grid must go first.
    passwords.clear();
    for (const newoffice::Line& line :
         newoffice::Read(people, *full, newoffice::ListedKeys(*full), passwords, draw).Lines)
        EXPECT_EQ(line.Problem, exhausted);
}

// Rows pasted from a spreadsheet: the first two cells are the names, empty cells at a row's end are
// none, further cells are left out (and said once); a paste of more lines than one step takes is read
// up to the limit and counted whole; a password the server refused is drawn again.
TEST(NewOffice, LinesAreReadAsASpreadsheetGivesThem)
{
    UserGrid grid;
    gridfill::Fill(grid, {{"Taken", "Listed user", "listed"}});
    const newoffice::ListedKeys listed(grid);
    int draws = 0;
    const auto draw = [&] {
        // The number in a password is the count of draws so far. The first draw gives the listed
        // user's password and is refused, so the first line ends up with "p2".
        return ++draws == 1 ? QStringLiteral("listed") : QStringLiteral("p%1").arg(draws);
    };
    QStringList passwords;
    const newoffice::Reading r = newoffice::Read(
        QStringLiteral("a\tA\t\t\nb\tB\tOffice 2\r\n\n c ; C \nonly\t\n"), grid, listed, passwords, draw);
    ASSERT_EQ(r.Lines.size(), 4);
    EXPECT_EQ(r.LinesInText, 4);
    EXPECT_TRUE(r.ColumnsLeftOut);
    const struct
    {
        int number;
        const char* shortName;
        const char* fullName;
        QString problem;
    } expected[] = {{1, "a", "A", {}},
                    {2, "b", "B", {}},
                    {4, "c", "C", {}},
                    {5, "only", "", texts::Text(texts::NewOfficeTwoFields)}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.Lines[i].Number, expected[i].number);
        EXPECT_EQ(r.Lines[i].User.ShortName, QString::fromUtf8(expected[i].shortName));
        EXPECT_EQ(r.Lines[i].User.FullName, QString::fromUtf8(expected[i].fullName));
        EXPECT_EQ(r.Lines[i].Problem, expected[i].problem) << i;
    }
    // Four lines, four passwords: the line that lacks its full name uses one up as well, "p5".
    EXPECT_EQ(passwords, (QStringList{"p2", "p3", "p4", "p5"})); // never the listed user's

    // Read again: the passwords stay, but one the server refused.
    const newoffice::Reading again = newoffice::Read(QStringLiteral("a\tA\nb\tB\n"), grid, listed, passwords,
                                                     draw, {QStringLiteral("p3")});
    EXPECT_FALSE(again.ColumnsLeftOut);
    // Five draws were made before, so the refused "p3" is replaced by the sixth, "p6", while the
    // first line keeps "p2". Only two entries are compared, as the text now has two lines.
    EXPECT_EQ(passwords.mid(0, 2), (QStringList{"p2", "p6"}));

    QString many;
    for (int i = 0; i < newoffice::MaxLines + 5; ++i)
        many += QStringLiteral("u%1;User %1\n").arg(i);
    passwords.clear();
    const newoffice::Reading big = newoffice::Read(many, grid, listed, passwords, draw);
    EXPECT_EQ(big.Lines.size(), newoffice::MaxLines);
    // The count goes on past the limit, so a caller can tell that 5 lines were not read.
    EXPECT_EQ(big.LinesInText, newoffice::MaxLines + 5);
    EXPECT_TRUE(newoffice::AllPass(big.Lines));
}

// A retry after another administrator changed the user starts from the row as it now is, keeps only
// what the administrator changed, and names the fields both changed differently.
TEST(UserRetry, KeepsWhatWasTypedOnlyWhereItWasChanged)
{
    using userchecks::Conflict;
    // The row as the dialog first showed it. Retry measures both sides against it: a field typed
    // differently wins, one left alone follows the row as it now is.
    const UserInput shown{QStringLiteral("Ivanov"), QStringLiteral("Ivan Ivanov"), QStringLiteral("k1"),
                          false};
    const struct
    {
        const char* name;
        // Fields are merged one by one. In "both renamed differently" the short name was not
        // touched here and becomes "Ivanov2", the full name stays "Mine", and the flag set here
        // stays true.
        UserInput typed, now, merged;
        // A conflict needs both sides to differ from the shown value and from each other, so two
        // equal renames give none. It holds the field, then the other administrator's value, then
        // the one typed here.
        QList<Conflict> conflicts;
    } cases[] = {
        {"disabled elsewhere, renamed here",
         {"Ivanov", "Ivan I. Ivanov", "k1", false},
         {"Ivanov", "Ivan Ivanov", "k1", true},
         {"Ivanov", "Ivan I. Ivanov", "k1", true},
         {}},
        {"both renamed alike",
         {"Ivanov", "Ivan P.", "k1", false},
         {"Ivanov", "Ivan P.", "k1", false},
         {"Ivanov", "Ivan P.", "k1", false},
         {}},
        {"both renamed differently",
         {"Ivanov", "Mine", "k1", true},
         {"Ivanov2", "Theirs", "k1", false},
         {"Ivanov2", "Mine", "k1", true},
         {Conflict{Conflict::FullName, "Theirs", "Mine"}}},
        {"untouched here", shown, {"I", "F", "k1", true}, {"I", "F", "k1", true}, {}},
    };
    for (const auto& c : cases) {
        // Retry hands the conflicts back through this argument, so each case starts with an empty
        // list.
        QList<Conflict> conflicts;
        EXPECT_EQ(userchecks::Retry(shown, c.typed, c.now, conflicts), c.merged) << c.name;
        EXPECT_EQ(conflicts, c.conflicts) << c.name;
    }
}

} // namespace

#include "userfilter.h"

namespace {

TEST(UserFilter, FindsTextInNamesWithoutCaseAndWithYoAsYe)
{
    UserGrid grid;
    gridfill::Fill(grid, {{"Ёлкина", "Ёлкина Анна", "pw-Alpha"},
                          {"Петров", "Петров Пётр", "Secret9"},
                          {"admin", "ADMINISTRATOR", "x"},
                          {"Ђорђе", "Serbian name", "y"}});
    const struct
    {
        // The text is looked for literally, anywhere in a name: "istr" finds ADMINISTRATOR, "*" is
        // no wildcard and finds nothing, and the empty text matches every user.
        const char* text;
        // Passwords are searched only when this is set: "secret" finds row 2 by its password
        // "Secret9" with it and nothing without it.
        bool passwords;
        std::vector<int> rows;
    } cases[] = {
        {"", false, {1, 2, 3, 4}}, {"елк", false, {1}},   {"ЁЛК", false, {1}},         {"пётр", false, {2}},
        {"петр", false, {2}},      {"Admin", false, {3}}, {"istr", false, {3}},        {"анна", false, {1}},
        {"ђорђе", false, {4}},     {"secret", false, {}}, {"secret", true, {2}},       {"ALPHA", true, {1}},
        {"*", false, {}},          {"日本", false, {}},   {"Петров Пётр!", false, {}},
    };
    for (const auto& c : cases) {
        const UserFilter filter(QString::fromUtf8(c.text), c.passwords);
        std::vector<int> rows;
        // Users' rows start at 1, so row 0 is left out; the four users filled in above are rows 1
        // to 4.
        for (int r = 1; r < grid.RowCount(); ++r)
            if (filter.Matches(grid, r))
                rows.push_back(r);
        EXPECT_EQ(rows, c.rows) << c.text << (c.passwords ? " (passwords shown)" : "");
    }
}

} // namespace
