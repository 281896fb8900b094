#include "viewer/htmlview.h"

#include "common/uiservices.h"
#include "viewer/networkimagefetcher.h"
#include "viewer/pagepieces.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextObject>
#include <QTextTable>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Stands in for every picture that is not (or not yet) there. Any answer the
// document gets must be a real picture: for a null one Qt's image handler
// falls back to reading the name as a local file.
QImage NoPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Beyond the bottom of any page: Qt's layout keeps positions in 26.6 fixed
// point, so no laid-out page reaches 33.5 million pixels.
constexpr qreal kBelowAnyPage = 3.0e7;

// Stands for a picture that flows with the text, where Qt's HTML import would
// make a frame of it.
class CInlinePictureObject : public QTextObject
{
public:
    explicit CInlinePictureObject(QTextDocument* doc) : QTextObject(doc) {}
};

// The page's document. Qt's HTML import gives every <img> a frame of its own,
// even one that flows with the text, and its layout visits every frame of the
// page on each step it takes down the page: with the log icons and smileys of
// tens of thousands of logs, laying a page out costs pictures times steps.
// A picture in the flow of the page itself needs no frame (the layout places
// and draws it the same either way), so it gets a plain object. A picture in
// a table keeps its frame, which the table's column widths take into account,
// and so does a picture that floats.
class CPageDocument : public QTextDocument
{
public:
    explicit CPageDocument(QObject* parent) : QTextDocument(parent) {}

    // Gives the pictures in the flow a format of their own picture alone,
    // without the object the import made for each: the layout draws such a
    // picture from its format either way, and a page of tens of thousands
    // of smileys otherwise holds as many objects, each with a format of its
    // own, some twenty megabytes. The objects stay until the page goes.
    void UnlinkInlinePictures()
    {
        std::vector<std::pair<int, int>> pictures; // position, length
        for (QTextBlock block = begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (format.isImageFormat() && format.objectIndex() >= 0 &&
                    dynamic_cast<CInlinePictureObject*>(object(format.objectIndex())))
                    pictures.emplace_back(fragment.position(), fragment.length());
            }
        if (pictures.empty())
            return;
        QTextCursor cursor(this);
        cursor.beginEditBlock();
        for (const auto& [position, length] : pictures) {
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            // Text put in never takes an object along.
            const QTextCharFormat format = cursor.charFormat();
            cursor.insertText(QString(length, QChar::ObjectReplacementCharacter), format);
        }
        cursor.endEditBlock();
    }

protected:
    QTextObject* createObject(const QTextFormat& format) override
    {
        if (IsInlinePictureFrame(format) && !ImportingIntoTable())
            return new CInlinePictureObject(this);
        QTextObject* object = QTextDocument::createObject(format);
        if (format.isTableFormat())
            m_openTables << static_cast<QTextTable*>(object);
        return object;
    }

private:
    // The frame format the import asks for with a picture in the flow: a
    // default frame format placed in the flow, nothing a frame of its own
    // would need.
    static bool IsInlinePictureFrame(const QTextFormat& format)
    {
        // One per thread: comparing formats fills in a cached hash.
        static thread_local const QTextFrameFormat inFlow = [] {
            QTextFrameFormat f;
            f.setPosition(QTextFrameFormat::InFlow);
            return f;
        }();
        return format.isFrameFormat() && !format.isTableFormat() && format == inFlow;
    }

    // The import adds to the end of the page, and a table it fills there
    // ends right before the paragraph that closes the page until the import
    // moves past it; a table it has moved past never takes more. The tables
    // of an earlier page are gone with it.
    bool ImportingIntoTable()
    {
        while (!m_openTables.isEmpty() &&
               (!m_openTables.constLast() ||
                m_openTables.constLast()->lastPosition() + 2 < characterCount()))
            m_openTables.removeLast();
        return !m_openTables.isEmpty();
    }

    QList<QPointer<QTextTable>> m_openTables;
};
// Whether the page from `block` on holds the anchor `name`, as the text
// control looks for one.
bool HoldsAnchor(QTextBlock block, const QString& name)
{
    for (; block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && format.anchorNames().contains(name))
                return true;
        }
    return false;
}

// How long one turn of the background import may take before the window's
// events have theirs: short enough that scrolling and clicks answer at
// once, long enough that the turns add little to the whole.
constexpr int kImportSliceMs = 25;

} // namespace

// Reads the pieces of a page into documents of their own on a thread of its
// own, a few pieces ahead of the window, which then only copies each one in
// and lays it out: Qt's HTML import of a piece takes about as long as its
// copy and layout together. A document no window shows is Qt's to use on
// any thread; its pictures are asked for only when the page lays them out.
class CPieceReader
{
public:
    struct Piece
    {
        QTextDocumentFragment fragment;
        QTextBlockFormat blockFormat; // of the piece's first paragraph
        QTextCharFormat charFormat;
    };

    CPieceReader(const QString& strHtml, const QList<CPageSplit>& splits, const QFont& font)
        : m_strHtml(strHtml), m_splits(splits), m_font(font), m_thread([this] { Run(); })
    {
    }

    ~CPieceReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next piece, waiting for it at most `nWaitMs` (as long as it takes
    // if negative); false if it is not read by then.
    bool Take(int nWaitMs, Piece& piece)
    {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] { return !m_pieces.empty(); };
        if (nWaitMs < 0)
            m_changed.wait(lock, ready);
        else if (!m_changed.wait_for(lock, std::chrono::milliseconds(nWaitMs), ready))
            return false;
        piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return true;
    }

    // Hands a piece that is in back to be let go here: what the reader's
    // thread allocated is freed fastest on it, and the window need not wait.
    void Recycle(Piece& piece)
    {
        {
            // The window's hold goes before the reader can see the piece,
            // so that the reader's is the last.
            std::lock_guard lock(m_mutex);
            m_used.push_back(piece);
            piece = Piece();
        }
        m_changed.notify_all();
    }

private:
    // Pieces read and not yet taken: enough that the window does not wait
    // while the reader keeps up, few enough that the page's peak stays.
    static constexpr size_t kAhead = 8;

    void Run()
    {
        CPageDocument scratch(nullptr);
        scratch.setUndoRedoEnabled(false);
        scratch.setDefaultFont(m_font);
        const QStringView lead(kPieceLead);
        QString text;
        qsizetype next = 0;
        for (;;) {
            std::deque<Piece> used, left;
            bool bStop = false;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_bStop || !m_used.empty() ||
                           (next < m_splits.size() && m_pieces.size() < kAhead);
                });
                used.swap(m_used);
                bStop = m_bStop;
                if (bStop)
                    left.swap(m_pieces);
            }
            used.clear();
            left.clear();
            if (bStop)
                return;
            if (next >= m_splits.size())
                continue;
            const qsizetype i = next++;
            const qsizetype from = m_splits[i].nStart;
            const qsizetype to = i + 1 < m_splits.size() ? m_splits[i + 1].nEnd : m_strHtml.size();
            text.clear();
            text += lead;
            text += QStringView(m_strHtml).sliced(from, to - from);
            scratch.setHtml(text);
            scratch.UnlinkInlinePictures();
            const QTextBlock first = scratch.firstBlock();
            Piece piece{QTextDocumentFragment(&scratch), first.blockFormat(), first.charFormat()};
            // Copying a piece in asks its document for its outermost frame,
            // which Qt makes on first use as a child of that document: made
            // on the window's thread it would be a child across threads,
            // refused and never freed. A first copy here makes it here.
            {
                QTextDocument probe;
                QTextCursor(&probe).insertFragment(piece.fragment);
            }
            {
                std::lock_guard lock(m_mutex);
                m_pieces.push_back(std::move(piece));
            }
            m_changed.notify_all();
        }
    }

    const QString m_strHtml;
    const QList<CPageSplit> m_splits;
    const QFont m_font;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_pieces;
    std::deque<Piece> m_used; // in the page, to be let go
    bool m_bStop = false;
    std::thread m_thread; // last: it starts reading at once
};

qsizetype CHtmlView::s_nDefaultPieceChars = CHtmlView::kImportPieceChars;

CHtmlView::CHtmlView(QWidget* parent)
    : QTextBrowser(parent), m_pFetcher(new CNetworkImageFetcher(this)),
      m_nPieceChars(s_nDefaultPieceChars), m_pImportTimer(new QTimer(this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The document asks this control for every picture (its parent's
    // loadResource), as the control's own document would.
    setDocument(new CPageDocument(this));
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CHtmlView::OnAnchorClicked);
    connect(m_pFetcher, &CNetworkImageFetcher::imageArrived, this, &CHtmlView::OnImageArrived);
    // Every new layout of the page (the load, a new width, a picture that
    // arrived) ends with this signal.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            &CHtmlView::ScheduleFullLayout);
    m_pImportTimer->setObjectName(QStringLiteral("importTimer"));
    m_pImportTimer->setSingleShot(true);
    connect(m_pImportTimer, &QTimer::timeout, this, &CHtmlView::OnImportTimer);
}

CHtmlView::~CHtmlView()
{
    if (m_bLayoutPending)
        UiServices().EndWaitCursor();
}

void CHtmlView::LoadPage(const QString& strHtml)
{
    StopImport();
    m_pFetcher->Reset();
    document()->clear();
    m_shownImages.clear();
    m_failedCookies.clear();
    // A full layout asked for before this page (the empty control at its
    // first sizes) waits for the page instead: it would run ahead of the
    // window's own pending resizes and lay the page out once before them and
    // once more after.
    if (m_bLayoutPending) {
        ++m_nLayoutRequest;
        m_bLayoutPending = false;
        UiServices().EndWaitCursor();
    }
    CWaitCursor wait;
    const QList<CPageSplit> splits =
        m_nPieceChars > 0 ? PageSplitPoints(strHtml, m_nPieceChars) : QList<CPageSplit>();
    // Imported without a page size, which the layout takes as "nothing to
    // do". A control that is not yet in its window has only a made-up width
    // (about a hundred pixels), at which a page in one table cell would be
    // laid out whole, seconds or minutes for a huge description, before the
    // window gives it its real width and it is laid out again; it waits for
    // the events that place it instead.
    QTextDocument* doc = document();
    const QSizeF pageSize = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
    if (splits.isEmpty()) {
        // A page of tens of thousands of logs that cannot be split takes
        // seconds to import, all of it before anything is shown.
        setHtml(strHtml);
        static_cast<CPageDocument*>(doc)->UnlinkInlinePictures();
    } else {
        // The control's own import for the first piece, which leaves its
        // cursor at the start: a cursor moved along to the end would have
        // the whole page laid out when it moves back.
        setHtml(strHtml.first(splits.constFirst().nEnd));
        static_cast<CPageDocument*>(doc)->UnlinkInlinePictures();
        StartImport(strHtml, splits);
    }
    if (isVisible()) {
        doc->setPageSize(pageSize);
    } else if (!m_bHoldLayout) {
        m_bHoldLayout = true;
        // A scroll bar that comes and goes while the control is placed
        // changes the width, and the text control lays the page out anew for
        // each change whatever the page size; kept in place, it leaves the
        // width to the window until the release.
        m_heldBarPolicy = verticalScrollBarPolicy();
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QTimer::singleShot(0, this, &CHtmlView::ReleaseLayout);
    }
    // The control keeps its cursor in view; at the start it asks for the top.
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    if (!m_bImporting)
        emit pageComplete();
}

void CHtmlView::StartImport(const QString& strHtml, const QList<CPageSplit>& splits)
{
    m_bImporting = true;
    m_strImport = strHtml;
    m_importSplits = splits;
    m_nNextPiece = 0;
    m_pReader = std::make_unique<CPieceReader>(strHtml, splits, document()->defaultFont());
    if (!m_pProgress) {
        m_pProgress = new QProgressBar(this);
        m_pProgress->setObjectName(QStringLiteral("importProgress"));
        m_pProgress->setFormat(QStringLiteral("Reading the page: %p%"));
        m_pProgress->setFocusPolicy(Qt::NoFocus);
    }
    m_pProgress->setRange(0, 1000);
    m_pProgress->setValue(int(1000 * splits.constFirst().nEnd / strHtml.size()));
    PlaceProgress();
    m_pProgress->show();
    // The rest follows once the first screen is drawn (the first paint
    // starts it); a control that is never drawn gets it a little later.
    m_pImportTimer->start(100);
}

void CHtmlView::StopImport()
{
    m_pImportTimer->stop();
    m_pReader.reset();
    m_bImporting = false;
    m_strImport.clear();
    m_importSplits.clear();
    m_nNextPiece = 0;
    m_strWantedAnchor.clear();
    if (m_pProgress)
        m_pProgress->hide();
}

void CHtmlView::OnImportTimer()
{
    if (!m_bImporting)
        return;
    // A layout still held takes the first piece at the window's width; the
    // others wait for it.
    if (m_bHoldLayout) {
        m_pImportTimer->start(10);
        return;
    }
    ImportPieces(kImportSliceMs);
    if (m_bImporting)
        m_pImportTimer->start(0);
}

void CHtmlView::ImportPieces(int nBudgetMs)
{
    QElapsedTimer clock;
    clock.start();
    QTextDocument* doc = document();
    const qsizetype firstNew = doc->characterCount() - 1;
    // Each piece is imported on its own into a document of the same kind
    // (by the reader) and copied in behind a paragraph with the formats its
    // first paragraph got there. The copy places pictures as the page's own
    // import does: the control's document decides again as each one
    // arrives. With the page laid out above it, the layout lays out just the
    // new piece.
    QTextCursor cursor(doc);
    CPieceReader::Piece piece;
    m_bAppending = true;
    while (m_nNextPiece < m_importSplits.size()) {
        const int nWaitMs =
            nBudgetMs < 0 ? -1 : int(std::max<qint64>(0, nBudgetMs - clock.elapsed()));
        if (!m_pReader->Take(nWaitMs, piece))
            break;
        ++m_nNextPiece;
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(piece.blockFormat, piece.charFormat);
        cursor.insertFragment(piece.fragment);
        cursor.endEditBlock();
        m_pReader->Recycle(piece);
        if (nBudgetMs >= 0 && clock.elapsed() >= nBudgetMs)
            break;
    }
    m_bAppending = false;
    // As the control's own import leaves it.
    doc->setModified(false);

    const bool bDone = m_nNextPiece >= m_importSplits.size();
    if (!bDone && m_pProgress)
        m_pProgress->setValue(int(1000 * m_importSplits[m_nNextPiece].nStart / m_strImport.size()));
    const QString anchor = m_strWantedAnchor;
    if (!anchor.isEmpty() && (bDone || HoldsAnchor(doc->findBlock(firstNew), anchor))) {
        m_strWantedAnchor.clear();
        scrollToAnchor(anchor);
    }
    if (bDone) {
        StopImport();
        emit pageComplete();
    }
}

void CHtmlView::FinishImport()
{
    if (!m_bImporting)
        return;
    CWaitCursor wait;
    ImportPieces(-1);
}

void CHtmlView::GoToAnchor(const QString& name)
{
    m_strWantedAnchor.clear();
    if (m_bImporting && !HoldsAnchor(document()->begin(), name)) {
        m_strWantedAnchor = name;
        return;
    }
    scrollToAnchor(name);
}

void CHtmlView::CompleteSelection()
{
    const QTextCursor selection = textCursor();
    if (m_bImporting && selection.hasSelection() &&
        selection.selectionEnd() >= document()->characterCount() - 1)
        FinishImport();
}

void CHtmlView::PlaceProgress()
{
    if (!m_pProgress)
        return;
    // Over the page's lower right corner, inside the scroll bars: the
    // control's own place and width stay those of the page.
    const QRect area = viewport()->geometry();
    const QString widest =
        m_pProgress->format().replace(QStringLiteral("%p"), QStringLiteral("100"));
    const QSize size(qMin(area.width(), m_pProgress->fontMetrics().horizontalAdvance(widest) + 32),
                     m_pProgress->fontMetrics().height() + 8);
    m_pProgress->setGeometry(
        QRect(area.bottomRight() - QPoint(size.width(), size.height()) + QPoint(1, 1), size));
}

bool CHtmlView::viewportEvent(QEvent* event)
{
    const bool result = QTextBrowser::viewportEvent(event);
    // The first screen is drawn: the rest of the page may follow.
    if (event->type() == QEvent::Paint && m_bImporting && m_pImportTimer->interval() > 0)
        m_pImportTimer->start(0);
    return result;
}

void CHtmlView::keyPressEvent(QKeyEvent* event)
{
    // The end of the page is the end of all of it.
    if (m_bImporting && (event->matches(QKeySequence::MoveToEndOfDocument) ||
                         (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier)))
        FinishImport();
    if (event->matches(QKeySequence::Copy))
        CompleteSelection();
    QTextBrowser::keyPressEvent(event);
}

void CHtmlView::contextMenuEvent(QContextMenuEvent* event)
{
    // Its "Copy" copies the selection as it stands when it is chosen.
    CompleteSelection();
    QTextBrowser::contextMenuEvent(event);
}

void CHtmlView::ScheduleFullLayout()
{
    // A piece going in is laid out as it is added, the page above it
    // first when that was not.
    if (m_bLayoutPending || m_bAppending)
        return;
    m_bLayoutPending = true;
    UiServices().BeginWaitCursor();
    const quint64 request = ++m_nLayoutRequest;
    QTimer::singleShot(0, this, [this, request] {
        if (request == m_nLayoutRequest)
            FinishLayout();
    });
}

void CHtmlView::FinishLayout()
{
    // Laid out in full, down the page, once the events that lay it out anew
    // (the load, a new width, a scroll bar that appears) have run. Left to
    // lay out on demand, a jump to the end or a cursor move asks for the page
    // by text position instead, and Qt then lays out a screenful at a time
    // and revisits every picture of the page for each: quadratic in the
    // number of pictures, tens of seconds for a page of logs with smileys.
    if (!m_bLayoutPending)
        return;
    document()->documentLayout()->hitTest(QPointF(0, kBelowAnyPage), Qt::FuzzyHit);
    m_bLayoutPending = false;
    UiServices().EndWaitCursor();
}

void CHtmlView::ReleaseLayout()
{
    if (!m_bHoldLayout)
        return;
    m_bHoldLayout = false;
    // Gives the page the width the control has now (the resizes while the
    // layout was held left it as it was) and lays it out anew, once: for a
    // page in one table cell that is the whole page, seconds on a huge one.
    CWaitCursor wait;
    setLineWrapColumnOrWidth(m_bShrink ? lineWrapColumnOrWidth()
                                       : qMax(kUnshrunkWidth, viewport()->width()));
    // After the layout: a page taller than the window keeps its bar, and
    // with it the width it was laid out at.
    setVerticalScrollBarPolicy(m_heldBarPolicy);
}

void CHtmlView::SetImage(const CInlineImageInfo& info)
{
    if (info.nCookie != m_nAnswering || m_bAnswered)
        return;
    m_answer = info;
    m_bAnswered = true;
}

void CHtmlView::ImageFail(quint32 nCookie)
{
    if (nCookie != m_nAnswering || m_bAnswered)
        return;
    m_bAnswered = true;
    m_failedCookies << nCookie;
}

void CHtmlView::EnableShrink(bool bShrink)
{
    m_bShrink = bShrink;
    UpdateWrapWidth();
}

void CHtmlView::UpdateWrapWidth()
{
    // Both setters have the whole page laid out again even when nothing
    // changes, and a page in one table cell is laid out whole each time: a
    // resize that changes only the height cost seconds on a huge page.
    const LineWrapMode mode = m_bShrink ? QTextEdit::WidgetWidth : QTextEdit::FixedPixelWidth;
    if (lineWrapMode() != mode)
        setLineWrapMode(mode);
    if (m_bShrink)
        return;
    const int width = qMax(kUnshrunkWidth, viewport()->width());
    if (lineWrapColumnOrWidth() != width)
        setLineWrapColumnOrWidth(width);
}

void CHtmlView::resizeEvent(QResizeEvent* event)
{
    // The text control's own handling would give the page the new width and
    // lay it out; while the layout is held, the release does that once.
    if (m_bHoldLayout) {
        QAbstractScrollArea::resizeEvent(event);
        PlaceProgress();
        return;
    }
    QTextBrowser::resizeEvent(event);
    if (!m_bShrink)
        UpdateWrapWidth();
    PlaceProgress();
}

QVariant CHtmlView::loadResource(int type, const QUrl& name)
{
    // Style sheets, frames and anything else a page might refer to are never
    // loaded; an empty answer keeps Qt from looking for them on disk.
    if (type != QTextDocument::ImageResource)
        return QVariant(QString());

    CInlineImageRequest request;
    request.strName = name.toString();
    request.nCookie = ++m_nNextCookie;
    m_nAnswering = request.nCookie;
    m_bAnswered = false;
    m_answer = CInlineImageInfo();
    const int finished = m_onInlineImage ? m_onInlineImage(request) : 0;
    m_nAnswering = 0;

    if (m_bAnswered && !m_answer.bitmap.isNull()) {
        m_shownImages << m_answer;
        const QRect picture =
            QRect(0, 0, m_answer.nWidth, m_answer.nHeight).intersected(m_answer.bitmap.rect());
        if (!picture.isEmpty())
            return m_answer.bitmap.copy(picture);
        return NoPicture();
    }
    if (!finished) {
        // An untouched name is fetched under the very key the document will
        // look the picture up by.
        const QUrl target =
            request.strName == name.toString() ? name : QUrl(request.strName, QUrl::StrictMode);
        m_pFetcher->Fetch(target);
    }
    return NoPicture();
}

void CHtmlView::OnImageArrived(const QUrl& url, const QImage& image)
{
    // The document keys resources by the name the page gave; the fetcher was
    // given that same text.
    document()->addResource(QTextDocument::ImageResource, url, image);
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

void CHtmlView::OnAnchorClicked(const QUrl& url)
{
    const QString target = url.toString();
    if (m_onLink && m_onLink(target) == 0)
        return;
    if (target.startsWith(QLatin1Char('#')) && target.size() > 1)
        GoToAnchor(target.mid(1));
}
