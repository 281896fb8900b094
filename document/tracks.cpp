/*
 * Turns the tracks and routes of GPX into point lists in two ways: a walk over an already parsed
 * tree, and a streaming pass over a file that follows its place with a depth count and a state
 * number. Both compare element names without their prefix, put coordinates through ReadPoint and
 * hand finished lines to Keep, which drops those without points. The streaming pass collects into
 * a list of its own and appends it to the caller's once the whole file has parsed.
 */
#include "document/tracks.h"

#include "common/textformat.h"
#include "document/wayfolddoc.h"
#include "document/xmldom.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstring>

namespace {

// A coordinate text: one whole number within `limit` of zero.
bool ReadCoordinate(QStringView text, double limit, double& value)
{
    const QStringView trimmed = text.trimmed();
    qsizetype pos = 0;
    double v = 0;
    // The scan has to reach the end of the text, so "47.5N" fails. The range test is negated as a
    // whole so that a NaN, for which both comparisons are false, is turned down too. `value` is
    // untouched on failure.
    if (trimmed.isEmpty() || !ScanDouble(trimmed, pos, v) || pos != trimmed.size() ||
        !(v >= -limit && v <= limit))
        return false;
    value = v;
    return true;
}

// A bad longitude leaves the latitude already written, so `point` counts only when this returns
// true.
bool ReadPoint(QStringView lat, QStringView lon, GeoPoint& point)
{
    return ReadCoordinate(lat, 90, point.dLat) && ReadCoordinate(lon, 180, point.dLon);
}

// The part after the last colon, "gpx:trk" giving "trk"; the result points into `qualified` and
// lives no longer than that does.
const char* LocalName(const char* qualified)
{
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

void AddPoints(const pugi::xml_node& parent, const char* pointName, CTrackLine& line)
{
    for (pugi::xml_node pt = parent.first_child(); pt; pt = pt.next_sibling()) {
        if (pt.type() != pugi::node_element || std::strcmp(LocalName(pt.name()), pointName) != 0)
            continue;
        GeoPoint point;
        // pugixml gives an empty string for a missing attribute, which ReadCoordinate rejects; the
        // point is skipped and the line goes on with the next.
        if (ReadPoint(QString::fromUtf8(pt.attribute("lat").value()),
                      QString::fromUtf8(pt.attribute("lon").value()), point))
            line.points.push_back(point);
    }
}

QString NameOf(const pugi::xml_node& element)
{
    // Looks at direct children, so the name of a point inside a route is not taken for the
    // route's. The first name child decides, even when it is empty.
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && std::strcmp(LocalName(child.name()), "name") == 0)
            return CXmlNode(child).Text().trimmed();
    return QString();
}

void Keep(std::vector<CTrackLine>& lines, CTrackLine&& line)
{
    if (!line.points.empty()) {
        // push_back may have left spare room, which would stay allocated as long as the line is
        // kept.
        line.points.shrink_to_fit();
        lines.push_back(std::move(line));
    }
}

} // namespace

std::vector<CTrackLine> ReadTrackLines(const CXmlDocument* xml)
{
    std::vector<CTrackLine> lines;
    if (!xml)
        return lines;
    const pugi::xml_node gpx = xml->DocumentElement().RawNode();
    // Tracks and routes are children of the root, beside the waypoints.
    for (pugi::xml_node child = gpx.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = LocalName(child.name());
        if (std::strcmp(name, "rte") == 0) {
            CTrackLine line;
            line.strName = NameOf(child);
            line.bRoute = true;
            AddPoints(child, "rtept", line);
            Keep(lines, std::move(line));
        } else if (std::strcmp(name, "trk") == 0) {
            // Read once for the whole trk: three segments with points yield three lines of the
            // same name.
            const QString trackName = NameOf(child);
            for (pugi::xml_node seg = child.first_child(); seg; seg = seg.next_sibling()) {
                if (seg.type() != pugi::node_element ||
                    std::strcmp(LocalName(seg.name()), "trkseg") != 0)
                    continue;
                CTrackLine line;
                line.strName = trackName;
                AddPoints(seg, "trkpt", line);
                Keep(lines, std::move(line));
            }
        }
    }
    return lines;
}

std::vector<CTrackLine> ReadTrackLines(const CWayfoldDoc& doc)
{
    std::vector<CTrackLine> lines;
    for (int i = 0; i < doc.SourceCount(); ++i) {
        const CDocSource& source = doc.Source(i);
        // A source's main file comes before its companion; a null document adds no lines.
        for (const CXmlDocument* xml : {source.pXml.get(), source.pCompanionXml.get()}) {
            std::vector<CTrackLine> more = ReadTrackLines(xml);
            std::move(more.begin(), more.end(), std::back_inserter(lines));
        }
    }
    return lines;
}

bool ReadTrackFile(const QString& path, std::vector<CTrackLine>& lines, QString& error)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // Only a regular file: a pipe or a device could hold the reading up.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Route file could not be read: ") + name;
        return false;
    }
    std::vector<CTrackLine> read;
    QXmlStreamReader xml(&file);
    // As the loader reads files: prefixes as written, an undeclared one
    // (files often use gsak: or groundspeak: without declaring it) no error.
    xml.setNamespaceProcessing(false);
    CTrackLine line;
    QString trackName;
    // Counts the open elements, the current one included: the root is at 1, a trk or rte at 2, a
    // trkseg or rtept at 3, a trkpt at 4.
    int depth = 0;
    // Where the reader is: 1 in a rte, 2 in a trk, 3 in a trkseg of a trk.
    int in = 0;
    // The depth of the element `line` is filled from, 2 for a rte and 3 for a trkseg, by which its
    // end tag is recognised.
    int lineDepth = 0;
    bool nameWanted = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView qualified = xml.qualifiedName();
            // Without a colon lastIndexOf gives -1, and mid(0) is the whole name.
            const QStringView local = qualified.mid(qualified.lastIndexOf(u':') + 1);
            if (depth == 2 && local == u"rte") {
                in = 1;
                lineDepth = depth;
                line = CTrackLine();
                line.bRoute = true;
            } else if (depth == 2 && local == u"trk") {
                in = 2;
                trackName.clear();
            } else if (in == 2 && depth == 3 && local == u"trkseg") {
                in = 3;
                lineDepth = depth;
                line = CTrackLine();
                line.strName = trackName;
            } else if ((in == 1 && depth == 3 && local == u"rtept") ||
                       (in == 3 && depth == 4 && local == u"trkpt")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                GeoPoint point;
                if (ReadPoint(attributes.value(QLatin1StringView("lat")),
                              attributes.value(QLatin1StringView("lon")), point))
                    line.points.push_back(point);
            } else if (local == u"name" && ((in == 1 && depth == 3) || (in == 2 && depth == 3))) {
                // The depth test keeps out the names of points, which sit at 4 in a rtept and at 5
                // in a trkpt.
                nameWanted = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (nameWanted) {
                nameWanted = false;
            } else if ((in == 1 || in == 3) && depth == lineDepth) {
                Keep(read, std::move(line));
                // Keep moves a line with points away but leaves one without them as it was; a
                // fresh line covers both cases.
                line = CTrackLine();
                in = in == 3 ? 2 : 0;
            } else if (in == 2 && depth == 2) {
                in = 0;
            }
            // Lowered after the tests above, so that an end tag is compared at the depth its start
            // tag had.
            --depth;
        } else if (nameWanted && (token == QXmlStreamReader::Characters)) {
            const QString text = xml.text().toString().trimmed();
            if (in == 1)
                line.strName += text;
            else
                trackName += text;
        }
    }
    // atEnd() is true after a parse error as well, so leaving the loop does not yet mean the file
    // was read whole.
    if (xml.hasError()) {
        error = QStringLiteral("Route file could not be read: ") + name + QStringLiteral(": ") +
                xml.errorString();
        return false;
    }
    lines.insert(lines.end(), std::make_move_iterator(read.begin()),
                 std::make_move_iterator(read.end()));
    return true;
}

// Copies the points and leaves `lines` intact; entry i of the result belongs to line i, lines
// without points included.
std::vector<std::vector<GeoPoint>> LinePoints(const std::vector<CTrackLine>& lines)
{
    std::vector<std::vector<GeoPoint>> points;
    points.reserve(lines.size());
    for (const CTrackLine& line : lines)
        points.push_back(line.points);
    return points;
}
