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

struct CElement
{
    const char16_t* name;
    Display display;
    bool bEmpty; // never has children: the parser closes it at once
};

// The elements the scan follows, with the parser's display modes. Anything
// else (lists, headings, <pre>, <style>, rules, an unknown name) stops it:
// each brings state of its own that a piece imported apart would not have.
const CElement kElements[] = {
    {u"a", Display::Inline, false},    {u"b", Display::Inline, false},
    {u"big", Display::Inline, false},  {u"body", Display::Block, false},
    {u"br", Display::Inline, true},    {u"center", Display::Block, false},
    {u"cite", Display::Inline, false}, {u"code", Display::Inline, false},
    {u"div", Display::Block, false},   {u"em", Display::Inline, false},
    {u"font", Display::Inline, false}, {u"head", Display::None, false},
    {u"html", Display::Inline, false}, {u"i", Display::Inline, false},
    {u"img", Display::Inline, true},   {u"p", Display::Block, false},
    {u"s", Display::Inline, false},    {u"small", Display::Inline, false},
    {u"span", Display::Inline, false}, {u"strong", Display::Inline, false},
    {u"sub", Display::Inline, false},  {u"sup", Display::Inline, false},
    {u"table", Display::Table, false}, {u"td", Display::Block, false},
    {u"th", Display::Block, false},    {u"title", Display::None, false},
    {u"tr", Display::Table, false},    {u"tt", Display::Inline, false},
    {u"u", Display::Inline, false},
};

const CElement* FindElement(const QString& name)
{
    for (const CElement& element : kElements)
        if (name == QStringView(element.name))
            return &element;
    return nullptr;
}

// Void names close nothing: the parser matches such a closing tag with the
// element just before it, or with nothing.
bool IsVoidName(const QString& name)
{
    return name == u"img" || name == u"br" || name == u"hr" || name == u"meta";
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
        return m_splits;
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

    // The attributes of an opening tag; false for one the scan cannot follow.
    bool Attributes(bool& bAny)
    {
        while (m_nPos < m_nLen) {
            EatSpace();
            if (HasPrefix(u'>') || HasPrefix(u'/'))
                break;
            const QStringView key = Word();
            if (key.isEmpty())
                break;
            // A style may change how an element is displayed or how its
            // spaces count; a named anchor waits for the next character,
            // which may be in the next piece.
            if (key.compare(u"style", Qt::CaseInsensitive) == 0 ||
                key.compare(u"name", Qt::CaseInsensitive) == 0 ||
                key.compare(u"id", Qt::CaseInsensitive) == 0)
                return false;
            bAny = true;
            EatSpace();
            if (HasPrefix(u'=')) {
                ++m_nPos;
                EatSpace();
                Word();
            }
        }
        return true;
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
        if (HasPrefix(u'!'))
            return false;
        if (HasPrefix(u'/'))
            return CloseTag();

        const bool bCandidate = m_bCandidate && m_nSpaces <= 1 && AtBareBody();
        m_bCandidate = false;
        const QString tag = Word().toString().toLower();
        const CElement* element = FindElement(tag);
        if (!element)
            return false;
        bool bAttributes = false;
        if (m_nPos < m_nLen && m_text[m_nPos].isSpace() && !Attributes(bAttributes))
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
            const int table = FindOpen(u"table");
            if (table < 0) {
                if (!Push(QStringLiteral("table"), Display::Inline, true))
                    return false;
            } else {
                CloseFrom(table + 1);
            }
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
        if (IsVoidName(tag)) {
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
