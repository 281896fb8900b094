// The shown rows on paper, read back from the PDF by poppler's tools: every
// code, title and (when chosen) hint is there, on the sheets the layout says,
// and nothing lies beyond the sheet's right edge.

#include "testsupport.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "paper/printjob.h"

#include <QFile>
#include <QLocale>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one geocache waypoint through Wpt. The title goes in twice, as the groundspeak name and
// as the last argument, and all caches share one position, so code, title and hint are what tells
// them apart. Text in more is placed after the hints, inside the same waypoint, which is how a
// test adds logs.
QByteArray Cache(const char* name, const char* title, const char* hint, const QByteArray& more = {})
{
    return Wpt("47.1", "8.2", name, "Geocache",
               QByteArray("<groundspeak:name>") + title +
                   "</groundspeak:name><groundspeak:type>Traditional "
                   "Cache</groundspeak:type><groundspeak:long_description "
                   "html=\"True\">A walk.</groundspeak:long_description>"
                   "<groundspeak:encoded_hints>" +
                   hint + "</groundspeak:encoded_hints>" + more,
               nullptr, title);
}

// The order here must match the titles, hintTexts and all lists in commandLine, which are compared
// by index. No hint repeats words of a title or a code, so finding one of these texts in the PDF
// says nothing about the others. Only the second title contains "pond", which the filtered row
// relies on.
const QByteArray kThree = GpxFile(Cache("GC1A", "Old Mill", "under the bridge") +
                                  Cache("GC2B", "Quiet Pond", "behind the bench") +
                                  Cache("GC3C", "High Tower", "magnetic"));

// Gives an empty string when the program is not on the search path; initTestCase turns that into a
// skip.
QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Returns standard output only. A program that cannot start gives an empty string, so the caller's
// check on the text is what reports it.
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the count from the "Pages:" line that pdfinfo prints. Without such a line the result is
// -1, which no sheet count equals, so a missing or unreadable PDF fails the comparison.
int PdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run(Tool("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Each row holds a pointer to the document and an index into it, so the document must outlive the
// rows.
std::vector<CExportRow> AllRows(const CWayfoldDoc& doc)
{
    std::vector<CExportRow> rows;
    for (int i = 0; i < doc.GetWaypointCount(); ++i)
        rows.push_back({&doc, i});
    return rows;
}

} // namespace

class TestPaper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void sheetsAreWhatTheLayoutGives_data();
    void sheetsAreWhatTheLayoutGives();
    void paperOfTheLocale_data();
    void paperOfTheLocale();

private:
    // One folder for the whole run: the data rows of a test write to the same file names in it,
    // one after the other.
    QTemporaryDir m_dir;
};

void TestPaper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A skip in initTestCase skips every test of the class, including paperOfTheLocale, which does
    // not use the tools.
    if (Tool("pdftotext").isEmpty() || Tool("pdfinfo").isEmpty())
        QSKIP("poppler-utils is not installed");
}

void TestPaper::commandLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("hints");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("with the hints")
        << QStringList{"--hints"} << true << QStringList{"GC1A", "GC2B", "GC3C"};
    QTest::newRow("without") << QStringList{} << false << QStringList{"GC1A", "GC2B", "GC3C"};
    // The filter is typed in lower case while the title has "Pond", so this row also expects the
    // match to ignore letter case.
    QTest::newRow("filtered") << QStringList{"--filter", "pond", "--hints"} << true
                              << QStringList{"GC2B"};
}

// Runs the command line program as a separate process and judges it by its exit code and by the
// PDF it leaves.
void TestPaper::commandLine()
{
    QFETCH(QStringList, options);
    QFETCH(bool, hints);
    QFETCH(QStringList, codes);
    const QString in = m_dir.filePath(QStringLiteral("three.gpx"));
    const QString out = m_dir.filePath(QStringLiteral("three.pdf"));
    QVERIFY(WriteBytes(in, kThree));
    // The rows share this output name. Without the removal, a run that wrote nothing could pass on
    // the PDF of the row before.
    QFile::remove(out);
    QProcess p;
    p.start(QStringLiteral(WAYFOLD_CLI), QStringList{"pdf", in, out} + options);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // The "-" makes pdftotext write to standard output, which is where Run reads.
    const QString text = Run(Tool("pdftotext"), {out, "-"});
    const QStringList titles = {"Old Mill", "Quiet Pond", "High Tower"};
    const QStringList hintTexts = {"under the bridge", "behind the bench", "magnetic"};
    const QStringList all = {"GC1A", "GC2B", "GC3C"};
    for (int i = 0; i < 3; ++i) {
        const bool shown = codes.contains(all[i]);
        QCOMPARE(text.contains(all[i]), shown);
        QCOMPARE(text.contains(titles[i]), shown);
        // A hint needs both its cache printed and the option given: in the filtered row "behind
        // the bench" is expected, while "magnetic" must be absent although --hints is set.
        QCOMPARE(text.contains(hintTexts[i]), shown && hints);
    }
    // The table on its own sheet, then one sheet for each short page, its
    // code in the footer.
    QCOMPARE(PdfPages(out), 1 + int(codes.size()));
    // Three codes give 1 + 3 = 4 footers, the filtered row 1 + 1 = 2. This counts sheets only as
    // long as no title, hint or description in the test data contains "Page " itself.
    QCOMPARE(text.count(QStringLiteral("Page ")), 1 + int(codes.size()));
    // Hints on the page with their heading, or nothing of them: not even the
    // link to a hints page, which paper cannot follow.
    QCOMPARE(text.contains(QStringLiteral("Hints")), hints);
}

void TestPaper::sheetsAreWhatTheLayoutGives_data()
{
    QTest::addColumn<QByteArray>("gpx");
    QTest::addColumn<int>("minSheets");
    QTest::addColumn<QString>("rightmost"); // a text at the right end of its line
    // The finders are numbered 0 to 119, so "Finder 119" belongs to the last log and is found only
    // if the flow reaches the end of the page.
    QByteArray logs = "<groundspeak:logs>";
    for (int i = 0; i < 120; ++i)
        logs += "<groundspeak:log><groundspeak:date>2020-01-01T00:00:00Z</groundspeak:date>"
                "<groundspeak:type>Found it</groundspeak:type><groundspeak:finder>Finder " +
                QByteArray::number(i) +
                "</groundspeak:finder><groundspeak:text>Thanks for the cache, found it after "
                "a long search.</groundspeak:text></groundspeak:log>";
    logs += "</groundspeak:logs>";
    QTest::newRow("a page of many logs flows over several sheets")
        << GpxFile(Cache("GC9L", "Long Story", "none", logs)) << 4 << QStringLiteral("Finder 119");
    // The markup is escaped because it is HTML carried as text inside XML. The right-aligned cell
    // sits at the far end of a 40000 wide table, so it is the first thing lost if the table is not
    // fitted in. Two sheets are the least: the table of rows and the cache's page.
    QTest::newRow("a table wider than the sheet is scaled down")
        << GpxFile(Wpt("1", "2", "GC9W", "Geocache",
                       "<groundspeak:long_description html=\"True\">&lt;table "
                       "width=\"40000\"&gt;&lt;tr&gt;&lt;td&gt;LEFTCELL&lt;/td&gt;&lt;td "
                       "align=\"right\"&gt;RIGHTCELL&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;"
                       "</groundspeak:long_description>"))
        << 2 << QStringLiteral("RIGHTCELL");
    // The 400 letters have no place to break and stand in a pre element, so RIGHTEND stays at the
    // end of one very long line, next to a picture that is also too wide.
    QTest::newRow("a picture and a line wider than the sheet are fitted in")
        << GpxFile(Wpt("1", "2", "GC9P", "Geocache",
                       "<groundspeak:long_description html=\"True\">&lt;img "
                       "src=\"http://example.org/wide.png\" width=\"3000\" height=\"300\"&gt;"
                       "&lt;pre&gt;" +
                           QByteArray(400, 'w') +
                           " RIGHTEND&lt;/pre&gt;</groundspeak:long_description>"))
        << 2 << QStringLiteral("RIGHTEND");
}

// Prints within the test process rather than through the command line, so that the CPrintResult
// can be held against what the poppler tools find in the file.
void TestPaper::sheetsAreWhatTheLayoutGives()
{
    QFETCH(QByteArray, gpx);
    QFETCH(int, minSheets);
    QFETCH(QString, rightmost);
    TestEnv env;
    CWayfoldDoc doc;
    OpenGpx(doc, gpx);
    const QString out = m_dir.filePath(QStringLiteral("layout.pdf"));
    CPrintResult result;
    {
        // The writer lives only in this block, so the PDF is complete and closed before pdfinfo
        // and pdftotext open it. The result is declared outside because it is needed afterwards.
        QPdfWriter writer(out);
        // A fixed locale gives A4 on every machine. The crop below depends on it: 595 by 842 is A4
        // upright in points, the unit pdftotext uses at its default resolution.
        SetDefaultPageLayout(writer, QLocale(QLocale::German, QLocale::Germany));
        result = PrintRows(AllRows(doc), writer, CPrintOptions());
    }
    QVERIFY(!result.bFailed);
    // Fitted in, not shrunk: the page keeps the size of its type.
    QCOMPARE(result.dSmallestScale, 1.0);
    // Only a lower bound, since the fonts of the machine decide how many lines fit on a sheet. The
    // exact number is then checked against pdfinfo.
    QVERIFY2(result.nSheets >= minSheets, qPrintable(QString::number(result.nSheets)));
    QCOMPARE(PdfPages(out), result.nSheets);
    // Cropped to the sheet, the text is still there: nothing lies beyond it.
    const QString text =
        Run(Tool("pdftotext"), {"-x", "0", "-y", "0", "-W", "595", "-H", "842", out, "-"});
    // On failure the last 400 characters of the text are shown, since the whole text may run over
    // many sheets.
    QVERIFY2(text.contains(rightmost), qPrintable(text.right(400)));
    QCOMPARE(text.count(QStringLiteral("Page ")), result.nSheets);
}

// The country decides, not the language: English appears with both Letter and A4, and French in
// Canada gives Letter. The C locale names no country and falls to A4.
void TestPaper::paperOfTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("paper");
    QTest::newRow("United States")
        << QLocale(QLocale::English, QLocale::UnitedStates) << int(QPageSize::Letter);
    QTest::newRow("Canada, French")
        << QLocale(QLocale::French, QLocale::Canada) << int(QPageSize::Letter);
    QTest::newRow("United Kingdom")
        << QLocale(QLocale::English, QLocale::UnitedKingdom) << int(QPageSize::A4);
    QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany) << int(QPageSize::A4);
    QTest::newRow("C") << QLocale::c() << int(QPageSize::A4);
}

void TestPaper::paperOfTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(int, paper);
    QCOMPARE(int(PaperForLocale(locale)), paper);
}

// Laying out text for the PDF needs fonts, and those need a GUI application object, so the guiless
// main would not do here.
QTEST_MAIN(TestPaper)
#include "tst_paper.moc"
