#pragma once
// Tables keyed by a type text of the file ("Multi-Cache", "Found it"): the
// loader's kinds and the pages' pictures look types up the same way, so that
// a type text means the same to each of them.

#include <QStringView>

#include <cstddef>

// One row: the type text as listings write it and what it stands for.
template <typename Value> struct TypeRow
{
    QStringView text; // its length known when the table is made
    Value value;
};

// Whether the type text `fromFile` names the row text `rowText`: trimmed of
// white space at both ends (as QString::trimmed does), it equals the row text
// when A-Z are folded to a-z (no other letter is folded; files of many tools
// write "Multi-cache" for "Multi-Cache"). The one place where type texts are
// compared; an empty `fromFile` names no row.
bool TypeTextMatches(QStringView fromFile, QStringView rowText);

// True when both texts have the same length and equal characters once A-Z
// are folded to a-z; no other character is folded. Empty equals empty.
bool EqualsAsciiCaseless(QStringView a, QStringView b);

// True when `text` begins with `prefix` under the same folding; an empty
// prefix always matches.
bool StartsWithAsciiCaseless(QStringView text, QStringView prefix);

// A cache type text as the tables look it up: trimmed and, when it then
// starts with "Geocache|" (any ASCII case), the rest trimmed again
// ("Geocache| Lab Cache " gives "Lab Cache"). Empty for an empty text.
QStringView CacheTypeKey(QStringView text);

// The child waypoint type that a waypoint's own type text carries: the text
// trimmed must start with "Waypoint|" (any ASCII case), and the rest, trimmed,
// is the result. A null view when the text has no such prefix.
QStringView ChildWaypointTypeKey(QStringView text);

// The value of the first row of `table` that `fromFile` names, or null when
// none does.
template <typename Value, std::size_t N>
const Value* LookupType(const TypeRow<Value> (&table)[N], QStringView fromFile)
{
    // TypeTextMatches() for every row, with the text trimmed once.
    const QStringView key = fromFile.trimmed();
    if (key.isEmpty())
        return nullptr;
    for (const TypeRow<Value>& row : table) {
        if (EqualsAsciiCaseless(key, row.text))
            return &row.value;
    }
    return nullptr;
}
