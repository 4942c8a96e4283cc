/*
 * Tells whether a listed user matches the search text, working on the Windows-1251 bytes of the
 * grid's cells. The constructor encodes and folds the text once; Matches then hands the cells of
 * the searched columns to Contains, which folds them byte by byte through the same table as it
 * compares.
 */
#include "userfilter.h"

#include "ansitext.h"
#include "usercolumns.h"
#include "usergrid.h"

#include <array>

namespace {

// Windows-1251 bytes folded for the search: Latin and Cyrillic capitals to small letters, «Ё» and «ё»
// to «е».
const std::array<unsigned char, 256>& Fold()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = static_cast<unsigned char>(b);
        for (int b = 'A'; b <= 'Z'; ++b)
            t[b] = static_cast<unsigned char>(b + 32);
        for (int b = 0xC0; b <= 0xDF; ++b) // А..Я
            t[b] = static_cast<unsigned char>(b + 32);
        // The loop above has already sent Е (0xC5) to 0xE5, so «елка» finds «Ёлка» and the
        // reverse.
        t[0xA8] = t[0xB8] = 0xE5; // Ё, ё: е
        // The other capitals of the code page's Cyrillic: Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ.
        const std::pair<int, int> pairs[] = {
            {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
            {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
        for (const auto& [upper, lower] : pairs)
            t[upper] = static_cast<unsigned char>(lower);
        return t;
    }();
    return table;
}

} // namespace

UserFilter::UserFilter(const QString& text, bool matchPasswords) : m_matchPasswords(matchPasswords)
{
    m_empty = text.isEmpty();
    bool lossless = true;
    m_needle = text::ToAnsi(text, &lossless);
    m_impossible = !lossless;
    const auto& fold = Fold();
    for (char& c : m_needle)
        c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
}

// Tries the starts at which the whole needle fits: 3 bytes in a cell of 5 give starts 0 to 2, a
// shorter cell none. Bytes are read as unsigned because a Cyrillic one in a signed char would
// index the table below zero.
bool UserFilter::Contains(QByteArrayView haystack) const
{
    const auto& fold = Fold();
    const qsizetype n = m_needle.size();
    const auto* needle = reinterpret_cast<const unsigned char*>(m_needle.constData());
    const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
    for (qsizetype start = 0; start + n <= haystack.size(); ++start) {
        qsizetype i = 0;
        while (i < n && fold[h[start + i]] == needle[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

bool UserFilter::Matches(const UserGrid& grid, int row) const
{
    if (m_empty)
        return true;
    if (m_impossible || !grid.IsUserRow(row))
        return false;
    // A hidden password's cell holds the mask, so without the flag a search for * would find
    // masked rows.
    for (const usercolumns::Column& c : usercolumns::Columns)
        if ((c.Searched == usercolumns::Search::Yes ||
             (c.Searched == usercolumns::Search::WhileKeysShown && m_matchPasswords)) &&
            Contains(grid.CellBytes(c.Grid, row)))
            return true;
    return false;
}
