// The pictures are compiled into every program that links the widgets.

#include <QImage>
#include <QTest>

// Loads pictures from their Qt resource paths and checks their pixel sizes, so that a picture left
// out of the build or swapped for one of another size fails under its own row name.
class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void picturesAreBuiltIn_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("cache type icon") << ":/image/193" << QSize(32, 32);
        QTest::newRow("log icon") << ":/image/201" << QSize(16, 14);
        QTest::newRow("smiley") << ":/image/225" << QSize(15, 15);
        QTest::newRow("cache bitmap") << ":/image/229" << QSize(16, 16);
        // 27 cells of 16 pixels make a strip 432 wide.
        QTest::newRow("kind strip, a cell per kind") << ":/bitmap/181" << QSize(27 * 16, 14);
        QTest::newRow("sort mark") << ":/bitmap/237" << QSize(14, 14);
    }
    void picturesAreBuiltIn()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
    }
};

// QImage loads without a GUI application.
QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
