#pragma once
// Tables keyed by a type text of the file ("Multi-Cache", "Found it"): the
// loader's kinds and the pages' pictures look types up the same way, so that
// a type text means the same to each of them.

#include <QStringView>

#include <cstddef>

// One row: the type text as listings write it and what it stands for.
template <typename Value> struct TypeRow
{
    const char16_t* text;
    Value value;
};

// Whether the type text `fromFile` names the row text `rowText`. The one
// place where type texts are compared; an empty `fromFile` names no row.
bool TypeTextMatches(QStringView fromFile, QStringView rowText);

// The value of the first row of `table` that `fromFile` names, or null when
// none does.
template <typename Value, std::size_t N>
const Value* LookupType(const TypeRow<Value> (&table)[N], QStringView fromFile)
{
    for (const TypeRow<Value>& row : table) {
        if (TypeTextMatches(fromFile, row.text))
            return &row.value;
    }
    return nullptr;
}
