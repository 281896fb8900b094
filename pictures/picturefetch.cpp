/*
 * Gathers the picture addresses from cache descriptions and downloads them into the picture store
 * without blocking. Start fills the free slots through StartNext; a transfer ends in OnFinished or
 * GiveUp, which take the reply out of m_running, count it and lead on to StartNext and
 * FinishIfDone. Membership in m_running is what marks a reply as live: a late signal for one no
 * longer there has no effect.
 */
#include "pictures/picturefetch.h"

#include "document/cacheelement.h"
#include "document/wayfolddoc.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

// A relative src such as "images/a.png" has neither scheme nor host and fails here. QUrl keeps the
// scheme in lower case, so the plain comparison is enough.
bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The text of the first child element of `cache` with that qualified name.
QString ChildText(const CXmlNode& cache, const char* name)
{
    return cache ? CXmlNode(cache.RawNode().child(name)).Text() : QString();
}

// A src value as the page's HTML importer reads it: character references
// resolved, white space around it dropped.
QString SourceText(const QString& raw)
{
    // Without an ampersand there is no reference to resolve, which spares the HTML parse. With
    // one, "p?a=1&amp;b=2" becomes "p?a=1&b=2".
    if (!raw.contains(u'&'))
        return raw.trimmed();
    return QTextDocumentFragment::fromHtml(raw).toPlainText().trimmed();
}

} // namespace

QList<QUrl> DescriptionPictures(const CWayfoldDoc& doc, const std::vector<int>& records)
{
    // The three groups take a value in double quotes, in single quotes or bare.
    static const QRegularExpression image(
        QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QUrl> urls;
    QSet<QUrl> seen;
    for (int record : records) {
        const CXmlNode cache = CacheElement(doc.WaypointNode(record));
        if (!cache)
            continue;
        const QString html = ChildText(cache, "groundspeak:short_description") + u'\n' +
                             ChildText(cache, "groundspeak:long_description");
        for (auto it = image.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Only one group takes part in a match and the others come back empty, so joining them
            // gives the value whichever way it was quoted.
            const QString src = SourceText(m.captured(1) + m.captured(2) + m.captured(3));
            const QUrl url(src);
            // The set answers the duplicate test, while the list keeps the order of first mention.
            if (IsWebAddress(url) && !seen.contains(url)) {
                seen.insert(url);
                urls << url;
            }
        }
    }
    return urls;
}

int HostCount(const QList<QUrl>& urls)
{
    QSet<QString> hosts;
    for (const QUrl& url : urls)
        hosts.insert(url.host().toLower());
    return int(hosts.size());
}

CPictureFetchJob::CPictureFetchJob(CPictureStore& store, const QList<QUrl>& urls, qint64 capBytes,
                                   QObject* parent)
    : QObject(parent), m_store(store), m_urls(urls), m_nCapBytes(capBytes)
{
}

CPictureFetchJob::~CPictureFetchJob()
{
    // The table is emptied and the signals cut before abort, because abort emits finished at once
    // and would otherwise call back into an object being destroyed.
    const QList<QNetworkReply*> replies = m_running.keys();
    m_running.clear();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QString CPictureFetchJob::UserAgent()
{
    return QStringLiteral("Wayfold/" WAYFOLD_VERSION_TEXT);
}

void CPictureFetchJob::Start()
{
    if (m_bStarted)
        return;
    m_bStarted = true;
    m_pManager = new QNetworkAccessManager(this);
    // Nothing of this job is kept on disk by Qt: the store is the one cache.
    m_pManager->setCache(nullptr);
    StartNext();
    // When every address was already stored or refused, no reply will come to end the job, so the
    // check is posted; finished then arrives after Start has returned.
    if (m_running.isEmpty())
        QTimer::singleShot(0, this, &CPictureFetchJob::FinishIfDone);
}

void CPictureFetchJob::Cancel()
{
    if (m_bFinished)
        return;
    // Set before the replies are given up, so that GiveUp does not count them as failed. Done can
    // therefore stay below Total: cancelling five pictures with two stored and two running leaves
    // it at 2.
    m_summary.bCancelled = true;
    // With the index at the end, a StartNext still waiting in the event loop starts nothing and
    // FinishIfDone can pass.
    m_nNext = int(m_urls.size());
    // A copy of the keys, since GiveUp removes entries from m_running during the loop.
    const QList<QNetworkReply*> replies = m_running.keys();
    for (QNetworkReply* reply : replies)
        GiveUp(reply);
    FinishIfDone();
}

void CPictureFetchJob::StartNext()
{
    // Stored and refused addresses take no slot, so the loop goes on past them. The index moves
    // before progress is emitted, so a listener calling Cancel there ends the loop.
    while (m_running.size() < kParallel && m_nNext < m_urls.size()) {
        const QUrl url = m_urls.at(m_nNext++);
        if (m_store.Contains(url)) {
            ++m_summary.nAlready;
            emit progress(Done(), Total());
            continue;
        }
        if (!IsWebAddress(url)) {
            ++m_summary.nFailed;
            emit progress(Done(), Total());
            continue;
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Under this policy Qt follows a redirect only after redirectAllowed is emitted, which the
        // handler below does once it has checked the target.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        // This limit starts again whenever bytes arrive, so it catches only a stalled transfer;
        // the timer below bounds the total.
        request.setTransferTimeout(m_nTimeoutMs);
        QNetworkReply* reply = m_pManager->get(request);
        ++m_nRequests;
        Transfer transfer;
        transfer.url = url;
        // The whole transfer within the time, however the bytes trickle in.
        transfer.pTimer = new QTimer(reply);
        transfer.pTimer->setSingleShot(true);
        // The timer is the reply's child and can still fire before the reply is deleted; GiveUp
        // then finds no entry and returns.
        connect(transfer.pTimer, &QTimer::timeout, this, [this, reply] { GiveUp(reply); });
        transfer.pTimer->start(m_nTimeoutMs);
        m_running.insert(reply, transfer);
        connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
            const auto it = m_running.find(reply);
            if (it == m_running.end())
                return;
            const QString from = reply->url().scheme();
            const QString to = target.scheme();
            // A step from http up to https passes, a step down does not.
            const bool safe = IsWebAddress(target) &&
                              !(from == QLatin1String("https") && to == QLatin1String("http"));
            if (safe)
                emit reply->redirectAllowed();
            else
                GiveUp(reply);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            // An announced size ends the transfer early; a missing or understated one is caught by
            // the count in readyRead.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > kMaxPictureBytes)
                GiveUp(reply);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
            const auto it = m_running.find(reply);
            if (it == m_running.end())
                return;
            it->bytes += reply->readAll();
            // Exactly 20971520 bytes still pass; one more gives the picture up.
            if (it->bytes.size() > kMaxPictureBytes)
                GiveUp(reply);
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { OnFinished(reply); });
    }
}

void CPictureFetchJob::GiveUp(QNetworkReply* reply)
{
    if (!m_running.contains(reply))
        return;
    // Removal and disconnect come before abort, whose immediate finished signal would otherwise
    // reach OnFinished and count the picture twice.
    m_running.remove(reply);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    if (!m_summary.bCancelled)
        ++m_summary.nFailed;
    emit progress(Done(), Total());
    // Called from the reply's own signals: the next one starts from the loop.
    QTimer::singleShot(0, this, [this] {
        StartNext();
        FinishIfDone();
    });
}

void CPictureFetchJob::OnFinished(QNetworkReply* reply)
{
    const auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    // Copied out because erasing the entry invalidates the iterator.
    Transfer transfer = *it;
    m_running.erase(it);
    reply->deleteLater();
    // Picks up what arrived after the last readyRead.
    transfer.bytes += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool kept = false;
    // The decoding only proves that the body is a picture; the bytes go to the store as received,
    // under the address first asked for and not a redirect's target. An answer without a status
    // reads as 0 and fails.
    if (reply->error() == QNetworkReply::NoError && status == 200 &&
        transfer.bytes.size() <= kMaxPictureBytes && !QImage::fromData(transfer.bytes).isNull())
        kept = m_store.Put(transfer.url, transfer.bytes, m_nCapBytes);
    if (kept)
        ++m_summary.nStored;
    else
        ++m_summary.nFailed;
    emit progress(Done(), Total());
    StartNext();
    FinishIfDone();
}

void CPictureFetchJob::FinishIfDone()
{
    if (m_bFinished || !m_running.isEmpty() || m_nNext < m_urls.size())
        return;
    // Set before the signal, so a listener calling Cancel, or a check still queued, cannot bring a
    // second finished.
    m_bFinished = true;
    emit finished();
}
