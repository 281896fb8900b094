#include "common/textmatch.h"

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
    const QStringView rest = trimmed.mid(prefix.size()).trimmed();
    // An empty rest is still a found prefix: keep it distinguishable from
    // "no prefix" by pointing into the text.
    return rest.isNull() ? trimmed.mid(trimmed.size()) : rest;
}

} // namespace

bool EqualsAsciiCaseless(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (pa[i] != pb[i] && FoldAscii(pa[i]) != FoldAscii(pb[i]))
            return false;
    }
    return true;
}

bool StartsWithAsciiCaseless(QStringView text, QStringView prefix)
{
    return text.size() >= prefix.size() && EqualsAsciiCaseless(text.left(prefix.size()), prefix);
}

bool MatchesTypeText(QStringView text, QStringView key)
{
    return EqualsAsciiCaseless(text.trimmed(), key);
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
