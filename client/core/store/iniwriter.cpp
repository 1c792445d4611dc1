// Writes as the settings library's INI writer does, step by step.
#include "store/iniwriter.h"

namespace Vellora {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool isHexDigit(ushort c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "/" becomes "\", letters, digits and "_-." stay, any other character "%XX" or "%UXXXX".
void appendKey(const QString& key, QByteArray& out)
{
    for (const QChar character : key) {
        const ushort c = character.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xff) {
            // Two digits are enough, as c is at most 0xff here: a space gives "%20", U+00E9 gives
            // "%E9".
            out += '%';
            out += kHexDigits[c / 16];
            out += kHexDigits[c % 16];
        } else {
            // Four digits from the highest down: U+20AC gives "%U20AC". A character outside the
            // 16-bit range comes as two surrogates, each with a code of its own.
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(c >> shift) & 0xf];
        }
    }
}

// The letter that follows the backslash, or 0 where no short form exists; appendText() takes 0 as
// "go on to the next case".
char simpleEscape(ushort c)
{
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\v':
        return 'v';
    case '"':
        return '"';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

// Control and non-ASCII characters as "\x" codes; quoted when the text holds
// a separator or starts or ends with a blank.
void appendText(const QString& text, QByteArray& out)
{
    const int start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;  // a digit would join the code before it
    for (const QChar character : text) {
        const ushort c = character.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // An "\x" code has no fixed length, so a hex digit right after one would be read as part
        // of it. The flag stays set across the continue: U+00E9 followed by "ab" gives
        // "\xe9\x61\x62", while a following "g" is written plainly and ends the run.
        if (escapeNextIfDigit && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        if (c == 0) {
            out += "\\0";
            escapeNextIfDigit = true;
        } else if (const char escape = simpleEscape(c)) {
            out += '\\';
            out += escape;
        } else if (c <= 0x1f || c >= 0x7f) {
            out += "\\x" + QByteArray::number(c, 16);
            escapeNextIfDigit = true;
        } else {
            out += static_cast<char>(c);
        }
    }
    // Looks at what this call appended, from start on, since out already holds the key and earlier
    // pieces; the size test keeps at() off an empty text. Blanks are never escaped, so those at
    // the edges still show here. Without quotes a comma would split the text into two pieces when
    // read.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// Decides for writeIniText() whether a value can be written at all. An empty list is refused
// because it would leave nothing after "=", just as an empty text does.
bool isStorable(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::QStringList:
        return !value.toStringList().isEmpty();
    default:
        return false;
    }
}

// A leading "@" is doubled, a text with a NUL character wrapped: the
// library's marks of a text.
QString markedText(const QString& text)
{
    // Tested before the "@" case, so a text with both is only wrapped, its own "@" left single.
    if (text.contains(QChar::Null))
        return QStringLiteral("@String(") + text + QLatin1Char(')');
    // "@home" becomes "@@home", so it is not taken for one of the library's marks.
    if (text.startsWith(QLatin1Char('@')))
        return QLatin1Char('@') + text;
    return text;
}

// Each piece is marked first and then escaped and quoted by itself: the list a / b,c is written as
// a, "b,c" and the separators between pieces stay outside the quotes.
void appendValue(const QVariant& value, QByteArray& out)
{
    const QStringList pieces = iniPieces(value);
    for (int i = 0; i < pieces.size(); ++i) {
        if (i != 0)
            out += ", ";
        appendText(markedText(pieces.at(i)), out);
    }
}

}  // namespace

// A list gives its items, any other value one piece in its text form: true gives "true", 42 gives
// "42".
QStringList iniPieces(const QVariant& value)
{
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList();
    return {value.toString()};
}

// Regroups the flat keys by section before writing, and gives up at the first value isStorable()
// refuses, so no partial text is returned.
std::optional<QByteArray> writeIniText(const QMap<QString, QVariant>& values)
{
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
        if (!isStorable(*entry))
            return std::nullopt;
        // Only the first slash splits: "a/b/c" is key "b/c" in section "a". Without a slash the
        // index is -1, so mid(0) keeps the whole key and the section name is empty.
        const int slash = entry.key().indexOf(QLatin1Char('/'));
        const QString section = slash == -1 ? QString() : entry.key().left(slash);
        sections[section].insert(entry.key().mid(slash + 1), *entry);
    }

    QByteArray text;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QByteArray name;
        appendKey(section.key(), name);
        // Keys without a section go under [General]. A section really called that, in whatever
        // case, is written as [%General] to keep the two apart.
        if (name.isEmpty())
            name = "General";
        else if (qstricmp(name.constData(), "general") == 0)
            name = "%General";
        if (!text.isEmpty())
            text += '\n';
        text += '[' + name + "]\n";
        for (auto entry = section->cbegin(); entry != section->cend(); ++entry) {
            appendKey(entry.key(), text);
            text += '=';
            appendValue(*entry, text);
            text += '\n';
        }
    }
    return text;
}

}  // namespace Vellora
