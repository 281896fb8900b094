#pragma once
// The HTML control the page windows are made of: it shows a page loaded from
// its text in one piece, reports every clicked link by its target text and
// asks its owner for every picture by name, and it never reads a local file
// for a picture or a style sheet. A picture its owner passes on is fetched
// from the network only for an http or https name.

#include <QImage>
#include <QList>
#include <QString>
#include <QTextBrowser>

#include <functional>
#include <memory>

class CNetworkImageFetcher;
class CPieceReader;
class QProgressBar;
class QTimer;
struct CPageSplit;

// One picture the control needs: its name (the src text of the image
// element, which the owner may replace) and the cookie that the answer
// refers to.
struct CInlineImageRequest
{
    QString strName;
    quint32 nCookie = 0;
};

// The answer with a picture. Height comes before width; the bitmap may be
// larger than the picture (a square), and the control shows only the
// picture's own size from its top-left corner.
struct CInlineImageInfo
{
    quint32 nCookie = 0;
    int nHeight = 0;
    int nWidth = 0;
    QImage bitmap;
    bool bOwnBitmap = false;
};

class CHtmlView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit CHtmlView(QWidget* parent = nullptr);
    ~CHtmlView() override;

    // A link was clicked: the hook gets its target text and returns 0 when it
    // dealt with it, nonzero to let the control follow it (in-page anchors
    // only; the control never navigates away).
    std::function<int(const QString&)> m_onLink;
    // A picture is needed: the hook answers with SetImage or ImageFail and
    // returns nonzero when the request is finished, 0 to pass it on to the
    // control's own handling with the name as the hook left it.
    std::function<int(CInlineImageRequest&)> m_onInlineImage;

    // Replaces whatever is shown by `strHtml`, laid out from the top. The
    // page, and every new layout of it, is laid out in full once the events
    // in hand have run, under the wait cursor. A page imported in pieces is
    // shown from its first piece on; the others follow in the background, a
    // few at a time between the window's events, each laid out as it comes,
    // while a bar over the page's corner says how far the import has got.
    void LoadPage(const QString& strHtml);
    // True while pieces of the page shown are still to come.
    bool IsImporting() const { return m_bImporting; }
    // Imports what is left of the page at once, under the wait cursor.
    void FinishImport();
    // Scrolls to the anchor `name`; one of a piece still to come is scrolled
    // to as soon as that piece is in.
    void GoToAnchor(const QString& name);
    // Imports the rest of the page first when the selection reaches the end
    // of what is in: a selection made with "Select All" or dragged to the
    // end means the page's end, not the import's.
    void CompleteSelection();
    // The answers to a request, valid only while the hook runs.
    void SetImage(const CInlineImageInfo& info);
    void ImageFail(quint32 nCookie);

    // Shrinking on: the page is laid out at the window's width. Off: at least
    // kUnshrunkWidth wide, with a horizontal scroll bar in a narrower window.
    void EnableShrink(bool bShrink);
    bool IsShrinkEnabled() const { return m_bShrink; }
    static constexpr int kUnshrunkWidth = 640;

    // A page of at least twice this many characters is imported in pieces
    // of about this size where it can be (small pieces keep Qt's parser
    // within the processor's caches); 0 imports every page whole. The
    // static one is what controls made later start with.
    void SetImportPieceChars(qsizetype nChars) { m_nPieceChars = nChars; }
    static void SetDefaultImportPieceChars(qsizetype nChars) { s_nDefaultPieceChars = nChars; }
    static constexpr qsizetype kImportPieceChars = 32 * 1024;

    // The pictures handed over for the page shown, kept valid until the next
    // page replaces it; and the cookies given up.
    const QList<CInlineImageInfo>& ShownImages() const { return m_shownImages; }
    const QList<quint32>& FailedCookies() const { return m_failedCookies; }
    CNetworkImageFetcher* ImageFetcher() const { return m_pFetcher; }

signals:
    // The last piece of the page shown is in (at once for a page imported
    // whole).
    void pageComplete();

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnAnchorClicked(const QUrl& url);
    void OnImageArrived(const QUrl& url, const QImage& image);
    void StartImport(const QString& strHtml, const QList<CPageSplit>& splits);
    void StopImport();
    void OnImportTimer();
    // Imports further pieces for about `nBudgetMs` (all that are left for a
    // negative budget).
    void ImportPieces(int nBudgetMs);
    void PlaceProgress();
    void UpdateWrapWidth();
    void ScheduleFullLayout();
    void FinishLayout();
    void ReleaseLayout();

    CNetworkImageFetcher* m_pFetcher;
    bool m_bShrink = true;
    qsizetype m_nPieceChars;
    static qsizetype s_nDefaultPieceChars;
    bool m_bLayoutPending = false;
    // The page came in before the control had its place in the window: it
    // is laid out only once that place is known.
    bool m_bHoldLayout = false;
    Qt::ScrollBarPolicy m_heldBarPolicy = Qt::ScrollBarAsNeeded;
    quint64 m_nLayoutRequest = 0; // the full layout asked for last
    // The page being imported in the background, its split points and the
    // next piece.
    bool m_bImporting = false;
    QTimer* m_pImportTimer;
    bool m_bAppending = false; // a piece is going in and lays itself out
    QString m_strImport;
    QList<CPageSplit> m_importSplits;
    std::unique_ptr<CPieceReader> m_pReader; // reads the pieces ahead
    qsizetype m_nNextPiece = 0;
    QString m_strWantedAnchor;
    QProgressBar* m_pProgress = nullptr;
    quint32 m_nNextCookie = 0;
    quint32 m_nAnswering = 0; // the cookie of the request being answered
    bool m_bAnswered = false;
    CInlineImageInfo m_answer;
    QList<CInlineImageInfo> m_shownImages;
    QList<quint32> m_failedCookies;
};
