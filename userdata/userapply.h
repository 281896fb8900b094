#pragma once
// The store's rows put in force on the open document's records: one read of
// the store, joined to the records by a hash on the code.

#include "userdata/userrowtable.h"
#include "userdata/userstore.h"

#include <future>
#include <vector>

class CWayfoldDoc;

// Every record takes the row of its name (ASCII case ignored) over the file's
// own values; a record without a row keeps only the file's. Records that
// moved (corrected coordinates) are measured again from the point the
// document last measured from. The document keeps the rows' values, which
// the records of no file values of their own point into.
void ApplyUserRows(CWayfoldDoc& doc, CUserRowTable rows);

// Reads every row of the store at `path` on a thread of its own (its own
// read-only connection), so that the read runs while a file is parsed. The
// rows are taken with Take(); a store that cannot be read gives none.
class CUserRowsPrefetch
{
public:
    explicit CUserRowsPrefetch(const QString& path);
    ~CUserRowsPrefetch();
    CUserRowsPrefetch(const CUserRowsPrefetch&) = delete;
    CUserRowsPrefetch& operator=(const CUserRowsPrefetch&) = delete;
    // Waits for the read and hands over its rows (once).
    CUserRowTable Take();

private:
    std::future<CUserRowTable> m_rows;
};

// The same for the records named `code` after one change; `row` null for
// no row. Returns the indices of the records it touched.
std::vector<int> ApplyUserRow(CWayfoldDoc& doc, const QString& code, const CUserRow* row);
