/*
 * Writes progress to a stdio stream: on a terminal one line is redrawn in place, elsewhere each
 * change of step gets a line of its own. Show escapes the text first and then compares it with
 * m_last, so a repeat writes nothing. Finish closes the redrawn line; without it, later output to
 * the terminal would continue on that line.
 */
#include "analysis/ConsoleProgress.h"

#include "foundation/TextUtils.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The longest prefix of at most `limit` bytes that ends on a character
// boundary of UTF-8 text.
std::string CutToWidth(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // text[end] is the first byte left out; a continuation byte there means the cut splits a
    // character. "aé" with limit 2 steps back to 1 and gives "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void AppendHex(std::string& out, const char* prefix, unsigned value)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += prefix;
    out += kHex[(value >> 4) & 0x0F];
    out += kHex[value & 0x0F];
}

} // namespace

std::string CConsoleProgress::Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            AppendHex(out, "\\x", c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = WellFormedUtf8Length(std::string_view(text).substr(i))) {
            // The C1 controls U+0080 to U+009F are 0xC2 and the code point's byte.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xC2 && second < 0xA0)
                AppendHex(out, "\\u00", second);
            else
                out.append(text, i, length);
            i += length;
        } else {
            // Only one byte is consumed, so a valid character right after a broken sequence is
            // still recognised.
            AppendHex(out, "\\x", c);
            ++i;
        }
    }
    return out;
}

// Replaces the first help-button sentence and keeps the text on both sides; a message without it
// comes back unchanged.
std::string CConsoleProgress::CommandLineMessage(const std::string& message)
{
    static const std::string kWindowHelp = "\n\nClick Help to read more about this issue.";
    const std::size_t at = message.find(kWindowHelp);
    if (at == std::string::npos)
        return message;
    return message.substr(0, at) +
           "\n\nThe counts of the result line (rejected with rejected_why, directives, out_of_range, filtered) "
           "tell what became of the lines read." +
           message.substr(at + kWindowHelp.size());
}

CConsoleProgress::CConsoleProgress(std::FILE* out, bool terminal, int width)
    : m_out(out), m_terminal(terminal), m_width(width)
{
}

std::string CConsoleProgress::StepOf(const std::string& text)
{
    // A colon not followed by a percentage is passed over: "Reading: a.log: 45%" gives "Reading:
    // a.log".
    for (std::size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 1)) {
        std::size_t i = at + 2;
        const std::size_t digits = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i > digits && i < text.size() && text[i] == '%')
            return text.substr(0, at);
    }
    return text;
}

void CConsoleProgress::Show(const std::string& caption, const std::string& text)
{
    // Without the percentage, successive updates of one step compare equal below and print once.
    const std::string shown = m_terminal ? text : StepOf(text);
    std::string line = Escape(caption.empty() ? shown : caption + ": " + shown);
    if (!m_terminal) {
        if (line != m_last) {
            std::fprintf(m_out, "%s\n", line.c_str());
            std::fflush(m_out);
            m_last = std::move(line);
        }
        return;
    }
    // One column stays free so that the line does not wrap, which \r could not undo. The limit
    // counts bytes, so non-ASCII text may be cut early.
    if (m_width > 1)
        line = CutToWidth(line, static_cast<std::size_t>(m_width - 1));
    if (line == m_last)
        return;
    // Back to the start of the line, the new text, and the rest of the old
    // one cleared.
    std::fprintf(m_out, "\r%s\x1B[K", line.c_str());
    std::fflush(m_out);
    m_lineOpen = true;
    m_last = std::move(line);
}

void CConsoleProgress::Finish()
{
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_lineOpen = false;
    }
    // Forgetting the last line lets the same text be shown again afterwards.
    m_last.clear();
}
