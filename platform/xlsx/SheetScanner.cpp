// The worksheet scanner: a reader of the XML that worksheets are written in,
// checked as strictly as a conforming parser checks it. It takes only what it
// can prove sound: UTF-8 text of XML characters, ASCII names, start tags
// with distinct attributes, end tags that match, the five predefined
// entities and character references, CDATA sections, comments and an XML
// declaration of version 1.0 in UTF-8. Anything else, sound or not, is left
// to expat (ScanResult::Fallback), as is wrong cell content, so that the
// errors are expat's. Every token must be whole in the buffer before any of
// it is acted on; a token larger than the buffer's cap is left to expat too.

#include "xlsx/SheetXml.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace harkel::xlsx::detail {

namespace {

constexpr size_t kChunk = 256 * 1024;
// The largest token (a tag, a text run, a comment) the scanner holds whole.
constexpr size_t kMaxToken = 4 * 1024 * 1024;
constexpr int kMaxDepth = 256;
constexpr int kMaxAttributes = 64;

// Bytes in text: plain ones pass as they are; special ones need a look
// ("<" ends the text, "&" starts a reference, CR is a line end, "]" may
// start "]]>"); bad ones are no XML characters (or ones left to expat, DEL);
// high ones start a UTF-8 sequence.
enum ByteClass : std::uint8_t { kPlain, kSpecial, kBad, kHigh };

constexpr std::array<std::uint8_t, 256> kTextClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[size_t(c)] = kBad;
    t['\t'] = kPlain;
    t['\n'] = kPlain;
    t['\r'] = kSpecial;
    t['<'] = kSpecial;
    t['&'] = kSpecial;
    t[']'] = kSpecial;
    t[0x7F] = kBad;
    for (int c = 0x80; c < 0x100; ++c)
        t[size_t(c)] = kHigh;
    return t;
}();

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The length of the UTF-8 sequence at p (its first byte 0x80 or above) when
// it is a well-formed XML character; 0 otherwise. Overlong forms,
// surrogates, U+FFFE and U+FFFF and code points past U+10FFFF are refused,
// and so are the C1 controls, which are left to expat.
int Utf8Length(const char *p, const char *end)
{
    const auto b = [p](int i) { return std::uint8_t(p[i]); };
    const auto cont = [&](int i) { return (b(i) & 0xC0) == 0x80; };
    const std::uint8_t lead = b(0);
    const ptrdiff_t left = end - p;
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !cont(1))
            return 0;
        return lead == 0xC2 && b(1) < 0xA0 ? 0 : 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2))
            return 0;
        if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0))
            return 0;
        if (lead == 0xEF && b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character of the reference at p ("&amp;", "&#1575;", "&#x627;"), p
// moved past its ";"; 0 for anything else.
char32_t Reference(const char *&p, const char *end)
{
    const char *q = p + 1;
    if (q < end && *q == '#') {
        ++q;
        const bool hex = q < end && *q == 'x';
        if (hex)
            ++q;
        char32_t value = 0;
        int digits = 0;
        for (; q < end && *q != ';'; ++q, ++digits) {
            int d;
            if (*q >= '0' && *q <= '9')
                d = *q - '0';
            else if (hex && *q >= 'a' && *q <= 'f')
                d = *q - 'a' + 10;
            else if (hex && *q >= 'A' && *q <= 'F')
                d = *q - 'A' + 10;
            else
                return 0;
            if (digits >= 8)
                return 0;
            value = value * (hex ? 16 : 10) + char32_t(d);
        }
        if (q == end || digits == 0 || !IsXmlChar(value))
            return 0;
        p = q + 1;
        return value;
    }
    static constexpr struct {
        std::string_view name;
        char32_t c;
    } kEntities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    const std::string_view rest(q, size_t(std::min<ptrdiff_t>(end - q, 5)));
    for (const auto &e : kEntities) {
        if (rest.substr(0, e.name.size()) == e.name) {
            p = q + e.name.size();
            return e.c;
        }
    }
    return 0;
}

// A character as UTF-8; returns the length.
int EncodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// Whether [p, end) holds only XML characters (comments, CDATA sections).
bool AllXmlChars(const char *p, const char *end)
{
    while (p < end) {
        const std::uint8_t c = std::uint8_t(*p);
        const std::uint8_t k = kTextClass[c];
        if (k == kHigh) {
            const int n = Utf8Length(p, end);
            if (n == 0)
                return false;
            p += n;
        } else if (k == kBad) {
            return false;
        } else {
            ++p;
        }
    }
    return true;
}

// Where a needle first occurs in [p, end), or null.
const char *Find(const char *p, const char *end, std::string_view needle)
{
    while (p < end) {
        const void *at = std::memchr(p, needle.front(), size_t(end - p));
        if (!at)
            return nullptr;
        p = static_cast<const char *>(at);
        if (size_t(end - p) < needle.size())
            return nullptr;
        if (std::memcmp(p, needle.data(), needle.size()) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

class Scanner {
public:
    Scanner(QIODevice &part, SheetCells &cells) : m_part(part), m_cells(cells), m_buffer(kChunk) {}

    ScanResult::Outcome run()
    {
        while (m_end < 3 && !m_eof)
            fill();
        if (m_end - m_pos >= 3 && std::memcmp(m_buffer.data(), "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
        for (;;) {
            Step step = m_pos == m_end ? Step::More : token();
            if (step == Step::More) {
                if (m_eof)
                    break;
                if (!fill())
                    return ScanResult::Fallback;
                continue;
            }
            if (step == Step::Fallback)
                return ScanResult::Fallback;
            if (step == Step::Stop)
                return ScanResult::Stopped;
            m_first = false;
        }
        return m_pos == m_end && m_rootClosed ? ScanResult::Done : ScanResult::Fallback;
    }

private:
    enum class Step { Ok, More, Fallback, Stop };

    // Keeps the unread bytes and reads more after them; false when a token
    // outgrows the cap. At the part's end m_eof turns true.
    bool fill()
    {
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        if (m_end == m_buffer.size()) {
            if (m_buffer.size() >= kMaxToken)
                return false;
            m_buffer.resize(m_buffer.size() * 2);
        }
        const qint64 n = m_part.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
        if (n <= 0)
            m_eof = true;
        else
            m_end += size_t(n);
        return true;
    }

    Step token()
    {
        const char *p = m_buffer.data() + m_pos;
        const char *end = m_buffer.data() + m_end;
        if (*p != '<')
            return text(p, end);
        if (end - p < 2)
            return Step::More;
        switch (p[1]) {
        case '/':
            return endTag(p, end);
        case '!':
            return bang(p, end);
        case '?':
            return declaration(p, end);
        default:
            return startTag(p, end);
        }
    }

    void consume(const char *to) { m_pos = size_t(to - m_buffer.data()); }

    // Moves p past an ASCII name; More when the buffer ends first, Fallback
    // when the name does not start well or runs into a byte beyond ASCII.
    static Step name(const char *&p, const char *end)
    {
        if (p == end)
            return Step::More;
        if (!IsNameStart(*p))
            return Step::Fallback;
        ++p;
        while (p < end && IsNameChar(*p))
            ++p;
        if (p == end)
            return Step::More;
        return std::uint8_t(*p) >= 0x80 ? Step::Fallback : Step::Ok;
    }

    static std::string_view LocalName(std::string_view name)
    {
        const size_t colon = name.rfind(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    // Character data up to the next "<": outside the root element only
    // white space; inside it checked, its line ends and references
    // replaced, and handed to the cells when they want it.
    Step text(const char *p, const char *end)
    {
        const void *found = std::memchr(p, '<', size_t(end - p));
        if (!found && !m_eof)
            return Step::More;
        const char *stop = found ? static_cast<const char *>(found) : end;
        if (m_depth == 0) {
            for (const char *q = p; q < stop; ++q)
                if (!IsSpace(*q))
                    return Step::Fallback;
            consume(stop);
            return Step::Ok;
        }
        if (!characterData(p, stop))
            return Step::Fallback;
        consume(stop);
        return Step::Ok;
    }

    bool characterData(const char *p, const char *stop)
    {
        const bool capture = m_cells.capturing();
        const char *run = p;
        while (p < stop) {
            const std::uint8_t c = std::uint8_t(*p);
            switch (kTextClass[c]) {
            case kPlain:
                ++p;
                continue;
            case kHigh: {
                const int n = Utf8Length(p, stop);
                if (n == 0)
                    return false;
                p += n;
                continue;
            }
            case kBad:
                return false;
            default:
                break;
            }
            if (c == ']') {
                if (stop - p >= 3 && p[1] == ']' && p[2] == '>')
                    return false;
                ++p;
                continue;
            }
            if (capture)
                m_cells.text(run, size_t(p - run));
            char utf8[4];
            int n = 0;
            if (c == '\r') {
                utf8[n++] = '\n';
                ++p;
                if (p < stop && *p == '\n')
                    ++p;
            } else { // '&'
                const char32_t ch = Reference(p, stop);
                if (ch == 0)
                    return false;
                n = EncodeUtf8(ch, utf8);
            }
            if (capture)
                m_cells.text(utf8, size_t(n));
            run = p;
        }
        if (capture)
            m_cells.text(run, size_t(stop - run));
        return true;
    }

    Step startTag(const char *p, const char *end)
    {
        const char *q = p + 1;
        const char *nameStart = q;
        if (const Step s = name(q, end); s != Step::Ok)
            return s;
        const std::string_view element(nameStart, size_t(q - nameStart));
        if ((m_depth == 0 && m_rootSeen) || m_depth >= kMaxDepth)
            return Step::Fallback;

        CellAttributes cell;
        // Left uninitialised: only the first seenCount are read.
        const char *seenName[kMaxAttributes];
        size_t seenSize[kMaxAttributes];
        int seenCount = 0;
        int decoded = 0;
        bool empty = false;
        for (;;) {
            bool space = false;
            while (q < end && IsSpace(*q)) {
                ++q;
                space = true;
            }
            if (q == end)
                return Step::More;
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '/') {
                if (q + 1 == end)
                    return Step::More;
                if (q[1] != '>')
                    return Step::Fallback;
                q += 2;
                empty = true;
                break;
            }
            if (!space)
                return Step::Fallback;
            const char *attributeStart = q;
            if (const Step s = name(q, end); s != Step::Ok)
                return s;
            const std::string_view attribute(attributeStart, size_t(q - attributeStart));
            for (int i = 0; i < seenCount; ++i)
                if (std::string_view(seenName[i], seenSize[i]) == attribute)
                    return Step::Fallback;
            if (seenCount == kMaxAttributes)
                return Step::Fallback;
            seenName[seenCount] = attribute.data();
            seenSize[seenCount++] = attribute.size();
            while (q < end && IsSpace(*q))
                ++q;
            if (q == end)
                return Step::More;
            if (*q != '=')
                return Step::Fallback;
            ++q;
            while (q < end && IsSpace(*q))
                ++q;
            if (q == end)
                return Step::More;
            if (*q != '"' && *q != '\'')
                return Step::Fallback;
            const char quote = *q++;
            const void *close = std::memchr(q, quote, size_t(end - q));
            if (!close)
                return Step::More;
            const char *valueEnd = static_cast<const char *>(close);
            std::optional<std::string_view> *slot = nullptr;
            if (attribute.size() == 1) {
                if (attribute[0] == 'r')
                    slot = &cell.r;
                else if (attribute[0] == 't')
                    slot = &cell.t;
                else if (attribute[0] == 's')
                    slot = &cell.s;
            } else if (attribute == "ref") {
                slot = &cell.ref;
            }
            std::string *out = slot ? &m_values[decoded] : nullptr;
            bool plain = true;
            if (!attributeValue(q, valueEnd, out, plain))
                return Step::Fallback;
            if (slot) {
                if (plain) {
                    *slot = std::string_view(q, size_t(valueEnd - q));
                } else {
                    *slot = std::string_view(*out);
                    ++decoded;
                }
            }
            q = valueEnd + 1;
        }

        // The tag is whole and sound: act on it.
        consume(q);
        m_rootSeen = true;
        if (size_t(m_depth) == m_open.size())
            m_open.emplace_back();
        m_open[size_t(m_depth)].assign(element);
        ++m_depth;
        const std::string_view local = LocalName(element);
        m_cells.start(local, cell);
        if (empty)
            return closeElement(local);
        return Step::Ok;
    }

    // Checks an attribute value; when it holds references or white space
    // other than spaces (plain turns false) and out is given, writes the
    // value as a parser reports it there: references replaced, each line
    // end and each tab or line feed one space.
    static bool attributeValue(const char *p, const char *end, std::string *out, bool &plain)
    {
        const char *run = p;
        while (p < end) {
            const std::uint8_t c = std::uint8_t(*p);
            if (c >= 0x80) {
                const int n = Utf8Length(p, end);
                if (n == 0)
                    return false;
                p += n;
                continue;
            }
            if (c == '<' || (c < 0x20 && !IsSpace(char(c))) || c == 0x7F)
                return false;
            if (c != '&' && c != '\t' && c != '\n' && c != '\r') {
                ++p;
                continue;
            }
            if (plain && out)
                out->clear();
            plain = false;
            if (out)
                out->append(run, size_t(p - run));
            if (c == '&') {
                const char32_t ch = Reference(p, end);
                if (ch == 0)
                    return false;
                char utf8[4];
                if (out)
                    out->append(utf8, size_t(EncodeUtf8(ch, utf8)));
            } else {
                if (out)
                    out->push_back(' ');
                ++p;
                if (c == '\r' && p < end && *p == '\n')
                    ++p;
            }
            run = p;
        }
        if (!plain && out)
            out->append(run, size_t(end - run));
        return true;
    }

    Step endTag(const char *p, const char *end)
    {
        const char *q = p + 2;
        const char *nameStart = q;
        if (const Step s = name(q, end); s != Step::Ok)
            return s;
        const std::string_view element(nameStart, size_t(q - nameStart));
        while (q < end && IsSpace(*q))
            ++q;
        if (q == end)
            return Step::More;
        if (*q != '>' || m_depth == 0 || m_open[size_t(m_depth - 1)] != element)
            return Step::Fallback;
        consume(q + 1);
        return closeElement(LocalName(element));
    }

    Step closeElement(std::string_view local)
    {
        if (--m_depth == 0)
            m_rootClosed = true;
        return m_cells.end(local) ? Step::Ok : Step::Stop;
    }

    // "<!": a comment anywhere, a CDATA section inside the root element;
    // anything else (a document type declaration above all) is expat's.
    Step bang(const char *p, const char *end)
    {
        static constexpr std::string_view kComment = "<!--";
        static constexpr std::string_view kCdata = "<![CDATA[";
        const std::string_view head(p, size_t(std::min<ptrdiff_t>(end - p, ptrdiff_t(kCdata.size()))));
        // Whether head and a keyword agree as far as both go.
        const auto agrees = [&head](std::string_view keyword) {
            const size_t n = std::min(head.size(), keyword.size());
            return head.substr(0, n) == keyword.substr(0, n);
        };
        if (head.size() >= kComment.size() && agrees(kComment)) {
            const char *body = p + kComment.size();
            const char *dashes = Find(body, end, "--");
            if (!dashes || end - dashes < 3)
                return Step::More;
            if (dashes[2] != '>' || !AllXmlChars(body, dashes))
                return Step::Fallback;
            consume(dashes + 3);
            return Step::Ok;
        }
        if (head.size() < kCdata.size())
            return agrees(kCdata) || agrees(kComment) ? Step::More : Step::Fallback;
        if (head != kCdata || m_depth == 0)
            return Step::Fallback;
        const char *body = p + kCdata.size();
        const char *close = Find(body, end, "]]>");
        if (!close)
            return Step::More;
        if (!AllXmlChars(body, close))
            return Step::Fallback;
        if (m_cells.capturing()) {
            // Line ends are one line feed here too.
            const char *run = body;
            for (const char *q = body; q < close;) {
                if (*q != '\r') {
                    ++q;
                    continue;
                }
                m_cells.text(run, size_t(q - run));
                m_cells.text("\n", 1);
                ++q;
                if (q < close && *q == '\n')
                    ++q;
                run = q;
            }
            m_cells.text(run, size_t(close - run));
        }
        consume(close + 3);
        return Step::Ok;
    }

    // "<?": only the XML declaration at the very start, of version 1.0 in
    // UTF-8; processing instructions and other declarations are expat's.
    Step declaration(const char *p, const char *end)
    {
        if (!m_first)
            return Step::Fallback;
        const char *close = Find(p, end, "?>");
        if (!close)
            return Step::More;
        std::string_view d(p, size_t(close - p));
        if (d.substr(0, 5) != "<?xml" || d.size() < 6 || !IsSpace(d[5]))
            return Step::Fallback;
        d.remove_prefix(5);
        static constexpr std::string_view kNames[] = {"version", "encoding", "standalone"};
        int next = 0;
        for (;;) {
            const size_t before = d.size();
            while (!d.empty() && IsSpace(d.front()))
                d.remove_prefix(1);
            if (d.empty())
                break;
            if (d.size() == before)
                return Step::Fallback; // no space before a pseudo-attribute
            int which = next;
            while (which < 3 && d.substr(0, kNames[which].size()) != kNames[which])
                ++which;
            if (which == 3 || (next == 0 && which != 0))
                return Step::Fallback;
            d.remove_prefix(kNames[which].size());
            while (!d.empty() && IsSpace(d.front()))
                d.remove_prefix(1);
            if (d.empty() || d.front() != '=')
                return Step::Fallback;
            d.remove_prefix(1);
            while (!d.empty() && IsSpace(d.front()))
                d.remove_prefix(1);
            if (d.empty() || (d.front() != '"' && d.front() != '\''))
                return Step::Fallback;
            const size_t closeQuote = d.find(d.front(), 1);
            if (closeQuote == std::string_view::npos)
                return Step::Fallback;
            const std::string_view value = d.substr(1, closeQuote - 1);
            d.remove_prefix(closeQuote + 1);
            bool ok = false;
            if (which == 0)
                ok = value == "1.0";
            else if (which == 1)
                ok = value.size() == 5 && (value[0] | 0x20) == 'u' && (value[1] | 0x20) == 't' &&
                     (value[2] | 0x20) == 'f' && value[3] == '-' && value[4] == '8';
            else
                ok = value == "yes" || value == "no";
            if (!ok)
                return Step::Fallback;
            next = which + 1;
        }
        if (next == 0)
            return Step::Fallback;
        consume(close + 2);
        return Step::Ok;
    }

    QIODevice &m_part;
    SheetCells &m_cells;
    std::vector<char> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
    bool m_first = true; // no token read yet
    bool m_rootSeen = false;
    bool m_rootClosed = false;
    int m_depth = 0;
    std::vector<std::string> m_open; // the names of the open elements
    std::string m_values[4];         // decoded values of r, t, s and ref
};

} // namespace

ScanResult ScanSheet(QIODevice &part, const SheetContext &context, const WorkbookReader::RowHandler &onRow)
{
    SheetCells cells(context, onRow);
    Scanner scanner(part, cells);
    ScanResult result;
    try {
        result.outcome = scanner.run();
    } catch (...) {
        if (cells.handlerFailed())
            throw;
        // Wrong cell content, or memory: expat reads it again and says so.
        result.outcome = ScanResult::Fallback;
    }
    result.rowsDelivered = cells.rowsDelivered();
    if (result.outcome == ScanResult::Done)
        result.mergedRanges = cells.mergedRanges();
    return result;
}

} // namespace harkel::xlsx::detail
