#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Vellora {

// The keys of an INI text as the settings library's INI reader finds them,
// but every value kept as text: the library would decode a value such as
// "@Variant(...)" by deserialising it, and a damaged or crafted file must
// never get that far. Only the writer's own marks on a text are decoded: "@@"
// at the start stands for "@", and "@String(...)" holds a text with a NUL
// character.
struct IniText
{
    // Full key ("Section/name" outside the general section) to the pieces of
    // its value: an unquoted comma splits a value into more than one piece.
    QMap<QString, QStringList> values;
    // False when a line is neither a key, a section nor a comment, or a
    // section name has no "]": the settings library reports such a text as
    // badly formatted.
    bool wellFormed = true;

    // Every key's value as one text, the pieces joined by commas again.
    QMap<QString, QVariant> joinedTexts() const;
};

IniText readIniText(const QByteArray& text);

}  // namespace Vellora
