#include "document/companion.h"

#include "common/filecheck.h"

#include <QDir>
#include <QFileInfo>

namespace {

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool EqualsAsciiNoCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

bool EndsWithAsciiNoCase(QStringView text, QStringView tail)
{
    // QStringView::right needs a length within the view, so the size test has to come first.
    return text.size() >= tail.size() && EqualsAsciiNoCase(text.right(tail.size()), tail);
}

const QString kGpx = QStringLiteral(".gpx");

} // namespace

bool HasGpxExtension(const QString& name)
{
    return EndsWithAsciiNoCase(name, kGpx);
}

bool HasZipExtension(const QString& name)
{
    return EndsWithAsciiNoCase(name, u".zip");
}

bool IsWaypointsFileName(const QString& name)
{
    if (!HasGpxExtension(name))
        return false;
    // The test above guarantees the four characters cut here: "GC1-WPTS.GPX" leaves "GC1-WPTS".
    const QStringView base = QStringView(name).chopped(kGpx.size());
    return EndsWithAsciiNoCase(base, u"-wpts") || EndsWithAsciiNoCase(base, u"_wpts");
}

int FindCompanionName(const QString& mainName, const QStringList& names)
{
    if (!HasGpxExtension(mainName) || IsWaypointsFileName(mainName))
        return -1;
    const QStringView base = QStringView(mainName).chopped(kGpx.size());
    // Marks form the outer loop so that "-wpts" wins wherever it stands: with "a_wpts.gpx" at 0
    // and "a-wpts.gpx" at 1, the result for "a.gpx" is 1.
    for (const char16_t* mark : {u"-wpts", u"_wpts"}) {
        const QString wanted = base.toString() + QString::fromUtf16(mark) + kGpx;
        int best = -1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (!EqualsAsciiNoCase(names[i], wanted))
                continue;
            // Names that match differ in the case of ASCII letters only, so
            // the order of their UTF-16 units is that of their bytes.
            if (best < 0 || names[i].compare(names[best], Qt::CaseSensitive) < 0)
                best = int(i);
        }
        if (best >= 0)
            return best;
    }
    return -1;
}

QString FindCompanionFile(const QString& mainPath)
{
    const QFileInfo main(mainPath);
    const QString mainName = main.fileName();
    if (!HasGpxExtension(mainName) || IsWaypointsFileName(mainName))
        return QString();
    // Regular files only (links to them too, looked at where they lead): a
    // pipe of that name would hold the open up, a link to a device would be
    // read without end. Such a name is passed over for the next that matches.
    QDir folder = main.dir();
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (;;) {
        const int found = FindCompanionName(mainName, names);
        if (found < 0)
            return QString();
        const QString path = folder.filePath(names[found]);
        if (ExamineFile(path) == FileKind::Regular)
            return path;
        names.removeAt(found);
    }
}

CArchiveChoice ChooseArchiveMembers(const QStringList& names)
{
    CArchiveChoice choice;
    int firstWaypoints = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!HasGpxExtension(names[i]))
            continue;
        if (!IsWaypointsFileName(names[i])) {
            choice.nMain = int(i);
            // Member names carry their folders, so "a/x.gpx" pairs with "a/x-wpts.gpx" but not
            // with "b/x-wpts.gpx".
            choice.nCompanion = FindCompanionName(names[i], names);
            return choice;
        }
        if (firstWaypoints < 0)
            firstWaypoints = int(i);
    }
    // Still -1 when the loop met no .gpx member.
    choice.nMain = firstWaypoints;
    return choice;
}
