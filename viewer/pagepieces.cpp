#include "viewer/pagepieces.h"

#include <QString>

namespace {

// How the parser files an element: the import treats blocks, tables and
// the rest differently when it looks for a paragraph to close.
enum class Display
{
    Inline,
    Block,
    Table,
    None
};

// Where the scan follows an element.
enum class Follow
{
    Anywhere, // as the pages the program makes use it
    InCell,   // inside a table cell, which closes whatever is left open in it
    Never,    // state of its own for the whole page, or a place of its own
};

struct CElement
{
    const char16_t* name;
    Display display;
    bool bEmpty; // never has children: the parser closes it at once
    Follow follow;
};

// Every element the parser knows, with its display modes. The pages'
// own elements are followed anywhere. Lists, headings, <pre> and the rest
// bring state a piece imported apart would not have, but only inside a
// table cell: its closing tag closes them all, and the cell itself never
// starts a piece. Style sheets, scripts and a second <body> are never
// followed, nor the definition list parts, which the parser may hang at
// the top of the page.
const CElement kElements[] = {
    {u"a", Display::Inline, false, Follow::Anywhere},
    {u"address", Display::Inline, false, Follow::InCell},
    {u"b", Display::Inline, false, Follow::Anywhere},
    {u"big", Display::Inline, false, Follow::Anywhere},
    {u"blockquote", Display::Block, false, Follow::InCell},
    {u"body", Display::Block, false, Follow::Anywhere},
    {u"br", Display::Inline, true, Follow::Anywhere},
    {u"caption", Display::Block, false, Follow::InCell},
    {u"center", Display::Block, false, Follow::Anywhere},
    {u"cite", Display::Inline, false, Follow::Anywhere},
    {u"code", Display::Inline, false, Follow::Anywhere},
    {u"dd", Display::Block, false, Follow::Never},
    {u"dfn", Display::Inline, false, Follow::InCell},
    {u"div", Display::Block, false, Follow::Anywhere},
    {u"dl", Display::Block, false, Follow::InCell},
    {u"dt", Display::Block, false, Follow::Never},
    {u"em", Display::Inline, false, Follow::Anywhere},
    {u"font", Display::Inline, false, Follow::Anywhere},
    {u"h1", Display::Block, false, Follow::InCell},
    {u"h2", Display::Block, false, Follow::InCell},
    {u"h3", Display::Block, false, Follow::InCell},
    {u"h4", Display::Block, false, Follow::InCell},
    {u"h5", Display::Block, false, Follow::InCell},
    {u"h6", Display::Block, false, Follow::InCell},
    {u"head", Display::None, false, Follow::Anywhere},
    {u"hr", Display::Block, true, Follow::InCell},
    {u"html", Display::Inline, false, Follow::Anywhere},
    {u"i", Display::Inline, false, Follow::Anywhere},
    {u"img", Display::Inline, true, Follow::Anywhere},
    {u"kbd", Display::Inline, false, Follow::InCell},
    {u"li", Display::Block, false, Follow::InCell},
    {u"link", Display::None, false, Follow::Never},
    {u"meta", Display::None, true, Follow::Never},
    {u"nobr", Display::Inline, false, Follow::InCell},
    {u"ol", Display::Block, false, Follow::InCell},
    {u"p", Display::Block, false, Follow::Anywhere},
    {u"pre", Display::Block, false, Follow::InCell},
    {u"qt", Display::Block, false, Follow::Never},
    {u"s", Display::Inline, false, Follow::Anywhere},
    {u"samp", Display::Inline, false, Follow::InCell},
    {u"script", Display::None, false, Follow::Never},
    {u"small", Display::Inline, false, Follow::Anywhere},
    {u"span", Display::Inline, false, Follow::Anywhere},
    {u"strong", Display::Inline, false, Follow::Anywhere},
    {u"style", Display::None, false, Follow::Never},
    {u"sub", Display::Inline, false, Follow::Anywhere},
    {u"sup", Display::Inline, false, Follow::Anywhere},
    {u"table", Display::Table, false, Follow::Anywhere},
    {u"tbody", Display::Table, false, Follow::InCell},
    {u"td", Display::Block, false, Follow::Anywhere},
    {u"tfoot", Display::Table, false, Follow::InCell},
    {u"th", Display::Block, false, Follow::Anywhere},
    {u"thead", Display::Table, false, Follow::InCell},
    {u"title", Display::None, false, Follow::Anywhere},
    {u"tr", Display::Table, false, Follow::Anywhere},
    {u"tt", Display::Inline, false, Follow::Anywhere},
    {u"u", Display::Inline, false, Follow::Anywhere},
    {u"ul", Display::Block, false, Follow::InCell},
    {u"var", Display::Inline, false, Follow::InCell},
};

// A name the parser does not know: an inline element of its own name.
const CElement kUnknown = {u"", Display::Inline, false, Follow::InCell};

const CElement* FindElement(const QString& name)
{
    for (const CElement& element : kElements)
        if (name == QStringView(element.name))
            return &element;
    return &kUnknown;
}

// The elements a table is made of: a style on one of them may change how
// it is displayed, and with it where the parser hangs what follows, even
// outside the table.
bool IsTablePart(const QString& name)
{
    return name == u"table" || name == u"tr" || name == u"td" || name == u"th" ||
           name == u"tbody" || name == u"thead" || name == u"tfoot" || name == u"caption";
}

// Whether `text` may open an element whose effect reaches the whole page
// (its background, its title, a style sheet), read loosely: any "<" with
// such a name after it, in a comment or an attribute too.
bool NamesPageWideElement(QStringView text)
{
    static const char16_t* const kNames[] = {u"body",  u"html", u"head",   u"title", u"qt",
                                             u"style", u"link", u"script", u"meta"};
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        qsizetype name = at + 1;
        while (name < text.size() &&
               (text[name].isSpace() || text[name] == u'"' || text[name] == u'\''))
            ++name;
        qsizetype end = name;
        while (end < text.size() && text[end].isLetterOrNumber())
            ++end;
        const QStringView word = text.sliced(name, end - name);
        for (const char16_t* known : kNames)
            if (word.compare(QStringView(known), Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

struct COpen
{
    QString tag;
    Display display;
    bool bBare; // written without attributes
};

class CPageScan
{
public:
    CPageScan(QStringView html, qsizetype minPieceChars)
        : m_text(html), m_nLen(html.size()), m_nMinPiece(minPieceChars)
    {
    }

    QList<CPageSplit> Run()
    {
        while (m_nPos < m_nLen) {
            const QChar c = m_text[m_nPos++];
            if (c == u'<') {
                if (!Tag(m_nPos - 1))
                    break;
            } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
                // A line break of its own in the text: a block or a line the
                // paragraph ends with.
                m_bContent = false;
                m_bCandidate = false;
            } else if (c.isSpace()) {
                ++m_nSpaces;
            } else {
                // An entity may stand for a space, so it proves nothing.
                if (c != u'&')
                    m_bContent = true;
                m_bCandidate = false;
            }
        }
        // Where the scan stopped the rest of the page is one piece, which
        // the parser reads as the page would have it from there on, but for
        // what reaches the whole page.
        if (m_nPos < m_nLen && NamesPageWideElement(m_text.sliced(m_nPos)))
            m_bWhole = true;
        return m_bWhole ? QList<CPageSplit>() : m_splits;
    }

private:
    void EatSpace()
    {
        while (m_nPos < m_nLen && m_text[m_nPos].isSpace() &&
               m_text[m_nPos] != QChar::ParagraphSeparator)
            ++m_nPos;
    }

    bool HasPrefix(QChar c) const { return m_nPos < m_nLen && m_text[m_nPos] == c; }

    // One word as the parser reads it: quoted, or up to a space, "<", "=",
    // ">" or "/>". Entities stay as written: none of them stands for a
    // character that ends a word.
    QStringView Word()
    {
        if (HasPrefix(u'"')) {
            const qsizetype from = ++m_nPos;
            while (m_nPos < m_nLen && m_text[m_nPos] != u'"')
                ++m_nPos;
            const QStringView word = m_text.sliced(from, m_nPos - from);
            if (m_nPos < m_nLen)
                ++m_nPos;
            return word;
        }
        if (HasPrefix(u'\'')) {
            const qsizetype from = ++m_nPos;
            while (m_nPos < m_nLen && !(m_text[m_nPos] == u'\'' && m_text[m_nPos - 1] != u'\\'))
                ++m_nPos;
            const QStringView word = m_text.sliced(from, m_nPos - from);
            if (m_nPos < m_nLen)
                ++m_nPos;
            return word;
        }
        const qsizetype from = m_nPos;
        while (m_nPos < m_nLen) {
            const QChar c = m_text[m_nPos];
            if (c == u'>' || (c == u'/' && m_nPos + 1 < m_nLen && m_text[m_nPos + 1] == u'>') ||
                c == u'<' || c == u'=' || c.isSpace())
                break;
            ++m_nPos;
        }
        return m_text.sliced(from, m_nPos - from);
    }

    // Reads the attributes of an opening tag, noting which there were.
    void Attributes(bool& bAny, bool& bStyle, bool& bAnchor)
    {
        while (m_nPos < m_nLen) {
            EatSpace();
            if (HasPrefix(u'>') || HasPrefix(u'/'))
                break;
            const QStringView key = Word();
            if (key.isEmpty())
                break;
            if (key.compare(u"style", Qt::CaseInsensitive) == 0)
                bStyle = true;
            if (key.compare(u"name", Qt::CaseInsensitive) == 0 ||
                key.compare(u"id", Qt::CaseInsensitive) == 0)
                bAnchor = true;
            bAny = true;
            EatSpace();
            if (HasPrefix(u'=')) {
                ++m_nPos;
                EatSpace();
                Word();
            }
        }
    }

    int FindOpen(QStringView tag) const
    {
        for (int i = int(m_stack.size()) - 1; i >= 0; --i)
            if (m_stack[i].tag == tag)
                return i;
        return -1;
    }

    bool AtBareBody() const
    {
        return m_stack.size() == 2 && m_stack[0].tag == u"html" && m_stack[0].bBare &&
               m_stack[1].tag == u"body" && m_stack[1].bBare;
    }

    // Takes the elements from `index` up off the stack.
    void CloseFrom(int index)
    {
        for (int i = index; i < m_stack.size(); ++i)
            if (m_stack[i].display == Display::Block || m_stack[i].display == Display::Table)
                m_bContent = false;
        m_stack.resize(index);
    }

    // Deeper than any page the program makes; a page nested deeper is not
    // followed, which keeps the scan linear in the page.
    static constexpr qsizetype kMaxDepth = 64;

    bool Push(const QString& tag, Display display, bool bBare)
    {
        if (m_stack.size() >= kMaxDepth)
            return false;
        if (display == Display::Block || display == Display::Table)
            m_bContent = false;
        m_stack.append({tag, display, bBare});
        return true;
    }

    // After the "<" at `start`; false where the scan must stop.
    bool Tag(qsizetype start)
    {
        EatSpace();
        if (HasPrefix(u'!')) {
            // A comment or a declaration, skipped as the parser skips it.
            ++m_nPos;
            if (m_text.sliced(m_nPos).startsWith(u"--")) {
                const qsizetype end = m_text.indexOf(u"-->", m_nPos + 2);
                m_nPos = end >= 0 ? end + 3 : m_nLen;
            } else {
                while (m_nPos < m_nLen && m_text[m_nPos++] != u'>') {
                }
            }
            m_bCandidate = false;
            return true;
        }
        if (HasPrefix(u'/'))
            return CloseTag();

        const bool bCandidate = m_bCandidate && m_nSpaces <= 1 && AtBareBody();
        m_bCandidate = false;
        const QString tag = Word().toString().toLower();
        const CElement* element = FindElement(tag);
        bool bAttributes = false, bStyle = false, bAnchor = false;
        if (m_nPos < m_nLen && m_text[m_nPos].isSpace())
            Attributes(bAttributes, bStyle, bAnchor);
        // Outside a cell only what the pages themselves use: a style may
        // change how an element is displayed or how its spaces count, and a
        // named anchor waits for the next character.
        const bool bInCell = FindOpen(u"td") >= 0 || FindOpen(u"th") >= 0;
        // The page's head and body come once: another body sets the page's
        // background, another title its title.
        const bool bFrame = tag == u"html" || tag == u"head" || tag == u"title" || tag == u"body";
        if ((bFrame && m_bBodySeen) || element->follow == Follow::Never) {
            // What it does reaches the whole page, also where the rest of
            // the page would be imported as one piece.
            m_bWhole = true;
            return false;
        }
        m_bBodySeen = m_bBodySeen || tag == u"body";
        if (tag.isEmpty() || (element->follow == Follow::InCell && !bInCell) ||
            (!bInCell && (bStyle || bAnchor)) || (bStyle && IsTablePart(tag)))
            return false;

        // Where the parser hangs the new element.
        if (tag == u"td" || tag == u"th") {
            const int row = FindOpen(u"tr");
            if (row < 0) {
                if (!Push(QStringLiteral("table"), Display::Inline, true) ||
                    !Push(QStringLiteral("tr"), Display::Inline, true))
                    return false;
            } else {
                CloseFrom(row + 1);
            }
        } else if (tag == u"tr") {
            if (FindOpen(u"table") < 0) {
                if (!Push(QStringLiteral("table"), Display::Inline, true))
                    return false;
            } else {
                // Into the nearest table or table section.
                int section = int(m_stack.size()) - 1;
                while (m_stack[section].tag != u"table" && m_stack[section].tag != u"tbody" &&
                       m_stack[section].tag != u"thead" && m_stack[section].tag != u"tfoot")
                    --section;
                CloseFrom(section + 1);
            }
        } else if (tag == u"tbody" || tag == u"thead" || tag == u"tfoot") {
            const int table = FindOpen(u"table");
            if (table < 0)
                return false; // the parser would hang it at the top of the page
            CloseFrom(table + 1);
        } else if (tag == u"li") {
            if (!m_stack.isEmpty() && m_stack.constLast().tag == u"li")
                CloseFrom(int(m_stack.size()) - 1);
        } else if (tag == u"p") {
            // A new paragraph closes the one it would nest in, with the
            // inline elements open in it.
            int i = int(m_stack.size()) - 1;
            while (i >= 0 && m_stack[i].display != Display::Block)
                --i;
            if (i >= 0 && m_stack[i].tag == u"p")
                CloseFrom(i);
        }

        bool bClosed = false;
        while (m_nPos < m_nLen && m_text[m_nPos] != u'>') {
            if (m_text[m_nPos] == u'/')
                bClosed = true;
            ++m_nPos;
        }
        ++m_nPos;

        if (tag == u"img")
            m_bContent = true;
        if (!element->bEmpty && !bClosed && !Push(tag, element->display, !bAttributes))
            return false;

        if (bCandidate && tag == u"p" && start - m_nLastSplit >= m_nMinPiece) {
            m_splits.append({m_nParagraphEnd, start});
            m_nLastSplit = start;
        }
        return true;
    }

    bool CloseTag()
    {
        ++m_nPos;
        const QString tag = Word().trimmed().toString().toLower();
        while (m_nPos < m_nLen) {
            if (m_text[m_nPos++] == u'>')
                break;
        }
        if (tag.isEmpty())
            return false;
        // Closing tags of elements that never have children close nothing:
        // the parser matches one with the element just before it, or with
        // nothing.
        if (FindElement(tag)->bEmpty) {
            m_bCandidate = false;
            return true;
        }
        const int open = FindOpen(tag);
        if (open < 0)
            return true; // the parser ignores it
        const bool bEndsWithText = m_bContent;
        CloseFrom(open);
        // A paragraph of the page's body that ends with text of its own: the
        // next paragraph may start a piece.
        m_bCandidate = tag == u"p" && bEndsWithText && AtBareBody();
        m_nParagraphEnd = m_nPos;
        m_nSpaces = 0;
        m_bContent = false;
        return true;
    }

    QStringView m_text;
    qsizetype m_nLen;
    qsizetype m_nMinPiece;
    qsizetype m_nPos = 0;
    qsizetype m_nLastSplit = 0;
    QList<COpen> m_stack;
    bool m_bBodySeen = false;
    bool m_bWhole = false;     // the page must be imported in one piece
    bool m_bContent = false;   // text since the last block opened or closed
    bool m_bCandidate = false; // a body paragraph just closed, spaces only since
    qsizetype m_nSpaces = 0;
    qsizetype m_nParagraphEnd = 0; // after the paragraph's closing tag
    QList<CPageSplit> m_splits;
};

} // namespace

QList<CPageSplit> PageSplitPoints(QStringView html, qsizetype minPieceChars)
{
    if (html.size() < 2 * minPieceChars)
        return {};
    return CPageScan(html, qMax<qsizetype>(minPieceChars, 1)).Run();
}
