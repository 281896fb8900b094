#include "app/versioninfo.h"

#include "common/textformat.h"

#include <pugixml.hpp>

CFileVersionInfo ReadFileVersionInfo()
{
    CFileVersionInfo info;
    info.nParts[0] = quint16(WAYFOLD_VERSION_MAJOR);
    info.nParts[1] = quint16(WAYFOLD_VERSION_MINOR);
    info.nParts[2] = quint16(WAYFOLD_VERSION_PATCH);
    info.nParts[3] = quint16(WAYFOLD_VERSION_BUILD);
    // The program's own name: the designed product text names a handheld
    // platform this program does not run on.
    info.strProductName = QStringLiteral("Wayfold");
    info.strLegalCopyright = QStringLiteral("Copyright (C) Quilmar. All rights reserved.");
    return info;
}

QString FormatVersionText(const CFileVersionInfo& info)
{
    return CFormat("Version %u.%u.%u Build %u", unsigned(info.nParts[0]), unsigned(info.nParts[1]),
                   unsigned(info.nParts[2]), unsigned(info.nParts[3]));
}

QString BuiltWithText()
{
    // PUGIXML_VERSION is major * 1000 + minor * 10 (1130 for 1.13).
    return QStringLiteral("Built with Qt " QT_VERSION_STR) +
           CFormat(" and pugixml %d.%d", PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10);
}

QString ProductWebAddress()
{
    return QStringLiteral("www.quilmar.example/wayfold");
}
