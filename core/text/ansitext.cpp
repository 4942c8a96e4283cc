#include "ansitext.h"

#include <array>

namespace text {
namespace {

// Windows-1251 above ASCII. The one byte the code page leaves unassigned (0x98) maps to the C1 control
// of the same value, as Windows does, so that every byte read from the database comes back unchanged.
constexpr std::array<char16_t, 128> High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, //
};

struct CodePage
{
    std::array<char16_t, 256> toUnicode{};
    // Reverse map for U+0000..U+FFFF; 0 means "not in the code page" except for U+0000 itself.
    std::array<unsigned char, 0x10000> fromUnicode{};

    CodePage()
    {
        for (int b = 0; b < 256; ++b)
            toUnicode[b] = b < 128 ? static_cast<char16_t>(b) : High[b - 128];
        for (int b = 255; b >= 0; --b)
            fromUnicode[toUnicode[b]] = static_cast<unsigned char>(b);
    }
};

const CodePage& Cp1251()
{
    static const CodePage cp;
    return cp;
}

inline bool Encode(const CodePage& cp, char16_t ch, unsigned char& out)
{
    out = cp.fromUnicode[ch];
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
    return s.sliced(begin, end - begin);
}

} // namespace text
