/*
 * Converts window state, recent files and named filter sets to profile entries and back. The
 * readers check what they get, so a missing or unusable value falls back to an empty or zero one
 * instead of reaching the window. Writes to the window section all pass through WriteEntry, while
 * the filter sets are written on their own under another key. The recent list goes through Cleaned
 * in both directions, and each of its entries is either a plain path or a marked JSON array that
 * RecentEntry builds and RecentEntryPaths takes apart.
 */
#include "common/windowprofile.h"

#include "common/profileformat.h"
#include "common/settingsstore.h"
#include "common/textformat.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSettings>

#include <algorithm>

namespace {

const QString kSection = QString::fromLatin1(kWindowSection);

// Limits that keep a hand-edited entry from making a window of absurd size.
constexpr int kMinViewerSide = 100;
constexpr int kMaxViewerSide = 10000;
constexpr int kMaxColumnWidth = 5000;

// The first of equal entries wins, so {b, a, b, c} becomes {b, a, c}; WithRecentFile relies on
// this to move a path to the front. The comparison is exact, including case.
QStringList Cleaned(const QStringList& files)
{
    QStringList out;
    for (const QString& file : files) {
        if (file.isEmpty() || out.contains(file))
            continue;
        out << file;
        if (out.size() == kRecentFileCount)
            break;
    }
    return out;
}

// Writes one entry of the section, unless it already holds `value`, and never
// into a profile that did not read back cleanly: the window's state is not
// worth replacing a file the user may still want to repair.
void WriteEntry(const QString& entry, const QVariant& value)
{
    const std::unique_ptr<QSettings> profile = OpenProfile();
    if (profile->status() != QSettings::NoError || !ProfileFileReads(profile->fileName()))
        return;
    const QString key = kSection + u'/' + entry;
    if (profile->value(key) == value)
        return;
    profile->setValue(key, value);
    SyncProfile(*profile);
}

// The scan must end where the trimmed text ends, so text left over after the number, as in
// "120px", makes the whole field fail.
bool ScanWhole(QStringView text, int& value)
{
    qsizetype pos = 0;
    return ScanInt(text.trimmed(), pos, value) && pos == text.trimmed().size();
}

} // namespace

QByteArray ReadWindowBlob(const QString& entry)
{
    const QString text = GetProfileString(kSection, entry, QString());
    // Without the abort flag, Qt skips characters that are not base64 and would return a blob of
    // altered bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

void WriteWindowBlob(const QString& entry, const QByteArray& blob)
{
    WriteEntry(entry, QString::fromLatin1(blob.toBase64()));
}

QSize ReadViewerSize()
{
    const QString text = GetProfileString(kSection, QStringLiteral("ViewerSize"), QString());
    const QStringList parts = text.split(u',');
    int width = 0, height = 0;
    if (parts.size() != 2 || !ScanWhole(parts[0], width) || !ScanWhole(parts[1], height))
        return QSize();
    // One side out of range discards both: "50,700" gives an invalid size, not one clamped to 100
    // by 700.
    if (width < kMinViewerSide || width > kMaxViewerSide || height < kMinViewerSide ||
        height > kMaxViewerSide)
        return QSize();
    return QSize(width, height);
}

QString ReadWindowText(const QString& entry)
{
    return GetProfileString(kSection, entry, QString());
}

void WriteWindowText(const QString& entry, const QString& text)
{
    WriteEntry(entry, text);
}

void WriteViewerSize(const QSize& size)
{
    // A negative side leaves the stored entry as it is; the range limits are applied only on
    // reading.
    if (size.isValid())
        WriteEntry(QStringLiteral("ViewerSize"), CFormat("%d,%d", size.width(), size.height()));
}

std::vector<int> ReadColumnWidths(int count)
{
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    std::vector<int> widths(size_t(qMax(0, count)), 0);
    const QStringList parts =
        GetProfileString(kSection, QStringLiteral("ColumnWidths"), QString()).split(u',');
    // Fields match columns by position, and a bad field leaves only its own column at 0: "120,,80"
    // read for four columns gives 120, 0, 80, 0.
    for (int c = 0; c < count && c < parts.size(); ++c) {
        int width = 0;
        if (ScanWhole(parts[c], width) && width > 0 && width <= kMaxColumnWidth)
            widths[size_t(c)] = width;
    }
    return widths;
}

void WriteColumnWidths(const std::vector<int>& widths)
{
    QStringList parts;
    // An unset width becomes an empty field rather than being left out, so later widths keep their
    // column: {120, 0, 80} is stored as "120,,80".
    for (int width : widths)
        parts << (width > 0 ? CFormat("%d", width) : QString());
    WriteEntry(QStringLiteral("ColumnWidths"), parts.join(u','));
}

std::vector<SavedFilter> ReadSavedFilters()
{
    const std::unique_ptr<QSettings> profile = OpenProfile();
    std::vector<SavedFilter> out;
    for (const QString& entry : profile->value(QStringLiteral("Filters/Saved")).toStringList()) {
        const qsizetype at = entry.indexOf(u'\n');
        // Only the first line break separates name from values, so the values may contain more.
        // Without one, left(-1) returns the whole entry, which becomes a name with empty values.
        SavedFilter saved{entry.left(at).trimmed(), at < 0 ? QString() : entry.mid(at + 1)};
        // Of several sets with the same trimmed name, the first is kept.
        if (saved.strName.isEmpty() ||
            std::any_of(out.begin(), out.end(),
                        [&](const SavedFilter& f) { return f.strName == saved.strName; }))
            continue;
        out.push_back(saved);
    }
    return out;
}

void WriteSavedFilters(const std::vector<SavedFilter>& filters)
{
    const std::unique_ptr<QSettings> profile = OpenProfile();
    // As for the window: never into a profile that did not read back cleanly.
    if (profile->status() != QSettings::NoError || !ProfileFileReads(profile->fileName()))
        return;
    QStringList entries;
    for (const SavedFilter& filter : filters)
        if (!filter.strName.trimmed().isEmpty())
            entries << filter.strName.trimmed() + u'\n' + filter.strValues;
    profile->setValue(QStringLiteral("Filters/Saved"), entries);
    SyncProfile(*profile);
}

QStringList ReadRecentFiles()
{
    const std::unique_ptr<QSettings> profile = OpenProfile();
    return Cleaned(profile->value(kSection + QStringLiteral("/RecentFiles")).toStringList());
}

void WriteRecentFiles(const QStringList& files)
{
    WriteEntry(QStringLiteral("RecentFiles"), Cleaned(files));
}

QStringList WithRecentFile(const QStringList& files, const QString& path)
{
    // An older occurrence of the path drops out as a repeat, and a new path added to a full list
    // pushes out the last one. An empty path adds nothing.
    return Cleaned(QStringList{path} + files);
}

namespace {
// Recent paths are absolute: none starts with this. What follows it is the
// set's paths as a JSON array of strings, which holds any character a name
// may have.
constexpr QLatin1Char kSetMark('*');
} // namespace

// The order of the paths is part of the entry, so the same files in another order make a different
// entry. Two paths a.gpx and b.gpx give *["a.gpx","b.gpx"].
QString RecentEntry(const QStringList& paths)
{
    if (paths.size() <= 1)
        return paths.isEmpty() ? QString() : paths.constFirst();
    const QByteArray json =
        QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
    return kSetMark + QString::fromUtf8(json);
}

QStringList RecentEntryPaths(const QString& entry)
{
    if (!entry.startsWith(kSetMark))
        return entry.isEmpty() ? QStringList() : QStringList{entry};
    // Text that does not parse gives a null document, whose array is empty, so the loop adds
    // nothing and the fallback at the end applies.
    const QJsonDocument json = QJsonDocument::fromJson(entry.mid(1).toUtf8());
    QStringList paths;
    for (const QJsonValue& value : json.array())
        if (value.isString() && !value.toString().isEmpty())
            paths << value.toString();
    // A hand-edited entry that holds no set is taken as the path it is.
    return paths.isEmpty() ? QStringList{entry} : paths;
}

QString RecentEntryText(const QString& entry)
{
    const QStringList paths = RecentEntryPaths(entry);
    // The count prefix depends on the paths that were read, not on the mark, so a marked entry
    // with one usable path shows just that file's name.
    if (paths.size() == 1)
        return PrintableName(QFileInfo(paths.constFirst()).fileName());
    QStringList names;
    for (const QString& path : paths)
        names << PrintableName(QFileInfo(path).fileName());
    return CFormat("%d files: ", int(paths.size())) + names.join(QStringLiteral(", "));
}
