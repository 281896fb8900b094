#include "export/pushpinexport.h"

#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/gpxexport.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Lives for the whole run, so that a second export goes on numbering where the
// first stopped; wraps at 16 bits.
quint16 s_nPushpinId = 0;

constexpr double kPi = 3.141592653589793;
constexpr double kOneOver180 = 0.005555555555555556;
constexpr int kTooManyForMapProgram = 8192;

void AppendU8(QByteArray& out, int value)
{
    out.append(char(quint8(value)));
}

void AppendU16(QByteArray& out, quint16 value)
{
    AppendU8(out, value & 0xFF);
    AppendU8(out, value >> 8);
}

void AppendU32(QByteArray& out, quint32 value)
{
    AppendU16(out, quint16(value & 0xFFFF));
    AppendU16(out, quint16(value >> 16));
}

void AppendDouble(QByteArray& out, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
}

void AppendZeros(QByteArray& out, int count)
{
    out.append(qsizetype(count), '\0');
}

void ReportWriteFailure(const QString& strPath, const QString& strReason)
{
    UiServices().ShowMessage(QStringLiteral("Export failed: \"") + strPath +
                             QStringLiteral("\" could not be written (") + strReason +
                             QStringLiteral(")."));
}

} // namespace

int PushpinSymbol(int nKind)
{
    static const int kSymbols[32] = {4,  7,  18, 40, 0,  1,  30, 7,  8,  9,  10,
                                     11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                     22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    return kSymbols[nKind & 31];
}

int PushpinQuadrant(double dLat, double dLon)
{
    int code = dLat < 0 ? 4 : 0;
    if (dLon >= 0)
        code += dLon < 90 ? 0 : 1;
    else
        code += dLon >= -90 ? 2 : 3;
    return code;
}

double PushpinRadians(double dDegrees)
{
    // A file may say lat="1e308": finite, but not once multiplied by pi, and
    // the readers of the file choke on an infinity.
    const double dRadians = (dDegrees * kPi) * kOneOver180;
    return std::isfinite(dRadians) ? dRadians : 0.0;
}

QByteArray PushpinTextField(QStringView strText)
{
    qsizetype n = strText.size();
    if (n > 255) {
        n = 255;
        if (strText.at(n - 1).isHighSurrogate())
            --n;
    }
    QByteArray out;
    out.reserve(1 + 2 * n);
    AppendU8(out, int(n));
    for (qsizetype i = 0; i < n; ++i)
        AppendU16(out, strText.at(i).unicode());
    return out;
}

bool IsReplaceableFile(const QString& strPath)
{
    // QSaveFile renames its file over the target: a FIFO, a device or a
    // folder there (or a link to one) would be replaced by a regular file.
    const QFileInfo target(strPath);
    return !target.exists() || target.isFile();
}

bool ExportPushpins(const CWayfoldDoc& doc, const QString& strPath)
{
    // One pushpin per row: a cache that several files of the set hold is
    // written once, as the list shows it.
    const std::vector<int> records = doc.ShownRecords();
    const int count = int(records.size());
    if (count > kMaxPushpins) {
        // The count field has 16 bits: a file whose count disagreed with its
        // records would be worse than none.
        UiServices().ShowMessage(
            CFormat("Cannot export %d waypoints: a pushpin file holds at most %d. "
                    "Nothing was written to \"",
                    count, kMaxPushpins) +
            strPath + QStringLiteral("\"."));
        return false;
    }

    if (!IsReplaceableFile(strPath)) {
        UiServices().ShowMessage(QStringLiteral("Export failed: \"") + strPath +
                                 QStringLiteral("\" is not a regular file."));
        return false;
    }
    // The file opened is never changed: a name typed twice must not put the
    // pushpins in place of the GPX file they came from.
    if (const QString refusal = ExportTargetRefusal(strPath, OpenFilesOf(doc));
        !refusal.isEmpty()) {
        ReportWriteFailure(strPath, refusal);
        return false;
    }

    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly)) {
        ReportWriteFailure(strPath, file.errorString());
        return false;
    }

    if (count > kTooManyForMapProgram)
        UiServices().ShowMessage(QStringLiteral("Attempt to write too many waypoints"));

    QByteArray out;
    out.reserve(32 + qsizetype(count) * 64);
    out.append("\x31\x6E\x69\x50", 4);
    AppendU32(out, 32);
    AppendU32(out, 8);
    AppendU16(out, quint16(count));
    AppendZeros(out, 18);

    for (const int record : records) {
        const CWaypoint& w = *doc.GetWaypoint(record);
        ++s_nPushpinId;
        AppendU16(out, s_nPushpinId);
        AppendZeros(out, 2);
        AppendU8(out, PushpinQuadrant(w.m_dLat, w.m_dLon));
        AppendDouble(out, PushpinRadians(w.m_dLat));
        AppendDouble(out, PushpinRadians(w.m_dLon));
        AppendU8(out, 0x14);
        AppendZeros(out, 3);
        // A cache the user marked found has the found symbol, as its icon.
        AppendU8(out, PushpinSymbol(w.ShownKind()));
        AppendZeros(out, 3);
        out += PushpinTextField(w.m_strName);
        out += PushpinTextField(w.m_strUrlName);
        AppendU8(out, 0); // the third, empty text
    }

    if (file.write(out) != out.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        ReportWriteFailure(strPath, reason);
        return false;
    }
    // commit() does not notice a flush that wrote only part of the buffer
    // (a full disk), and would put the cut file in place of the old one.
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        ReportWriteFailure(strPath, reason);
        return false;
    }
    if (!file.commit()) {
        ReportWriteFailure(strPath, file.errorString());
        return false;
    }
    return true;
}
