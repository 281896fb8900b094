#pragma once
// How a waypoint's kind follows from its sym, its own type and its cache
// element, for the loader and for anything else that starts from a wpt.

#include <QString>
#include <QStringView>

class CXmlNode;

// Collects the texts that decide a kind while a wpt's children are visited in
// file order, so that the loader needs no second pass over them.
class CKindFinder
{
public:
    // Every sym child, in order: the last one that names kind 0, 1 or 20-25
    // (trimmed, ASCII-caseless) counts; others leave the kind as it was.
    void AddSym(QStringView sym);
    // The wpt's first type child only: a "Waypoint|" type names a child
    // waypoint kind 20-25 when no sym named a kind.
    void SetOwnType(QString type);
    // The kind, given the wpt's cache element (null when it has none): what
    // the sym or own type named, else 0 for a cache and 26 for a plain
    // waypoint; then, unless that is 1, the cache type's kind 2-18 when its
    // text names one.
    int Kind(const CXmlNode& cache) const;
    // The same where the cache's first "groundspeak:type" child is already
    // known (null when it has none).
    int Kind(const CXmlNode& cache, const CXmlNode& cacheType) const;
    // The kind without the found rule: a found cache keeps its cache type
    // (a found sym counts as "Geocache"); never 1.
    int Type(const CXmlNode& cache, const CXmlNode& cacheType) const;
    // Whether the sym that counts says the cache was found.
    bool Found() const { return m_nNamedKind == 1; }
    // Kind and Type from what a reader of the bytes found: whether there is
    // a cache element, and the text of its first type child (empty for none).
    int Kind(bool hasCache, const QString& cacheType) const;
    int Type(bool hasCache, const QString& cacheType) const;

private:
    int KindOf(int named, bool hasCache, const QString& cacheType) const;
    int m_nNamedKind = -1;
    QString m_strOwnType; // null until set
};

// The whole rule for one wpt element (children by local name, the first
// "type" child, the cache element in either place). A null node gives 26.
int WaypointKind(const CXmlNode& wpt);
