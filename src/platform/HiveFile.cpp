/*
 * Stores a hive's keys as text: a header line, then one bracketed path under rootName for each
 * key, each followed by one name=data line per value. format and parse convert between that text
 * and Hive::Keys, using the quoting, hex and line-reading helpers above them. A HiveFile caches
 * the parsed keys together with the stamp of the open file they came from. read reloads only when
 * that stamp changes; modify takes the file lock, reloads, changes a copy and replaces the file
 * before adopting the copy.
 */
#include "platform/HiveFile.h"

#include <cstdio>
#include <unordered_map>

namespace brenvik::platform {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Quotes text so that LineReader::quoted reads it back unchanged: backslash, quote, line break,
// carriage return and tab get letter escapes, other control bytes and DEL become "\x" plus two hex
// digits (byte 1 gives "\x01"), and all other bytes, UTF-8 included, pass as they are.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 15];
        } else
            out += c;
    }
    out += '"';
}

// Two hex digits per byte, comma-separated: {0x0a, 0xff} gives "0a,ff", and an empty vector gives
// nothing, which bytes() reads back as empty.
void appendBytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        out += hexDigits[bytes[i] >> 4];
        out += hexDigits[bytes[i] & 15];
    }
}

// The empty name is the default value, written "@". A DWORD is always eight digits (42 gives
// "dword:0000002a"), and a type without a readable form writes its code, e.g. 7 as "hex(7):".
void appendValue(std::string& out, const std::string& name, const RegValue& value) {
    if (name.empty())
        out += '@';
    else
        appendQuoted(out, name);
    out += '=';
    switch (value.type) {
    case REG_SZ:
        appendQuoted(out, value.text);
        break;
    case REG_EXPAND_SZ:
        out += "expand:";
        appendQuoted(out, value.text);
        break;
    case REG_DWORD: {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", value.number);
        out += "dword:";
        out += digits;
        break;
    }
    case REG_BINARY:
        out += "hex:";
        appendBytes(out, value.bytes);
        break;
    default: {
        char code[16];
        std::snprintf(code, sizeof code, "hex(%x):", value.type);
        out += code;
        appendBytes(out, value.bytes);
    }
    }
    out += '\n';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over one line of the file.
struct LineReader {
    // `at` is the next unread index; it only advances past accepted text.
    std::string_view line;
    std::size_t at = 0;

    bool done() const { return at == line.size(); }
    // On a mismatch the cursor stays put, so parseData can try one form after another.
    bool take(std::string_view literal) {
        if (line.substr(at, literal.size()) != literal)
            return false;
        at += literal.size();
        return true;
    }
    // Fails on an unknown escape, a backslash ending the line, "\x" without two hex digits (either
    // case), or a missing closing quote; any failure rejects the whole line.
    std::optional<std::string> quoted() {
        if (!take("\""))
            return std::nullopt;
        std::string text;
        while (at < line.size()) {
            const char c = line[at++];
            if (c == '"')
                return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at == line.size())
                return std::nullopt;
            const char escape = line[at++];
            switch (escape) {
            case '\\':
            case '"':
                text += escape;
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'x': {
                const int high = at < line.size() ? hexValue(line[at]) : -1;
                const int low = at + 1 < line.size() ? hexValue(line[at + 1]) : -1;
                if (high < 0 || low < 0)
                    return std::nullopt;
                text += static_cast<char>(high * 16 + low);
                at += 2;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt; // no closing quote
    }
    // Greedy but capped at maxDigits, which also keeps eight digits within uint32_t. With limits 2
    // and 2, "0a,ff" yields 10 and stops at the comma.
    std::optional<std::uint32_t> hexNumber(std::size_t minDigits, std::size_t maxDigits) {
        std::uint32_t number = 0;
        std::size_t digits = 0;
        while (at < line.size() && hexValue(line[at]) >= 0 && digits < maxDigits) {
            number = number * 16 + static_cast<std::uint32_t>(hexValue(line[at++]));
            ++digits;
        }
        if (digits < minDigits)
            return std::nullopt;
        return number;
    }
    // A trailing comma or a one-digit byte fails, since every byte needs exactly two digits.
    std::optional<std::vector<std::uint8_t>> bytes() {
        std::vector<std::uint8_t> bytes;
        while (!done()) {
            if (!bytes.empty() && !take(","))
                return std::nullopt;
            const auto byte = hexNumber(2, 2);
            if (!byte)
                return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(*byte));
        }
        return bytes;
    }
};

// "expand:" is accepted only before a quoted string, never before hex data.
std::optional<RegValue> parseData(LineReader& reader) {
    if (reader.take("dword:")) {
        const auto number = reader.hexNumber(8, 8);
        if (!number)
            return std::nullopt;
        return RegValue::dword(*number);
    }
    std::uint32_t type = REG_SZ;
    if (reader.take("expand:"))
        type = REG_EXPAND_SZ;
    if (reader.line.substr(reader.at, 1) == "\"") {
        auto text = reader.quoted();
        if (!text)
            return std::nullopt;
        return RegValue::string(std::move(*text), type);
    }
    if (type == REG_EXPAND_SZ)
        return std::nullopt;
    if (reader.take("hex:"))
        type = REG_BINARY;
    else if (reader.take("hex(")) {
        const auto code = reader.hexNumber(1, 8);
        // The string and number types have their readable forms; a second spelling of them
        // would only invite values whose bytes and text disagree.
        if (!code || *code == REG_SZ || *code == REG_EXPAND_SZ || *code == REG_DWORD ||
            !reader.take("):"))
            return std::nullopt;
        type = *code;
    } else
        return std::nullopt;
    auto bytes = reader.bytes();
    if (!bytes)
        return std::nullopt;
    return RegValue::binary(type, std::move(*bytes));
}

// Adds the key at `path` and its parents; returns the key.
Hive::Key& addKey(Hive::Keys& keys, std::string_view path) {
    // For "A\B\C" this finds or adds "A", "A\B" and "A\B\C", indexed by folded path; a key keeps
    // the name of the first spelling that set it.
    std::size_t at = 0;
    while (true) {
        const std::size_t next = path.find('\\', at);
        const std::string prefix(path.substr(0, next));
        auto& key = keys[Registry::foldPath(prefix)];
        if (key.name.empty())
            key.name = Registry::normalizePath(prefix);
        if (next == std::string_view::npos)
            return key;
        at = next + 1;
    }
}

} // namespace

// A key whose folded path is empty is the root and is written as just "[rootName]".
std::string HiveFile::format(std::string_view rootName, const Keys& keys) {
    std::string out(Header);
    out += '\n';
    for (const auto& [folded, key] : keys) {
        out += "\n[";
        out += rootName;
        if (!folded.empty()) {
            out += '\\';
            out += key.name.empty() ? folded : key.name;
        }
        out += "]\n";
        for (const auto& [name, value] : key.values)
            appendValue(out, name, value);
    }
    return out;
}

// The first line must equal Header; CRLF endings, blank lines and ";" lines are accepted; every
// value line needs a section before it. Any other deviation rejects the whole text instead of
// keeping part of it.
std::optional<Hive::Keys> HiveFile::parse(std::string_view rootName, std::string_view text) {
    // Every line we write ends with a line break: a file without one at the end was cut short.
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    Keys keys;
    Key* current = nullptr;
    std::map<const Key*, std::unordered_map<std::string, std::size_t>> valueIndex;
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line != Header)
                return std::nullopt;
            first = false;
            continue;
        }
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return std::nullopt;
            std::string_view path = line.substr(1, line.size() - 2);
            // The root matches as written and must be followed by nothing or a backslash, so for
            // root "Root" the header "[RootX]" is rejected.
            if (path.substr(0, rootName.size()) != rootName)
                return std::nullopt;
            path.remove_prefix(rootName.size());
            if (!path.empty() && path.front() != '\\')
                return std::nullopt;
            current = &addKey(keys, Registry::normalizePath(path));
            continue;
        }
        if (current == nullptr)
            return std::nullopt;
        LineReader reader{line};
        std::optional<std::string> name;
        if (reader.take("@"))
            name = std::string();
        else
            name = reader.quoted();
        if (!name || !reader.take("="))
            return std::nullopt;
        auto value = parseData(reader);
        if (!value || !reader.done())
            return std::nullopt;
        // A name given twice (a hand edit) keeps its first place and its last data.
        auto& positions = valueIndex[current];
        const auto [position, added] =
            positions.try_emplace(Registry::foldName(*name), current->values.size());
        if (added)
            current->values.emplace_back(std::move(*name), std::move(*value));
        else
            current->values[position->second].second = std::move(*value);
    }
    if (first)
        return std::nullopt;
    return keys;
}

HiveFile::HiveFile(std::filesystem::path file, std::string rootName)
    : file_(std::move(file)), rootName_(std::move(rootName)) {}

void HiveFile::hold(std::optional<OpenFile> file) {
    stamp_ = file ? file->stamp() : std::nullopt;
    held_ = std::move(file);
}

// An unchanged stamp skips the read. An unreadable, oversized or unparsable file is retried under
// the lock when we lack it, and is moved aside only once we hold it, leaving no keys.
void HiveFile::refresh(bool locked) {
    std::error_code error;
    const auto stamp = stampOf(file_, error);
    if (!stamp) {
        // Never saved, or removed by hand: no stored keys. Any other failure keeps what we have.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
            keys_.clear();
            hold(std::nullopt);
        }
        return;
    }
    if (stamp_ && *stamp_ == *stamp)
        return;
    auto file = OpenFile::open(file_);
    if (!file)
        return;
    const auto text = file->readAll(MaxFileSize);
    if (auto parsed = text ? parse(rootName_, *text) : std::nullopt) {
        keys_ = std::move(*parsed);
        hold(std::move(file));
        return;
    }
    if (!locked) {
        // Setting the file aside must not race another copy's save.
        if (const FileLock lock(file_); lock) {
            refresh(true);
            return;
        }
        // No lock (a read-only folder): leave the file alone and read no keys from it.
        keys_.clear();
        hold(std::move(file));
        return;
    }
    // With no stamp held after this, the next refresh reads whatever is then at the path.
    file.reset();
    setAside(file_, Aside::Move);
    keys_.clear();
    hold(std::nullopt);
}

void HiveFile::read(const std::function<void(const Keys&)>& read) {
    std::lock_guard guard(mutex_);
    refresh(false);
    read(keys_);
}

// The change works on a copy, so a refused change or a failed save leaves keys_ as it was.
// Returning false from `change` means there is nothing to save.
LONG HiveFile::modify(const std::function<bool(Keys&)>& change) {
    std::lock_guard guard(mutex_);
    const FileLock lock(file_);
    if (!lock)
        return ERROR_CANTWRITE;
    refresh(true);
    Keys changed = keys_;
    if (!change(changed))
        return ERROR_SUCCESS;
    // Stored keys are the user's own: the file is for the user alone, whatever it was.
    auto saved = replaceFile(file_, format(rootName_, changed), FileMode{});
    if (!saved)
        return ERROR_CANTWRITE;
    keys_ = std::move(changed);
    // Holding the saved file keeps its stamp, so the next read does not parse again what was just
    // written.
    hold(std::move(saved));
    return ERROR_SUCCESS;
}

} // namespace brenvik::platform
