#include "cli/shownrows.h"

#include "cli/clioptions.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

#include <numeric>

bool OpenShownRows(const QStringList& files, bool bCompanion, const CRowFilter& filter,
                   CShownRows& shown)
{
    const int sortKey = ReadSortKey();
    const CRowTest test(filter);
    for (const QString& file : files) {
        auto doc = std::make_unique<CWayfoldDoc>();
        if (!OpenForCli(*doc, file, bCompanion))
            return false;
        std::vector<int> records(size_t(doc->GetWaypointCount()));
        std::iota(records.begin(), records.end(), 0);
        SortRecordIndices(records, *doc, sortKey);
        for (int record : records)
            if (filter.ShowsAll() || test.Accepts(*doc->GetWaypoint(record)))
                shown.rows.push_back({doc.get(), record});
        shown.openFiles << OpenFilesOf(*doc);
        shown.docs.push_back(std::move(doc));
    }
    return true;
}
