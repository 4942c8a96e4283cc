/*
 * Converts text between single-byte Windows-1251 and Qt's UTF-16, and trims blanks from either
 * form. Both directions read one shared pair of lookup tables, which iconv fills on first use and
 * which do not change afterwards. Decoding indexes the forward table by byte; encoding and the
 * check for encodable text go through the reverse table in Encode.
 */
#include "text.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace text {
namespace {

struct CodePage
{
    std::array<char16_t, 256> toUnicode{};
    // Reverse map for U+0000..U+FFFF; 0 means "not in the code page" except for U+0000 itself.
    std::array<unsigned char, 0x10000> fromUnicode{};

    CodePage()
    {
        iconv_t cd = iconv_open("UTF-16LE", "CP1251");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv: CP1251 is not available");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char out[8];
            char* inPtr = &in;
            char* outPtr = out;
            size_t inLeft = 1, outLeft = sizeof out;
            // Null buffers put the descriptor back in its initial state, so a byte that failed
            // leaves nothing behind for the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            char16_t ch = static_cast<char16_t>(b); // unassigned byte: C1 control of the same value
            if (r != static_cast<size_t>(-1) && outLeft == sizeof out - 2)
                ch = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                           (static_cast<unsigned char>(out[1]) << 8));
            toUnicode[b] = ch;
        }
        iconv_close(cd);
        // Runs downwards so that the lowest byte would win if two bytes shared a character.
        for (int b = 255; b >= 0; --b)
            fromUnicode[toUnicode[b]] = static_cast<unsigned char>(b);
    }
};

const CodePage& Cp1251()
{
    // Built on the first call, once even with several threads. If the constructor throws, the next
    // call tries again.
    static const CodePage cp;
    return cp;
}

inline bool Encode(const CodePage& cp, char16_t ch, unsigned char& out)
{
    out = cp.fromUnicode[ch];
    // A 0 from the table is a real result for U+0000 alone; for any other character it means there
    // is no byte.
    return out != 0 || ch == 0;
}

} // namespace

QString FromAnsi(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    // Sized exactly: resize() would round the capacity up, and a long list holds many of these.
    const CodePage& cp = Cp1251();
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* dst = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(cp.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return s;
}

QByteArray ToAnsi(QStringView s, bool* lossless)
{
    const CodePage& cp = Cp1251();
    QByteArray out(s.size(), Qt::Uninitialized);
    qsizetype n = 0;
    bool ok = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        unsigned char b;
        if (!Encode(cp, s[i].unicode(), b)) {
            b = '?';
            ok = false;
            // A surrogate pair is one character: one '?' for it.
            if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
                ++i;
        }
        out[n++] = static_cast<char>(b);
    }
    // Each surrogate pair shrank to one '?', so the result can be shorter than the input: "A" plus
    // one pair is 3 units in, 2 bytes out.
    out.truncate(n);
    if (lossless)
        *lossless = ok;
    return out;
}

bool IsAnsi(QStringView s)
{
    const CodePage& cp = Cp1251();
    for (QChar ch : s) {
        unsigned char b;
        if (!Encode(cp, ch.unicode(), b))
            return false;
    }
    return true;
}

QString Trim(QStringView s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.mid(begin, end - begin).toString();
}

QByteArrayView Trim(QByteArrayView s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32)
        --end;
    // The result points into the caller's bytes and must not outlive them. Input of blanks alone
    // gives an empty view.
    return s.sliced(begin, end - begin);
}

} // namespace text
