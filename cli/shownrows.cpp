/*
 * Opens the files as one document, adds the stored user data and any facts the filter needs, and
 * only then lists, sorts and tests the records.
 */
#include "cli/shownrows.h"

#include "cli/clioptions.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/cachefacts.h"
#include "document/wayfolddoc.h"
#include "list/rowfilter.h"
#include "list/waypointrows.h"

bool OpenShownRows(const QStringList& files, bool bCompanion, const CRowFilter& filter,
                   CShownRows& shown)
{
    shown.doc = std::make_unique<CWayfoldDoc>();
    CWayfoldDoc& doc = *shown.doc;
    // main() installs recording services that echo every message to stderr.
    auto& services = static_cast<CMessageRecorder&>(UiServices());
    // Any message recorded during the open counts as a failed load, even if no source reports
    // Failed().
    const qsizetype before = services.messages.size();
    doc.OpenFiles(files, bCompanion);
    bool loaded = services.messages.size() == before;
    for (int i = 0; i < doc.SourceCount(); ++i)
        loaded = loaded && !doc.Source(i).Failed();
    ApplyStoredUserData(doc);
    RememberIfAsked(doc);
    // The added filters read what the open leaves for later.
    if (filter.HasMore())
        ReadCacheFacts(doc);

    std::vector<int> records = doc.ShownRecords();
    SortRecordIndices(records, doc, ReadSortKey());
    const CRowTest test(filter);
    // Each row points into the document that `shown` owns, so the rows must not outlive it. They
    // are collected even when the result is false.
    for (int record : records)
        if (filter.ShowsAll() || test.Accepts(*doc.GetWaypoint(record)))
            shown.rows.push_back({&doc, record});
    shown.openFiles = OpenFilesOf(doc);
    return loaded;
}
