#include "document/leanscan.h"

#include "common/textformat.h"
#include "common/timevalue.h"
#include "document/waypointkind.h"

#include <QFile>

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// The character classes of the DOM loader's parser: a name starts with a
// letter, '_', ':' or any byte of a multi-byte UTF-8 sequence, and goes on
// with digits, '-' and '.' as well; white space is space, tab, CR and LF.
// Looked up in a table: the scan asks these of every byte of every name.
constexpr unsigned char kStartSymbol = 1;
constexpr unsigned char kSymbol = 2;

struct CSymbolClasses
{
    unsigned char classes[256] = {};
    constexpr CSymbolClasses()
    {
        for (int c = 0; c < 256; ++c) {
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                               c == ':' || c >= 0x80;
            const bool symbol = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            classes[c] = (start ? kStartSymbol : 0) | (symbol ? kSymbol : 0);
        }
    }
};

constexpr CSymbolClasses kSymbolClasses;

inline bool IsStartSymbol(unsigned char c)
{
    return (kSymbolClasses.classes[c] & kStartSymbol) != 0;
}

inline bool IsSymbol(unsigned char c)
{
    return (kSymbolClasses.classes[c] & kSymbol) != 0;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool AllSpace(const char* p, const char* end)
{
    for (; p < end; ++p) {
        if (!IsSpace(*p))
            return false;
    }
    return true;
}

// The first byte in [p, end) that is `c` or a zero byte, or `end`. The DOM
// loader's parser ends a text at a zero byte, so every search here stops
// at one too, and the scan then leaves the file to that parser.
const char* FindOrZero(const char* p, const char* end, char c)
{
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, wanted), _mm_cmpeq_epi8(block, zero)));
        if (mask != 0)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
    for (; p < end; ++p) {
        if (*p == c || *p == 0)
            return p;
    }
    return end;
}

void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Decodes the reference at `p` ('&'), which ends before `end`. The five
// predefined entities and numeric references to characters other than zero
// and the surrogates decode as the DOM's parser decodes them; anything else
// (which that parser keeps as it stands) gives null, and the scan leaves the
// file to the DOM loader.
const char* DecodeReference(const char* p, const char* end, std::string& out)
{
    const char* q = p + 1;
    const auto is = [&](const char* word) {
        const size_t length = std::strlen(word);
        return size_t(end - q) >= length && std::memcmp(q, word, length) == 0;
    };
    if (is("lt;")) {
        out += '<';
        return q + 3;
    }
    if (is("gt;")) {
        out += '>';
        return q + 3;
    }
    if (is("amp;")) {
        out += '&';
        return q + 4;
    }
    if (is("apos;")) {
        out += '\'';
        return q + 5;
    }
    if (is("quot;")) {
        out += '"';
        return q + 5;
    }
    if (q >= end || *q != '#')
        return nullptr;
    ++q;
    const bool hex = q < end && *q == 'x';
    if (hex)
        ++q;
    unsigned code = 0;
    const char* digits = q;
    for (; q < end && *q != ';'; ++q) {
        const char c = *q;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (hex && (c | ' ') >= 'a' && (c | ' ') <= 'f')
            digit = unsigned((c | ' ') - 'a' + 10);
        else
            return nullptr;
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF)
            return nullptr;
    }
    if (q >= end || q == digits || code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return nullptr;
    AppendUtf8(out, code);
    return q + 1;
}

// Text between markup, as the DOM's parser stores it: references decoded,
// CR LF and a lone CR read as LF. False for a reference it does not take.
bool AppendText(const char* p, const char* end, std::string& out)
{
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '&' && *stop != '\r')
            ++stop;
        out.append(p, size_t(stop - p));
        if (stop == end)
            return true;
        if (*stop == '\r') {
            out += '\n';
            p = stop + 1 < end && stop[1] == '\n' ? stop + 2 : stop + 1;
            continue;
        }
        p = DecodeReference(stop, end, out);
        if (!p)
            return false;
    }
    return true;
}

// A CDATA section's text: only the line ends change.
void AppendCdata(const char* p, const char* end, std::string& out)
{
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
        if (!cr) {
            out.append(p, size_t(end - p));
            return;
        }
        out.append(p, size_t(cr - p));
        out += '\n';
        p = cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1;
    }
}

// An attribute value: references decoded, each tab, LF and CR one space,
// a CR LF pair one space.
bool AppendAttribute(const char* p, const char* end, std::string& out)
{
    while (p < end) {
        const char c = *p;
        if (c == '&') {
            p = DecodeReference(p, end, out);
            if (!p)
                return false;
            continue;
        }
        if (c == '\r') {
            out += ' ';
            p = p + 1 < end && p[1] == '\n' ? p + 2 : p + 1;
            continue;
        }
        out += c == '\t' || c == '\n' ? ' ' : c;
        ++p;
    }
    return true;
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The loader's flag test: the value trimmed is `lower` in any ASCII case.
bool FlagValueIs(const std::string& value, const char* lower)
{
    size_t begin = 0;
    size_t end = value.size();
    while (begin < end && IsAsciiSpace(value[begin]))
        ++begin;
    while (end > begin && IsAsciiSpace(value[end - 1]))
        --end;
    if (end - begin != std::strlen(lower))
        return false;
    for (size_t i = begin; i < end; ++i) {
        const char c = value[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i - begin])
            return false;
    }
    return true;
}

// Compared with names written in the code: their length is known here, so
// no call measures them again for every tag.
template <size_t N> bool NameIs(std::string_view name, const char (&wanted)[N])
{
    return name == std::string_view(wanted, N - 1);
}

std::string_view LocalName(std::string_view qualified)
{
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The first occurrence of the attribute `name` in a start tag.
struct WantedAttribute
{
    std::string_view name;
    const char* begin = nullptr;
    const char* end = nullptr;
};

// One wpt's cache element candidates: the wpt's own, and the one in its
// extensions; the loader takes the own one when there is one.
struct CacheCandidate
{
    bool present = false;
    bool unavailable = false;
    bool hasType = false;
    std::string typeText;
    bool hasLogs = false;
    bool logsHaveChild = false;
    bool dateFound = false;
    std::string dateText;
    // The log being read: its first date child.
    bool logHasDate = false;
    std::string logDate;
};

struct GsakCandidate
{
    bool present = false;
    bool parentFound = false;
    std::string parentText;
};

// A wpt whose end tag has not come yet.
struct OpenWpt
{
    int record = 0;
    quint64 begin = 0;
    double lat = 0;
    double lon = 0;
    QString name;
    QString urlName;
    bool hasUrlName = false;
    CKindFinder kinds;
    bool hasOwnType = false;
    bool hasLink = false;
    bool linkTextFound = false;
    std::string linkText;
    TimeValue placed = 0;
    bool hasExtensions = false;
    CacheCandidate caches[2];
    GsakCandidate gsaks[2];
};

enum class Role : unsigned char
{
    None,
    Wpt,
    Collect,
    Link,
    Cache,
    Extensions,
    Logs,
    Log,
    Gsak,
};

enum class Field : unsigned char
{
    Name,
    PrefixedName,
    UrlName,
    Sym,
    Time,
    Type,
    LinkText,
    CacheType,
    LogDate,
    GsakParent,
};

struct Frame
{
    size_t nameOffset;
    size_t nameLength;
    quint64 begin;
    Role role;
    Field field;
    unsigned char candidate;
    bool selfClosing;
    int wpt; // index into the open wpts, or -1
};

constexpr size_t kMaxElementDepth = 256;

enum class Step
{
    Done,
    NeedMore,
    Reject,
};

class CScanner
{
public:
    explicit CScanner(CLeanRecords& out) : m_out(out) {}

    // Scans buffer [0, size), whose first byte is at file offset `base`.
    // Returns how many bytes it used (the rest is handed in again with more
    // bytes behind it), or -1 when it leaves the file to the DOM loader.
    // With `eof`, all of it must be used.
    ptrdiff_t Scan(const char* buffer, size_t size, quint64 base, bool eof);
    // After the last bytes: whether the file was complete and held an element.
    bool Finish() const { return m_frames.empty() && m_sawElement; }

    // The parts of the header: ranges of the file and texts of their own.
    struct HeaderPart
    {
        quint64 begin;
        quint64 end;
        std::string text; // when not empty, this instead of the range
    };
    std::vector<HeaderPart> m_header;

private:
    Step Markup(const char* p, const char* end, bool eof, const char*& next);
    Step StartTag(const char* p, const char* end, const char*& next);
    Step EndTag(const char* p, const char* end, const char*& next);
    bool Text(const char* p, const char* end);
    bool Cdata(const char* p, const char* end);
    bool Open(std::string_view name, quint64 begin, quint64 tagEnd, bool selfClosing,
              WantedAttribute* attributes);
    bool Close(quint64 end);
    void FinishRecord(OpenWpt& w, quint64 end);
    bool Collecting() const { return m_nSink >= 0; }

    quint64 Offset(const char* p) const { return m_base + quint64(p - m_buffer); }

    CLeanRecords& m_out;
    const char* m_buffer = nullptr;
    quint64 m_base = 0;
    bool m_started = false;
    bool m_sawElement = false;
    int m_nRoot = -1;
    std::string m_names;
    std::vector<Frame> m_frames;
    std::vector<OpenWpt> m_wpts;
    // The frame whose text is being gathered, or -1; its text and nodes.
    ptrdiff_t m_nSink = -1;
    std::string m_sink;
    int m_nSinkNodes = 0;
    std::string m_scratch;
};

ptrdiff_t CScanner::Scan(const char* buffer, size_t size, quint64 base, bool eof)
{
    m_buffer = buffer;
    m_base = base;
    const char* p = buffer;
    const char* end = buffer + size;
    if (!m_started) {
        if (size < 6 && !eof)
            return 0;
        m_started = true;
        const unsigned char* u = reinterpret_cast<const unsigned char*>(buffer);
        if (size >= 2 && ((u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0xFF && u[1] == 0xFE)))
            return -1;
        if (size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
            p += 3;
        } else if (size >= 6 && std::memcmp(buffer, "<?xml", 5) == 0 && IsSpace(buffer[5])) {
            // The parser reads a declared ISO-8859-1 or latin1 as such and
            // everything else as UTF-8; the scan takes UTF-8 only.
            const char* close = static_cast<const char*>(std::memchr(buffer + 6, '?', size - 6));
            if (!close)
                return -1;
            const std::string_view declaration(buffer, size_t(close - buffer));
            const size_t at = declaration.find("en", 6);
            if (at != std::string_view::npos) {
                size_t i = at + 2;
                std::string value;
                if (declaration.substr(at, 8) == "encoding") {
                    i = at + 8;
                    while (i < declaration.size() && IsSpace(declaration[i]))
                        ++i;
                    if (i < declaration.size() && declaration[i] == '=') {
                        ++i;
                        while (i < declaration.size() && IsSpace(declaration[i]))
                            ++i;
                        if (i < declaration.size()) {
                            ++i;
                            while (i < declaration.size() &&
                                   IsSymbol(static_cast<unsigned char>(declaration[i])))
                                value += char(declaration[i++] | ' ');
                        }
                    }
                }
                if (value == "iso-8859-1" || value == "latin1")
                    return -1;
            }
        }
    }
    while (p < end) {
        if (*p != '<') {
            const char* lt = FindOrZero(p, end, '<');
            if (lt < end && *lt == 0)
                return -1;
            if (lt == end && !eof) {
                // A gathered text must be seen whole; any other text only
                // tells whether it is there.
                if (Collecting())
                    return p - buffer;
            }
            if (!Text(p, lt))
                return -1;
            p = lt;
            continue;
        }
        const char* next = nullptr;
        switch (Markup(p, end, eof, next)) {
        case Step::Done:
            p = next;
            break;
        case Step::NeedMore:
            if (eof)
                return -1;
            return p - buffer;
        case Step::Reject:
            return -1;
        }
    }
    return ptrdiff_t(size);
}

bool CScanner::Text(const char* p, const char* end)
{
    if (Collecting()) {
        if (AllSpace(p, end))
            return true;
        // An unprefixed name that holds more than one text node is compared
        // by its whole text, nested waypoints included: the DOM loader's.
        if (++m_nSinkNodes > 1 && m_frames[size_t(m_nSink)].field == Field::Name)
            return false;
        return AppendText(p, end, m_sink);
    }
    if (!m_frames.empty() && m_frames.back().role == Role::Logs && !AllSpace(p, end))
        m_wpts[size_t(m_frames.back().wpt)].caches[m_frames.back().candidate].logsHaveChild = true;
    return true;
}

bool CScanner::Cdata(const char* p, const char* end)
{
    if (Collecting()) {
        if (++m_nSinkNodes > 1 && m_frames[size_t(m_nSink)].field == Field::Name)
            return false;
        AppendCdata(p, end, m_sink);
        return true;
    }
    if (!m_frames.empty() && m_frames.back().role == Role::Logs)
        m_wpts[size_t(m_frames.back().wpt)].caches[m_frames.back().candidate].logsHaveChild = true;
    return true;
}

// Finds "c1 c2 >"-style terminators: the first `text` at or after `p`.
template <size_t N>
Step FindTerminator(const char* p, const char* end, const char (&text)[N], const char*& found)
{
    constexpr size_t length = N - 1;
    for (;;) {
        p = FindOrZero(p, end, text[0]);
        if (p == end)
            return Step::NeedMore;
        if (*p == 0)
            return Step::Reject;
        if (size_t(end - p) < length)
            return Step::NeedMore;
        if (std::memcmp(p, text, length) == 0) {
            found = p;
            return Step::Done;
        }
        ++p;
    }
}

Step CScanner::Markup(const char* p, const char* end, bool eof, const char*& next)
{
    (void)eof;
    if (end - p < 2)
        return Step::NeedMore;
    const unsigned char c = static_cast<unsigned char>(p[1]);
    if (c == '/')
        return EndTag(p, end, next);
    if (IsStartSymbol(c))
        return StartTag(p, end, next);
    if (c == '?') {
        const char* q = p + 2;
        if (q >= end)
            return Step::NeedMore;
        if (!IsStartSymbol(static_cast<unsigned char>(*q)))
            return Step::Reject;
        while (q < end && IsSymbol(static_cast<unsigned char>(*q)))
            ++q;
        const char* found = nullptr;
        const Step step = FindTerminator(q, end, "?>", found);
        if (step == Step::Done)
            next = found + 2;
        return step;
    }
    if (c != '!')
        return Step::Reject;
    const auto startsWith = [&]<size_t N>(const char(&text)[N]) {
        constexpr size_t length = N - 1;
        const size_t have = std::min(length, size_t(end - p));
        if (std::memcmp(p, text, have) != 0)
            return Step::Reject;
        return have < length ? Step::NeedMore : Step::Done;
    };
    if (end - p < 3)
        return Step::NeedMore;
    if (p[2] == '-') {
        const Step head = startsWith("<!--");
        if (head != Step::Done)
            return head;
        const char* found = nullptr;
        const Step step = FindTerminator(p + 4, end, "-->", found);
        if (step == Step::Done)
            next = found + 3;
        return step;
    }
    if (p[2] == '[') {
        const Step head = startsWith("<![CDATA[");
        if (head != Step::Done)
            return head;
        const char* found = nullptr;
        const Step step = FindTerminator(p + 9, end, "]]>", found);
        if (step != Step::Done)
            return step;
        if (!Cdata(p + 9, found))
            return Step::Reject;
        next = found + 3;
        return Step::Done;
    }
    if (p[2] == 'D') {
        const Step head = startsWith("<!DOCTYPE");
        if (head != Step::Done)
            return head;
        // Only a doctype without an internal subset, outside every element:
        // one that declares entities is the DOM loader's.
        if (!m_frames.empty())
            return Step::Reject;
        for (const char* q = p + 9; q < end; ++q) {
            const char ch = *q;
            if (ch == '>') {
                next = q + 1;
                return Step::Done;
            }
            if (ch == '<' || ch == '[' || ch == 0)
                return Step::Reject;
            if (ch == '"' || ch == '\'') {
                const char* close = FindOrZero(q + 1, end, ch);
                if (close == end)
                    return Step::NeedMore;
                if (*close == 0)
                    return Step::Reject;
                q = close;
            }
        }
        return Step::NeedMore;
    }
    return Step::Reject;
}

Step CScanner::StartTag(const char* p, const char* end, const char*& next)
{
    const char* q = p + 1;
    while (q < end && IsSymbol(static_cast<unsigned char>(*q)))
        ++q;
    if (q == end)
        return Step::NeedMore;
    const std::string_view name(p + 1, size_t(q - p - 1));
    WantedAttribute wanted[2] = {{"lat"}, {"lon"}};
    if (NameIs(name, "groundspeak:cache")) {
        wanted[0].name = "available";
        wanted[1].name = "archived";
    }
    if (*q != '>' && *q != '/') {
        if (!IsSpace(*q))
            return Step::Reject;
        for (;;) {
            while (q < end && IsSpace(*q))
                ++q;
            if (q == end)
                return Step::NeedMore;
            if (*q == '>' || *q == '/')
                break;
            if (!IsStartSymbol(static_cast<unsigned char>(*q)))
                return Step::Reject;
            const char* attributeName = q;
            while (q < end && IsSymbol(static_cast<unsigned char>(*q)))
                ++q;
            const std::string_view attribute(attributeName, size_t(q - attributeName));
            while (q < end && IsSpace(*q))
                ++q;
            if (q == end)
                return Step::NeedMore;
            if (*q != '=')
                return Step::Reject;
            ++q;
            while (q < end && IsSpace(*q))
                ++q;
            if (q == end)
                return Step::NeedMore;
            const char quote = *q;
            if (quote != '"' && quote != '\'')
                return Step::Reject;
            const char* close = FindOrZero(q + 1, end, quote);
            if (close == end)
                return Step::NeedMore;
            if (*close == 0)
                return Step::Reject;
            for (WantedAttribute& w : wanted) {
                if (!w.begin && attribute == w.name) {
                    w.begin = q + 1;
                    w.end = close;
                }
            }
            q = close + 1;
            if (q == end)
                return Step::NeedMore;
            if (IsStartSymbol(static_cast<unsigned char>(*q)))
                return Step::Reject;
        }
    }
    bool selfClosing = false;
    if (*q == '/') {
        if (q + 1 == end)
            return Step::NeedMore;
        if (q[1] != '>')
            return Step::Reject;
        selfClosing = true;
        ++q;
    }
    next = q + 1;
    if (!Open(name, Offset(p), Offset(next), selfClosing, wanted))
        return Step::Reject;
    if (selfClosing && !Close(Offset(next)))
        return Step::Reject;
    return Step::Done;
}

Step CScanner::EndTag(const char* p, const char* end, const char*& next)
{
    // Nearly every end tag closes what is open with no white space in it:
    // the name is compared where it stands instead of measured first.
    if (!m_frames.empty()) {
        const Frame& open = m_frames.back();
        const char* name = p + 2;
        if (size_t(end - name) > open.nameLength + 1 &&
            std::memcmp(name, m_names.data() + open.nameOffset, open.nameLength) == 0 &&
            name[open.nameLength] == '>') {
            next = name + open.nameLength + 1;
            return Close(Offset(next)) ? Step::Done : Step::Reject;
        }
    }
    const char* q = p + 2;
    while (q < end && IsSymbol(static_cast<unsigned char>(*q)))
        ++q;
    const char* nameEnd = q;
    while (q < end && IsSpace(*q))
        ++q;
    if (q == end)
        return Step::NeedMore;
    if (*q != '>' || m_frames.empty())
        return Step::Reject;
    const Frame& top = m_frames.back();
    if (std::string_view(p + 2, size_t(nameEnd - p - 2)) !=
        std::string_view(m_names).substr(top.nameOffset, top.nameLength))
        return Step::Reject;
    next = q + 1;
    return Close(Offset(next)) ? Step::Done : Step::Reject;
}

bool CScanner::Open(std::string_view name, quint64 begin, quint64 tagEnd, bool selfClosing,
                    WantedAttribute* attributes)
{
    if (m_frames.size() >= kMaxElementDepth)
        return false;
    m_sawElement = true;
    // The header keeps each top-level element with its children, waypoints
    // left out; Close() adds the end tag.
    if (m_frames.empty()) {
        m_header.push_back({begin, tagEnd, std::string()});
        m_nRoot = int(m_out.rootTags.size());
        m_out.rootTags.emplace_back(begin, tagEnd);
        m_out.rootNames.emplace_back(name);
    }
    Frame frame{m_names.size(), name.size(), begin, Role::None, Field::Name, 0, selfClosing, -1};
    const bool isWpt = NameIs(name, "wpt");
    if (Collecting()) {
        // A gathered text is the element's own text: a nested waypoint's
        // texts would not be in it, an unprefixed name with an element in
        // it is compared by its whole text. Both are the DOM loader's.
        if (isWpt || m_frames[size_t(m_nSink)].field == Field::Name)
            return false;
    } else if (isWpt) {
        OpenWpt w;
        w.record = int(m_out.waypoints.size());
        w.begin = begin;
        for (int i = 0; i < 2; ++i) {
            // "%lf": a missing or non-numeric value gives 0.
            double value = 0.0;
            m_scratch.clear();
            if (attributes[i].begin &&
                !AppendAttribute(attributes[i].begin, attributes[i].end, m_scratch))
                return false;
            if (!ScanDouble(m_scratch.c_str(), value))
                value = 0.0;
            (i == 0 ? w.lat : w.lon) = value;
        }
        m_out.waypoints.emplace_back();
        m_out.roots.push_back(m_frames.empty() ? -1 : m_nRoot);
        m_out.ranges.emplace_back(begin, begin);
        m_out.caches.push_back(false);
        frame.role = Role::Wpt;
        frame.wpt = int(m_wpts.size());
        m_wpts.push_back(std::move(w));
    } else if (!m_frames.empty() && m_frames.back().wpt >= 0) {
        const Frame& parent = m_frames.back();
        OpenWpt& w = m_wpts[size_t(parent.wpt)];
        frame.wpt = parent.wpt;
        const auto collect = [&](Field field) {
            frame.role = Role::Collect;
            frame.field = field;
        };
        switch (parent.role) {
        case Role::Wpt: {
            const std::string_view local = LocalName(name);
            if (local == "name") {
                collect(local.size() == name.size() ? Field::Name : Field::PrefixedName);
            } else if (local == "urlname") {
                collect(Field::UrlName);
            } else if (local == "sym") {
                collect(Field::Sym);
            } else if (local == "time") {
                collect(Field::Time);
            } else if (local == "type" && !w.hasOwnType) {
                w.hasOwnType = true;
                collect(Field::Type);
            } else if (local == "link" && !w.hasLink) {
                w.hasLink = true;
                frame.role = Role::Link;
            } else if (NameIs(name, "groundspeak:cache") && !w.caches[0].present) {
                frame.role = Role::Cache;
                frame.candidate = 0;
            } else if (NameIs(name, "extensions") && !w.hasExtensions) {
                w.hasExtensions = true;
                frame.role = Role::Extensions;
            } else if (NameIs(name, "gsak:wptExtension") && !w.gsaks[0].present) {
                w.gsaks[0].present = true;
                frame.role = Role::Gsak;
                frame.candidate = 0;
            }
            break;
        }
        case Role::Link:
            if (!w.linkTextFound && LocalName(name) == "text") {
                w.linkTextFound = true;
                collect(Field::LinkText);
            }
            break;
        case Role::Extensions:
            if (NameIs(name, "groundspeak:cache") && !w.caches[1].present) {
                frame.role = Role::Cache;
                frame.candidate = 1;
            } else if (NameIs(name, "gsak:wptExtension") && !w.gsaks[1].present) {
                w.gsaks[1].present = true;
                frame.role = Role::Gsak;
                frame.candidate = 1;
            }
            break;
        case Role::Cache: {
            CacheCandidate& cache = w.caches[parent.candidate];
            frame.candidate = parent.candidate;
            if (NameIs(name, "groundspeak:type") && !cache.hasType) {
                cache.hasType = true;
                collect(Field::CacheType);
            } else if (NameIs(name, "groundspeak:logs") && !cache.hasLogs) {
                cache.hasLogs = true;
                frame.role = Role::Logs;
            }
            break;
        }
        case Role::Logs: {
            CacheCandidate& cache = w.caches[parent.candidate];
            frame.candidate = parent.candidate;
            cache.logsHaveChild = true;
            if (NameIs(name, "groundspeak:log") && !cache.dateFound) {
                frame.role = Role::Log;
                cache.logHasDate = false;
                cache.logDate.clear();
            }
            break;
        }
        case Role::Log: {
            CacheCandidate& cache = w.caches[parent.candidate];
            frame.candidate = parent.candidate;
            if (NameIs(name, "groundspeak:date") && !cache.logHasDate) {
                cache.logHasDate = true;
                collect(Field::LogDate);
            }
            break;
        }
        case Role::Gsak: {
            GsakCandidate& gsak = w.gsaks[parent.candidate];
            frame.candidate = parent.candidate;
            if (NameIs(name, "gsak:Parent") && !gsak.parentFound) {
                gsak.parentFound = true;
                collect(Field::GsakParent);
            }
            break;
        }
        case Role::None:
        case Role::Collect:
            break;
        }
        if (frame.role == Role::Cache) {
            CacheCandidate& cache = w.caches[frame.candidate];
            cache.present = true;
            for (int i = 0; i < 2; ++i) {
                m_scratch.clear();
                if (attributes[i].begin &&
                    !AppendAttribute(attributes[i].begin, attributes[i].end, m_scratch))
                    return false;
                if (FlagValueIs(m_scratch, i == 0 ? "false" : "true"))
                    cache.unavailable = true;
            }
        }
    }
    if (frame.role == Role::Collect) {
        m_nSink = ptrdiff_t(m_frames.size());
        m_sink.clear();
        m_nSinkNodes = 0;
    }
    m_names.append(name);
    m_frames.push_back(frame);
    return true;
}

bool CScanner::Close(quint64 end)
{
    const Frame frame = m_frames.back();
    const size_t depth = m_frames.size() - 1;
    const std::string_view name =
        std::string_view(m_names).substr(frame.nameOffset, frame.nameLength);
    if (depth == 0 && !frame.selfClosing) {
        m_header.push_back({0, 0, "</" + std::string(name) + ">"});
    } else if (depth == 1 && frame.role != Role::Wpt) {
        m_header.push_back({frame.begin, end, std::string()});
    }
    if (frame.role == Role::Collect) {
        OpenWpt& w = m_wpts[size_t(frame.wpt)];
        const QString text = frame.field == Field::Name || frame.field == Field::PrefixedName ||
                                     frame.field == Field::UrlName || frame.field == Field::Sym ||
                                     frame.field == Field::Type
                                 ? QString::fromUtf8(m_sink.data(), qsizetype(m_sink.size()))
                                 : QString();
        switch (frame.field) {
        case Field::Name:
            // A name past 4 GiB cannot be held by the index: the DOM loader's.
            if (m_sink.size() > 0xFFFFFFFFu)
                return false;
            {
                const std::string_view kept = m_out.namePool->Add(m_sink);
                m_out.names.push_back({kept.data(), quint32(kept.size()), w.record});
            }
            w.name = text;
            break;
        case Field::PrefixedName:
            w.name = text;
            break;
        case Field::UrlName:
            w.urlName = text;
            w.hasUrlName = true;
            break;
        case Field::Sym:
            w.kinds.AddSym(text);
            break;
        case Field::Time:
            w.placed = ParseGpxTime(m_sink.c_str());
            break;
        case Field::Type:
            w.kinds.SetOwnType(text);
            break;
        case Field::LinkText:
            w.linkText = m_sink;
            break;
        case Field::CacheType:
            w.caches[frame.candidate].typeText = m_sink;
            break;
        case Field::LogDate:
            w.caches[frame.candidate].logDate = m_sink;
            break;
        case Field::GsakParent:
            w.gsaks[frame.candidate].parentText = m_sink;
            break;
        }
        m_nSink = -1;
    } else if (frame.role == Role::Log) {
        // The newest log date is the first log's that has a date.
        CacheCandidate& cache = m_wpts[size_t(frame.wpt)].caches[frame.candidate];
        if (!cache.dateFound && cache.logHasDate) {
            cache.dateFound = true;
            cache.dateText = cache.logDate;
        }
    } else if (frame.role == Role::Wpt) {
        FinishRecord(m_wpts.back(), end);
        m_wpts.pop_back();
    }
    m_names.resize(frame.nameOffset);
    m_frames.pop_back();
    return true;
}

void CScanner::FinishRecord(OpenWpt& w, quint64 end)
{
    // GPX 1.1 keeps the title in the link's text.
    if (!w.hasUrlName && w.hasLink)
        w.urlName = QString::fromUtf8(w.linkText.data(), qsizetype(w.linkText.size()));
    const CacheCandidate* cache =
        w.caches[0].present ? &w.caches[0] : (w.caches[1].present ? &w.caches[1] : nullptr);
    const QString cacheType =
        cache ? QString::fromUtf8(cache->typeText.data(), qsizetype(cache->typeText.size()))
              : QString();
    const int kind = w.kinds.Kind(cache != nullptr, cacheType);
    TimeValue lastLog = 0;
    if (cache && cache->logsHaveChild)
        lastLog = ParseGpxTime(cache->dateText.c_str());
    const size_t record = size_t(w.record);
    CWaypoint& waypoint = m_out.waypoints[record];
    waypoint = CWaypoint(w.name, w.urlName, kind, w.lat, w.lon, w.placed, lastLog);
    waypoint.m_bUnavailable = cache && cache->unavailable;
    waypoint.m_nType = w.kinds.Type(cache != nullptr, cacheType);
    waypoint.m_bFound = w.kinds.Found();
    m_out.ranges[record].second = end;
    m_out.caches[record] = cache != nullptr;
    const GsakCandidate& gsak = w.gsaks[0].present ? w.gsaks[0] : w.gsaks[1];
    if (gsak.present)
        m_out.gsakRecords.push_back(w.record);
    if (gsak.present && gsak.parentFound) {
        QString parent =
            QString::fromUtf8(gsak.parentText.data(), qsizetype(gsak.parentText.size())).trimmed();
        if (!parent.isEmpty())
            m_out.gsakParents.emplace_back(w.record, std::move(parent));
    }
}

} // namespace

namespace {

constexpr size_t kPieceBytes = size_t(1) << 20;
constexpr size_t kMinPieceBytes = size_t(64) << 10;
// A piece grows to hold one whole tag, comment, CDATA section or gathered
// text; one larger than this (a name of hundreds of megabytes) is the DOM
// loader's, whose memory for it is the file's buffer.
constexpr size_t kMaxPieceBytes = size_t(16) << 20;

// What follows the last byte: the names in record order (a waypoint nested
// in another's extensions ends, and names its names, before its outer one
// ends), and the header made from its parts.
template <typename ReadRange>
bool Complete(const CScanner& scanner, CLeanRecords& records, const ReadRange& read)
{
    if (!scanner.Finish())
        return false;
    std::stable_sort(
        records.names.begin(), records.names.end(),
        [](const CNameIndex::Entry& a, const CNameIndex::Entry& b) { return a.record < b.record; });
    std::stable_sort(records.gsakParents.begin(), records.gsakParents.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray part;
    for (const CScanner::HeaderPart& piece : scanner.m_header) {
        if (!piece.text.empty()) {
            records.header.append(piece.text.data(), qsizetype(piece.text.size()));
            continue;
        }
        if (!read(piece.begin, piece.end, part))
            return false;
        records.header += part;
    }
    return true;
}

bool ScanInMemory(std::string_view bytes, CLeanRecords& records)
{
    CScanner scanner(records);
    if (scanner.Scan(bytes.data(), bytes.size(), 0, true) != ptrdiff_t(bytes.size()))
        return false;
    return Complete(scanner, records, [&](quint64 begin, quint64 end, QByteArray& out) {
        out = QByteArray(bytes.data() + begin, qsizetype(end - begin));
        return true;
    });
}

} // namespace

bool LeanScanBytes(std::string_view bytes, CLeanRecords& records)
{
    records = CLeanRecords();
    try {
        if (ScanInMemory(bytes, records))
            return true;
    } catch (const std::bad_alloc&) {
    }
    records = CLeanRecords();
    return false;
}

CLeanSource::~CLeanSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<CLeanSource> CLeanSource::ScanBytes(const QByteArray& bytes, CLeanRecords& records)
{
    if (!LeanScanBytes(std::string_view(bytes.constData(), size_t(bytes.size())), records))
        return nullptr;
    std::unique_ptr<CLeanSource> source(new CLeanSource);
    source->m_bytes = bytes;
    source->m_nSize = bytes.size();
    if (!source->TakeRoots(records))
        return nullptr;
    return source;
}

namespace {

thread_local std::vector<char>* t_pKeptBuffer = nullptr;

} // namespace

CLeanSource::KeptBuffer::KeptBuffer() : m_pPrevious(t_pKeptBuffer)
{
    t_pKeptBuffer = &m_buffer;
}

CLeanSource::KeptBuffer::~KeptBuffer()
{
    t_pKeptBuffer = m_pPrevious;
}

std::unique_ptr<CLeanSource> CLeanSource::ScanFile(const QString& path, CLeanRecords& records)
{
    records = CLeanRecords();
    // Opened without waiting: a FIFO would wait for a writer. Only regular
    // files are scanned; the rest is the DOM loader's.
    // Nor opened at all when it is something else: a writer on the other end
    // of a FIFO would see its reader come and go.
    const QByteArray native = QFile::encodeName(path);
    struct stat onDisk = {};
    if (::stat(native.constData(), &onDisk) != 0 || !S_ISREG(onDisk.st_mode))
        return nullptr;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<CLeanSource> source(new CLeanSource);
    source->m_fd = fd;
    struct stat before = {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
        return nullptr;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    source->m_nSize = before.st_size;
    source->m_nMtimeSec = before.st_mtim.tv_sec;
    source->m_nMtimeNsec = before.st_mtim.tv_nsec;
    source->m_nInode = qint64(before.st_ino);
    try {
        CScanner scanner(records);
        // A thread that reads many files keeps its buffer from one to the
        // next: a fresh one is faulted in page by page for every file.
        // A buffer for this file alone is no larger than the file: a small
        // file should not pay for clearing a whole piece it never fills.
        std::vector<char> own;
        std::vector<char>& buffer = t_pKeptBuffer ? *t_pKeptBuffer : own;
        const size_t pieceBytes = t_pKeptBuffer
                                      ? kPieceBytes
                                      : std::clamp(size_t(std::max<qint64>(before.st_size, 0)) + 1,
                                                   kMinPieceBytes, kPieceBytes);
        if (buffer.size() != pieceBytes) {
            buffer.resize(pieceBytes);
            buffer.shrink_to_fit();
        }
        size_t have = 0;
        quint64 base = 0;
        for (;;) {
            if (have == buffer.size()) {
                if (buffer.size() >= kMaxPieceBytes)
                    return nullptr;
                buffer.resize(buffer.size() * 2);
            }
            const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return nullptr;
            const bool eof = n == 0;
            have += size_t(n);
            const ptrdiff_t used = scanner.Scan(buffer.data(), have, base, eof);
            if (used < 0)
                return nullptr;
            std::memmove(buffer.data(), buffer.data() + used, have - size_t(used));
            have -= size_t(used);
            base += quint64(used);
            if (eof) {
                if (have != 0)
                    return nullptr;
                break;
            }
        }
        // A file that changed while it was read is read again by the DOM
        // loader.
        if (qint64(base) != source->m_nSize)
            return nullptr;
        QByteArray probe;
        if (!source->Read(0, 0, probe))
            return nullptr;
        if (!Complete(scanner, records, [&](quint64 begin, quint64 end, QByteArray& out) {
                return source->Read(begin, end, out);
            }))
            return nullptr;
        if (!source->TakeRoots(records))
            return nullptr;
    } catch (const std::bad_alloc&) {
        records = CLeanRecords();
        return nullptr;
    }
    return source;
}

bool CLeanSource::Unchanged() const
{
    if (m_fd < 0)
        return true;
    struct stat now = {};
    return ::fstat(m_fd, &now) == 0 && now.st_size == m_nSize &&
           now.st_mtim.tv_sec == m_nMtimeSec && now.st_mtim.tv_nsec == m_nMtimeNsec;
}

bool CLeanSource::Read(quint64 begin, quint64 end, QByteArray& out) const
{
    // Emptied, but its memory kept for the bytes read in its place.
    out.resize(0);
    if (begin > end || end > quint64(m_nSize))
        return false;
    if (m_fd < 0) {
        out = m_bytes.mid(qsizetype(begin), qsizetype(end - begin));
        return true;
    }
    if (!Unchanged())
        return false;
    try {
        out.resize(qsizetype(end - begin));
    } catch (const std::bad_alloc&) {
        return false;
    }
    quint64 got = 0;
    while (got < end - begin) {
        const ssize_t n =
            ::pread(m_fd, out.data() + got, size_t(end - begin - got), off_t(begin + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.clear();
            return false;
        }
        got += quint64(n);
    }
    return true;
}

bool CLeanSource::TakeRoots(CLeanRecords& records)
{
    m_recordRoots = std::move(records.roots);
    for (size_t i = 0; i < records.rootTags.size(); ++i) {
        QByteArray tag;
        if (!Read(records.rootTags[i].first, records.rootTags[i].second, tag))
            return false;
        m_rootTags.push_back(tag);
        m_rootEnds.push_back("</" + QByteArray::fromStdString(records.rootNames[i]) + ">");
    }
    return true;
}

bool CLeanSource::ReadRecord(int record, quint64 begin, quint64 end, QByteArray& out,
                             bool& wrapped) const
{
    wrapped = false;
    if (!Read(begin, end, out))
        return false;
    QByteArrayView start, stop;
    wrapped = RecordWrapper(record, start, stop);
    if (wrapped)
        out = start.toByteArray() + out + stop.toByteArray();
    return true;
}

bool CLeanSource::RecordWrapper(int record, QByteArrayView& start, QByteArrayView& end) const
{
    const int root =
        record >= 0 && size_t(record) < m_recordRoots.size() ? m_recordRoots[size_t(record)] : -1;
    if (root < 0)
        return false;
    start = m_rootTags[size_t(root)];
    end = m_rootEnds[size_t(root)];
    return true;
}
