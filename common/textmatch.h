#pragma once
// How type texts from files are compared with the program's tables. Files of
// many tools spell the same type with other letter cases ("Multi-cache") or
// stray white space, so the table texts match loosely; names and the flags
// "True"/"False" keep their exact comparisons elsewhere.

#include <QStringView>

// True when both texts have the same length and equal characters once A-Z
// are folded to a-z; no other character is folded. Empty equals empty.
bool EqualsAsciiCaseless(QStringView a, QStringView b);

// True when `text` begins with `prefix` under the same folding; an empty
// prefix always matches.
bool StartsWithAsciiCaseless(QStringView text, QStringView prefix);

// `text` trimmed of white space at both ends (as QString::trimmed does),
// then compared with `key` by EqualsAsciiCaseless.
bool MatchesTypeText(QStringView text, QStringView key);

// A cache type text as the tables compare it: trimmed and, when it then
// starts with "Geocache|" (any ASCII case), the rest trimmed again
// ("Geocache| Lab Cache " gives "Lab Cache"). Empty for an empty text.
QStringView CacheTypeKey(QStringView text);

// The child waypoint type a waypoint's own type text carries: the text
// trimmed must start with "Waypoint|" (any ASCII case), and the rest, trimmed,
// is the result. A null view when the text has no such prefix.
QStringView ChildWaypointTypeKey(QStringView text);
