// The GPX file for devices made from any file the loader takes: it is always
// written, always well-formed XML with every namespace declared (as a
// namespace-aware reader such as a device's checks), and holds one wpt for
// each cache and waypoint the export chose.

#include "fuzzsupport.h"

#include "document/wayfolddoc.h"
#include "export/gpxexport.h"
#include "tests/recordinguiservices.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir* g_pDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static RecordingUiServices services;
    SetUiServices(&services);
    g_pDir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    CWayfoldDoc doc;
    doc.OnOpenDocumentBytes(QStringLiteral("fuzz.gpx"),
                            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    std::vector<CExportRow> rows;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        rows.push_back({&doc, i});
    const CGpxExportSet set = GpxExportSet(rows);
    const QString path = g_pDir->filePath(QStringLiteral("out.gpx"));
    CGpxExportOptions options;
    options.now = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    FUZZ_CHECK(WriteGpxExport(rows, path, {}, options).isEmpty());

    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QXmlStreamReader reader(bytes);
    int wpts = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"wpt" &&
            reader.namespaceUri() == u"http://www.topografix.com/GPX/1/0")
            ++wpts;
    if (reader.hasError())
        std::fprintf(stderr, "%s\n", qPrintable(reader.errorString()));
    FUZZ_CHECK(!reader.hasError());
    FUZZ_CHECK(wpts == int(set.caches.size() + set.waypoints.size()));
    return 0;
}
