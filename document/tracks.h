#pragma once
// The tracks (trk/trkseg/trkpt) and routes (rte/rtept) of GPX files: their
// names and points, nothing else. They are drawn on the map and are what the
// route filter measures against.

#include "geo/routeindex.h"

#include <QString>

#include <vector>

class CWayfoldDoc;
class CXmlDocument;

struct CTrackLine
{
    QString strName;
    bool bRoute = false; // a rte; otherwise one trkseg of a trk
    std::vector<GeoPoint> points;
};

// The lines of one parsed GPX file, in file order: each trkseg of each trk
// (named after its trk) and each rte. Points without both coordinates, or
// with a coordinate that is not a number within -90..90 / -180..180, are
// skipped; a line left without points is dropped. Empty for null.
std::vector<CTrackLine> ReadTrackLines(const CXmlDocument* xml);
// The lines of every file of the document's set, main files and companions.
std::vector<CTrackLine> ReadTrackLines(const CWayfoldDoc& doc);

// Reads the lines of the GPX file at `path` without keeping its tree: one
// pass over the text, memory for the points only. False, with `error` set
// to a message that names the file, when it cannot be read or is not
// well-formed XML; `lines` is then left as it was.
bool ReadTrackFile(const QString& path, std::vector<CTrackLine>& lines, QString& error);

// The points of each line, as CRouteIndex takes them.
std::vector<std::vector<GeoPoint>> LinePoints(const std::vector<CTrackLine>& lines);
