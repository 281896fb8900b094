#pragma once
// The store's rows put in force on the open document's records: one read of
// the store, joined to the records by a hash on the code.

#include "userdata/userstore.h"

#include <vector>

class CWayfoldDoc;

// Every record takes the row of its name (ASCII case ignored) over the file's
// own values; a record without a row keeps only the file's. Records that
// moved (corrected coordinates) are measured again from the point the
// document last measured from.
void ApplyUserRows(CWayfoldDoc& doc, const QHash<QString, CUserRow>& rows);

// The same for the records named `code` after one change; `row` null for
// no row. Returns the indices of the records it touched.
std::vector<int> ApplyUserRow(CWayfoldDoc& doc, const QString& code, const CUserRow* row);
