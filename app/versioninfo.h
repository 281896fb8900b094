#pragma once
// What the program says about itself: the file version compiled in from the
// project version, and the product and legal texts.

#include <QString>
#include <QtGlobal>

struct CFileVersionInfo
{
    quint16 nParts[4]; // most significant first: 1.3.4.721
    QString strProductName;
    QString strLegalCopyright;
};

// The running program's version information; never fails.
CFileVersionInfo ReadFileVersionInfo();

// "Version %u.%u.%u Build %u" from the four parts, most significant first.
QString FormatVersionText(const CFileVersionInfo& info);

// "Built with Qt 6.4.2 and pugixml 1.13": the library versions compiled in.
QString BuiltWithText();

// The web address shown in the About box.
QString ProductWebAddress();
