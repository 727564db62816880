/*
 * Writes JSON straight into a text buffer and reads it straight from a text view, without building
 * a value tree. On the writing side m_needsComma decides whether a comma goes before the next
 * item; opening a container or writing a key clears it. On the reading side a single position,
 * m_at, moves over the text: a read skips space, looks at the next byte and either consumes the
 * value or throws a DecodeError. StreamFields sits on top and matches the keys of one object
 * against a table of targets, checking the required ones at the end. Dates are written by the
 * thread's current strategy but read as ISO-8601 text.
 */
#include "core/json/JsonStream.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/TextRules.h"

namespace dravik::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes of 0x80 and above are not plain, so readers and writers take them through their UTF-8
// checks.
bool isPlain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

// The end of the run of plain bytes from `at` on. Names and paths make up
// most of a map file, so eight bytes are checked at once; a word with a
// byte that may not be plain is left to the byte-wise loop.
std::size_t plainRunEnd(std::string_view s, std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    // High bit set in some byte when a byte of `w` is zero (never missed).
    auto hasZero = [](std::uint64_t w) { return (w - kOnes) & ~w; };
    while (at + 8 <= s.size()) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + at, 8);
        // Subtracting 0x20 from each byte borrows into the high bit when the byte is smaller: 0x0A
        // becomes 0xEA. Masking with ~w drops bytes that had the high bit already; those are
        // caught by w itself in the test below.
        const std::uint64_t control = (w - kOnes * 0x20) & ~w;  // a byte below 0x20
        // XOR with a word full of quotes turns a quote byte into zero, which hasZero then flags;
        // the backslash works the same way.
        const std::uint64_t special = hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '\\'));
        // A borrow can also flag the byte next to a real hit. That does no harm, as the loop below
        // finds the exact place.
        if ((control | special | w) & kHighBits) break;
        at += 8;
    }
    while (at < s.size() && isPlain(static_cast<unsigned char>(s[at]))) ++at;
    return at;
}

// Expects valid UTF-8, since bytes of 0x80 and above are copied as they stand.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
}

// Length of the well-formed UTF-8 sequence starting at `s[i]` (a byte of
// 0x80 or more), or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    // The narrower ranges for the second byte refuse overlong forms (after E0 and F0), surrogates
    // (after ED) and code points above U+10FFFF (after F4). C0, C1, F5 and above, and a stray
    // continuation byte fall through to 0.
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        if (i + k >= s.size()) return false;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return b >= low && b <= high;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// --- writing

void StreamWriter::separate() {
    if (m_needsComma) m_out += ',';
}

// Without a drain the text simply stays in m_out. With one, the buffer is emptied after the drain
// has returned, so a drain that throws leaves the text in place.
void StreamWriter::flush() {
    if (!m_drain || m_out.empty()) return;
    m_drain(m_out);
    m_out.clear();
}

void StreamWriter::beginObject() {
    separate();
    m_out += '{';
    m_needsComma = false;
}

void StreamWriter::endObject() {
    m_out += '}';
    produced();
}

void StreamWriter::beginArray() {
    separate();
    m_out += '[';
    m_needsComma = false;
}

void StreamWriter::endArray() {
    m_out += ']';
    produced();
}

// Writing the name as a string value brings the comma and the escaping with it. The flag must then
// be cleared, or the value after the colon would get a comma of its own.
void StreamWriter::key(std::string_view name) {
    value(name);
    m_out += ':';
    m_needsComma = false;
}

void StreamWriter::value(bool v) {
    separate();
    m_out += v ? "true" : "false";
    produced();
}

void StreamWriter::value(std::int64_t v) {
    separate();
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    m_out.append(buffer, end);
    produced();
}

void StreamWriter::value(std::uint64_t v) {
    separate();
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    m_out.append(buffer, end);
    produced();
}

void StreamWriter::value(std::string_view v) {
    separate();
    m_out += '"';
    // Plain text is copied in one go. Other text is checked as UTF-8 before escaping, and repaired
    // first if it is invalid.
    if (plainRunEnd(v, 0) == v.size()) {
        m_out.append(v);
    } else if (isValidUTF8(v)) {
        appendEscaped(m_out, v);
    } else {
        appendEscaped(m_out, repairedUTF8(v));
    }
    m_out += '"';
    produced();
}

void StreamWriter::value(double v) {
    // Checked before separate(), so a refused number leaves no stray comma in the output.
    if (!std::isfinite(v)) throw EncodeError("a number that is not finite has no JSON form");
    separate();
    char buffer[32];
    // to_chars gives the shortest text that reads back as the same double, so 1.0 is written as 1
    // and 0.1 as 0.1.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    m_out.append(buffer, end);
    produced();
}

void StreamWriter::value(Date v) {
    // Seconds go through the double overload, so a date that is not finite throws an EncodeError.
    if (currentDateStrategy() == DateStrategy::secondsSinceReferenceDate) {
        value(v.timeIntervalSinceReferenceDate());
        return;
    }
    value(std::string_view(v.iso8601()));
}

// The text goes in unchecked and unescaped; the caller must pass one complete JSON value.
void StreamWriter::raw(std::string_view text) {
    separate();
    m_out.append(text);
    produced();
}

// --- reading

char StreamReader::next() {
    if (m_at >= m_text.size()) syntaxError("more text");
    return m_text[m_at++];
}

void StreamReader::skipSpace() {
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        ++m_at;
    }
}

void StreamReader::expect(char c) {
    if (next() != c) {
        // Steps back so that the byte number in the message is that of the unexpected character,
        // not the one after it.
        --m_at;
        const char wanted[] = {'"', c, '"', '\0'};
        syntaxError(wanted);
    }
}

void StreamReader::enter(char open, const char* what) {
    skipSpace();
    if (peek() != open) mismatch(what);
    ++m_at;
    // Counts the level just opened, so reading stops here before a deeper call is made.
    if (++m_depth > kMaxDepth) throw DecodeError("nested more than " + std::to_string(kMaxDepth) + " levels");
}

void StreamReader::syntaxError(const char* expected) const {
    throw DecodeError("not valid JSON: expected " + std::string(expected) + " at byte " + std::to_string(m_at));
}

void StreamReader::outOfRange() { throw DecodeError("number out of range"); }

// Always throws. The first byte of the value tells what was found; a byte that cannot start a
// value is reported as a syntax error instead.
void StreamReader::mismatch(const char* expected) {
    const char c = peek();
    const char* found = "nothing";
    switch (c) {
    case '{': found = "object"; break;
    case '[': found = "array"; break;
    case '"': found = "string"; break;
    case 't':
    case 'f': found = "boolean"; break;
    case 'n': found = "null"; break;
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            // Tell a whole number from a fractional one, as the document reader does.
            const std::size_t start = m_at;
            found = skipNumber() ? "a fractional number" : "a whole number";
            m_at = start;
        } else if (c != '\0') {
            syntaxError("a value");
        }
    }
    throw DecodeError(std::string("expected ") + expected + ", found " + found);
}

bool StreamReader::consumeNull() {
    skipSpace();
    if (peek() != 'n') return false;
    skipLiteral("null");
    return true;
}

void StreamReader::skipLiteral(std::string_view literal) {
    if (m_text.substr(m_at, literal.size()) != literal) syntaxError("a value");
    m_at += literal.size();
}

bool StreamReader::skipNumber() {
    const std::size_t start = m_at;
    const bool fractional = scanNumber();
    // What the document reader refuses anywhere: a number beyond a double's range.
    const std::string_view number = m_text.substr(start, m_at - start);
    // A whole number of at most 20 characters is far below a double's limit, so the conversion is
    // skipped for it. Longer ones and those with a fraction or exponent are converted just to have
    // overflow refused.
    if (fractional || number.size() > 20) (void)numberValue(number);
    return fractional;
}

double StreamReader::numberValue(std::string_view number) {
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused.
        const std::string copy(number);
        // from_chars reports overflow and underflow with the same error, and strtod tells them
        // apart: 1e400 becomes infinite and is refused, 1e-400 becomes 0. The copy is needed
        // because strtod wants a terminating zero.
        value = std::strtod(copy.c_str(), nullptr);
        if (!std::isfinite(value)) throw DecodeError("number out of range");
    } else if (error != std::errc() || end != number.data() + number.size()) {
        throw DecodeError("number out of range");
    }
    return value;
}

// Moves over one number by the JSON grammar and returns true if it has a fraction or an exponent,
// so 1e2 counts as fractional. A leading zero ends the whole part: for 012 it takes the 0 and
// leaves 12 unread.
bool StreamReader::scanNumber() {
    const std::size_t start = m_at;
    bool fractional = false;
    if (peek() == '-') ++m_at;
    auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
    if (peek() == '0') {
        ++m_at;
    } else if (digit()) {
        while (digit()) ++m_at;
    } else {
        m_at = start;
        syntaxError("a number");
    }
    if (peek() == '.') {
        fractional = true;
        ++m_at;
        if (!digit()) syntaxError("a digit");
        while (digit()) ++m_at;
    }
    if (peek() == 'e' || peek() == 'E') {
        fractional = true;
        ++m_at;
        if (peek() == '+' || peek() == '-') ++m_at;
        if (!digit()) syntaxError("a digit");
        while (digit()) ++m_at;
    }
    return fractional;
}

// Checks the value while passing over it and returns its source text without the space before it.
// The view points into m_text, so it is valid only as long as that text is.
std::string_view StreamReader::skip() {
    skipSpace();
    const std::size_t start = m_at;
    switch (peek()) {
    case '{':
        object([&](std::string_view) { skip(); });
        break;
    case '[':
        array([&](std::size_t) { skip(); });
        break;
    case '"': {
        std::string scratch;
        readString(scratch);
        break;
    }
    case 't': skipLiteral("true"); break;
    case 'f': skipLiteral("false"); break;
    case 'n': skipLiteral("null"); break;
    default: skipNumber();
    }
    return m_text.substr(start, m_at - start);
}

// Searches from the back, so the entry added last wins when a key occurs more than once.
std::optional<std::string_view> StreamReader::outerValue(std::string_view key) const {
    for (auto it = m_outerValues.rbegin(); it != m_outerValues.rend(); ++it)
        if (it->first == key) return it->second;
    return std::nullopt;
}

void StreamReader::finish() {
    skipSpace();
    if (m_at != m_text.size()) syntaxError("the end of the text");
}

void StreamReader::read(bool& out) {
    skipSpace();
    if (peek() == 't') {
        skipLiteral("true");
        out = true;
    } else if (peek() == 'f') {
        skipLiteral("false");
        out = false;
    } else {
        mismatch("a boolean");
    }
}

void StreamReader::read(std::string& out) {
    skipSpace();
    if (peek() != '"') mismatch("a text");
    std::string scratch;
    const std::string_view text = readString(scratch);
    // The view points into scratch only if the string had escapes; then the buffer can be moved
    // instead of copied.
    if (text.data() == scratch.data())
        out = std::move(scratch);
    else
        out.assign(text);
}

void StreamReader::read(Date& out) {
    skipSpace();
    if (peek() != '"') mismatch("an ISO-8601 date text");
    std::string scratch;
    const std::string_view text = readString(scratch);
    auto date = Date::parseISO8601(text);
    // At most 40 bytes of the text are quoted, which keeps the message short.
    if (!date) throw DecodeError("not an ISO-8601 date: \"" + std::string(text.substr(0, 40)) + "\"");
    out = *date;
}

void StreamReader::read(Uuid& out) {
    skipSpace();
    if (peek() != '"') mismatch("a UUID text");
    std::string scratch;
    const std::string_view text = readString(scratch);
    auto id = Uuid::parse(text);
    if (!id) throw DecodeError("not a UUID: \"" + std::string(text.substr(0, 40)) + "\"");
    out = *id;
}

void StreamReader::read(double& out) {
    skipSpace();
    const char c = peek();
    if (c != '-' && (c < '0' || c > '9')) mismatch("a number");
    const std::size_t start = m_at;
    const bool fractional = scanNumber();
    // Keeps the sign of -0.0, which is fractional; the line below turns a plain -0 into 0.
    out = numberValue(m_text.substr(start, m_at - start));
    // The document reader holds "-0" as the whole number 0.
    if (out == 0 && !fractional) out = 0;
}

std::string_view StreamReader::readKey(std::string& escaped) { return readString(escaped); }

// Expects m_at on the opening quote and does not check it. The result points into m_text when
// there are no escapes and into scratch otherwise, so the caller must keep scratch alive and
// unchanged while using it.
std::string_view StreamReader::readString(std::string& scratch) {
    ++m_at;  // the opening quote
    const std::size_t start = m_at;
    bool escapes = false;
    // First pass: find the end, check the bytes, note whether anything must be decoded.
    while (true) {
        m_at = plainRunEnd(m_text, m_at);
        if (m_at >= m_text.size()) syntaxError("the end of a string");
        const auto c = static_cast<unsigned char>(m_text[m_at]);
        if (c == '"') break;
        if (c == '\\') {
            escapes = true;
            // Steps over the backslash and the byte after it, so an escaped quote does not end the
            // string. Whether the escape is a known one is decided in the second pass.
            m_at += 2;
            continue;
        }
        if (c < 0x20) syntaxError("no control character in a string");
        if (c < 0x80) {
            ++m_at;
            continue;
        }
        const std::size_t length = utf8SequenceLength(m_text, m_at);
        if (length == 0) throw DecodeError("not valid JSON: invalid UTF-8 at byte " + std::to_string(m_at));
        m_at += length;
    }
    const std::size_t end = m_at;
    ++m_at;  // the closing quote
    if (!escapes) return m_text.substr(start, end - start);

    scratch.clear();
    scratch.reserve(end - start);
    for (std::size_t i = start; i < end;) {
        const char c = m_text[i];
        if (c != '\\') {
            // Copying byte by byte keeps longer characters whole, as the first pass has already
            // checked their UTF-8.
            scratch += c;
            ++i;
            continue;
        }
        // This byte lies before the closing quote, because the first pass stepped over escapes in
        // pairs.
        const char e = m_text[i + 1];
        i += 2;
        switch (e) {
        case '"': scratch += '"'; break;
        case '\\': scratch += '\\'; break;
        case '/': scratch += '/'; break;
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'n': scratch += '\n'; break;
        case 'r': scratch += '\r'; break;
        case 't': scratch += '\t'; break;
        case 'u': {
            auto unit = [&](std::size_t at) -> int {
                // The four digits must lie inside the string; without this check the closing quote
                // or later text could be read as digits.
                if (at + 4 > end) return -1;
                int v = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    const int h = hexValue(m_text[at + k]);
                    if (h < 0) return -1;
                    // For 00e9 the value goes 0, 0, 14, 233.
                    v = v * 16 + h;
                }
                return v;
            };
            const int first = unit(i);
            if (first < 0) throw DecodeError("not valid JSON: bad \\u escape");
            i += 4;
            std::uint32_t code = static_cast<std::uint32_t>(first);
            if (code >= 0xD800 && code <= 0xDBFF) {
                const int second = i + 1 < end && m_text[i] == '\\' && m_text[i + 1] == 'u' ? unit(i + 2) : -1;
                if (second < 0xDC00 || second > 0xDFFF) throw DecodeError("not valid JSON: unpaired surrogate");
                i += 6;
                // Joins the pair into one code point: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                // = 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                throw DecodeError("not valid JSON: unpaired surrogate");
            }
            appendUTF8(scratch, code);
            break;
        }
        default: throw DecodeError("not valid JSON: bad escape");
        }
    }
    return scratch;
}

// Returns sign and magnitude apart, so that one reader covers the signed and the unsigned 64-bit
// range.
StreamReader::Integer StreamReader::readInteger() {
    skipSpace();
    const char c = peek();
    if (c != '-' && (c < '0' || c > '9')) mismatch("a whole number");
    const std::size_t start = m_at;
    if (skipNumber()) {
        // Goes back to the start so that mismatch sees the number again: 1.5 fails with "expected
        // a whole number, found a fractional number".
        m_at = start;
        mismatch("a whole number");
    }
    std::string_view number = m_text.substr(start, m_at - start);
    Integer n;
    if (number.front() == '-') {
        n.negative = true;
        number.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n.magnitude);
    // Beyond 64 bits the document reader sees a fractional number; either way the value is refused.
    if (error != std::errc() || end != number.data() + number.size()) outOfRange();
    return n;
}

// --- fields

void StreamFields::add(std::string_view name, void* target, void (*decode)(StreamReader&, void*),
                       void (*reset)(void*), bool required) {
    // The table has a fixed size, so too many fields is a programming error and not a fault of the
    // text being read.
    if (m_count == kCapacity) throw std::logic_error("too many stream fields");
    m_fields[m_count++] = Field{name, target, decode, reset, required, false};
}

void StreamFields::read(StreamReader& in) {
    // Keys mostly come in the order they were written, which is the order
    // of the table: the look-up starts after the last key found.
    std::size_t next = 0;
    in.object([&](std::string_view name) {
        Field* field = nullptr;
        for (std::size_t n = 0; n < m_count; ++n) {
            // Wraps round the table: with 5 fields and next at 3, the order tried is 3, 4, 0, 1,
            // 2.
            const std::size_t i = next + n < m_count ? next + n : next + n - m_count;
            if (m_fields[i].name == name) {
                field = &m_fields[i];
                next = i + 1 == m_count ? 0 : i + 1;
                break;
            }
        }
        // An unknown key still has its value skipped and checked, so malformed JSON under it fails
        // the read.
        if (!field) {
            in.skip();
            return;
        }
        if (in.consumeNull()) {
            // A null stands for a missing key (the last occurrence of a key wins).
            field->seen = false;
            // A field without a reset function keeps the value its target already holds.
            if (field->reset) field->reset(field->target);
            return;
        }
        field->decode(in, field->target);
        field->seen = true;
    });
    // Runs after the whole object has been read, since keys may come in any order. A required key
    // whose last value was null fails here too.
    for (std::size_t i = 0; i < m_count; ++i)
        if (m_fields[i].required && !m_fields[i].seen)
            throw DecodeError("missing required key").within(std::string(m_fields[i].name));
}

}  // namespace dravik::json
