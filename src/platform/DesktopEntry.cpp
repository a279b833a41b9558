/*
 * Reads and edits freedesktop-style desktop entry files while keeping every line's original text,
 * so text() rebuilds the parsed text unchanged and an edit touches only the lines it replaces or
 * adds. parse splits the text into classified lines. range finds the first group with a given
 * name, and key lookups and edits go through it, so a later group of the same name is never read
 * or changed. The free functions handle value escaping and Exec command-line quoting, and
 * splitExec reads back what joinExec writes.
 */
#include "platform/DesktopEntry.h"

#include "platform/Trim.h"

#include <algorithm>

namespace brenvik::platform {

namespace {

// Only space and tab count as blanks, both in values and in Exec arguments.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

DesktopEntry::Line DesktopEntry::classify(std::string text) {
    Line line;
    line.text = std::move(text);
    // The raw line stays in text; only the trimmed view decides the kind.
    std::string_view body = trimmed(line.text);
    if (body.empty()) {
        line.kind = Kind::Blank;
    } else if (body.front() == '#') {
        line.kind = Kind::Comment;
    } else if (body.front() == '[' && body.back() == ']') {
        line.kind = Kind::Group;
        line.name = std::string(body.substr(1, body.size() - 2));
    } else if (const auto equals = body.find('='); equals != std::string_view::npos && equals > 0) {
        const std::string_view key = trimmed(body.substr(0, equals));
        // Blanks after '=' are dropped, trailing ones belong to the value; only the carriage
        // return of a CRLF file does not.
        std::string_view value = std::string_view(line.text);
        // E.g. "Name = Foo  \r" gives key "Name" and value "Foo  ".
        value = value.substr(value.find('=') + 1);
        while (!value.empty() && isBlank(value.front()))
            value.remove_prefix(1);
        if (!value.empty() && value.back() == '\r')
            value.remove_suffix(1);
        line.kind = key.empty() ? Kind::Unknown : Kind::Entry;
        line.name = std::string(key);
        line.value = std::string(value);
    }
    return line;
}

DesktopEntry DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    // An empty text counts as ending in a newline. Otherwise the flag records whether the last
    // line had one, so "a\nb\n" and "a\nb" give the same two lines and differ only here.
    entry.finalNewline_ = text.empty() || text.back() == '\n';
    std::size_t at = 0;
    while (at < text.size()) {
        // Lines are split on '\n' only, so a CRLF file keeps '\r' in each line's text and writes
        // it back unchanged.
        const std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        entry.lines_.push_back(classify(std::string(text.substr(at, stop - at))));
        at = stop + 1;
    }
    return entry;
}

std::string DesktopEntry::text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines_[i].text;
    }
    // '\n' goes between lines, and the final one is added only when parsing saw it, so
    // parse(x).text() gives back x.
    if (finalNewline_ && !lines_.empty())
        text += '\n';
    return text;
}

// Returns the half-open span of lines after the first header with this name, up to the next header
// or the end. An empty group gives an equal pair, which still counts as found.
std::optional<std::pair<std::size_t, std::size_t>>
DesktopEntry::range(std::string_view group) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Group || lines_[i].name != group)
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Group)
            ++end;
        return std::pair{i + 1, end};
    }
    return std::nullopt;
}

bool DesktopEntry::hasGroup(std::string_view group) const {
    return range(group).has_value();
}

std::vector<std::string> DesktopEntry::groups() const {
    std::vector<std::string> groups;
    for (const auto& line : lines_)
        if (line.kind == Kind::Group)
            groups.push_back(line.name);
    return groups;
}

std::vector<std::string> DesktopEntry::keys(std::string_view group) const {
    std::vector<std::string> keys;
    if (const auto lines = range(group))
        for (std::size_t i = lines->first; i < lines->second; ++i)
            if (lines_[i].kind == Kind::Entry)
                keys.push_back(lines_[i].name);
    return keys;
}

bool DesktopEntry::hasUnknownLines() const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const Line& line) { return line.kind == Kind::Unknown; });
}

bool DesktopEntry::hasComments() const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const Line& line) { return line.kind == Kind::Comment; });
}

// The loop does not stop at a match, so with a repeated key the last occurrence wins; setRaw
// replaces that same line.
std::optional<std::string> DesktopEntry::raw(std::string_view group, std::string_view key) const {
    std::optional<std::string> found;
    if (const auto lines = range(group))
        for (std::size_t i = lines->first; i < lines->second; ++i)
            if (lines_[i].kind == Kind::Entry && lines_[i].name == key)
                found = lines_[i].value;
    return found;
}

std::optional<std::string> DesktopEntry::string(std::string_view group,
                                                std::string_view key) const {
    auto value = raw(group, key);
    if (!value)
        return std::nullopt;
    return unescapeDesktopString(*value);
}

// The value is trimmed first; anything but true, false, 1 or 0 reads as absent, the same as a
// missing key.
std::optional<bool> DesktopEntry::boolean(std::string_view group, std::string_view key) const {
    const auto value = raw(group, key);
    if (!value)
        return std::nullopt;
    const std::string_view text = trimmed(*value);
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}

void DesktopEntry::setRaw(std::string_view group, std::string_view key, std::string_view rawValue) {
    // The new line is built through classify, so it is stored exactly as a file being read would
    // have produced it.
    Line line = classify(std::string(key) + "=" + std::string(rawValue));
    auto lines = range(group);
    if (!lines) {
        // The main group must come first; comments before it stay at the top of the file.
        std::size_t at = lines_.size();
        if (group == MainGroup) {
            // E.g. with the first header at index 2 after two comment lines, the main group goes
            // in at 2; any other new group goes after the last line.
            at = 0;
            while (at < lines_.size() && lines_[at].kind != Kind::Group)
                ++at;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                      classify("[" + std::string(group) + "]"));
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(line));
        return;
    }
    std::optional<std::size_t> last;
    // A new key goes right after the group's last entry, or right after the header when the group
    // has none, so blank lines and comments at the group's end stay after it; e.g. entries at 1
    // and 2 and a blank at 3 put the new line at 3.
    std::size_t insertAt = lines->first;
    for (std::size_t i = lines->first; i < lines->second; ++i) {
        if (lines_[i].kind != Kind::Entry)
            continue;
        insertAt = i + 1;
        if (lines_[i].name == key)
            last = i;
    }
    if (last)
        lines_[*last] = std::move(line);
    else
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

// The value is escaped before storing so that string() reads the same value back.
void DesktopEntry::setString(std::string_view group, std::string_view key, std::string_view value) {
    setRaw(group, key, escapeDesktopString(value));
}

std::size_t DesktopEntry::removeIf(std::string_view group, std::string_view key,
                                   const std::function<bool(std::string_view)>& which) {
    const auto lines = range(group);
    if (!lines)
        return 0;
    std::size_t removed = 0;
    // Walks backward so that erasing a line never shifts the indices still to be visited.
    for (std::size_t i = lines->second; i-- > lines->first;) {
        if (lines_[i].kind == Kind::Entry && lines_[i].name == key && which(lines_[i].value)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
        }
    }
    return removed;
}

std::string unescapeDesktopString(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        switch (raw[++i]) {
        case 's':
            value += ' ';
            break;
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        case 'r':
            value += '\r';
            break;
        case '\\':
            value += '\\';
            break;
        default:
            // Not a string escape (";" of a list, or a stray backslash): left for the reader
            // of the particular key.
            value += '\\';
            value += raw[i];
        }
    }
    return value;
}

// Only a leading space needs \s, because inner and trailing blanks survive reading; e.g. " a b"
// becomes "\sa b". unescapeDesktopString reverses each of these escapes.
std::string escapeDesktopString(std::string_view value) {
    std::string raw;
    raw.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\')
            raw += "\\\\";
        else if (c == '\n')
            raw += "\\n";
        else if (c == '\t')
            raw += "\\t";
        else if (c == '\r')
            raw += "\\r";
        else if (c == ' ' && i == 0)
            raw += "\\s"; // a reader drops blanks after '='
        else
            raw += c;
    }
    return raw;
}

namespace {

// Any of these makes quoteExecArgument wrap an argument in double quotes.
bool isReserved(char c) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    return reserved.find(c) != std::string_view::npos;
}

// Inside double quotes only these four take a backslash, both when quoting and when splitting.
bool escapedInQuotes(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// Turns each "%%" into "%" and leaves a lone '%' as it is; e.g. "50%%" gives "50%" and "%f" stays
// "%f".
std::string undoPercent(std::string_view argument) {
    std::string result;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        result += argument[i];
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%')
            ++i;
    }
    return result;
}

} // namespace

// Splits on unquoted spaces and tabs. A quoted part joins the text next to it into one argument,
// so ab"c d"e gives the single argument "abc de", and "" gives an empty argument. Outside quotes a
// backslash is literal. An unclosed quote makes the whole line invalid, and a blank line gives no
// arguments.
std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < exec.size() && isBlank(exec[i]))
            ++i;
        if (i == exec.size())
            return arguments;
        std::string argument;
        while (i < exec.size() && !isBlank(exec[i])) {
            if (exec[i] != '"') {
                argument += exec[i++];
                continue;
            }
            ++i;
            while (true) {
                if (i == exec.size())
                    return std::nullopt;
                if (exec[i] == '"')
                    break;
                // Inside quotes a backslash is dropped only before one of the four escapable
                // characters; before anything else it stays.
                if (exec[i] == '\\' && i + 1 < exec.size() && escapedInQuotes(exec[i + 1]))
                    ++i;
                argument += exec[i++];
            }
            ++i;
        }
        // %% is undone only after the quotes are removed, so a doubled percent inside quotes is
        // reduced as well.
        arguments.push_back(undoPercent(argument));
    }
}

// An empty argument always becomes "", which splitExec reads back as one empty argument; e.g. a b
// becomes "a b" and $x becomes "\$x".
std::string quoteExecArgument(std::string_view argument) {
    if (!argument.empty() && std::none_of(argument.begin(), argument.end(), isReserved))
        return std::string(argument);
    std::string quoted = "\"";
    for (char c : argument) {
        if (escapedInQuotes(c))
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Exactly a percent sign followed by one of the listed letters; "%%" and "%fx" do not count.
bool isFieldCode(std::string_view argument) {
    static constexpr std::string_view letters = "fFuUdDnNickvm";
    return argument.size() == 2 && argument[0] == '%' &&
           letters.find(argument[1]) != std::string_view::npos;
}

std::string joinExec(const std::vector<std::string>& arguments) {
    std::string exec;
    for (const auto& argument : arguments) {
        if (!exec.empty())
            exec += ' ';
        // A field code the launcher fills in (or drops) stays one; any other percent sign is
        // a literal one.
        if (isFieldCode(argument)) {
            exec += argument;
            continue;
        }
        // Percent signs are doubled before quoting, the reverse of the order in which splitExec
        // undoes them, so {"cp", "50%", "%f"} is written cp 50%% %f and splits back into the same
        // three arguments.
        std::string doubled;
        for (char c : argument) {
            doubled += c;
            if (c == '%')
                doubled += '%';
        }
        exec += quoteExecArgument(doubled);
    }
    return exec;
}

} // namespace brenvik::platform
