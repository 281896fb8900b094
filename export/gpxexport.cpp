/*
 * Turns rows of records into GPX 1.0 text and writes it to one or two files. The rows are first
 * sorted into caches and waypoints without duplicates, then each record is placed, appended to a
 * buffer and flushed in chunks. Most of a waypoint is rebuilt from its record and source element,
 * while its cache element is copied from the source tree with the namespaces translated. The root
 * element's declarations and the copier's starting bindings describe the same scope and have to
 * change together. Target files are checked before anything is opened and replaced only on commit.
 */
#include "export/gpxexport.h"

#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/cacheelement.h"
#include "document/uservalues.h"
#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

// AppendHeader declares these on the root element and CCacheCopier::Copy takes them as already in
// scope. If the two differed, copied elements would lean on declarations the file does not have.
constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/0";
constexpr const char* kCacheNamespace = "http://www.groundspeak.com/cache/1/0/1";
constexpr const char* kGsakNamespace = "http://www.gsak.net/xmlv1/6";
// Every version of the cache extension (1/0, 1/0/1, 1/0/2) shares this start.
constexpr std::string_view kCacheNamespaceStem = "http://www.groundspeak.com/cache/1/0";
// Written out once the buffer is this large, so that a big export is never
// held whole in memory.
constexpr qsizetype kFlushBytes = qsizetype(1) << 20;

// The slash test keeps longer numbers out: a URI ending in "/cache/1/0/2" passes, one ending in
// "/cache/1/01" does not. A URI shorter than the stem already fails the first comparison, so the
// index into it is never out of range.
bool IsCacheNamespace(std::string_view uri)
{
    return uri.substr(0, kCacheNamespaceStem.size()) == kCacheNamespaceStem &&
           (uri.size() == kCacheNamespaceStem.size() || uri[kCacheNamespaceStem.size()] == '/');
}

// Decodes one UTF-8 character at `i`; its code point, or -1 for bytes that
// are not UTF-8 (overlong forms and surrogates included), with `length` the
// bytes to skip either way.
int DecodeUtf8(std::string_view s, size_t i, size_t& length)
{
    // For C3 A9 the lead byte gives 3 and one byte to follow, and (3 << 6) | 0x29 makes 0xE9.
    // Until a sequence proves complete `length` stays 1, so after a broken one the caller goes on
    // with the very next byte.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    length = 1;
    if (c < 0x80)
        return c;
    int need = 0;
    int cp = 0;
    int min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    // `need` bytes must follow position `i`; a sequence cut off by the end of the text is refused
    // before it is read.
    if (i + size_t(need) >= s.size())
        return -1;
    for (int k = 1; k <= need; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((d & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    // The sequence has its full form here, so a value refused below is skipped whole: E0 80 80
    // decodes to 0, which is under the minimum of 0x800, and gives -1 with a length of 3.
    length = size_t(need) + 1;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return cp;
}

// Expects a code point from DecodeUtf8, which has already refused surrogates and values above
// 0x10FFFF. What remains to be kept out are the control characters other than tab, line feed and
// carriage return, and the two noncharacters at the end of the first plane.
bool IsXmlChar(int cp)
{
    if (cp < 0x20)
        return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// The ranges XML allows at the start of a name, less the colon, which IsQualifiedName counts
// itself. The gaps at 0xD7 and 0xF7 are the multiplication and division signs.
bool IsNameStart(int cp)
{
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_' ||
           (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) ||
           (cp >= 0xF8 && cp <= 0x2FF) || (cp >= 0x370 && cp <= 0x37D) ||
           (cp >= 0x37F && cp <= 0x1FFF) || cp == 0x200C || cp == 0x200D ||
           (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) ||
           (cp >= 0x3001 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFDCF) ||
           (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool IsNameChar(int cp)
{
    return IsNameStart(cp) || cp == '-' || cp == '.' || (cp >= '0' && cp <= '9') || cp == 0xB7 ||
           (cp >= 0x300 && cp <= 0x36F) || cp == 0x203F || cp == 0x2040;
}

// Whether `name` is a name a namespace-aware reader takes: a local name, or a
// prefix and a local name joined by one colon, each a name without colons.
// The parser takes any bytes in names; what it took from a broken file is not
// written.
bool IsQualifiedName(std::string_view name)
{
    // True where the next character has to be able to start a name: at the beginning and right
    // after the colon. "a:b" passes; ":a" and "a:b:c" fail at a colon, "a:1" at the digit.
    bool bStart = true;
    int colons = 0;
    for (size_t i = 0; i < name.size();) {
        size_t length = 1;
        const int cp = DecodeUtf8(name, i, length);
        if (cp == ':') {
            if (bStart || ++colons > 1)
                return false;
            bStart = true;
        } else if (cp < 0 || !(bStart ? IsNameStart(cp) : IsNameChar(cp))) {
            return false;
        } else {
            bStart = false;
        }
        i += length;
    }
    // A flag still set means that the name was empty or ended in its colon. Names under "xmlns:"
    // are declarations, which the copier writes for itself.
    return !bStart && name.substr(0, 6) != "xmlns:";
}

void Append(QByteArray& out, std::string_view text)
{
    out.append(text.data(), qsizetype(text.size()));
}

void AppendEscaped(QByteArray& out, const QString& text, bool bAttribute = false)
{
    const QByteArray utf8 = text.toUtf8();
    AppendXmlEscaped(out, std::string_view(utf8.constData(), size_t(utf8.size())), bAttribute);
}

// A coordinate in the shortest fixed-point form that reads back as the same
// double; never an exponent, which GPX's decimal type does not allow. Not a
// number and the infinities are written as 0.
void AppendCoordinate(QByteArray& out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    // In fixed notation a finite double takes at most about 309 digits before the point or some
    // 330 characters when it is tiny, so 400 bytes are enough and the conversion cannot run out of
    // room.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, r.ptr - buf);
}

// Copies a cache element and its content into the output, each element in
// the cache namespace renamed to the "groundspeak" prefix and every other one
// kept as written, with the declarations its names need in the output.
class CCacheCopier
{
public:
    // Keeps a reference to the buffer, which must outlive the copier, and its own copy of the
    // note.
    CCacheCopier(QByteArray& out, const QString& strNote) : m_out(out), m_strNote(strNote) {}

    void Copy(const pugi::xml_node& cache)
    {
        // Without a note the flag starts out true, which turns off each of the places below that
        // would write one.
        m_bNoteWritten = m_strNote.isEmpty();
        // The source's bindings in scope at the cache element, the output's
        // at the cache element (those of the file's root).
        std::vector<Binding> source;
        std::vector<Binding> output = {{"", kGpxNamespace},
                                       {"groundspeak", kCacheNamespace},
                                       {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                                       {"xsd", "http://www.w3.org/2001/XMLSchema"},
                                       {"gsak", kGsakNamespace}};
        // Starts at the parent because Element adds the declarations of the cache element itself.
        CollectInherited(cache.parent(), source);
        Element(cache, source, output, 2, true);
    }

private:
    // One declaration in scope, the empty prefix standing for the default namespace. Vectors of
    // these serve as stacks: an element pushes its own declarations at the end and cuts the vector
    // back to its old length when it closes.
    struct Binding
    {
        std::string prefix;
        std::string uri;
    };

    static void CollectInherited(pugi::xml_node node, std::vector<Binding>& bindings)
    {
        // Outermost first, so that later (inner) declarations win on lookup
        // from the back.
        std::vector<pugi::xml_node> chain;
        for (; node; node = node.parent())
            if (node.type() == pugi::node_element)
                chain.push_back(node);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            AddDeclarations(*it, bindings);
    }

    // xmlns="u" is stored as {"", "u"} and xmlns:gs="u" as {"gs", "u"}; other attributes are
    // passed over.
    static void AddDeclarations(const pugi::xml_node& element, std::vector<Binding>& bindings)
    {
        for (const pugi::xml_attribute& a : element.attributes()) {
            const std::string_view name = a.name();
            if (name == "xmlns")
                bindings.push_back({"", a.value()});
            else if (name.substr(0, 6) == "xmlns:")
                bindings.push_back({std::string(name.substr(6)), a.value()});
        }
    }

    // Searches from the back so that the innermost declaration wins. Null means that nothing
    // declares the prefix, which differs from a binding to an empty URI. The pointer goes into the
    // vector and is good only until something is pushed.
    static const Binding* Lookup(const std::vector<Binding>& bindings, std::string_view prefix)
    {
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
            if (it->prefix == prefix)
                return &*it;
        return nullptr;
    }

    // The URI a prefix of the source stands for. A prefix nobody declared
    // keeps a made-up URI of its own, so that the output is still
    // namespace-well-formed; an undeclared "groundspeak" is the cache's.
    static std::string SourceUri(const std::vector<Binding>& source, std::string_view prefix)
    {
        if (const Binding* b = Lookup(source, prefix))
            return b->uri;
        // An unprefixed name without a default declaration is in no namespace, for which the empty
        // URI stands.
        if (prefix.empty())
            return {};
        if (prefix == "groundspeak")
            return kCacheNamespace;
        return "urn:x-undeclared:" + std::string(prefix);
    }

    // "groundspeak:type" gives "groundspeak", and a name without a colon gives an empty view. The
    // result points into the name passed in, here the text of the parsed document.
    static std::string_view PrefixOf(std::string_view qname)
    {
        const size_t colon = qname.find(':');
        return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    }

    static std::string_view LocalOf(std::string_view qname)
    {
        const size_t colon = qname.find(':');
        return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    }

    // Declares `prefix` as `uri` on the element being opened unless the
    // output already binds it so.
    void Require(std::vector<Binding>& output, size_t scopeStart, std::string_view prefix,
                 const std::string& uri)
    {
        // The "xml" prefix is bound by the XML standard itself and needs no declaration.
        if (prefix == "xml")
            return;
        // This looks at what the output has in scope, not the source. An unprefixed element that
        // the source has in no namespace meets the root's GPX default here and gets xmlns="",
        // without which it would turn into a GPX element.
        const Binding* b = Lookup(output, prefix);
        if (b && b->uri == uri)
            return;
        if (!b && prefix.empty() && uri.empty())
            return;
        // Already declared on this element for another attribute: keep the
        // first, the names of one element cannot disagree in a source that
        // parsed.
        for (size_t i = scopeStart; i < output.size(); ++i)
            if (output[i].prefix == prefix)
                return;
        // Recorded as well as written, so that the children find the binding and do not repeat it.
        // Element removes it when it closes. The text goes straight into the start tag, so Require
        // may be called only while that tag is still open.
        output.push_back({std::string(prefix), uri});
        m_out += prefix.empty() ? " xmlns=\"" : " xmlns:";
        if (!prefix.empty()) {
            Append(m_out, prefix);
            m_out += "=\"";
        }
        AppendXmlEscaped(m_out, uri, true);
        m_out += '"';
    }

    // The line break comes first and each level is two spaces, so the cache element's children, at
    // depth 3, stand six spaces in.
    void Indent(int depth)
    {
        m_out += '\n';
        m_out.append(qsizetype(depth) * 2, ' ');
    }

    // Writes the note as the beginning of a description, in the form the element's "html"
    // attribute announces. The HTML form goes through two escapes, HtmlEscape for the text and
    // then the XML one for the whole, so the markup "<p>" arrives in the file as "&lt;p&gt;" and a
    // reader gets it back as markup.
    void WriteNote(bool bHtml)
    {
        const QString text = m_strNote.trimmed();
        if (bHtml) {
            QString html = HtmlEscape(text);
            html.replace(u'\n', QStringLiteral("<br>"));
            AppendEscaped(m_out, QStringLiteral("<p>") + html + QStringLiteral("</p>\n"));
        } else {
            AppendEscaped(m_out, text + QStringLiteral("\n\n"));
        }
        m_bNoteWritten = true;
    }

    // Used when the cache has no description to put the note into. WriteNote ends the plain form
    // with two line feeds, which the text escape leaves as two single bytes, so the chop below
    // removes exactly those.
    void WriteNoteElement(int depth)
    {
        Indent(depth);
        m_out += "<groundspeak:long_description html=\"False\">";
        WriteNote(false);
        m_out.chop(2); // nothing follows the note
        m_out += "</groundspeak:long_description>";
    }

    // The children of a cache that a description made for the note has to precede. Element puts
    // the new description in front of the first of them that it meets.
    static bool IsAfterLongDescription(std::string_view local)
    {
        return local == "encoded_hints" || local == "logs" || local == "travelbugs";
    }

    // Writes one element and its content, at `depth` levels of indentation.
    void Element(const pugi::xml_node& element, std::vector<Binding>& source,
                 std::vector<Binding>& output, int depth, bool bCacheRoot)
    {
        // The heights of both stacks on entry. What lies above them belongs to this element and
        // its content and is dropped at the end, so that siblings do not see each other's
        // declarations.
        const size_t sourceMark = source.size();
        const size_t outputMark = output.size();
        // Must come before the name is resolved, since an element's own declarations already apply
        // to its own name.
        AddDeclarations(element, source);

        const std::string_view qname = element.name();
        const std::string_view prefix = PrefixOf(qname);
        const std::string uri = SourceUri(source, prefix);
        const bool bCache = IsCacheNamespace(uri);
        const std::string_view local = LocalOf(qname);

        m_out += '<';
        if (bCache) {
            m_out += "groundspeak:";
            Append(m_out, local);
            // Normally finds the root's binding and writes nothing. It declares the prefix again
            // where an enclosing foreign element has bound "groundspeak" to some other URI.
            Require(output, outputMark, "groundspeak", kCacheNamespace);
        } else {
            Append(m_out, qname);
            Require(output, outputMark, prefix, uri);
        }
        bool bHtml = false;
        // An attribute whose name a reader would not take, or that names one
        // already written (the parser lets a broken file repeat one), stays
        // behind.
        std::vector<std::pair<std::string, std::string_view>> written;
        for (const pugi::xml_attribute& a : element.attributes()) {
            const std::string_view name = a.name();
            // The source's declarations are not copied; Require writes the ones that the names in
            // use call for.
            if (name == "xmlns" || name.substr(0, 6) == "xmlns:" || !IsQualifiedName(name))
                continue;
            const std::string_view attrPrefix = PrefixOf(name);
            // Attributes are compared by namespace and local name, so "a:x" and "b:x" count as the
            // same when both prefixes stand for one URI. One without a prefix is in no namespace
            // and does not take the default one.
            std::pair<std::string, std::string_view> expanded{
                attrPrefix.empty() ? std::string() : SourceUri(source, attrPrefix), LocalOf(name)};
            if (std::find(written.begin(), written.end(), expanded) != written.end())
                continue;
            written.push_back(std::move(expanded));
            if (!attrPrefix.empty())
                Require(output, outputMark, attrPrefix, SourceUri(source, attrPrefix));
            // Remembered for WriteNote, which has to match the format of the description it is put
            // in front of.
            if (name == "html")
                bHtml = std::strcmp(a.value(), "True") == 0 || std::strcmp(a.value(), "true") == 0;
            m_out += ' ';
            Append(m_out, name);
            m_out += "=\"";
            AppendXmlEscaped(m_out, a.value(), true);
            m_out += '"';
        }

        // The cache element is written at depth 2, so depth 3 means a direct child; an element of
        // the same name deeper down does not receive the note.
        const bool bLongDescription = bCache && local == "long_description" && depth == 3;
        const bool bHasChildren = bool(element.first_child());
        // An empty description that is still to take the note needs a start and an end tag, so it
        // does not get the short form.
        if (!bHasChildren && !(bLongDescription && !m_bNoteWritten)) {
            m_out += "/>";
        } else {
            m_out += '>';
            // The note goes ahead of the description's own text, which the loop below then
            // appends.
            if (bLongDescription && !m_bNoteWritten)
                WriteNote(bHtml);
            bool bElementChildren = false;
            for (const pugi::xml_node& child : element.children()) {
                switch (child.type()) {
                case pugi::node_element: {
                    // Passed over together with all its content, since a start tag with such a
                    // name would make the output unreadable as XML.
                    if (!IsQualifiedName(child.name()))
                        break;
                    if (bCacheRoot && !m_bNoteWritten &&
                        IsCacheNamespace(SourceUri(source, PrefixOf(child.name()))) &&
                        IsAfterLongDescription(LocalOf(child.name())))
                        WriteNoteElement(depth + 1);
                    Indent(depth + 1);
                    Element(child, source, output, depth + 1, false);
                    bElementChildren = true;
                    break;
                }
                case pugi::node_pcdata:
                case pugi::node_cdata: {
                    // White space between elements is the layout's; a text
                    // beside elements keeps what it says.
                    const std::string_view text = child.value();
                    // Text that is only white space is kept when it is the element's sole child,
                    // where it is the content: <a> </a> keeps its space, while the line breaks
                    // between two child elements are dropped and Indent sets new ones.
                    if (text.find_first_not_of(" \t\r\n") != std::string_view::npos ||
                        !element.first_child().next_sibling())
                        AppendXmlEscaped(m_out, text, false);
                    break;
                }
                default:
                    break; // comments and processing instructions stay behind
                }
            }
            // Reached with the note still pending when the cache had neither a description nor one
            // of the elements that follow it, so the description is added last.
            if (bCacheRoot && !m_bNoteWritten) {
                WriteNoteElement(depth + 1);
                bElementChildren = true;
            }
            // The end tag gets a line of its own only after child elements. After plain text the
            // added white space would become part of the value.
            if (bElementChildren)
                Indent(depth);
            m_out += "</";
            if (bCache) {
                m_out += "groundspeak:";
                Append(m_out, local);
            } else {
                Append(m_out, qname);
            }
            m_out += '>';
        }
        source.resize(sourceMark);
        output.resize(outputMark);
    }

    QByteArray& m_out;
    const QString m_strNote;
    bool m_bNoteWritten = true;
};

// Whether `element`'s prefix (or, without one, the default namespace) is
// bound to a version of the cache extension where it stands.
bool InCacheNamespace(const pugi::xml_node& element)
{
    // For "gs:cache" this looks for "xmlns:gs", for a plain "cache" for "xmlns", from the element
    // outwards. The nearest declaration decides even when it names another namespace, and a prefix
    // that nobody declared gives false.
    const std::string_view qname = element.name();
    const size_t colon = qname.find(':');
    const std::string attribute = colon == std::string_view::npos
                                      ? std::string("xmlns")
                                      : "xmlns:" + std::string(qname.substr(0, colon));
    for (pugi::xml_node node = element; node; node = node.parent()) {
        if (node.type() != pugi::node_element)
            continue;
        if (const pugi::xml_attribute a = node.attribute(attribute.c_str()))
            return IsCacheNamespace(a.value());
    }
    return false;
}

bool IsNamespacedCache(const pugi::xml_node& element)
{
    const std::string_view qname = element.name();
    const size_t colon = qname.find(':');
    const std::string_view local =
        colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    return element.type() == pugi::node_element && local == "cache" && InCacheNamespace(element);
}

// The cache element of a record: the one the loader reads, else the first
// element named "cache" in the cache namespace under another prefix, in the
// wpt or in its extensions.
pugi::xml_node ExportCacheElement(const CExportRow& row)
{
    const CXmlNode wpt = row.pDoc->WaypointNode(row.nRecord);
    if (const CXmlNode cache = CacheElement(wpt))
        return cache.RawNode();
    // Looks at the direct children of the wpt and one level into "extensions", no deeper. The
    // first match in document order wins.
    for (const pugi::xml_node& child : wpt.RawNode().children()) {
        if (IsNamespacedCache(child))
            return child;
        if (std::strcmp(child.name(), "extensions") == 0)
            for (const pugi::xml_node& inner : child.children())
                if (IsNamespacedCache(inner))
                    return inner;
    }
    // The null node tests false, which is how GpxExportSet tells a plain waypoint from a cache.
    return {};
}

// The first child element of `wpt` of exactly this (unprefixed) name.
pugi::xml_node Child(const pugi::xml_node& wpt, const char* name)
{
    return wpt.child(name);
}

// Carries a value over from the source element. An absent child writes nothing, while one that is
// present but empty is written as an empty pair of tags.
void AppendChildText(QByteArray& out, const pugi::xml_node& wpt, const char* name)
{
    const pugi::xml_node child = Child(wpt, name);
    if (!child)
        return;
    out += "\n    <";
    out += name;
    out += '>';
    AppendXmlEscaped(out, child.text().get(), false);
    out += "</";
    out += name;
    out += '>';
}

void AppendElement(QByteArray& out, const char* name, const QString& text)
{
    out += "\n    <";
    out += name;
    out += '>';
    AppendEscaped(out, text);
    out += "</";
    out += name;
    out += '>';
}

// The corners of the smallest box around the points added. `bAny` tells an empty box from one at
// 0, 0. Adding (52, 13) and then (48, 11) gives minima of 48 and 11 and maxima of 52 and 13.
struct CBounds
{
    double minLat = 0, minLon = 0, maxLat = 0, maxLon = 0;
    bool bAny = false;
    void Add(double lat, double lon)
    {
        // A single infinity would stretch the box without limit, and a NaN taken as the first
        // point would stay, since comparisons with it are false.
        if (!std::isfinite(lat) || !std::isfinite(lon))
            return;
        if (!bAny) {
            minLat = maxLat = lat;
            minLon = maxLon = lon;
            bAny = true;
            return;
        }
        minLat = std::min(minLat, lat);
        maxLat = std::max(maxLat, lat);
        minLon = std::min(minLon, lon);
        maxLon = std::max(maxLon, lon);
    }
};

// A row with what the user's data in force makes of it: the position where
// the waypoint is used, the listing's when that differs, found, the note.
struct CPlaced
{
    CExportRow row;
    double dLat = 0;
    double dLon = 0;
    bool bCorrected = false;
    bool bFound = false;
    QString strNote;
};

// Made for each row as it is written: kept for all rows at once, a
// million waypoints would hold 64 MB of them.
CPlaced Place(const CExportRow& row, const CGpxExportOptions& options)
{
    // The row must already have passed GpxExportSet's range check, as the record is dereferenced
    // without a test.
    const CWaypoint& w = *row.pDoc->GetWaypoint(row.nRecord);
    CPlaced p{row, w.m_dLat, w.m_dLon, false, w.IsFound(), QString()};
    // An exact comparison is meant: any difference from the listing's position, however small,
    // counts as a correction and makes AppendWpt write both positions.
    p.bCorrected = w.ListingLat() != w.m_dLat || w.ListingLon() != w.m_dLon;
    if (options.bNotes && w.m_pUser)
        p.strNote = w.m_pUser->strNote;
    return p;
}

// The bounds of the positions the rows are written at.
CBounds BoundsOf(const std::vector<CExportRow>& rows)
{
    CBounds bounds;
    for (const CExportRow& row : rows) {
        const CWaypoint& w = *row.pDoc->GetWaypoint(row.nRecord);
        bounds.Add(w.m_dLat, w.m_dLon);
    }
    return bounds;
}

// Leaves the gpx element open; the caller appends the waypoints and then the end tag. The prefixes
// declared here are the ones CCacheCopier::Copy starts from.
void AppendHeader(QByteArray& out, const QString& strName, const QString& strDesc,
                  const QDateTime& now, const CBounds& bounds)
{
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1.0\" creator=\"Wayfold\" "
           "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
           "http://www.topografix.com/GPX/1/0/gpx.xsd http://www.groundspeak.com/cache/1/0/1 "
           "http://www.groundspeak.com/cache/1/0/1/cache.xsd\" xmlns=\"";
    out += kGpxNamespace;
    out += "\" xmlns:groundspeak=\"";
    out += kCacheNamespace;
    out += "\" xmlns:gsak=\"";
    out += kGsakNamespace;
    out += "\">\n  <name>";
    AppendEscaped(out, strName);
    out += "</name>\n  <desc>";
    AppendEscaped(out, strDesc);
    out += "</desc>\n  <author>Wayfold</author>\n  <time>";
    // Converted to UTC first, so that the ISO form ends in "Z" and does not depend on the
    // machine's time zone.
    out += now.toUTC().toString(Qt::ISODate).toLatin1();
    out += "</time>";
    // Without a single finite position there is no box, and the element is left out rather than
    // written as zeros.
    if (bounds.bAny) {
        out += "\n  <bounds minlat=\"";
        AppendCoordinate(out, bounds.minLat);
        out += "\" minlon=\"";
        AppendCoordinate(out, bounds.minLon);
        out += "\" maxlat=\"";
        AppendCoordinate(out, bounds.maxLat);
        out += "\" maxlon=\"";
        AppendCoordinate(out, bounds.maxLon);
        out += "\"/>";
    }
}

// Appends one complete wpt element. GPX 1.0 prescribes the order of its children, so a new field
// has to go in at its place in that sequence, with the extension elements after "type". `bCache`
// must be true only for rows that have a cache element, as GpxExportSet sorts them.
void AppendWpt(QByteArray& out, const CPlaced& p, bool bCache)
{
    const CWaypoint& w = *p.row.pDoc->GetWaypoint(p.row.nRecord);
    const pugi::xml_node wpt = p.row.pDoc->WaypointNode(p.row.nRecord).RawNode();
    out += "\n  <wpt lat=\"";
    AppendCoordinate(out, p.dLat);
    out += "\" lon=\"";
    AppendCoordinate(out, p.dLon);
    out += "\">";
    AppendChildText(out, wpt, "time");
    AppendElement(out, "name", w.m_strName.toString());
    AppendChildText(out, wpt, "cmt");
    AppendChildText(out, wpt, "desc");
    AppendChildText(out, wpt, "url");
    // The source's own text is preferred, even when empty; the record's value fills in only where
    // the element is missing.
    if (Child(wpt, "urlname"))
        AppendChildText(out, wpt, "urlname");
    else if (!w.m_strUrlName.isEmpty())
        AppendElement(out, "urlname", w.m_strUrlName.toString());
    // For a cache, the found state overrides the source's symbol, so one stored as "Geocache" and
    // since found goes out as "Geocache Found". Other waypoints keep their symbol or have none.
    if (bCache && p.bFound)
        AppendElement(out, "sym", QStringLiteral("Geocache Found"));
    else if (Child(wpt, "sym"))
        AppendChildText(out, wpt, "sym");
    else if (bCache)
        AppendElement(out, "sym", QStringLiteral("Geocache"));
    AppendChildText(out, wpt, "type");
    if (bCache) {
        // Four spaces, matching depth 2 at which the copier lays out the cache element, whose end
        // tag it indents itself.
        out += "\n    ";
        CCacheCopier copier(out, p.strNote);
        copier.Copy(ExportCacheElement(p.row));
    }
    // A child waypoint names its cache, which readers that keep waypoints
    // apart from their caches go by.
    const int parent = bCache ? -1 : p.row.pDoc->ParentOf(p.row.nRecord);
    if (p.bCorrected || parent >= 0) {
        out += "\n    <gsak:wptExtension>";
        if (parent >= 0) {
            out += "\n      <gsak:Parent>";
            AppendEscaped(out, p.row.pDoc->GetWaypoint(parent)->m_strName.toString());
            out += "</gsak:Parent>";
        }
        // The wpt's own attributes carry the corrected position, so the listing's would be lost to
        // a reader without these two elements.
        if (p.bCorrected) {
            out += "\n      <gsak:LatBeforeCorrect>";
            AppendCoordinate(out, w.ListingLat());
            out += "</gsak:LatBeforeCorrect>\n      <gsak:LonBeforeCorrect>";
            AppendCoordinate(out, w.ListingLon());
            out += "</gsak:LonBeforeCorrect>";
        }
        out += "\n    </gsak:wptExtension>";
    }
    out += "\n  </wpt>";
}

// Collects text in a buffer and passes it to a QSaveFile, which replaces the target only on
// commit; a writer destroyed without one leaves the old file as it was. The calls go Open, then
// Buffer and FlushIfLarge in turn, then Finish and Commit.
class CGpxFileWriter
{
public:
    explicit CGpxFileWriter(const QString& strPath) : m_file(strPath) {}
    bool Open()
    {
        if (!m_file.open(QIODevice::WriteOnly)) {
            m_strError = m_file.errorString();
            return false;
        }
        return true;
    }
    QByteArray& Buffer() { return m_buffer; }
    void FlushIfLarge()
    {
        if (m_buffer.size() >= kFlushBytes)
            Flush();
    }
    void Flush()
    {
        // The first error is kept and stops further writes. The buffer is emptied all the same, so
        // after a failure the export runs on without piling up text, and Finish reports the error.
        if (m_strError.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
            m_strError = m_file.errorString();
        m_buffer.clear();
    }
    // Writes what is left; the file still waits for Commit.
    bool Finish()
    {
        Flush();
        return m_strError.isEmpty();
    }
    bool Commit()
    {
        if (!m_file.commit()) {
            // An error from an earlier write says more about the cause than the one from the
            // commit, so it is not overwritten.
            if (m_strError.isEmpty())
                m_strError = m_file.errorString();
            return false;
        }
        return true;
    }
    const QString& Error() const { return m_strError; }

private:
    QSaveFile m_file;
    QByteArray m_buffer;
    QString m_strError;
};

// Gives the file names without folders, in the order the rows first use them, such as "a.gpx,
// b.gpx". Two files of the same name in different folders appear once, and records without a
// source are passed over.
QString SourceNames(const std::vector<CExportRow>& rows)
{
    QStringList names;
    for (const CExportRow& row : rows) {
        const int source = row.pDoc->SourceOfRecord(row.nRecord);
        if (source < 0)
            continue;
        const QString name = QFileInfo(row.pDoc->Source(source).strPath).fileName();
        if (!names.contains(name))
            names << name;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

void AppendXmlEscaped(QByteArray& out, std::string_view s, bool bAttribute)
{
    size_t i = 0;
    while (i < s.size()) {
        // Runs of plain ASCII go over in one piece.
        size_t run = i;
        // For a<b the run "a" is copied, "<" is replaced and "b" is copied as a second run. A
        // quote ends a run even in text, where the switch then writes it unchanged.
        while (run < s.size()) {
            const unsigned char c = static_cast<unsigned char>(s[run]);
            if (c >= 0x80 || c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"')
                break;
            ++run;
        }
        if (run > i) {
            out.append(s.data() + i, qsizetype(run - i));
            i = run;
            if (i == s.size())
                break;
        }
        const char c = s[i];
        switch (c) {
        case '&':
            out += "&amp;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue;
        case '"':
            out += bAttribute ? "&quot;" : "\"";
            ++i;
            continue;
        default:
            break;
        }
        size_t length = 1;
        const int cp = DecodeUtf8(s, i, length);
        // Bytes that are not UTF-8 and characters XML forbids even as references are left out. The
        // step below is at least one byte, so the loop moves on past them.
        if (cp >= 0 && IsXmlChar(cp)) {
            if (bAttribute && cp < 0x20)
                out += CFormat("&#%d;", cp).toLatin1(); // kept, not normalised to a space
            else
                out.append(s.data() + i, qsizetype(length));
        }
        i += length;
    }
}

// An empty answer means that the target may be written; otherwise it is the reason, worded to fit
// into the message of ExportGpx.
QString ExportTargetRefusal(const QString& strPath, const QStringList& openFiles)
{
    if (strPath.isEmpty())
        return QStringLiteral("no file name");
    const QFileInfo target(strPath);
    // Asked first because the canonical path of a missing file is empty: a new target would
    // otherwise equal an open file that has since been deleted. For existing files the canonical
    // path resolves links and "..", so another spelling of an open file is still recognised.
    if (target.exists()) {
        const QString canonical = target.canonicalFilePath();
        for (const QString& open : openFiles)
            if (!open.isEmpty() && QFileInfo(open).canonicalFilePath() == canonical)
                return QStringLiteral("it is one of the open files");
    }
    if (!IsReplaceableFile(strPath))
        return QStringLiteral("not a regular file");
    return {};
}

namespace {

// Which records of which documents a pass has taken: a bit per record, so
// that a million rows cost a few hundred kilobytes, not a hash node each.
class CTakenRecords
{
public:
    // Marks the row's record; false when it was marked before.
    bool Take(const CExportRow& row)
    {
        // A linear search over the documents, not the records; the list grows by one entry for
        // each document met.
        auto it = std::find_if(m_docs.begin(), m_docs.end(),
                               [&](const auto& d) { return d.first == row.pDoc; });
        if (it == m_docs.end()) {
            m_docs.emplace_back(row.pDoc, std::vector<bool>(size_t(row.pDoc->GetWaypointCount())));
            it = m_docs.end() - 1;
        }
        std::vector<bool>& taken = it->second;
        // The record number must lie within the document, as the index is not checked;
        // GpxExportSet tests each incoming row before it calls this.
        if (taken[size_t(row.nRecord)])
            return false;
        taken[size_t(row.nRecord)] = true;
        return true;
    }

private:
    std::vector<std::pair<const CWayfoldDoc*, std::vector<bool>>> m_docs;
};

} // namespace

// Caches keep the order of the rows. The waypoints are the children of those caches, listed in the
// rows or not, followed by the rows that have neither a cache element nor a parent. For the rows A
// (a cache with children A1 and A2), A1, X (on its own) and B1 (child of a cache not listed) the
// result is the cache A and the waypoints A1, A2, X; B1 is left out.
CGpxExportSet GpxExportSet(const std::vector<CExportRow>& rows)
{
    CGpxExportSet set;
    CTakenRecords seen;
    std::vector<CExportRow> loose;
    for (const CExportRow& row : rows) {
        if (!row.pDoc || row.nRecord < 0 || row.nRecord >= row.pDoc->GetWaypointCount())
            continue;
        if (!seen.Take(row))
            continue;
        if (ExportCacheElement(row))
            set.caches.push_back(row);
        else if (row.pDoc->ParentOf(row.nRecord) < 0)
            loose.push_back(row);
    }
    // A second set is needed: a child that was itself among the rows is already marked in `seen`
    // and would be refused there, though it has not been placed yet.
    CTakenRecords placed;
    for (const CExportRow& cache : set.caches) {
        for (int child : cache.pDoc->ChildrenOf(cache.nRecord)) {
            const CExportRow row{cache.pDoc, child};
            if (placed.Take(row))
                set.waypoints.push_back(row);
        }
    }
    for (const CExportRow& row : loose)
        if (placed.Take(row))
            set.waypoints.push_back(row);
    return set;
}

// The four characters cut off are the extension in any case: "trip.GPX" and "trip" both give
// "trip-wpts.gpx", while "trip.xml" gives "trip.xml-wpts.gpx".
QString GpxWaypointsFilePath(const QString& strPath)
{
    if (strPath.endsWith(QStringLiteral(".gpx"), Qt::CaseInsensitive))
        return strPath.left(strPath.size() - 4) + QStringLiteral("-wpts.gpx");
    return strPath + QStringLiteral("-wpts.gpx");
}

QStringList OpenFilesOf(const CWayfoldDoc& doc)
{
    QStringList files;
    for (int i = 0; i < doc.SourceCount(); ++i) {
        const CDocSource& source = doc.Source(i);
        files << source.strPath;
        // A companion is looked for in the folder of its source, and only when no main member is
        // named; otherwise the source's own path is the one entry.
        if (!source.strCompanionName.isEmpty() && source.strMainMember.isEmpty())
            files << QFileInfo(source.strPath).dir().filePath(source.strCompanionName);
    }
    return files;
}

// Returns an empty string on success and the reason otherwise. Both targets are checked before
// either is opened, so a refused waypoints file also stops the main one.
QString WriteGpxExport(const std::vector<CExportRow>& rows, const QString& strPath,
                       const QStringList& openFiles, const CGpxExportOptions& options)
{
    const QString strWptsPath = GpxWaypointsFilePath(strPath);
    if (QString refusal = ExportTargetRefusal(strPath, openFiles); !refusal.isEmpty())
        return refusal;
    if (options.bWaypointsFile) {
        if (QString refusal = ExportTargetRefusal(strWptsPath, openFiles); !refusal.isEmpty())
            return QFileInfo(strWptsPath).fileName() + QStringLiteral(": ") + refusal;
    }

    const CGpxExportSet set = GpxExportSet(rows);
    // A valid time in the options replaces the clock, which makes the output repeatable. Both
    // files get the same time.
    const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTimeUtc();
    const CBounds cacheBounds = BoundsOf(set.caches);
    const CBounds wptBounds = BoundsOf(set.waypoints);
    const QString sources = SourceNames(rows);
    const QString baseName = QFileInfo(strPath).completeBaseName();

    CGpxFileWriter main(strPath);
    if (!main.Open())
        return main.Error();
    CBounds allBounds = cacheBounds;
    // With everything in one file the box has to cover the waypoints too. Adding the two opposite
    // corners of their box does that without going through the rows again.
    if (!options.bWaypointsFile && wptBounds.bAny) {
        allBounds.Add(wptBounds.minLat, wptBounds.minLon);
        allBounds.Add(wptBounds.maxLat, wptBounds.maxLon);
    }
    main.Buffer().reserve(kFlushBytes + (kFlushBytes >> 1));
    AppendHeader(main.Buffer(), baseName, QStringLiteral("Geocaches from ") + sources, now,
                 allBounds);
    for (const CExportRow& row : set.caches) {
        AppendWpt(main.Buffer(), Place(row, options), true);
        main.FlushIfLarge();
    }
    if (!options.bWaypointsFile) {
        for (const CExportRow& row : set.waypoints) {
            AppendWpt(main.Buffer(), Place(row, options), false);
            main.FlushIfLarge();
        }
    }
    main.Buffer() += "\n</gpx>\n";
    // The text is complete but the target is not replaced yet: the commit waits until the
    // waypoints file is in place. If that one fails, the early return destroys `main` uncommitted
    // and the old main file stays.
    if (!main.Finish())
        return main.Error();

    if (options.bWaypointsFile) {
        CGpxFileWriter wpts(strWptsPath);
        if (!wpts.Open())
            return wpts.Error();
        AppendHeader(wpts.Buffer(), QFileInfo(strWptsPath).completeBaseName(),
                     QStringLiteral("Waypoints from ") + sources, now, wptBounds);
        for (const CExportRow& row : set.waypoints) {
            AppendWpt(wpts.Buffer(), Place(row, options), false);
            wpts.FlushIfLarge();
        }
        wpts.Buffer() += "\n</gpx>\n";
        // The order matters: after a failed write Finish gives false and Commit is not called, so
        // the previous waypoints file is kept.
        if (!wpts.Finish() || !wpts.Commit())
            return wpts.Error();
    }
    if (!main.Commit())
        return main.Error();
    return {};
}

// The form with a message for the user: it shows the reason WriteGpxExport gives and returns
// false, or returns true without a word.
bool ExportGpx(const std::vector<CExportRow>& rows, const QString& strPath,
               const QStringList& openFiles, const CGpxExportOptions& options)
{
    const QString reason = WriteGpxExport(rows, strPath, openFiles, options);
    if (reason.isEmpty())
        return true;
    UiServices().ShowMessage(QStringLiteral("Export failed: \"") + strPath +
                             QStringLiteral("\" could not be written (") + reason +
                             QStringLiteral(")."));
    return false;
}
