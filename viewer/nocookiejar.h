#pragma once
// A cookie jar that keeps nothing and sends nothing. Pages and map tiles come
// from servers the user did not choose to trust: nothing they load may leave
// a cookie or learn one. Header-only, so that the map's tile sources (which
// link no widgets) use the same jar as the page viewer.

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

class CNoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // Always empty.
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    // Stores nothing; always false.
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};
