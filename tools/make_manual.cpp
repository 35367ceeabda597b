// Makes a program's manual page and its --help text from one source file in
// the small line format of docs/man/README.md, so that the two never
// disagree. Run by the build; it needs nothing but the C++ library.
//
//   make_manual SOURCE [--man OUT.1] [--help OUT.h SYMBOL] [--set NAME=VALUE]...
//
// --set gives the value of @NAME@ in the text (VERSION, DATADIR). The help
// header defines SYMBOL as the text --help prints; it leaves out what the
// source marks for the manual only and what it includes (the host's part,
// which the host prints itself).
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t HELP_WIDTH = 79;     // columns of a --help line at most
constexpr size_t HELP_TERM_MAX = 28;  // longer terms put their text on the next line

enum class block_kind { section, paragraph, item, example, list_end };

// One piece of the page, in source order.
struct block {
    block_kind kind;
    std::string title;               // section: its manual title; item: the term
    std::string heading;             // section: its --help heading, may be empty
    std::vector<std::string> lines;  // the text of a paragraph, item or example
    bool man_only = false;
    bool included = false;  // read from an .include
    bool in_item = false;   // a paragraph that goes on describing an item
};

struct page {
    std::string name, section, summary, usage;
    std::vector<std::string> synopsis;
    std::vector<block> blocks;
};

// ---- Inline marks: *bold*, _italic_, \x for x itself.

enum class font { roman, bold, italic };

struct span {
    font style;
    std::string text;
};

std::vector<span> parse_marks(const std::string& text) {
    std::vector<span> spans{{font::roman, ""}};
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            spans.back().text += text[++i];
        } else if (c == '*' || c == '_') {
            const font mark = c == '*' ? font::bold : font::italic;
            spans.push_back({spans.back().style == mark ? font::roman : mark, ""});
        } else {
            spans.back().text += c;
        }
    }
    return spans;
}

std::string plain_text(const std::string& text) {
    std::string out;
    for (const span& s : parse_marks(text)) out += s.text;
    return out;
}

// Where the reading stands: open lists, items and examples, and the marks
// that apply to what comes next.
struct reader {
    page* out = nullptr;
    const std::map<std::string, std::string>* values = nullptr;
    std::string file;
    int line_number = 0;
    bool included = false;
    bool next_man_only = false;
    bool section_man_only = false;
    bool list_man_only = false;
    bool in_list = false;
    bool in_item = false;
    bool item_more = false;
    bool in_example = false;
    bool paragraph_open = false;  // text lines go on into the last block
};

bool fail(const reader& r, const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n", r.file.c_str(), r.line_number, message.c_str());
    return false;
}

// Every *bold* and _italic_ closes on the line it opens on.
bool check_marks(const reader& r, const std::string& text) {
    if (parse_marks(text).back().style == font::roman) return true;
    return fail(r, "a * or _ mark is not closed on this line (\\* and \\_ for the characters)");
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A value as literal text: the marks of the format (*bold*, _italic_ and the
// backslash) are escaped, so that a folder such as /opt/my_tools stays as
// it is.
std::string literal(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '*' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A value as a part of a shell word in an example command: as it is when
// the shell takes every character of it as such, else in single quotes
// (a quote inside as '\''), so that a folder such as "/opt/my tools" is
// still one argument of the command shown.
std::string shell_word(const std::string& value) {
    const bool plain = value.find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                           "0123456789/._-+,:=@%") == std::string::npos;
    if (plain && !value.empty()) return value;
    std::string out = "'";
    for (char c : value) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// @NAME@ replaced by the value given with --set: as literal text in text
// lines, as a shell word in the lines of an example, which are shown as
// they are.
bool substitute(reader& r, std::string* text, bool in_example) {
    size_t at = 0;
    while ((at = text->find('@', at)) != std::string::npos) {
        const size_t end = text->find('@', at + 1);
        if (end == std::string::npos) return fail(r, "unclosed @NAME@");
        const std::string name = text->substr(at + 1, end - at - 1);
        const auto value = r.values->find(name);
        if (value == r.values->end()) return fail(r, "no value for @" + name + "@ (--set " + name + "=...)");
        const std::string shown = in_example ? shell_word(value->second) : literal(value->second);
        text->replace(at, end - at + 1, shown);
        at += shown.size();
    }
    return true;
}

bool take_man_mark(reader& r) {
    const bool mark = r.next_man_only || r.section_man_only;
    r.next_man_only = false;
    return mark;
}

void add_block(reader& r, block_kind kind, bool man_only) {
    block b{kind, {}, {}, {}, man_only, r.included, r.in_item};
    r.out->blocks.push_back(b);
}

bool read_file(reader& r, const std::string& path);

bool read_include(reader& r, const std::string& name) {
    const size_t slash = r.file.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : r.file.substr(0, slash + 1);
    reader inner = r;
    inner.included = true;
    inner.section_man_only = false;
    inner.next_man_only = false;
    if (!read_file(inner, folder + name)) return false;
    if (inner.in_list || inner.in_example) return fail(inner, "a list or example is still open at the end");
    r.section_man_only = false;  // the included part ends in a section of its own
    r.paragraph_open = false;
    return true;
}

bool read_section(reader& r, const std::string& argument) {
    if (r.in_list) return fail(r, ".section inside a list (.end missing)");
    r.section_man_only = false;
    const bool man_only = take_man_mark(r);
    r.section_man_only = man_only;
    add_block(r, block_kind::section, man_only);
    const size_t bar = argument.find('|');
    r.out->blocks.back().title = trim(argument.substr(0, bar));
    if (bar != std::string::npos) r.out->blocks.back().heading = trim(argument.substr(bar + 1));
    r.paragraph_open = false;
    return true;
}

bool read_list_directive(reader& r, const std::string& word, const std::string& argument) {
    if (word == ".list") {
        if (r.in_list) return fail(r, "lists do not nest");
        r.in_list = true;
        r.list_man_only = take_man_mark(r);
    } else if (word == ".item") {
        if (!r.in_list) return fail(r, ".item outside a list");
        r.in_item = false;
        add_block(r, block_kind::item, r.list_man_only);
        r.out->blocks.back().title = argument;
        r.in_item = true;
        r.item_more = false;
        r.paragraph_open = true;
        return true;
    } else if (word == ".more") {
        if (!r.in_item) return fail(r, ".more outside an item");
        r.item_more = true;
    } else {  // .end of a list
        r.in_item = false;
        add_block(r, block_kind::list_end, r.list_man_only);
        r.in_list = false;
    }
    r.paragraph_open = false;
    return true;
}

bool read_directive(reader& r, const std::string& line) {
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : trim(line.substr(space + 1));
    if (word == ".page") {
        std::istringstream words(argument);
        words >> r.out->name >> r.out->section;
        if (r.out->section.empty()) return fail(r, ".page needs a name and a section");
    } else if (word == ".summary") {
        r.out->summary = argument;
    } else if (word == ".synopsis") {
        r.out->synopsis.push_back(argument);
    } else if (word == ".usage") {
        r.out->usage = argument;
    } else if (word == ".section") {
        return read_section(r, argument);
    } else if (word == ".man") {
        r.next_man_only = true;
    } else if (word == ".list" || word == ".item" || word == ".more" || (word == ".end" && r.in_list)) {
        return read_list_directive(r, word, argument);
    } else if (word == ".example") {
        const bool in_item_text = r.in_item && (r.list_man_only || r.item_more);
        add_block(r, block_kind::example, take_man_mark(r) || in_item_text);
        r.in_example = true;
    } else if (word == ".include") {
        return read_include(r, argument);
    } else {
        return fail(r, "unknown line " + line);
    }
    r.paragraph_open = false;
    return true;
}

void read_text(reader& r, const std::string& text) {
    if (!r.paragraph_open) {
        const bool man_only = r.in_item ? (r.list_man_only || r.item_more) : take_man_mark(r);
        add_block(r, block_kind::paragraph, man_only);
        r.paragraph_open = true;
    }
    r.out->blocks.back().lines.push_back(text);
}

bool read_line(reader& r, std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (r.in_example) {
        if (trim(line) == ".end") {
            r.in_example = false;
            return true;
        }
        if (!substitute(r, &line, true)) return false;
        r.out->blocks.back().lines.push_back(line);
        return true;
    }
    if (starts_with(line, "#")) return true;
    line = trim(line);
    if (!substitute(r, &line, false)) return false;
    if (line.empty()) {
        r.paragraph_open = false;
        return true;
    }
    if (!check_marks(r, line)) return false;
    if (line[0] == '.') return read_directive(r, line);
    if (r.in_list && !r.in_item) return fail(r, "text in a list before its first .item");
    read_text(r, line);
    return true;
}

bool read_file(reader& r, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "make_manual: cannot read %s\n", path.c_str());
        return false;
    }
    r.file = path;
    r.line_number = 0;
    std::string line;
    while (std::getline(in, line)) {
        r.line_number++;
        if (!read_line(r, line)) return false;
    }
    return true;
}

// ---- The manual page (roff with the man macros).

// One character for roff: backslashes printed as such, and a minus sign
// for a - that starts a word (options, negative numbers) where a hyphen
// would not do.
void roff_char(char c, char before, std::string* out) {
    if (c == '\\') {
        *out += "\\e";
    } else if (c == '-' && !std::isalnum(static_cast<unsigned char>(before))) {
        *out += "\\-";
    } else {
        *out += c;
    }
}

// A text line may not start with a control character.
std::string roff_line(const std::string& text) {
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) return "\\&" + text;
    return text;
}

std::string roff_text(const std::string& text) {
    std::string out;
    char before = ' ';
    font current = font::roman;
    for (const span& s : parse_marks(text)) {
        if (s.text.empty()) continue;
        if (s.style != current) {
            out += s.style == font::bold ? "\\fB" : s.style == font::italic ? "\\fI" : "\\fR";
            current = s.style;
        }
        for (const char c : s.text) {
            roff_char(c, before, &out);
            before = c;
        }
    }
    if (current != font::roman) out += "\\fR";
    return roff_line(out);
}

std::string roff_literal(const std::string& text) {
    std::string out;
    char before = ' ';
    for (const char c : text) {
        roff_char(c, before, &out);
        before = c;
    }
    return roff_line(out);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void man_block(const block& b, std::string* out) {
    switch (b.kind) {
        case block_kind::section: *out += ".SH " + upper(b.title) + "\n"; return;
        case block_kind::paragraph: *out += b.in_item ? ".IP\n" : ".PP\n"; break;
        case block_kind::item: *out += ".TP\n" + roff_text(b.title) + "\n"; break;
        case block_kind::example:
            *out += b.in_item ? ".IP\n.nf\n" : ".PP\n.RS\n.nf\n";
            for (const std::string& line : b.lines) *out += roff_literal(line) + "\n";
            *out += b.in_item ? ".fi\n" : ".fi\n.RE\n";
            return;
        case block_kind::list_end: return;
    }
    for (const std::string& line : b.lines) *out += roff_text(line) + "\n";
}

std::string man_page(const page& p, const std::string& source, const std::string& version) {
    std::string out = ".\\\" Made by make_manual from " + source + "; edit that file, not this one.\n";
    out += ".TH " + upper(p.name) + " " + p.section + " \"\" \"moxel " + version + "\" \"User Commands\"\n";
    out += ".nh\n";  // no hyphens inside option and file names
    out += ".SH NAME\n" + p.name + " \\- " + roff_text(p.summary) + "\n";
    if (!p.synopsis.empty()) {
        out += ".SH SYNOPSIS\n";
        for (size_t i = 0; i < p.synopsis.size(); i++) {
            if (i > 0) out += ".br\n";
            out += roff_text(p.synopsis[i]) + "\n";
        }
    }
    for (const block& b : p.blocks) man_block(b, &out);
    return out;
}

// ---- The --help text.

bool in_help(const block& b) { return !b.man_only && !b.included; }

// Appends text as lines of at most HELP_WIDTH columns: the first goes on
// from what the last line already holds, the others start at indent.
void wrap(const std::string& text, size_t indent, std::string* out) {
    size_t column = out->size() - (out->rfind('\n') == std::string::npos ? 0 : out->rfind('\n') + 1);
    bool line_empty = true;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (!line_empty && column + 1 + word.size() > HELP_WIDTH) {
            *out += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            *out += ' ';
            column++;
        }
        *out += word;
        column += word.size();
        line_empty = false;
    }
    *out += "\n";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

// The column where the descriptions of the list from block first on start.
size_t list_column(const std::vector<block>& blocks, size_t first) {
    size_t longest = 0;
    for (size_t i = first; i < blocks.size() && blocks[i].kind != block_kind::list_end; i++) {
        if (blocks[i].kind != block_kind::item || !in_help(blocks[i])) continue;
        const size_t length = plain_text(blocks[i].title).size();
        if (length <= HELP_TERM_MAX && length > longest) longest = length;
    }
    return 2 + longest + 2;
}

void help_item(const block& b, size_t column, std::string* out) {
    const std::string term = "  " + plain_text(b.title);
    *out += term;
    if (term.size() + 2 > column) {
        *out += "\n" + std::string(column, ' ');
    } else {
        *out += std::string(column - term.size(), ' ');
    }
    wrap(plain_text(joined(b.lines)), column, out);
}

std::string help_text(const page& p) {
    std::string out = p.usage.empty() ? "" : p.usage + "\n";
    size_t column = 0;
    for (size_t i = 0; i < p.blocks.size(); i++) {
        const block& b = p.blocks[i];
        if (b.kind == block_kind::list_end) column = 0;
        if (!in_help(b)) continue;
        if (b.kind == block_kind::section && !b.heading.empty()) {
            out += (out.empty() ? "" : "\n") + b.heading + "\n";
        } else if (b.kind == block_kind::paragraph) {
            out += std::string(b.in_item ? column : 0, ' ');
            wrap(plain_text(joined(b.lines)), b.in_item ? column : 0, &out);
        } else if (b.kind == block_kind::item) {
            if (column == 0) column = list_column(p.blocks, i);
            help_item(b, column, &out);
        } else if (b.kind == block_kind::example) {
            for (const std::string& line : b.lines) out += "    " + line + "\n";
        }
    }
    return out;
}

std::string c_string_lines(const std::string& text) {
    if (text.empty()) return "    \"\"";
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        out += (out.empty() ? "    \"" : "\n    \"");
        for (size_t i = start; i < end; i++) {
            const char c = text[i];
            if (c == '\n')
                out += "\\n";
            else if (c == '"' || c == '\\')
                out += std::string("\\") + c;
            else
                out += c;
        }
        out += "\"";
        start = end;
    }
    return out;
}

std::string help_header(const page& p, const std::string& source, const std::string& symbol) {
    return "// Made by make_manual from " + source +
           "; edit that file, not this one.\n"
           "#pragma once\n\n"
           "inline constexpr char " +
           symbol + "[] =\n" + c_string_lines(help_text(p)) + ";\n";
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "make_manual: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

struct request {
    std::string source, man_path, help_path, symbol;
    std::map<std::string, std::string> values;
};

bool parse_arguments(int argc, char** argv, request* q) {
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--man" && i + 1 < argc) {
            q->man_path = argv[++i];
        } else if (arg == "--help" && i + 2 < argc) {
            q->help_path = argv[++i];
            q->symbol = argv[++i];
        } else if (arg == "--set" && i + 1 < argc && std::string(argv[i + 1]).find('=') != std::string::npos) {
            const std::string setting = argv[++i];
            q->values[setting.substr(0, setting.find('='))] = setting.substr(setting.find('=') + 1);
        } else if (q->source.empty() && !starts_with(arg, "--")) {
            q->source = arg;
        } else {
            return false;
        }
    }
    return !q->source.empty();
}

// The source named as it stands in the tree: docs/man/NAME.
std::string source_label(const std::string& path) {
    const size_t slash = path.rfind('/');
    return "docs/man/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

int main(int argc, char** argv) {
    request q;
    if (!parse_arguments(argc, argv, &q)) {
        std::fprintf(stderr, "usage: make_manual SOURCE [--man OUT.1] [--help OUT.h SYMBOL] [--set NAME=VALUE]...\n");
        return 2;
    }
    page p;
    reader r;
    r.out = &p;
    r.values = &q.values;
    if (!read_file(r, q.source)) return 1;
    if (r.in_list || r.in_example) {
        fail(r, "a list or example is still open at the end");
        return 1;
    }
    const std::string label = source_label(q.source);
    if (!q.man_path.empty()) {
        if (p.name.empty()) {
            fail(r, ".page is missing");
            return 1;
        }
        const auto version = q.values.find("VERSION");
        if (!write_file(q.man_path, man_page(p, label, version == q.values.end() ? "" : version->second))) return 1;
    }
    if (!q.help_path.empty() && !write_file(q.help_path, help_header(p, label, q.symbol))) return 1;
    return 0;
}
