#pragma once
// Where a page can be imported piece by piece. Qt's HTML import holds a large
// record for every element and text run of the page at once, some forty
// times the page text; a page imported in pieces holds only one piece's.
// A piece may start only where importing it on its own, after a plain
// <html><body>, gives what the page imported whole gives: the parser holds
// nothing open but the page's bare <html> and <body>, the paragraph before
// ended with text of its own, and the piece opens a new paragraph.
//
// The scan follows the parser's own rules. Outside table cells it follows
// only the elements of the pages the program makes, without styles or
// anchor names; inside a cell (whose closing tag closes whatever is left
// open in it) any element but a styled table part. At the first thing it
// does not follow it stops, and the rest of the page is one piece. A style
// sheet, a script, a <meta>, a definition list or a second <body> or <title>
// anywhere keep the page whole: what they do may reach beyond their place.

#include <QList>
#include <QStringView>

// The text each piece after the first is imported behind.
inline constexpr char16_t kPieceLead[] = u"<html><body>";

// A point where one piece ends and the next begins. What stands between
// (closing tags the parser ignores and a space it drops) belongs to neither:
// imported at the end of a piece, the space would stay.
struct CPageSplit
{
    qsizetype nEnd;
    qsizetype nStart;
};

// The points between pieces, each piece at least `minPieceChars` long (but
// the last); empty for a page too short to split or with no point where a
// piece may begin.
QList<CPageSplit> PageSplitPoints(QStringView html, qsizetype minPieceChars);
