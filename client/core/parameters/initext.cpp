// Follows the settings library's INI reader step by step, so that a file
// reads the same as before in every respect but the typed values.
#include "parameters/initext.h"

#include <QTextCodec>

#include <algorithm>

namespace Vellora {

namespace {

bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexDigitValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// One logical line: a quoted value or an escaped line break carries it on
// over more than one physical line; comment lines are passed over.
struct Line
{
    int start = 0;
    int length = 0;
    int equals = -1;  // the first "=" outside quotes
};

bool nextLine(const QByteArray& data, int& pos, Line& line)
{
    const int size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    line.start = pos;
    while (line.start < size && isLineSpace(data.at(line.start)))
        ++line.start;

    int i = line.start;
    while (i < size) {
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == line.start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isLineSpace(data.at(i)))
                    ++i;
                line.start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.length = i - line.start;
    return line.length > 0;
}

// A key or section name: one character per byte, "\" for "/", and "%XX" or
// "%UXXXX" for any character.
QString unescapedKey(const QByteArray& data, int from, int to)
{
    QString key;
    int i = from;
    while (i < to) {
        const char c = data.at(i);
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            key += QLatin1Char(c);
            ++i;
            continue;
        }
        const bool wide = data.at(i + 1) == 'U';
        const int firstDigit = wide ? i + 2 : i + 1;
        const int digits = wide ? 4 : 2;
        bool ok = false;
        const int code = firstDigit + digits <= to ? data.mid(firstDigit, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            key += QLatin1Char('%');
            ++i;
            continue;
        }
        key += QChar(code);
        i = firstDigit + digits;
    }
    return key;
}

void chopTrailingSpaces(QString& text, int limit)
{
    int n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

QChar simpleEscape(char c)
{
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                       {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    for (const auto& escape : kEscapes) {
        if (c == escape[0])
            return QLatin1Char(escape[1]);
    }
    return QChar();
}

// The writer's own marks on a text: "@@" for a leading "@", and "@String(...)"
// around a text that holds a NUL character.
QString writtenText(const QString& piece)
{
    if (piece.startsWith(QLatin1String("@@")))
        return piece.mid(1);
    if (piece.startsWith(QLatin1String("@String(")) && piece.endsWith(QLatin1Char(')')))
        return piece.mid(8, piece.size() - 9);
    return piece;
}

// The pieces of a value: quotes and escapes resolved, split at unquoted
// commas, spaces around unquoted pieces dropped.
class ValueReader
{
public:
    ValueReader(const QByteArray& data, int from, int to, QTextCodec* codec)
        : m_data(data), m_i(from), m_to(to), m_codec(codec)
    {}

    QStringList pieces()
    {
        skipSpaces();
        while (m_i < m_to) {
            const char c = m_data.at(m_i);
            if (c == '\\') {
                if (!readEscape())
                    return finished();
            } else if (c == '"') {
                ++m_i;
                m_pieceQuoted = true;
                m_inQuotes = !m_inQuotes;
                if (!m_inQuotes)
                    skipSpaces();
            } else if (c == ',' && !m_inQuotes) {
                endPiece();
                ++m_i;
                skipSpaces();
            } else {
                readRun();
            }
        }
        if (!m_pieceQuoted)
            chopTrailingSpaces(m_piece, m_chopLimit);
        return finished();
    }

private:
    void skipSpaces()
    {
        while (m_i < m_to && (m_data.at(m_i) == ' ' || m_data.at(m_i) == '\t'))
            ++m_i;
        m_chopLimit = m_piece.size();
    }

    // Bytes up to the next backslash, quote or comma.
    void readRun()
    {
        int end = m_i + 1;
        while (end < m_to && m_data.at(end) != '\\' && m_data.at(end) != '"' && m_data.at(end) != ',')
            ++end;
        const char* bytes = m_data.constData() + m_i;
        m_piece += m_codec ? m_codec->toUnicode(bytes, end - m_i) : QString::fromLatin1(bytes, end - m_i);
        m_i = end;
    }

    // False when the value ends inside the escape. An escaped line break
    // joins the lines; any other escaped character is dropped.
    bool readEscape()
    {
        if (++m_i >= m_to)
            return false;
        const char c = m_data.at(m_i++);
        const QChar simple = simpleEscape(c);
        if (!simple.isNull()) {
            m_piece += simple;
            m_chopLimit = m_piece.size();
            return true;
        }
        if (c == 'x') {
            if (m_i >= m_to)
                return false;
            if (isHexDigit(m_data.at(m_i)))
                return readNumber(4, isHexDigit);
        } else if (c >= '0' && c <= '7') {
            --m_i;  // the first of its digits
            return readNumber(3, [](char d) { return d >= '0' && d <= '7'; });
        } else if (c == '\n' || c == '\r') {
            if (m_i < m_to) {
                const char next = m_data.at(m_i);
                if ((next == '\n' || next == '\r') && next != c)
                    ++m_i;
            }
        }
        m_chopLimit = m_piece.size();
        return true;
    }

    // A character by its code, as many digits as there are; false when the
    // value ends with it.
    bool readNumber(int bitsPerDigit, bool (*isDigit)(char))
    {
        quint32 code = 0;
        while (m_i < m_to && isDigit(m_data.at(m_i)))
            code = (code << bitsPerDigit) + static_cast<quint32>(hexDigitValue(m_data.at(m_i++)));
        m_piece += QChar(static_cast<ushort>(code & 0xffff));
        if (m_i >= m_to)
            return false;
        m_chopLimit = m_piece.size();
        return true;
    }

    void endPiece()
    {
        if (!m_pieceQuoted)
            chopTrailingSpaces(m_piece, m_chopLimit);
        m_pieces.append(m_piece);
        m_piece.clear();
        m_pieceQuoted = false;
    }

    QStringList finished()
    {
        m_pieces.append(m_piece);
        for (QString& piece : m_pieces)
            piece = writtenText(piece);
        return m_pieces;
    }

    const QByteArray& m_data;
    int m_i;
    const int m_to;
    QTextCodec* const m_codec;
    QStringList m_pieces;
    QString m_piece;
    int m_chopLimit = 0;
    bool m_inQuotes = false;
    bool m_pieceQuoted = false;
};

QString sectionName(QByteArray name)
{
    name = name.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
    return unescapedKey(name, 0, name.size()) + QLatin1Char('/');
}

// The text of each section, its parts joined where a section comes back.
QMap<QString, QByteArray> sectionTexts(const QByteArray& data, int pos, bool& wellFormed)
{
    QMap<QString, QByteArray> sections;
    QString section;
    int sectionStart = 0;  // even after a byte-order mark, as the settings library has it
    auto endSection = [&](int end) {
        QByteArray& text = sections[section];
        if (!text.isEmpty())
            text.append('\n');
        text += data.mid(sectionStart, end - sectionStart);
    };
    Line line;
    while (nextLine(data, pos, line)) {
        if (data.at(line.start) != '[')
            continue;
        endSection(line.start);
        // Looked for within the line only: a search to the end of the text
        // for every "[" line would take quadratic time.
        const char* lineBegin = data.constData() + line.start;
        const char* close = std::find(lineBegin, data.constData() + pos, ']');
        if (close == data.constData() + pos)
            wellFormed = false;
        section = sectionName(QByteArray(lineBegin + 1, static_cast<int>(close - lineBegin) - 1));
        sectionStart = pos;
    }
    endSection(data.size());
    return sections;
}

void readSection(const QString& section, const QByteArray& data, QTextCodec* codec, IniText& ini)
{
    int pos = 0;
    Line line;
    while (nextLine(data, pos, line)) {
        if (line.equals == -1) {
            if (data.at(line.start) != ';')
                ini.wellFormed = false;
            continue;
        }
        int keyEnd = line.equals;
        while (keyEnd > line.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        ini.values.insert(section + unescapedKey(data, line.start, keyEnd),
                          ValueReader(data, line.equals + 1, line.start + line.length, codec).pieces());
    }
}

}  // namespace

QMap<QString, QVariant> IniText::joinedTexts() const
{
    QMap<QString, QVariant> texts;
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        texts.insert(value.key(), value->join(QLatin1Char(',')));
    return texts;
}

IniText readIniText(const QByteArray& text)
{
    // Values are Latin-1 unless a byte-order mark declares UTF-8.
    const bool utf8 = text.startsWith("\xef\xbb\xbf");
    QTextCodec* codec = utf8 ? QTextCodec::codecForName("UTF-8") : nullptr;
    IniText ini;
    const QMap<QString, QByteArray> sections = sectionTexts(text, utf8 ? 3 : 0, ini.wellFormed);
    for (auto section = sections.cbegin(); section != sections.cend(); ++section)
        readSection(section.key(), section.value(), codec, ini);
    return ini;
}

}  // namespace Vellora
