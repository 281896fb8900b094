#pragma once
// The XML DOM the loader and the pages query, over pugixml. Every operation is
// no-throw and answers with an empty result (null node, length 0, empty text)
// when it finds nothing or fails. Patterns are XPath, matched on qualified
// names exactly as written in the file ("groundspeak:cache"); namespace
// declarations play no part. Compiled patterns are kept and reused.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CXmlArena;
class CXmlNodeList;

// An element, a text node, an attribute or the document itself; or null.
class CXmlNode
{
public:
    CXmlNode() = default;
    explicit CXmlNode(pugi::xml_node node) : m_node(node) {}
    explicit CXmlNode(pugi::xml_attribute attribute) : m_attribute(attribute) {}

    bool IsNull() const { return !m_node && !m_attribute; }
    explicit operator bool() const { return !IsNull(); }

    // The first node the pattern selects from this node, in document order;
    // null when none or when the pattern is not valid XPath.
    CXmlNode SelectSingleNode(const char* pattern) const;
    // The same with the string variable `variable` bound to `value`; the
    // pattern refers to it as "$name". Outside text goes in as a value, never
    // into the pattern.
    CXmlNode SelectSingleNode(const char* pattern, const char* variable,
                              const QString& value) const;
    // Every node the pattern selects, in document order; empty when none.
    CXmlNodeList SelectNodes(const char* pattern) const;

    // Children in order, text nodes included; null past the last one or for
    // attributes.
    CXmlNode FirstChild() const;
    CXmlNode NextSibling() const;
    bool HasChildNodes() const;

    // The local name without prefix ("groundspeak:type" gives "type"); empty
    // for text nodes and null.
    QString BaseName() const;
    bool BaseNameIs(const char* localName) const;
    // The qualified name as written; empty for text nodes and null.
    QString Name() const;

    // The character data of the node and all its descendants, references
    // resolved; an attribute's value; empty for null.
    QString Text() const;
    QByteArray TextUtf8() const;

    // The attribute of that name of an element, or null.
    CXmlNode Attribute(const char* name) const;
    // An element attribute's raw UTF-8 value; "" when absent. Valid while the
    // document lives.
    const char* AttributeValue(const char* name) const;

    pugi::xml_node RawNode() const { return m_node; }

private:
    pugi::xml_node m_node;
    pugi::xml_attribute m_attribute;
};

class CXmlNodeList
{
public:
    CXmlNodeList() = default;
    explicit CXmlNodeList(std::vector<pugi::xml_node> nodes) : m_nodes(std::move(nodes)) {}
    int Length() const { return int(m_nodes.size()); }
    // The node at `index`, or null out of range.
    CXmlNode Item(int index) const;

private:
    std::vector<pugi::xml_node> m_nodes;
};

class CXmlDocument
{
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    static constexpr qint64 kMaxStreamBytes = qint64(4) << 30;

    enum class LoadResult
    {
        Ok,
        Failed,
        NoDocumentElement
    };

    // Loads and parses a file synchronously; the previous content is dropped.
    // A file without a size (a pipe, a device) is read up to kMaxStreamBytes;
    // past that, or when memory runs out, the result is Failed.
    // A file that cannot be read, is not well-formed or nests elements more
    // than 256 levels deep gives Failed (the document is then empty), one
    // without any element NoDocumentElement.
    LoadResult Load(const QString& path);
    // The same for bytes in memory (any encoding the XML declares or its BOM
    // shows: UTF-8, UTF-16, UTF-32, ISO-8859-1).
    LoadResult LoadBytes(const QByteArray& bytes);
    // The same for `size` bytes that `fill` writes into the parser's own
    // buffer, so that they are never copied; Failed when `fill` returns false.
    LoadResult LoadFilled(size_t size, const std::function<bool(char* buffer)>& fill);
    // Why the last load did not give Ok, in words for the open's message:
    // what the parser said and where ("Start-end tags mismatch at line 3,
    // column 7"), "is empty", or the system's words for a file that could
    // not be read. Empty after a load that worked.
    const QString& ErrorText() const { return m_strError; }

    // Elements of exactly this qualified name are handed to `visit`, one by
    // one in document order, by the walk over the tree that every load makes
    // anyway (for its depth check): each just before the walk goes into it,
    // so that what `visit` reads of the element is still in the cache when
    // the walk comes by. A load that fails (too deep, or `visit` throws) may
    // have handed some elements over first: the caller drops what it made of
    // them. Set before loading; an empty name hands over none.
    using ElementVisitor = std::function<void(const pugi::xml_node&)>;
    void VisitElements(const char* qualifiedName, ElementVisitor visit)
    {
        m_strVisit = qualifiedName;
        m_visit = std::move(visit);
    }

    // The root element, or null.
    CXmlNode DocumentElement() const;
    // The document node, from which patterns such as "//wpt" and "gpx/desc" start.
    CXmlNode Root() const { return CXmlNode(pugi::xml_node(m_doc)); }

private:
    void Clear();
    void* AllocateBuffer(size_t size);
    // The bytes as they were before the parse changed them in place: the
    // first `count` of them, or fewer when the source has fewer.
    using OriginalBytes = std::function<QByteArray(size_t count)>;
    LoadResult Parse(void* buffer, size_t size, const OriginalBytes& original);
    LoadResult Fail(QString reason);

    // Declared first, so that it outlives the document whose memory it holds.
    std::unique_ptr<CXmlArena> m_arena;
    pugi::xml_document m_doc;
    std::string m_strVisit;
    ElementVisitor m_visit;
    QString m_strError;
};
