/*
 * Compares type texts from files with table texts: trims white space, folds only A-Z and takes off
 * a "Geocache|" or "Waypoint|" prefix. The prefix functions and TypeTextMatches all rest on one
 * caseless comparison. The views returned point into the caller's text, so that text must outlive
 * them.
 */
#include "common/typetable.h"

namespace {

inline char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// The rest of `text` after `prefix` (any ASCII case), trimmed; null when the
// trimmed text does not start with it.
QStringView AfterPrefix(QStringView text, QStringView prefix)
{
    const QStringView trimmed = text.trimmed();
    if (!StartsWithAsciiCaseless(trimmed, prefix))
        return QStringView();
    return trimmed.mid(prefix.size()).trimmed();
}

} // namespace

bool EqualsAsciiCaseless(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Folding runs only where the raw units differ, so texts spelled alike cost one comparison
        // per character.
        if (pa[i] != pb[i] && FoldAscii(pa[i]) != FoldAscii(pb[i]))
            return false;
    }
    return true;
}

bool StartsWithAsciiCaseless(QStringView text, QStringView prefix)
{
    return text.size() >= prefix.size() && EqualsAsciiCaseless(text.left(prefix.size()), prefix);
}

bool TypeTextMatches(QStringView fromFile, QStringView rowText)
{
    const QStringView key = fromFile.trimmed();
    // Only the file's text is trimmed, so a row text with outer white space would match nothing.
    return !key.isEmpty() && EqualsAsciiCaseless(key, rowText);
}

QStringView CacheTypeKey(QStringView text)
{
    const QStringView rest = AfterPrefix(text, u"Geocache|");
    return rest.isNull() ? text.trimmed() : rest;
}

QStringView ChildWaypointTypeKey(QStringView text)
{
    return AfterPrefix(text, u"Waypoint|");
}
