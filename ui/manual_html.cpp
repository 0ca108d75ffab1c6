#include "ui/manual_html.h"

#include <vector>

namespace {

void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
    }
}

// One line of text with its escapes: \fB \fI \fR \fP, \- \e \& \(bu \(mu \(pc \(em.
std::string Inline(std::string_view text) {
    std::string out;
    std::string open;  // "b" or "i" while a font is on
    const auto setFont = [&](const char* font) {
        if (!open.empty()) out += "</" + open + ">";
        open = font;
        if (!open.empty()) out += "<" + open + ">";
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            AppendEscaped(out, c);
            continue;
        }
        const char next = text[++i];
        if (next == 'f' && i + 1 < text.size()) {
            const char font = text[++i];
            setFont(font == 'B' ? "b" : font == 'I' ? "i" : "");
        } else if (next == '(' && i + 2 < text.size()) {
            const std::string_view name = text.substr(i + 1, 2);
            i += 2;
            if (name == "bu") out += "\u2022";
            if (name == "mu") out += "\u00d7";
            if (name == "pc") out += "\u00b7";
            if (name == "em") out += "\u2014";
        } else if (next == '-') {
            out += '-';
        } else if (next == 'e' || next == '\\') {
            out += '\\';
        } else if (next != '&') {
            AppendEscaped(out, next);
        }
    }
    setFont("");
    return out;
}

// The arguments of a font macro line, quoted ones kept whole.
std::vector<std::string> Arguments(std::string_view rest) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i == rest.size()) break;
        std::string word;
        if (rest[i] == '"') {
            for (++i; i < rest.size() && rest[i] != '"'; ++i) word += rest[i];
            ++i;
        } else {
            for (; i < rest.size() && rest[i] != ' '; ++i) word += rest[i];
        }
        words.push_back(word);
    }
    return words;
}

// .B, .I and the alternating .BR, .IR, .RB, .RI.
std::string FontMacro(std::string_view macro, std::string_view rest) {
    const std::vector<std::string> words = Arguments(rest);
    std::string out;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const char font = macro.size() == 1 ? macro[0] : macro[k % 2];
        if (macro.size() == 1 && k > 0) out += ' ';
        const std::string text = Inline(words[k]);
        if (font == 'B') out += "<b>" + text + "</b>";
        if (font == 'I') out += "<i>" + text + "</i>";
        if (font == 'R') out += text;
    }
    return out;
}

}  // namespace

std::string ManPageToHtml(std::string_view page) {
    std::string out = "<html><body>";
    enum class Block { kNone, kParagraph, kTerm, kDefinition, kPre } block = Block::kNone;
    bool inList = false;
    const auto close = [&] {
        if (block == Block::kParagraph) out += "</p>";
        if (block == Block::kDefinition) out += "</dd>";
        if (block == Block::kPre) out += "</pre>";
        block = Block::kNone;
    };
    const auto closeList = [&] {
        close();
        if (inList) out += "</dl>";
        inList = false;
    };
    std::size_t start = 0;
    while (start < page.size()) {
        std::size_t end = page.find('\n', start);
        if (end == std::string_view::npos) end = page.size();
        const std::string_view line = page.substr(start, end - start);
        start = end + 1;
        if (line.rfind(".\\\"", 0) == 0 || line == ".") continue;
        std::string text;
        if (!line.empty() && line[0] == '.') {
            const std::size_t space = line.find(' ');
            const std::string_view macro = line.substr(
                1, space == std::string_view::npos ? std::string_view::npos : space - 1);
            const std::string_view rest =
                space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            if (macro == "TH") {
                const std::vector<std::string> words = Arguments(rest);
                if (!words.empty()) out += "<h1>" + Inline(words[0]) + "</h1>";
                continue;
            }
            if (macro == "SH" || macro == "SS") {
                closeList();
                const char* level = macro == "SH" ? "h2" : "h3";
                std::string title;
                for (const std::string& word : Arguments(rest))
                    title += (title.empty() ? "" : " ") + word;
                out += std::string("<") + level + ">" + Inline(title) + "</" + level + ">";
                continue;
            }
            if (macro == "PP" || macro == "P" || macro == "LP") {
                closeList();
                continue;
            }
            if (macro == "TP") {
                close();
                if (!inList) out += "<dl>";
                inList = true;
                out += "<dt>";
                block = Block::kTerm;
                continue;
            }
            if (macro == "nf") {
                close();
                out += "<pre>";
                block = Block::kPre;
                continue;
            }
            if (macro == "fi") {
                close();
                continue;
            }
            if (macro == "B" || macro == "I" || macro == "BR" || macro == "IR" || macro == "RB" ||
                macro == "RI") {
                text = FontMacro(macro, rest);
            } else {
                continue;  // a macro of no consequence here (.RS, .RE, .sp, ...)
            }
        } else {
            text = Inline(line);
        }
        switch (block) {
            case Block::kTerm:
                out += text + "</dt><dd>";
                block = Block::kDefinition;
                break;
            case Block::kPre:
                out += text + "\n";
                break;
            case Block::kNone:
                out += inList ? "<dd>" : "<p>";
                block = inList ? Block::kDefinition : Block::kParagraph;
                out += text;
                break;
            default:
                out += ' ' + text;
        }
    }
    closeList();
    out += "</body></html>";
    return out;
}
