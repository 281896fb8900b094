// The reference point store: points as child groups of "RefPoints" with
// "Lat" and "Lon" texts, read back as scanf reads them, and renamed with the
// home point's name following.

#include "testsupport.h"

#include "common/refpointstore.h"
#include "common/settingsstore.h"

#include <QSettings>
#include <QTest>

class TestRefPoints : public QObject
{
    Q_OBJECT
private slots:
    void storeRoundTrip();
    void storeReadsLikeScanf();
    void storeRefusesSeparators();
    void renameCarriesHomeName_data();
    void renameCarriesHomeName();
};

void TestRefPoints::storeRoundTrip()
{
    TestEnv env;
    QCOMPARE(EnumRefPoints(), QStringList());
    const QString longName(60, u'x'); // longer than any fixed buffer would hold
    QVERIFY(WriteRefPoint("Stockholm", 59.3293, -18.06858));
    QVERIFY(WriteRefPoint(longName, 12.3456789, 0));
    QVERIFY(WriteRefPoint("after", -1, 1));
    // Coordinates are stored as text with six decimals, padded or rounded: 59.3293 becomes
    // 59.329300 and 12.3456789 becomes 12.345679.
    QCOMPARE(Stored("RefPoints/Stockholm/Lat"), "59.329300");
    QCOMPARE(Stored("RefPoints/Stockholm/Lon"), "-18.068580");
    QCOMPARE(Stored(QString("RefPoints/%1/Lat").arg(longName)), "12.345679");

    // Sorted so that the test does not depend on the order the settings return. Capitals sort
    // before small letters, which puts Stockholm ahead of "after".
    QStringList names = EnumRefPoints();
    names.sort();
    QCOMPARE(names, QStringList({"Stockholm", "after", longName}));

    // Overwriting keeps one point.
    QVERIFY(WriteRefPoint("after", 2, 3));
    QCOMPARE(EnumRefPoints().count("after"), 1);
    double lat = 0, lon = 0;
    ReadRefPoint("after", lat, lon);
    QCOMPARE(lat, 2.0);
    QCOMPARE(lon, 3.0);

    QVERIFY(DeleteRefPoint("after"));
    QVERIFY(!RefPointExists("after"));
    // Deleting a point that is no longer there reports false.
    QVERIFY(!DeleteRefPoint("after"));
    QCOMPARE(EnumRefPoints().size(), 2);
}

void TestRefPoints::storeReadsLikeScanf()
{
    TestEnv env;
    // StorePoint puts the texts in as given, including ones WriteRefPoint would not produce.
    // Reading stops at the first character that cannot belong to the number, so "12,5" gives 12.
    StorePoint("comma", "12,5", "abc");
    StorePoint("exp", " 1.5e1", "-4.9xyz");
    {
        TestProfile()->setValue("RefPoints/onlylat/Lat", "7");
    }

    // 99 occurs in none of the stored texts, so finding it afterwards shows that the variable was
    // left alone.
    double lat = 99, lon = 99;
    ReadRefPoint("comma", lat, lon);
    QCOMPARE(lat, 12.0);
    QCOMPARE(lon, 99.0); // not a number: the value stays
    // Leading blanks are skipped and exponents understood, so " 1.5e1" is 15, while the letters
    // after -4.9 are ignored.
    ReadRefPoint("exp", lat, lon);
    QCOMPARE(lat, 15.0);
    QCOMPARE(lon, -4.9);
    ReadRefPoint("onlylat", lat, lon);
    QCOMPARE(lat, 7.0);
    QCOMPARE(lon, 0.0); // missing reads as "0"
}

void TestRefPoints::storeRefusesSeparators()
{
    TestEnv env;
    // QSettings takes a slash as the step into a child group, so "a/b" would become a point b
    // inside a group a.
    QVERIFY(!WriteRefPoint("a/b", 1, 1));
    QVERIFY(!WriteRefPoint("a\\b", 1, 1));
    QVERIFY(!WriteRefPoint("", 1, 1));
    // There is no point "x" either, yet the result is Failed and not OldMissing: the new name is
    // judged first.
    QCOMPARE(RenameRefPoint("x", "a/b", 1, 1), RefPointRename::Failed);
    QCOMPARE(StoredKeys(), QStringList());
}

void TestRefPoints::renameCarriesHomeName_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("homeAfter");
    QTest::addColumn<int>("result");
    QTest::newRow("home renamed") << "Base"
                                  << "Base"
                                  << "Camp"
                                  << "Camp" << int(RefPointRename::Renamed);
    // Here the old and new names differ only in case, and the stored home name must take the new
    // spelling.
    QTest::newRow("letter case only") << "Base"
                                      << "Base"
                                      << "BASE"
                                      << "BASE" << int(RefPointRename::Renamed);
    QTest::newRow("other point") << "Base"
                                 << "Other"
                                 << "Camp"
                                 << "Base" << int(RefPointRename::Renamed);
    // Renaming onto an existing point replaces it: Base ends with the new coordinates 5.5 and
    // -6.25 in place of 1 and 2, and Other is gone.
    QTest::newRow("onto existing") << "Base"
                                   << "Other"
                                   << "Base"
                                   << "Base" << int(RefPointRename::Renamed);
    // The point is still written under the new name, as the checks on Camp's coordinates demand,
    // but the home name does not follow.
    QTest::newRow("old missing") << "Gone"
                                 << "Gone"
                                 << "Camp"
                                 << "Gone" << int(RefPointRename::OldMissing);
}

void TestRefPoints::renameCarriesHomeName()
{
    QFETCH(QString, home);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, homeAfter);
    QFETCH(int, result);
    TestEnv env;
    StorePoint("Base", "1.000000", "2.000000");
    StorePoint("Other", "3.000000", "4.000000");
    StoreHomeName(home);

    QCOMPARE(int(RenameRefPoint(from, to, 5.5, -6.25)), result);
    QCOMPARE(ReadHomePointName(), homeAfter);
    // Compared with case, so that after Base becomes BASE the old spelling must no longer be
    // listed.
    QVERIFY(!EnumRefPoints().contains(from, Qt::CaseSensitive) || from == to);
    QCOMPARE(EnumRefPoints().count(to), 1);
    QCOMPARE(Stored("RefPoints/" + to + "/Lat"), "5.500000");
    QCOMPARE(Stored("RefPoints/" + to + "/Lon"), "-6.250000");
}

QTEST_MAIN(TestRefPoints)
#include "tst_refpoints.moc"
