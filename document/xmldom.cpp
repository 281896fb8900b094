#include "document/xmldom.h"

#include "common/filecheck.h"

#include "document/xmlarena.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// A compiled pattern, kept for the whole run of its thread: the loader asks
// the same few patterns once per waypoint, and compiling is far dearer than
// evaluating. Each thread has its own (files are read on several threads at
// once, and a pattern's variable holds the value of the query under way).
//
// The patterns the loader asks once per waypoint are plain child paths
// ("groundspeak:cache/groundspeak:type"); for those the same nodes, in the
// same document order, are found by walking the children directly, which is
// several times cheaper than evaluating the XPath.
struct CompiledQuery
{
    pugi::xpath_variable_set variables;
    std::unique_ptr<pugi::xpath_query> query;
    pugi::xpath_variable* variable = nullptr;
    std::vector<std::string> childSteps; // a plain child path, when not empty
};

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

// Splits "a/b:c/d" into its steps; false for anything that is not a plain
// path of qualified names.
bool SplitPlainPath(const char* pattern, std::vector<std::string>& steps)
{
    std::string step;
    for (const char* p = pattern;; ++p) {
        if (*p == '/' || *p == '\0') {
            if (step.empty() || step.front() == ':' || step.back() == ':' || step == "." ||
                step == "..")
                return false;
            steps.push_back(step);
            step.clear();
            if (*p == '\0')
                return true;
        } else if (IsNameChar(*p)) {
            step += *p;
        } else {
            return false;
        }
    }
}

CompiledQuery* Compile(const char* pattern, const char* variable)
{
    thread_local std::unordered_map<std::string, std::unique_ptr<CompiledQuery>> cache;
    std::string key(pattern);
    if (variable) {
        key += '\n';
        key += variable;
    }
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    auto compiled = std::make_unique<CompiledQuery>();
    if (!variable) {
        std::vector<std::string> steps;
        if (SplitPlainPath(pattern, steps))
            compiled->childSteps = std::move(steps);
    }
    try {
        if (variable)
            compiled->variable = compiled->variables.add(variable, pugi::xpath_type_string);
        compiled->query =
            std::make_unique<pugi::xpath_query>(pattern, variable ? &compiled->variables : nullptr);
        if (!*compiled->query)
            compiled->query.reset();
    } catch (...) {
        compiled->query.reset();
    }
    CompiledQuery* result = compiled.get();
    cache.emplace(std::move(key), std::move(compiled));
    return result;
}

// The first node of a plain child path below `node`, in document order.
pugi::xml_node FirstOnPath(pugi::xml_node node, const std::vector<std::string>& steps, size_t depth)
{
    const char* name = steps[depth].c_str();
    for (pugi::xml_node child = node.child(name); child; child = child.next_sibling(name)) {
        if (depth + 1 == steps.size())
            return child;
        if (pugi::xml_node found = FirstOnPath(child, steps, depth + 1))
            return found;
    }
    return pugi::xml_node();
}

void AllOnPath(pugi::xml_node node, const std::vector<std::string>& steps, size_t depth,
               std::vector<pugi::xml_node>& out)
{
    const char* name = steps[depth].c_str();
    for (pugi::xml_node child = node.child(name); child; child = child.next_sibling(name)) {
        if (depth + 1 == steps.size())
            out.push_back(child);
        else
            AllOnPath(child, steps, depth + 1, out);
    }
}

CXmlNode FromXPath(const pugi::xpath_node& found)
{
    if (found.attribute())
        return CXmlNode(found.attribute());
    return CXmlNode(found.node());
}

const char* LocalName(const char* qualified)
{
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

void AppendText(pugi::xml_node node, QByteArray& out)
{
    // Iterative walk: a hostile file may nest elements very deeply.
    pugi::xml_node current = node.first_child();
    while (current) {
        const pugi::xml_node_type type = current.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata)
            out += current.value();
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current && current != node && !current.next_sibling())
            current = current.parent();
        if (!current || current == node)
            break;
        current = current.next_sibling();
    }
}

} // namespace

CXmlNode CXmlNode::SelectSingleNode(const char* pattern) const
{
    if (!m_node)
        return CXmlNode();
    CompiledQuery* compiled = Compile(pattern, nullptr);
    if (!compiled->childSteps.empty())
        return CXmlNode(FirstOnPath(m_node, compiled->childSteps, 0));
    if (!compiled->query)
        return CXmlNode();
    try {
        return FromXPath(m_node.select_node(*compiled->query));
    } catch (...) {
        return CXmlNode();
    }
}

CXmlNode CXmlNode::SelectSingleNode(const char* pattern, const char* variable,
                                    const QString& value) const
{
    if (!m_node)
        return CXmlNode();
    CompiledQuery* compiled = Compile(pattern, variable);
    if (!compiled->query || !compiled->variable)
        return CXmlNode();
    try {
        const QByteArray utf8 = value.toUtf8();
        if (!compiled->variable->set(utf8.constData()))
            return CXmlNode();
        return FromXPath(m_node.select_node(*compiled->query));
    } catch (...) {
        return CXmlNode();
    }
}

CXmlNodeList CXmlNode::SelectNodes(const char* pattern) const
{
    if (!m_node)
        return CXmlNodeList();
    CompiledQuery* compiled = Compile(pattern, nullptr);
    if (!compiled->childSteps.empty()) {
        std::vector<pugi::xml_node> nodes;
        try {
            AllOnPath(m_node, compiled->childSteps, 0, nodes);
        } catch (...) {
            return CXmlNodeList();
        }
        return CXmlNodeList(std::move(nodes));
    }
    if (!compiled->query)
        return CXmlNodeList();
    try {
        const pugi::xpath_node_set set = m_node.select_nodes(*compiled->query);
        std::vector<pugi::xml_node> nodes;
        nodes.reserve(set.size());
        for (const pugi::xpath_node& n : set) {
            if (n.node())
                nodes.push_back(n.node());
        }
        return CXmlNodeList(std::move(nodes));
    } catch (...) {
        return CXmlNodeList();
    }
}

CXmlNode CXmlNode::FirstChild() const
{
    return m_node ? CXmlNode(m_node.first_child()) : CXmlNode();
}

CXmlNode CXmlNode::NextSibling() const
{
    return m_node ? CXmlNode(m_node.next_sibling()) : CXmlNode();
}

bool CXmlNode::HasChildNodes() const
{
    return m_node && m_node.first_child();
}

QString CXmlNode::BaseName() const
{
    if (!m_node || m_node.type() != pugi::node_element)
        return QString();
    return QString::fromUtf8(LocalName(m_node.name()));
}

bool CXmlNode::BaseNameIs(const char* localName) const
{
    if (!m_node || m_node.type() != pugi::node_element)
        return false;
    return std::strcmp(LocalName(m_node.name()), localName) == 0;
}

QString CXmlNode::Name() const
{
    if (!m_node || m_node.type() != pugi::node_element)
        return QString();
    return QString::fromUtf8(m_node.name());
}

QByteArray CXmlNode::TextUtf8() const
{
    if (m_attribute)
        return QByteArray(m_attribute.value());
    if (!m_node)
        return QByteArray();
    const pugi::xml_node_type type = m_node.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata)
        return QByteArray(m_node.value());
    // The usual element holds one text node: no walk needed.
    const pugi::xml_node first = m_node.first_child();
    if (!first)
        return QByteArray();
    if (!first.next_sibling() && !first.first_child()) {
        const pugi::xml_node_type t = first.type();
        if (t == pugi::node_pcdata || t == pugi::node_cdata)
            return QByteArray(first.value());
        return QByteArray();
    }
    QByteArray out;
    AppendText(m_node, out);
    return out;
}

QString CXmlNode::Text() const
{
    if (m_attribute)
        return QString::fromUtf8(m_attribute.value());
    if (m_node) {
        const pugi::xml_node first = m_node.first_child();
        if (first && !first.next_sibling() && !first.first_child() &&
            (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
            return QString::fromUtf8(first.value());
    }
    return QString::fromUtf8(TextUtf8());
}

CXmlNode CXmlNode::Attribute(const char* name) const
{
    if (!m_node || m_node.type() != pugi::node_element)
        return CXmlNode();
    const pugi::xml_attribute a = m_node.attribute(name);
    return a ? CXmlNode(a) : CXmlNode();
}

const char* CXmlNode::AttributeValue(const char* name) const
{
    if (!m_node || m_node.type() != pugi::node_element)
        return "";
    return m_node.attribute(name).value();
}

CXmlNode CXmlNodeList::Item(int index) const
{
    if (index < 0 || size_t(index) >= m_nodes.size())
        return CXmlNode();
    return CXmlNode(m_nodes[size_t(index)]);
}

CXmlDocument::CXmlDocument() = default;

CXmlDocument::~CXmlDocument()
{
    Clear();
}

void CXmlDocument::Clear()
{
    m_doc.reset();
    m_arena.reset();
}

void* CXmlDocument::AllocateBuffer(size_t size)
{
    // A large file gets an arena for its text and its nodes; the buffer is
    // the parser's to free, through the same functions.
    m_arena.reset(CXmlArena::ForDocumentSize(size));
    CXmlArena::Scope scope(m_arena.get());
    return pugi::get_memory_allocation_function()(size + 1);
}

CXmlDocument::LoadResult CXmlDocument::Fail(QString reason)
{
    Clear();
    m_strError = std::move(reason);
    return LoadResult::Failed;
}

CXmlDocument::LoadResult CXmlDocument::Load(const QString& path)
{
    Clear();
    m_strError.clear();
    // Never a FIFO or a device, whose open or read may not end; the standard
    // input's pipe is the one stream read.
    QFile file(path);
    errno = 0;
    if (!OpenReadableFile(path, file)) {
        const int error = errno;
        const QString refusal = LoadRefusalReason(path);
        if (!refusal.isEmpty())
            return Fail(refusal);
        return Fail(error ? qt_error_string(error) : QStringLiteral("could not be opened"));
    }
    // Read straight into a buffer the parser then owns and parses in place:
    // one allocation for the text, no copy.
    if (!file.isSequential()) {
        const qint64 size = file.size();
        if (size < 0 || quint64(size) >= quint64(SIZE_MAX))
            return Fail(QStringLiteral("is too large"));
        void* buffer = AllocateBuffer(size_t(size));
        if (!buffer)
            return Fail(QStringLiteral("Out of memory"));
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(static_cast<char*>(buffer) + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        if (got != size) {
            pugi::get_memory_deallocation_function()(buffer);
            return Fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                             : QStringLiteral("could not be read"));
        }
        // Only a file that failed to parse is read again, to say where.
        return Parse(buffer, size_t(size), [&file](size_t count) {
            return file.seek(0) ? file.read(qint64(count)) : QByteArray();
        });
    }
    // A pipe or a device has no size to go by and may never end
    // (/dev/zero): it is read up to a bound, and past it, or past what
    // memory gives, the load fails.
    QByteArray bytes;
    try {
        constexpr qint64 kChunk = qint64(1) << 20;
        for (;;) {
            if (bytes.size() > kMaxStreamBytes - kChunk)
                return Fail(QStringLiteral("is larger than 4 GB"));
            const qsizetype at = bytes.size();
            bytes.resize(at + kChunk);
            const qint64 n = file.read(bytes.data() + at, kChunk);
            bytes.resize(at + qMax<qint64>(n, 0));
            if (n <= 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        return Fail(QStringLiteral("Out of memory"));
    }
    return LoadBytes(bytes);
}

CXmlDocument::LoadResult CXmlDocument::LoadBytes(const QByteArray& bytes)
{
    Clear();
    m_strError.clear();
    void* buffer = AllocateBuffer(size_t(bytes.size()));
    if (!buffer)
        return Fail(QStringLiteral("Out of memory"));
    if (!bytes.isEmpty())
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    return Parse(buffer, size_t(bytes.size()),
                 [&bytes](size_t count) { return bytes.left(qsizetype(count)); });
}

CXmlDocument::LoadResult CXmlDocument::LoadFilled(size_t size,
                                                  const std::function<bool(char*)>& fill)
{
    Clear();
    m_strError.clear();
    if (size >= size_t(SIZE_MAX))
        return Fail(QStringLiteral("is too large"));
    void* buffer = AllocateBuffer(size);
    if (!buffer)
        return Fail(QStringLiteral("Out of memory"));
    if (!fill(static_cast<char*>(buffer))) {
        pugi::get_memory_deallocation_function()(buffer);
        return Fail(QStringLiteral("could not be read"));
    }
    return Parse(buffer, size, [size, &fill](size_t count) {
        QByteArray again;
        try {
            again.resize(qsizetype(size));
        } catch (const std::bad_alloc&) {
            return QByteArray();
        }
        if (!fill(again.data()))
            return QByteArray();
        again.truncate(qsizetype(std::min(count, size)));
        return again;
    });
}

namespace {

// Deeper documents are refused, as XML parsers commonly do by default. No GPX
// file comes near it, while over a tree nested many thousands of levels deep
// every text and path query costs time and memory in proportion to the depth:
// a file of a few megabytes would take hours and gigabytes to open.
constexpr int kMaxElementDepth = 256;

// How far ahead in the text the walks ask for names; measured on large pocket
// queries, where one element follows another every 140 bytes or so.
constexpr size_t kNamePrefetchDistance = 4096;

// The walk runs inside the parser's library, several times faster than one
// driven node by node from here; it stops at the first element too deep. On
// the way it hands the elements of one name to the visitor, in document order.
class DepthWalker : public pugi::xml_tree_walker
{
public:
    DepthWalker(int limit, const std::string& name, const CXmlDocument::ElementVisitor& visit)
        : m_limit(limit), m_name(name.empty() || !visit ? nullptr : name.c_str()), m_visit(visit)
    {
    }
    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() != pugi::node_element)
            return true;
        // depth() counts from 0 for the children of the document.
        if (depth() >= m_limit) {
            m_tooDeep = true;
            m_deepOffset = node.offset_debug();
            return false;
        }
        // The in-place parse leaves every name in the file's buffer, in
        // document order, so the names of the elements still to come lie
        // just ahead of this one: asking for them now hides most of the wait
        // for memory, which is most of this walk's time on a large file.
        const char* name = node.name();
        __builtin_prefetch(name + kNamePrefetchDistance);
        // The first letter rules out nearly every other element at once.
        if (m_name && name[0] == m_name[0] && std::strcmp(name, m_name) == 0)
            m_visit(node);
        return true;
    }
    bool TooDeep() const { return m_tooDeep; }
    // Where the first element too deep has its name in the parsed text; -1
    // when that is not known.
    ptrdiff_t DeepOffset() const { return m_deepOffset; }

private:
    int m_limit;
    const char* m_name;
    const CXmlDocument::ElementVisitor& m_visit;
    bool m_tooDeep = false;
    ptrdiff_t m_deepOffset = -1;
};

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// " at line L, column C" for the character at `offset` of UTF-8 `text`:
// lines end at LF, CR LF or a lone CR; columns count characters, from 1.
QString PositionText(const QByteArray& text, qsizetype offset)
{
    offset = std::min(offset, text.size());
    qint64 line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        const char c = text.at(i);
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text.at(i + 1) != '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    }
    // A byte order mark is no character of the first line.
    if (line == 1 && text.startsWith("\xEF\xBB\xBF"))
        lineStart = std::min<qsizetype>(3, offset);
    qint64 column = 1;
    for (qsizetype i = lineStart; i < offset; ++i)
        column += IsUtf8Continuation(text.at(i)) ? 0 : 1;
    return QStringLiteral(" at line %1, column %2").arg(line).arg(column);
}

// The parser's offsets count in the text it parsed: the file itself when it
// is UTF-8, else the file converted to UTF-8.
QByteArray AsParsed(const QByteArray& original, pugi::xml_encoding encoding)
{
    QStringConverter::Encoding from;
    switch (encoding) {
    case pugi::encoding_utf16_le:
        from = QStringConverter::Utf16LE;
        break;
    case pugi::encoding_utf16_be:
        from = QStringConverter::Utf16BE;
        break;
    case pugi::encoding_utf32_le:
        from = QStringConverter::Utf32LE;
        break;
    case pugi::encoding_utf32_be:
        from = QStringConverter::Utf32BE;
        break;
    case pugi::encoding_latin1:
        from = QStringConverter::Latin1;
        break;
    default:
        return original;
    }
    QStringDecoder decode(from, QStringConverter::Flag::ConvertInitialBom);
    return QString(decode(original)).toUtf8();
}

} // namespace

CXmlDocument::LoadResult CXmlDocument::Parse(void* buffer, size_t size,
                                             const OriginalBytes& original)
{
    // The parser takes a zero byte of an 8-bit text for the end of the file,
    // so a binary file that starts with one would look empty.
    const bool hasZeroByte = size > 0 && std::memchr(buffer, 0, size) != nullptr;
    pugi::xml_parse_result result;
    CXmlArena::Scope scope(m_arena.get());
    // The parse has written over the text by now; where it stopped is told
    // from the original, which only a failed load reads again.
    const auto at = [&](ptrdiff_t offset) {
        if (offset < 0)
            return QString();
        // Four bytes a character at most, whatever the file's encoding.
        const QByteArray parsed = AsParsed(original(size_t(offset) * 4 + 8), result.encoding);
        return parsed.isEmpty() ? QString() : PositionText(parsed, qsizetype(offset));
    };
    try {
        // parse_default: CDATA, references, attribute white space and line
        // ends (CR LF and lone CR become LF) as XML prescribes. As a fragment,
        // text outside any element stays in the tree, so that a file of plain
        // text can be told from an empty one.
        result = m_doc.load_buffer_inplace_own(
            buffer, size, pugi::parse_default | pugi::parse_fragment, pugi::encoding_auto);
    } catch (...) {
        return Fail(QStringLiteral("Out of memory"));
    }
    if (!result) {
        Clear();
        return Fail(QString::fromUtf8(result.description()) + at(result.offset));
    }
    DepthWalker walker(kMaxElementDepth, m_strVisit, m_visit);
    try {
        m_doc.traverse(walker);
    } catch (...) {
        return Fail(QStringLiteral("Out of memory"));
    }
    if (walker.TooDeep()) {
        const ptrdiff_t offset = walker.DeepOffset();
        Clear();
        return Fail(QStringLiteral("Elements nested more than %1 deep").arg(kMaxElementDepth) +
                    at(offset > 0 ? offset - 1 : offset));
    }
    if (m_doc.document_element())
        return LoadResult::Ok;
    if (hasZeroByte &&
        (result.encoding == pugi::encoding_utf8 || result.encoding == pugi::encoding_latin1))
        return Fail(QStringLiteral("is not an XML file"));
    // Text outside any element is not XML at all (a CSV file, a picture),
    // which is a failed load; only a file with nothing but a declaration,
    // comments or white space is an empty one.
    for (pugi::xml_node child = m_doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return Fail(QStringLiteral("is not an XML file"));
    }
    Clear();
    m_strError = QStringLiteral("is empty");
    return LoadResult::NoDocumentElement;
}

CXmlNode CXmlDocument::DocumentElement() const
{
    const pugi::xml_node root = m_doc.document_element();
    return root ? CXmlNode(root) : CXmlNode();
}
