#include "paper/printjob.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "imaging/decodedimage.h"
#include "list/waypointrows.h"
#include "pages/cachepage.h"
#include "viewer/imageresources.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

constexpr double kMarginMm = 15.0;
constexpr int kBodyPointSize = 10;
constexpr int kFooterPointSize = 8;

QImage NoPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

bool IsWebName(const QString& name)
{
    return name.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

// A page's text document on paper: the pictures a page names come from the
// built-in table or the caller, never from a file, and none is wider than
// the sheet.
class CPaperDocument : public QTextDocument
{
public:
    CPaperDocument(const CPrintOptions& options, double dMaxImagePixels)
        : m_options(options), m_dMaxImagePixels(dMaxImagePixels)
    {
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Style sheets and anything else stay out: an empty answer keeps Qt
        // from looking for them on disk.
        if (type != QTextDocument::ImageResource)
            return QVariant(QString());
        const QString text = name.toString();
        QImage image;
        if (IsWebName(text)) {
            if (m_options.webPicture)
                image = m_options.webPicture(name);
        } else if (const int number = FindImageResource(text); number != 0) {
            CDecodedImage decoded;
            if (decoded.LoadFromResource(nullptr, quint32(number)))
                image =
                    decoded.MakeSquareBitmap().copy(0, 0, decoded.GetWidth(), decoded.GetHeight());
        }
        if (image.isNull())
            return NoPicture();
        if (image.width() > m_dMaxImagePixels)
            image = image.scaledToWidth(int(m_dMaxImagePixels), Qt::SmoothTransformation);
        return image;
    }

private:
    const CPrintOptions& m_options;
    double m_dMaxImagePixels;
};

// Fits what a page's HTML makes wider than the sheet into its width, so that
// the page keeps its size and only the wide parts give: a picture given a
// width larger than the sheet gets the sheet's width (its height in
// proportion), and preformatted lines wrap at the sheet's edge. `cssPixels`
// is the sheet's width in the 96-an-inch pixels of the page's sizes.
void FitWideContent(QTextDocument& doc, double cssPixels)
{
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (blockFormat.nonBreakableLines()) {
            blockFormat.setNonBreakableLines(false);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(blockFormat);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (!(image.width() > cssPixels))
                continue;
            if (image.height() > 0)
                image.setHeight(image.height() * cssPixels / image.width());
            image.setWidth(cssPixels);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

// g_bShowHints for one job, as it was afterwards.
class CHintsSetting
{
public:
    explicit CHintsSetting(bool bShow) : m_bWas(g_bShowHints) { g_bShowHints = bShow; }
    ~CHintsSetting() { g_bShowHints = m_bWas; }
    CHintsSetting(const CHintsSetting&) = delete;
    CHintsSetting& operator=(const CHintsSetting&) = delete;

private:
    bool m_bWas;
};

QString TableHtml(const std::vector<CExportRow>& rows, const std::vector<int>& columns)
{
    QString html;
    html.reserve(qsizetype(rows.size()) * 200 + 1024);
    html += QStringLiteral("<html><body><p><b>");
    html +=
        rows.size() == 1 ? QStringLiteral("1 waypoint") : CFormat("%d waypoints", int(rows.size()));
    html += QStringLiteral("</b></p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                           "width=\"100%\"><thead><tr>");
    for (int c : columns)
        html += QStringLiteral("<th align=\"left\">") + HtmlEscape(ColumnTitle(c)) +
                QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>");
    CRowTexts texts;
    for (const CExportRow& row : rows) {
        const CWaypoint& w = *row.pDoc->GetWaypoint(row.nRecord);
        html += QStringLiteral("<tr>");
        for (int c : columns)
            html += QStringLiteral("<td>") + HtmlEscape(texts.Text(w, c)) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

// A page's text for paper: the link to the hints page, which paper cannot
// follow, goes.
QString PaperPage(const CExportRow& row)
{
    QString page = BuildCachePage(*row.pDoc, row.nRecord).strPage;
    Replace(page, QStringLiteral("<a href=\"#hints\">Hints</a><br>"), QString());
    return page;
}

class CSheetWriter
{
public:
    CSheetWriter(QPagedPaintDevice& device, QPainter& painter)
        : m_device(device), m_painter(painter)
    {
        const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        m_dWidth = paint.width();
        // The text document draws a picture at its size on a screen of 96
        // dots an inch, which the device's resolution multiplies.
        m_dCssWidth = m_dWidth * 96.0 / std::max(device.logicalDpiX(), 1);
        QFont footer;
        footer.setPointSize(kFooterPointSize);
        m_footerFont = QFont(footer, &device);
        const QFontMetricsF metrics(m_footerFont, &device);
        m_dFooterHeight = metrics.height() * 2;
        m_dBodyHeight = std::max(paint.height() - m_dFooterHeight, paint.height() / 2);
    }

    double Width() const { return m_dWidth; }
    double CssWidth() const { return m_dCssWidth; }
    double BodyHeight() const { return m_dBodyHeight; }
    int Sheets() const { return m_nSheets; }
    double SmallestScale() const { return m_dSmallestScale; }

    // Lays `doc` out at the sheet's width, or wider and scaled down when its
    // content does not fit, and draws it from a new sheet on, `footer` at the
    // left of each sheet's footer.
    bool Draw(QTextDocument& doc, const QString& footer)
    {
        doc.documentLayout()->setPaintDevice(&m_device);
        // The wide parts are fitted in first, a little more each round where
        // the page's own margins and cells leave them less than the sheet.
        double limit = m_dCssWidth;
        double wide = 0;
        for (int round = 0; round < 4; ++round) {
            FitWideContent(doc, limit);
            doc.setPageSize(QSizeF(m_dWidth, m_dBodyHeight));
            wide = doc.documentLayout()->documentSize().width();
            if (wide <= m_dWidth * 1.001)
                break;
            limit *= m_dWidth / wide;
        }
        double scale = 1.0;
        if (wide > m_dWidth * 1.001) {
            scale = m_dWidth / wide;
            doc.setPageSize(QSizeF(wide, m_dBodyHeight / scale));
            m_dSmallestScale = std::min(m_dSmallestScale, scale);
        }
        const QSizeF size = doc.documentLayout()->documentSize();
        const double sheetHeight = m_dBodyHeight / scale;
        const int sheets = std::max(doc.pageCount(), SheetsFor(size.height(), sheetHeight));
        for (int i = 0; i < sheets; ++i) {
            if (m_nSheets > 0 && !m_device.newPage())
                return false;
            ++m_nSheets;
            m_painter.save();
            m_painter.scale(scale, scale);
            const QRectF view(0, i * sheetHeight, size.width(), sheetHeight);
            m_painter.translate(0, -view.top());
            m_painter.setClipRect(view);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = view;
            context.palette.setColor(QPalette::Text, Qt::black);
            doc.documentLayout()->draw(&m_painter, context);
            m_painter.restore();
            DrawFooter(footer);
        }
        return true;
    }

private:
    void DrawFooter(const QString& left)
    {
        m_painter.save();
        m_painter.setFont(m_footerFont);
        m_painter.setPen(Qt::black);
        const QRectF line(0, m_dBodyHeight + m_dFooterHeight / 2, m_dWidth, m_dFooterHeight / 2);
        m_painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, left);
        m_painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, CFormat("Page %d", m_nSheets));
        m_painter.restore();
    }

    QPagedPaintDevice& m_device;
    QPainter& m_painter;
    double m_dWidth = 0;
    double m_dCssWidth = 0;
    double m_dBodyHeight = 0;
    double m_dFooterHeight = 0;
    QFont m_footerFont;
    int m_nSheets = 0;
    double m_dSmallestScale = 1.0;
};

} // namespace

int SheetsFor(double height, double sheetHeight)
{
    if (!(sheetHeight > 0) || !(height > 0))
        return 1;
    // A hair over a whole number of sheets is rounding, not a sheet.
    return std::max(1, int(std::ceil(height / sheetHeight - 1e-6)));
}

QPageSize::PageSizeId PaperForLocale(const QLocale& locale)
{
    switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::CostaRica:
    case QLocale::Guatemala:
    case QLocale::Philippines:
    case QLocale::PuertoRico:
    case QLocale::Venezuela:
        return QPageSize::Letter;
    default:
        return QPageSize::A4;
    }
}

void SetDefaultPageLayout(QPagedPaintDevice& device, const QLocale& locale)
{
    device.setPageLayout(QPageLayout(QPageSize(PaperForLocale(locale)), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
}

CPrintResult PrintRows(const std::vector<CExportRow>& rows, QPagedPaintDevice& device,
                       const CPrintOptions& options)
{
    CPrintResult result;
    QPainter painter;
    if (!painter.begin(&device)) {
        result.bFailed = true;
        return result;
    }
    CSheetWriter sheets(device, painter);
    const double maxImagePixels = sheets.CssWidth();
    QFont body;
    body.setPointSize(kBodyPointSize);
    const CHintsSetting hints(options.bHints);
    const std::vector<int> columns = options.columns.empty() ? DesignedColumns() : options.columns;
    const int total = int(rows.size()) + 1;

    {
        CPaperDocument table(options, maxImagePixels);
        table.setDefaultFont(body);
        table.setHtml(TableHtml(rows, columns));
        if (!sheets.Draw(table, QStringLiteral("Wayfold"))) {
            result.bFailed = true;
            return result;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (options.progress && !options.progress(int(i) + 1, total)) {
            result.bStopped = true;
            break;
        }
        const CExportRow& row = rows[i];
        if (!row.pDoc || row.nRecord < 0 || row.nRecord >= row.pDoc->GetWaypointCount())
            continue;
        CPaperDocument page(options, maxImagePixels);
        page.setDefaultFont(body);
        page.setHtml(PaperPage(row));
        if (!sheets.Draw(page, row.pDoc->GetWaypoint(row.nRecord)->m_strName.toString())) {
            result.bFailed = true;
            break;
        }
    }
    result.nSheets = sheets.Sheets();
    result.dSmallestScale = sheets.SmallestScale();
    if (!painter.end())
        result.bFailed = true;
    return result;
}
