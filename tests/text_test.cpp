#include "ansitext.h"

#include "printers.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

TEST(Text, EveryByteDecodesAndEncodesBackToItself)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString decoded = text::FromAnsi(all);
    // One UTF-16 unit per byte; with the way back also exact, no two bytes can share a character.
    ASSERT_EQ(decoded.size(), 256);
    bool lossless = false;
    EXPECT_EQ(text::ToAnsi(decoded, &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(Text, CyrillicLettersHaveTheirWindows1251Bytes)
{
    struct Case
    {
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {u"А", "\xC0"}, {u"Я", "\xDF"}, {u"а", "\xE0"},
        {u"я", "\xFF"}, {u"Ё", "\xA8"}, {u"ё", "\xB8"},
        {u"№", "\xB9"}, {u"€", "\x88"}, {u"Иван", "\xC8\xE2\xE0\xED"},
    };
    for (const Case& c : cases) {
        const QString s = QString::fromUtf16(c.text);
        EXPECT_EQ(text::ToAnsi(s), QByteArray(c.bytes)) << s.toStdString();
        EXPECT_EQ(text::FromAnsi(c.bytes), s);
    }
}

TEST(Text, UnassignedByteRoundTripsThroughItsC1Control)
{
    EXPECT_EQ(text::FromAnsi("\x98"), QString(QChar(0x98)));
    EXPECT_EQ(text::ToAnsi(QString(QChar(0x98))), QByteArray("\x98"));
}

// The code page is a table in the program; where the system has a converter (the C library's, or
// Windows' own code page 1251), the two agree on every byte it assigns.
#ifdef _WIN32
TEST(Text, TableAgreesWithTheSystemConverter)
{
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[4];
        if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, out, 4) != 1)
            continue; // unassigned there
        EXPECT_EQ(text::FromAnsi(QByteArrayView(&in, 1)), QString(QChar(char16_t(out[0])))) << "byte " << b;
        ++compared;
    }
    EXPECT_GE(compared, 255);
}
#else
TEST(Text, TableAgreesWithTheSystemConverter)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "no CP1251 converter in this C library";
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
            outLeft != sizeof out - 2)
            continue; // unassigned there
        const char16_t expected = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                                        (static_cast<unsigned char>(out[1]) << 8));
        EXPECT_EQ(text::FromAnsi(QByteArrayView(&in, 1)), QString(QChar(expected))) << "byte " << b;
        ++compared;
    }
    iconv_close(cd);
    EXPECT_GE(compared, 255);
}
#endif

TEST(Text, CharactersOutsideTheCodePageAreReported)
{
    const struct
    {
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {u"Straße", "Stra?e"}, // ß is not in Windows-1251
        {u"日本", "??"},       //
        {u"a😀b", "a?b"},       // a surrogate pair is one character
        {u"Ελλάδα", "??????"}, //
    };
    for (const auto& c : cases) {
        const QString s = QString::fromUtf16(c.text);
        // Starts true, so the check below proves that ToAnsi writes false itself.
        bool lossless = true;
        EXPECT_EQ(text::ToAnsi(s, &lossless), QByteArray(c.bytes)) << s.toStdString();
        EXPECT_FALSE(lossless);
        EXPECT_FALSE(text::IsAnsi(s));
    }
    EXPECT_TRUE(text::IsAnsi(u"Ёлкина O'Brien № 5 €"));
}

TEST(Text, TrimRemovesCodes32AndBelowAtBothEnds)
{
    EXPECT_EQ(text::Trim(QStringView(u" \t\r\n\x01 a b \x1f\x20")), QStringLiteral("a b"));
    EXPECT_EQ(text::Trim(QStringView(u"\x00a7 x \x00a0")),
              QStringLiteral("\u00a7 x \u00a0")); // above 32 stays
    EXPECT_EQ(text::Trim(QStringView(u"   ")), QString());
    EXPECT_EQ(text::Trim(QByteArrayView("  \xC8\xE2  ")), QByteArrayView("\xC8\xE2"));
    // 0xA0 is negative where char is signed, so a plain comparison with 32 would trim it.
    EXPECT_EQ(text::Trim(QByteArrayView("\xA0x\xA0")), QByteArrayView("\xA0x\xA0"));
}

} // namespace

#include "texttable.h"

#include <QRegularExpression>
#include <set>

namespace {

// Every text the program shows is in the one table, once, and is Russian; the few that are not are
// the file dialog's filters, the settings file's write failure and the keys' names, which keep their given
// wording, and the databases' menu entries, which only put a path, a login and a name together.
TEST(TextsTable, EveryIdHasOneRussianText)
{
    std::set<int> ids;
    const std::set<std::string> givenInEnglish = {"FilterInterBase", "FilterFirebird",    "UnableToWrite",
                                                  "KeyInsert",       "KeyEnter",          "KeyDelete",
                                                  "DatabaseEntry",   "DatabaseNamedEntry"};
    const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    for (const texts::Entry& e : texts::All()) {
        EXPECT_TRUE(ids.insert(e.Id).second) << e.Name << " twice";
        EXPECT_FALSE(e.Text.isEmpty()) << e.Name;
        EXPECT_EQ(&texts::Text(e.Id), &e.Text) << e.Name;
        if (!givenInEnglish.count(e.Name)) {
            EXPECT_TRUE(e.Text.contains(cyrillic)) << e.Name << ": " << e.Text.toStdString();
        }
    }
    EXPECT_EQ(ids.size(), size_t(texts::Count));
}

// Each text takes exactly the values it says it takes, %1 to %n, each once at least; composing it with
// another number of values is a fault of the program.
TEST(TextsTable, EveryTextTakesTheValuesItDeclares)
{
    // Takes a single digit, so %12 would count as 1.
    const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
    for (const texts::Entry& e : texts::All()) {
        // A set, so a value used twice in a text counts once; two declared values require exactly
        // {1, 2}.
        std::set<int> numbers;
        for (auto it = placeholder.globalMatch(e.Text); it.hasNext();)
            numbers.insert(it.next().captured(1).toInt());
        std::set<int> expected;
        for (int n = 1; n <= e.Placeholders; ++n)
            expected.insert(n);
        EXPECT_EQ(numbers, expected) << e.Name << ": " << e.Text.toStdString();
        if (e.Placeholders > 0) {
            EXPECT_THROW(texts::Compose(e.Id, {}), std::logic_error) << e.Name;
        } else {
            EXPECT_EQ(texts::Compose(e.Id, {}), e.Text) << e.Name;
        }
    }
}

TEST(TextsTable, ComposedTexts)
{
    EXPECT_EQ(texts::TooLongIn(texts::UserShortNameLabel, 20),
              QStringLiteral(
                  "Слишком длинное значение в поле «Короткое имя»: допускается не длиннее 20 символов."));
    for (const auto& [n, form] : {std::pair{1, "1 символа"},
                                  {21, "21 символа"},
                                  {11, "11 символов"},
                                  {111, "111 символов"},
                                  {3, "3 символов"}})
        EXPECT_TRUE(texts::TooLongIn(texts::UserPasswordLabel, n).endsWith(QString::fromUtf8(form) + u'.'))
            << n;
    // A value is put in as it stands, even when it looks like a placeholder itself.
    EXPECT_EQ(texts::DeleteQuestionFor(QStringLiteral("Иванов %1 Иван")),
              QStringLiteral("Удалить Иванов %1 Иван?"));
    EXPECT_EQ(texts::DeleteQuestionTitleFor(QStringLiteral("x")), QStringLiteral("Удаление x"));
    EXPECT_EQ(texts::FoundCountOf(1, 41), QStringLiteral("найдено 1 из 41"));
    // What the list's selection keys did, as a screen reader says it.
    for (const auto& [current, count, said] :
         {std::tuple{std::optional(false), std::optional<int>(), "не выбран"},
          {std::optional(true), std::optional<int>(), "выбран"},
          {std::optional<bool>(), std::optional(21), "выбрано: 21 пользователь"},
          {std::optional(false), std::optional(2), "не выбран, выбрано: 2 пользователя"},
          {std::optional(true), std::optional(5), "выбран, выбрано: 5 пользователей"}})
        EXPECT_EQ(texts::SelectionSaid(current, count), QString::fromUtf8(said));
}

// A count agrees with its noun as Russian agrees them.
TEST(TextsTable, CountsAgreeWithTheirNouns)
{
    // The last two digits decide first: 11 to 14 take the third form, so 111 does too. Otherwise a
    // last digit of 1 takes the first form (21, 101), 2 to 4 the second (22), and the rest the
    // third.
    for (const auto& [n, users] : {std::pair{0, "0 пользователей"},
                                   {1, "1 пользователь"},
                                   {2, "2 пользователя"},
                                   {4, "4 пользователя"},
                                   {5, "5 пользователей"},
                                   {11, "11 пользователей"},
                                   {12, "12 пользователей"},
                                   {14, "14 пользователей"},
                                   {21, "21 пользователь"},
                                   {22, "22 пользователя"},
                                   {101, "101 пользователь"},
                                   {111, "111 пользователей"},
                                   {1000000, "1000000 пользователей"}})
        EXPECT_EQ(texts::CountOf(n, texts::Users), QString::fromUtf8(users)) << n;
    EXPECT_EQ(texts::LoadingCount(1), QStringLiteral("Загрузка списка: 1 пользователь"));
    EXPECT_EQ(texts::LoadingCount(23), QStringLiteral("Загрузка списка: 23 пользователя"));
}

} // namespace
