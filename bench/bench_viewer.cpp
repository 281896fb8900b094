// Showing a huge cache page in the viewer, next to building the same page as
// `wayfold-cli page` does, with the peak memory of each.
//
//   wayfold-bench-viewer                        every case below, each in its own process,
//                                               in pieces and whole
//   wayfold-bench-viewer --logs N               one cache with N logs
//   wayfold-bench-viewer --description BYTES    one cache with a description of BYTES
//   wayfold-bench-viewer --children N           one cache with N waypoints of its own
//   wayfold-bench-viewer --gpx FILE NAME        the page of NAME in FILE
//   wayfold-bench-viewer --whole ...            the same, every page imported in one piece
//   wayfold-bench-viewer --unshrunk ...         the same, pages laid out at least 640
//                                               pixels wide instead of fitted to the window
//   wayfold-bench-viewer [--whole] --screens DIR ...  also saves the screens at the top,
//                                               middle and end of the page in DIR, with
//                                               its text and HTML as the viewer holds them
//
// It runs offscreen unless QT_QPA_PLATFORM says otherwise. The viewer's times
// run from handing it the page to the window shown (with the page, or its
// first piece, imported), the page's area first drawn with the page in it,
// and the page laid out in full (its last piece in and laid out); the page
// build's time is the command line's whole build of the page text.

#include "bench/benchsupport.h"
#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "pages/cachepage.h"
#include "tests/recordinguiservices.h"
#include "viewer/htmlview.h"
#include "viewer/pageviewdlg.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kCacheName[] = "GCHUGE";

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Log texts of a few dozen words, some with a smiley, a link or bold markup,
// as real logs are; the same words for the same numbers on every run.
std::string LogText(unsigned n)
{
    static const char* const kWords[] = {"found", "the",     "cache", "after",  "a",       "long",
                                         "walk",  "through", "woods", "thanks", "for",     "nice",
                                         "hide",  "TFTC",    "view",  "great",  "muggles", "rain"};
    std::string text;
    unsigned state = n * 2654435761u + 1;
    const unsigned words = 10 + n % 31;
    for (unsigned i = 0; i < words; ++i) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % (sizeof kWords / sizeof *kWords)];
        text += ' ';
    }
    if (n % 3 == 0)
        text += "[:)]";
    if (n % 7 == 0)
        text += " [b]in the rain[/b]";
    if (n % 11 == 0)
        text += " [url=http://example.com/]photos[/url]";
    return text;
}

// One cache named kCacheName with `logs` logs, a long description of
// `descriptionBytes` characters of paragraphs (entity-escaped, as files carry
// HTML descriptions) and `children` waypoints of its own.
bool WriteHugeCache(const QString& path, int logs, int descriptionBytes, int children = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<gpx version=\"1.0\" xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0\">\n"
           "<wpt lat=\"52.1\" lon=\"5.1\"><time>2004-01-01T00:00:00</time><name>";
    out += kCacheName;
    out += "</name><sym>Geocache</sym>\n"
           "<groundspeak:cache available=\"True\" archived=\"False\">"
           "<groundspeak:name>Huge</groundspeak:name><groundspeak:placed_by>me"
           "</groundspeak:placed_by><groundspeak:type>Traditional Cache</groundspeak:type>\n"
           "<groundspeak:long_description html=\"True\">";
    for (unsigned n = 0; int(out.size()) < descriptionBytes; ++n)
        out += "&lt;p&gt;" + LogText(n) + "&lt;/p&gt;\n";
    out += "</groundspeak:long_description>\n<groundspeak:encoded_hints>under the stone"
           "</groundspeak:encoded_hints>\n<groundspeak:logs>\n";
    for (int i = 0; i < logs; ++i) {
        char head[256];
        std::snprintf(head, sizeof head,
                      "<groundspeak:log id=\"%d\"><groundspeak:date>2005-%02d-%02dT12:00:00"
                      "</groundspeak:date><groundspeak:type>%s</groundspeak:type>"
                      "<groundspeak:finder id=\"%d\">finder %d</groundspeak:finder>"
                      "<groundspeak:text encoded=\"False\">",
                      i, 1 + i % 12, 1 + i % 28, i % 9 == 0 ? "Didn't find it" : "Found it", i, i);
        out += head;
        out += LogText(unsigned(i));
        out += "</groundspeak:text></groundspeak:log>\n";
        if (out.size() > (1u << 20)) {
            file.write(out.data(), qint64(out.size()));
            out.clear();
        }
    }
    out += "</groundspeak:logs></groundspeak:cache></wpt>\n";
    // Its waypoints, named after it as a pocket query names them.
    for (int i = 0; i < children; ++i) {
        char wpt[256];
        std::snprintf(wpt, sizeof wpt,
                      "<wpt lat=\"52.%06d\" lon=\"5.%06d\"><name>%c%c%s</name><cmt>Stage "
                      "comment %d</cmt><desc>Stage %d</desc><sym>Physical Stage</sym>"
                      "<type>Waypoint|Physical Stage</type></wpt>\n",
                      i, i, 'H' + i % 18, 'A' + i % 26, kCacheName + 2, i, i);
        out += wpt;
        if (out.size() > (1u << 20)) {
            file.write(out.data(), qint64(out.size()));
            out.clear();
        }
    }
    out += "</gpx>\n";
    file.write(out.data(), qint64(out.size()));
    return file.error() == QFileDevice::NoError;
}

// Set by --whole: every page imported in one piece, for comparison.
bool g_bWhole = false;
// Set by --screens DIR: where the screens at the top, in the middle and at
// the end of each page go, to compare the two imports by their bytes.
QString g_strScreens;

void SaveScreens(CPageViewDlg& dlg, const char* label)
{
    QScrollBar* bar = dlg.HtmlControl()->verticalScrollBar();
    const struct
    {
        const char* name;
        int value;
    } screens[] = {{"top", 0}, {"middle", bar->maximum() / 2}, {"end", bar->maximum()}};
    for (const auto& screen : screens) {
        bar->setValue(screen.value);
        const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(g_strScreens, QString::fromLatin1(label).replace(u' ', u'_'),
                                      g_bWhole ? "whole" : "pieces", screen.name);
        dlg.HtmlControl()->viewport()->grab().save(name);
    }
    // And the page's text and HTML as the viewer holds them.
    const QString stem = QStringLiteral("%1/%2-%3")
                             .arg(g_strScreens, QString::fromLatin1(label).replace(u' ', u'_'),
                                  g_bWhole ? "whole" : "pieces");
    for (const bool html : {false, true}) {
        QFile file(stem + (html ? QStringLiteral(".html") : QStringLiteral(".txt")));
        if (file.open(QIODevice::WriteOnly))
            file.write(
                (html ? dlg.HtmlControl()->toHtml() : dlg.HtmlControl()->toPlainText()).toUtf8());
    }
}

// Notes when the page's area is first drawn with something in it.
class CFirstPaint : public QObject
{
public:
    explicit CFirstPaint(std::chrono::steady_clock::time_point start) : m_start(start) {}
    double ms = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (ms >= 0 || event->type() != QEvent::Paint)
            return false;
        auto* viewport = static_cast<QWidget*>(watched);
        auto* view = static_cast<CHtmlView*>(viewport->parentWidget());
        if (view->document()->isEmpty())
            return false;
        // Drawn here, inside the paint the window asked for, to know when
        // it is done.
        viewport->removeEventFilter(this);
        QCoreApplication::sendEvent(viewport, event);
        ms = MsSince(m_start);
        return true;
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

int RunOne(const RecordingUiServices& ui, const QString& path, const QString& name,
           const char* label)
{
    CWayfoldDoc doc;
    QString page;
    double buildMs = 0;
    if (name.isEmpty()) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        page = QString::fromUtf8(file.readAll());
    } else {
        doc.OnOpenDocument(path);
        if (doc.GetWaypointCount() == 0) {
            std::fprintf(stderr, "no waypoints in %s\n", qPrintable(path));
            return 1;
        }
        const auto buildStart = std::chrono::steady_clock::now();
        page = BuildCachePageOfName(doc, name).strPage;
        buildMs = MsSince(buildStart);
        // As the list does before it opens the viewer.
        doc.ReleaseRecordParses();
    }
    const qsizetype pageBytes = page.toUtf8().size();
    const long beforeKiB = PeakKiB();

    // Opened as the list opens it: the window is made with the page and
    // loads it as it opens. The first screen counts once the page's own
    // area has been drawn with the page in it.
    const auto viewStart = std::chrono::steady_clock::now();
    CPageViewDlg dlg(page);
    CFirstPaint firstPaint(viewStart);
    bool bComplete = false;
    dlg.show(); // imports the page, or its first piece
    const double importMs = MsSince(viewStart);
    CHtmlView* view = dlg.HtmlControl();
    QObject::connect(view, &CHtmlView::pageComplete, [&] { bComplete = true; });
    bComplete = !view->IsImporting();
    view->viewport()->installEventFilter(&firstPaint);
    while (firstPaint.ms < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double shownMs = firstPaint.ms;

    // The rest of the page comes in pieces and is laid out as each comes;
    // a page imported whole is laid out in full once the window has its
    // size, under the wait cursor.
    while (!bComplete || ui.waitCursorDepth > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double laidOutMs = MsSince(viewStart);
    const long peakKiB = PeakKiB();
    // A jump to the end must find nothing left to lay out.
    const auto jumpStart = std::chrono::steady_clock::now();
    dlg.HtmlControl()->moveCursor(QTextCursor::End);
    dlg.HtmlControl()->document()->documentLayout()->documentSize();
    const double jumpMs = MsSince(jumpStart);
    if (!g_strScreens.isEmpty())
        SaveScreens(dlg, label);

    std::printf(
        "%-18s %-6s page %5.1f MB  build %7.1f ms  viewer: import %7.1f ms, first screen %7.1f ms, "
        "laid out %7.1f ms (%4.1fx the build), end %5.1f ms  peak %6.1f MB before the "
        "viewer, %6.1f MB after (%4.1fx the page)\n",
        label, g_bWhole ? "whole" : "pieces", pageBytes / 1e6, buildMs, importMs, shownMs,
        laidOutMs, laidOutMs / std::max(buildMs, 0.001), jumpMs, beforeKiB / 1024.0,
        peakKiB / 1024.0, peakKiB * 1024.0 / double(pageBytes));
    return 0;
}

int RunGenerated(const RecordingUiServices& ui, int logs, int descriptionBytes, int children = 0)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.gpx"));
    if (!WriteHugeCache(path, logs, descriptionBytes, children))
        return 1;
    char label[64];
    if (children > 0)
        std::snprintf(label, sizeof label, "%d waypoints", children);
    else if (descriptionBytes > 0)
        std::snprintf(label, sizeof label, "description %d MB", descriptionBytes / 1000000);
    else
        std::snprintf(label, sizeof label, "%d logs", logs);
    return RunOne(ui, path, QString::fromLatin1(kCacheName), label);
}

} // namespace

int main(int argc, char* argv[])
{
    // Measured without a display unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RecordingUiServices ui;
    SetUiServices(&ui);
    g_dHomeLat = 52.0;
    g_dHomeLon = 5.0;
    // Pages fit the window's width, as in a profile without the setting;
    // --unshrunk lays them out at least the unshrunk width wide.
    g_bFitToScreen = true;
    if (argc > 1 && std::strcmp(argv[1], "--unshrunk") == 0) {
        g_bFitToScreen = false;
        --argc;
        ++argv;
    }
    if (argc > 1 && std::strcmp(argv[1], "--whole") == 0) {
        g_bWhole = true;
        CHtmlView::SetDefaultImportPieceChars(0);
        --argc;
        ++argv;
    }
    if (argc > 2 && std::strcmp(argv[1], "--screens") == 0) {
        g_strScreens = QString::fromLocal8Bit(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "--logs") == 0)
        return RunGenerated(ui, std::atoi(argv[2]), 0);
    if (argc == 3 && std::strcmp(argv[1], "--description") == 0)
        return RunGenerated(ui, 0, std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--children") == 0)
        return RunGenerated(ui, 0, 0, std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--gpx") == 0)
        return RunOne(ui, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                      argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--html") == 0)
        return RunOne(ui, QString::fromLocal8Bit(argv[2]), QString(), argv[2]);
    if (argc != 1) {
        std::fprintf(stderr,
                     "usage: wayfold-bench-viewer [--unshrunk] [--whole] [--logs N | --description "
                     "BYTES | --children N | --gpx FILE NAME]\n");
        return 2;
    }
    // Each case in a process of its own, so that each peak is its own; each
    // imported in pieces, as the viewer does, and in one piece after it.
    const QStringList cases[] = {{"--logs", "16000"},     {"--logs", "32000"},
                                 {"--logs", "100000"},    {"--description", "10000000"},
                                 {"--children", "10000"}, {"--children", "100000"}};
    int result = 0;
    for (const QStringList& args : cases) {
        for (const bool whole : {false, true}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QStringList childArgs = whole ? QStringList{"--whole"} + args : args;
            if (!g_bFitToScreen)
                childArgs.prepend(QStringLiteral("--unshrunk"));
            child.start(QCoreApplication::applicationFilePath(), childArgs);
            child.waitForFinished(-1);
            if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                result = 1;
        }
    }
    return result;
}
