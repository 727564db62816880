#pragma once

// A streaming coder for large stored files whose keys must appear in field
// order, compact (the storage map's cache and checkpoint files). It keeps
// the conventions of JsonCoding.h — optionals left out when empty, a null
// read as absent, unknown keys ignored, strict types and ranges, a
// DecodeError naming the key path, enumerations as raw values — but writes
// text directly and reads it without building a document, because those
// files hold whole map trees and are re-read on every checkpoint save.
// Dates are ISO-8601 ("YYYY-MM-DDTHH:MM:SSZ"; a fraction fails on reading);
// a writer inside a DateStrategyScope of seconds since 2001 writes them as
// that number instead, for small stored values written in field order.
//
// Records take part through two functions found by argument-dependent
// lookup:
//   void encodeStream(json::StreamWriter&, const T&);
//   void decodeStream(json::StreamReader&, T&);

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/JsonCoding.h"

namespace dravik::json {

class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StreamWriter {
public:
    explicit StreamWriter(std::string& out) : m_out(out) {}
    // Writes into `out` and hands it to `drain` (emptying it) whenever it
    // holds `chunkBytes` or more, so a large file never sits in memory whole;
    // flush() hands over the rest.
    StreamWriter(std::string& out, std::function<void(std::string_view)> drain, std::size_t chunkBytes = 1 << 20)
        : m_out(out), m_drain(std::move(drain)), m_chunkBytes(chunkBytes) {}

    void flush();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(bool v);
    void value(std::int64_t v);
    void value(std::uint64_t v);
    // The shortest text that reads back as the same double. A value that is
    // not finite has no JSON form: it throws an EncodeError.
    void value(double v);
    // Invalid UTF-8 is replaced (U+FFFD), never written as it stands.
    void value(std::string_view v);
    void value(Date v);
    // A complete JSON value already encoded.
    void raw(std::string_view text);

    template <class T>
    void write(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            value(v);
        } else if constexpr (HasEnumTraits<T>::value) {
            value(rawValue(v));
        } else if constexpr (std::is_integral_v<T>) {
            if constexpr (std::is_signed_v<T>)
                value(static_cast<std::int64_t>(v));
            else
                value(static_cast<std::uint64_t>(v));
        } else if constexpr (std::is_floating_point_v<T>) {
            value(static_cast<double>(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
            value(std::string_view(v));
        } else if constexpr (std::is_same_v<T, Date>) {
            value(v);
        } else if constexpr (IsVector<T>::value) {
            beginArray();
            for (const auto& element : v) write(element);
            endArray();
        } else if constexpr (IsStringMap<T>::value) {
            beginObject();
            for (const auto& [k, element] : v) {
                key(k);
                write(element);
            }
            endObject();
        } else {
            encodeStream(*this, v);  // the record's own encoder, found by ADL
        }
    }

    template <class T>
    StreamWriter& put(std::string_view name, const T& v) {
        key(name);
        write(v);
        return *this;
    }

    template <class T>
    StreamWriter& put(std::string_view name, const std::optional<T>& v) {
        if (v) put(name, *v);
        return *this;
    }

    // A value that has no stream coder, in its document form, compact.
    template <class T>
    StreamWriter& putDocument(std::string_view name, const T& v) {
        key(name);
        DateStrategyScope iso(DateStrategy::iso8601);
        raw(encodeCompact(encode(v)));
        return *this;
    }

private:
    void separate();
    void produced() {
        m_needsComma = true;
        if (m_drain && m_out.size() >= m_chunkBytes) flush();
    }

    std::string& m_out;
    std::function<void(std::string_view)> m_drain;
    std::size_t m_chunkBytes = 0;
    bool m_needsComma = false;
};

class StreamReader {
public:
    explicit StreamReader(std::string_view text) : m_text(text) {}

    // In outline mode, records that hold trees keep only the outline of each
    // tree (a node without its descendants) while still checking every
    // value: for readers that need a file's figures, not its trees.
    void setOutline(bool outline) { m_outline = outline; }
    bool outline() const { return m_outline; }

    // Notes the text of each value of the outermost object's keys as it is
    // read, so that a caller can pass a value on as it stands.
    void setNotesOuterValues(bool notes) { m_notesOuterValues = notes; }
    // The text of the outermost object's value for `key` (its last
    // occurrence); nothing when the key did not occur.
    std::optional<std::string_view> outerValue(std::string_view key) const;

    // True, with the null consumed, when the next value is null.
    bool consumeNull();
    // Passes over one value of any kind, checking it; its text.
    std::string_view skip();
    // Nothing but white space may follow the value read.
    void finish();
    // Bytes of text not read yet.
    std::size_t remaining() const { return m_text.size() - m_at; }

    void read(bool& out);
    void read(std::string& out);
    void read(Date& out);
    void read(Uuid& out);
    // Any number; one too large for a double is refused, as the document reader does.
    void read(double& out);

    // Calls `body(key)` for every key of the next object, with the reader at
    // the key's value, which `body` must consume. A failure inside is
    // reported under the key.
    template <class Body>
    void object(Body&& body) {
        enter('{', "an object");
        skipSpace();
        if (peek() == '}') {
            ++m_at;
            leave();
            return;
        }
        std::string escapedKey;
        for (;;) {
            skipSpace();
            if (peek() != '"') syntaxError("a key");
            const std::string_view name = readKey(escapedKey);
            skipSpace();
            expect(':');
            skipSpace();
            const std::size_t valueStart = m_at;
            try {
                body(name);
            } catch (const DecodeError& e) {
                throw e.within(std::string(name));
            }
            if (m_notesOuterValues && m_depth == 1)
                m_outerValues.emplace_back(std::string(name), m_text.substr(valueStart, m_at - valueStart));
            skipSpace();
            const char c = next();
            if (c == '}') break;
            if (c != ',') syntaxError("\",\" or \"}\"");
        }
        leave();
    }

    // Calls `body(index)` for every element of the next array.
    template <class Body>
    void array(Body&& body) {
        enter('[', "an array");
        skipSpace();
        if (peek() == ']') {
            ++m_at;
            leave();
            return;
        }
        for (std::size_t index = 0;; ++index) {
            try {
                body(index);
            } catch (const DecodeError& e) {
                throw e.within("[" + std::to_string(index) + "]");
            }
            skipSpace();
            const char c = next();
            if (c == ']') break;
            if (c != ',') syntaxError("\",\" or \"]\"");
        }
        leave();
    }

    template <class T>
    void read(T& out) {
        if constexpr (HasEnumTraits<T>::value) {
            std::string raw;
            read(raw);
            auto v = enumFromRaw<T>(raw);
            if (!v) throw DecodeError("unknown value \"" + raw + "\"");
            out = *v;
        } else if constexpr (std::is_integral_v<T>) {
            const Integer n = readInteger();
            if (n.negative) {
                if constexpr (std::is_unsigned_v<T>) {
                    if (n.magnitude != 0) outOfRange();
                    out = 0;
                } else {
                    const std::uint64_t limit =
                        static_cast<std::uint64_t>(-(static_cast<std::int64_t>(std::numeric_limits<T>::min()) + 1)) + 1;
                    if (n.magnitude > limit) outOfRange();
                    out = n.magnitude == limit ? std::numeric_limits<T>::min()
                                               : static_cast<T>(-static_cast<std::int64_t>(n.magnitude));
                }
            } else {
                if (n.magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) outOfRange();
                out = static_cast<T>(n.magnitude);
            }
        } else if constexpr (IsVector<T>::value) {
            T result;
            array([&](std::size_t) {
                result.emplace_back();
                read(result.back());
            });
            out = std::move(result);
        } else if constexpr (IsSet<T>::value) {
            T result;
            array([&](std::size_t) {
                typename T::value_type v{};
                read(v);
                result.insert(std::move(v));
            });
            out = std::move(result);
        } else if constexpr (IsStringMap<T>::value) {
            T result;
            object([&](std::string_view name) {
                typename T::mapped_type v{};
                read(v);
                result.insert_or_assign(std::string(name), std::move(v));
            });
            out = std::move(result);
        } else {
            decodeStream(*this, out);  // the record's own decoder, found by ADL
        }
    }

    // A value that has no stream coder, through its document form.
    template <class T>
    void readDocument(T& out) {
        const std::string_view text = skip();
        DateStrategyScope iso(DateStrategy::iso8601);
        Json j = parse(text);
        T value{};
        decode(j, value);
        out = std::move(value);
    }

private:
    struct Integer {
        bool negative = false;
        std::uint64_t magnitude = 0;
    };

    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    char next();
    void skipSpace();
    void expect(char c);
    void enter(char open, const char* what);
    void leave() { --m_depth; }
    std::string_view readKey(std::string& escaped);
    // The string at the reader; a view into the text when it has no
    // escapes, else decoded into `scratch`.
    std::string_view readString(std::string& scratch);
    Integer readInteger();
    // Both pass over a number; true when it has a fraction or an exponent.
    bool skipNumber();  // checking its range
    bool scanNumber();
    static double numberValue(std::string_view number);
    void skipLiteral(std::string_view literal);
    [[noreturn]] void syntaxError(const char* expected) const;
    [[noreturn]] void mismatch(const char* expected);
    [[noreturn]] static void outOfRange();

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_depth = 0;
    bool m_outline = false;
    bool m_notesOuterValues = false;
    std::vector<std::pair<std::string, std::string_view>> m_outerValues;
};

// The next value, a list of thousands of large records, into `out`: read
// into room for about as many as the text left holds at `TypicalBytes`
// each, since growing the list would move every record read so far, and
// the room never filled is never touched. A list of smaller records grows
// from there as usual.
template <std::size_t TypicalBytes, class T>
void readLongList(StreamReader& in, std::vector<T>& out) {
    constexpr std::size_t kMostReserved = 131'072;
    std::vector<T> result;
    result.reserve(std::min(in.remaining() / TypicalBytes, kMostReserved));
    in.array([&](std::size_t) {
        result.emplace_back();
        in.read(result.back());
    });
    out = std::move(result);
}

// The keys of one object read from a stream, declared before reading like
// ObjectReader's: required keys must be present and not null; optionals
// read as absent when missing or null; other keys are skipped.
class StreamFields {
public:
    // Provided, so that `StreamFields()` does not zero the whole table first.
    StreamFields() {}

    template <class T>
    StreamFields& required(std::string_view name, T& out) {
        add(name, &out, &decodeInto<T>, nullptr, true);
        return *this;
    }

    template <class T>
    StreamFields& optional(std::string_view name, std::optional<T>& out) {
        out.reset();
        add(name, &out, &decodeOptional<T>, &resetOptional<T>, false);
        return *this;
    }

    // A list of thousands of large records (see readLongList).
    template <std::size_t TypicalBytes, class T>
    StreamFields& requiredLongList(std::string_view name, std::vector<T>& out) {
        add(name, &out, &decodeLongList<TypicalBytes, T>, nullptr, true);
        return *this;
    }

    // Read through the value's document form (see StreamReader::readDocument).
    template <class T>
    StreamFields& optionalDocument(std::string_view name, std::optional<T>& out) {
        out.reset();
        add(name, &out, &decodeOptionalDocument<T>, &resetOptional<T>, false);
        return *this;
    }

    void read(StreamReader& in);

private:
    static constexpr std::size_t kCapacity = 24;
    // Trivial, so that the table of a record read per tree node costs
    // nothing until a field is added.
    struct Field {
        std::string_view name;
        void* target;
        void (*decode)(StreamReader&, void*);
        void (*reset)(void*);
        bool required;
        bool seen;
    };

    template <class T>
    static void decodeInto(StreamReader& in, void* target) {
        in.read(*static_cast<T*>(target));
    }
    template <class T>
    static void decodeOptional(StreamReader& in, void* target) {
        auto& out = *static_cast<std::optional<T>*>(target);
        T value{};
        in.read(value);
        out = std::move(value);
    }
    template <class T>
    static void decodeOptionalDocument(StreamReader& in, void* target) {
        auto& out = *static_cast<std::optional<T>*>(target);
        T value{};
        in.readDocument(value);
        out = std::move(value);
    }
    template <std::size_t TypicalBytes, class T>
    static void decodeLongList(StreamReader& in, void* target) {
        readLongList<TypicalBytes>(in, *static_cast<std::vector<T>*>(target));
    }
    template <class T>
    static void resetOptional(void* target) {
        static_cast<std::optional<T>*>(target)->reset();
    }

    void add(std::string_view name, void* target, void (*decode)(StreamReader&, void*), void (*reset)(void*),
             bool required);

    std::array<Field, kCapacity> m_fields;  // the first m_count are set
    std::size_t m_count = 0;
};

// One value as compact JSON text, keys in the order its coder puts them.
template <class T>
std::string encodeStreamed(const T& value) {
    std::string text;
    StreamWriter out(text);
    out.write(value);
    return text;
}

// One value read from JSON text by its stream decoder; the text must hold
// that one value and nothing else.
template <class T>
T decodeStreamed(std::string_view text) {
    StreamReader in(text);
    T value{};
    in.read(value);
    in.finish();
    return value;
}

// The text of a file the document reader reads without its one leading
// UTF-8 byte-order mark, which that reader passes over.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

// decodeStreamed for such a file.
template <class T>
T decodeStreamedFile(std::string_view text) {
    return decodeStreamed<T>(withoutByteOrderMark(text));
}

// decodeStreamedFile of a std::vector<T>, on the same rules, handing each
// element to `visit(T&)` as soon as it is read instead of keeping them all.
// Throws as that does, possibly after some elements were visited.
template <class T, class Visit>
void decodeStreamedFileEach(std::string_view text, Visit&& visit) {
    StreamReader in(withoutByteOrderMark(text));
    in.array([&](std::size_t) {
        T value{};
        in.read(value);
        visit(value);
    });
    in.finish();
}

}  // namespace dravik::json
