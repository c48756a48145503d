#include "ui/widgets/MessageLines.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool IsBlank(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\t');
}

// The end of the word that holds position `at`.
qsizetype WordEnd(const QString& line, qsizetype at)
{
    while (at < line.size() && !IsBlank(line[at]))
        ++at;
    return at;
}

bool BeginsPathOrUrl(const QString& word)
{
    if (word.startsWith(QLatin1Char('/')) || word.startsWith(QStringLiteral("~/")))
        return true;
    const qsizetype scheme = word.indexOf(QStringLiteral("://"));
    return scheme > 0 && std::all_of(word.begin(), word.begin() + scheme, [](QChar ch) { return ch.isLetter(); });
}

// The text without what ends a sentence or a clause after a value.
QString WithoutTrailingMarks(QString text)
{
    while (!text.isEmpty() && QStringLiteral(".,:;)\"'").contains(text.back()))
        text.chop(1);
    return text;
}

std::vector<TextSpan> Merged(std::vector<TextSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
    std::vector<TextSpan> merged;
    for (const TextSpan& span : spans) {
        if (span.end <= span.start)
            continue;
        if (!merged.empty() && span.start < merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

// The width of the text from `from` to `to` as a line shows it: blanks at
// its end take no room.
qreal LineWidth(const QFontMetricsF& metrics, const QString& text, qsizetype from, qsizetype to)
{
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return metrics.horizontalAdvance(text.mid(from, to - from));
}

// The breaks of one line of the text (no '\n' in it), as positions in it.
std::vector<qsizetype> LineBreaks(const QString& line, const QStringList& values, const QFontMetricsF& metrics,
                                  qreal width, const PathExists& exists)
{
    std::vector<qsizetype> breaks;
    if (line.isEmpty() || LineWidth(metrics, line, 0, line.size()) <= width)
        return breaks;
    const std::vector<TextSpan> spans = MessageValueSpans(line, values, exists);
    const auto spanAt = [&spans](qsizetype at) -> const TextSpan* {
        for (const TextSpan& span : spans)
            if (span.start < at && at < span.end)
                return &span;
        return nullptr;
    };
    // Where a line may start: where the text engine allows a break, but
    // never inside a value; and before each value that follows a blank.
    std::vector<qsizetype> places;
    std::vector<qsizetype> blanksInside;   // after a blank inside a value
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < line.size(); at = finder.toNextBoundary()) {
        if (spanAt(at) == nullptr)
            places.push_back(at);
        else if (IsBlank(line[at - 1]))
            blanksInside.push_back(at);
    }
    for (const TextSpan& span : spans)
        if (span.start > 0 && IsBlank(line[span.start - 1]))
            places.push_back(span.start);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());

    qsizetype start = 0;
    while (LineWidth(metrics, line, start, line.size()) > width) {
        // A value longer than a line breaks inside anyway: a line may also
        // end after one of its '/' (so it may start on the line before it
        // as well); where the line starts inside it and the part up to the
        // next '/' is longer than a line too, at a blank in that part.
        const TextSpan* longValue = nullptr;
        std::vector<qsizetype> choices;
        for (const TextSpan& span : spans) {
            if (span.end <= start || LineWidth(metrics, line, span.start, span.end) <= width)
                continue;
            if (span.start <= start)
                longValue = &span;
            for (qsizetype at = std::max(start, span.start) + 1; at < span.end; ++at)
                if (line[at - 1] == QLatin1Char('/') && line[at] != QLatin1Char('/'))
                    choices.push_back(at);
        }
        for (qsizetype at : places)
            if (at > start)
                choices.push_back(at);
        std::sort(choices.begin(), choices.end());
        if (choices.empty() && longValue == nullptr)
            break;
        const auto furthestFitting = [&](const std::vector<qsizetype>& candidates) {
            qsizetype fitting = -1;
            for (qsizetype at : candidates) {
                if (at <= start)
                    continue;
                if (LineWidth(metrics, line, start, at) > width)
                    break;
                fitting = at;
            }
            return fitting;
        };
        qsizetype chosen = furthestFitting(choices);
        if (chosen < 0 && longValue != nullptr) {
            std::vector<qsizetype> blanks;
            for (qsizetype at : blanksInside)
                if (at < longValue->end)
                    blanks.push_back(at);
            chosen = furthestFitting(blanks);
        }
        // Nothing fits: the first piece stands on a line of its own, wider
        // than the rest.
        if (chosen < 0 && choices.empty())
            break;
        if (chosen < 0)
            chosen = choices.front();
        breaks.push_back(chosen);
        start = chosen;
    }
    return breaks;
}

} // namespace

std::vector<TextSpan> MessageValueSpans(const QString& line, const QStringList& values, const PathExists& exists)
{
    std::vector<TextSpan> spans;
    for (const QString& value : values) {
        if (value.isEmpty())
            continue;
        for (qsizetype at = line.indexOf(value); at >= 0; at = line.indexOf(value, at + 1))
            spans.push_back({at, WordEnd(line, at + value.size())});
    }
    for (qsizetype at = 0; at < line.size();) {
        if (IsBlank(line[at])) {
            ++at;
            continue;
        }
        const qsizetype end = WordEnd(line, at);
        const QString word = line.mid(at, end - at);
        if (BeginsPathOrUrl(word)) {
            qsizetype valueEnd = end;
            bool joined = true;   // every word so far holds a '/'
            for (qsizetype next = end; next < line.size();) {
                while (next < line.size() && IsBlank(line[next]))
                    ++next;
                if (next >= line.size())
                    break;
                const qsizetype nextEnd = WordEnd(line, next);
                const QString nextWord = line.mid(next, nextEnd - next);
                if (BeginsPathOrUrl(nextWord))
                    break;
                joined = joined && nextWord.contains(QLatin1Char('/'));
                if (joined || (exists && exists(WithoutTrailingMarks(line.mid(at, nextEnd - at)))))
                    valueEnd = nextEnd;
                next = nextEnd;
            }
            spans.push_back({at, valueEnd});
            at = valueEnd;
            continue;
        }
        if (word.contains(QLatin1Char('/')))
            spans.push_back({at, end});
        at = end;
    }
    return Merged(std::move(spans));
}

std::vector<qsizetype> MessageLineBreaks(const QString& text, const QStringList& values, const QFontMetricsF& metrics,
                                         qreal width, const PathExists& exists)
{
    std::vector<qsizetype> breaks;
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        for (qsizetype at : LineBreaks(text.mid(from, end - from), values, metrics, width, exists))
            breaks.push_back(from + at);
        from = end + 1;
    }
    return breaks;
}

QString TextWithLineBreaks(const QString& text, const std::vector<qsizetype>& breaks)
{
    QString shown;
    shown.reserve(text.size() + static_cast<qsizetype>(breaks.size()));
    qsizetype from = 0;
    for (qsizetype at : breaks) {
        if (IsBlank(text[at - 1])) {
            shown += text.mid(from, at - 1 - from);
        } else {
            shown += text.mid(from, at - from);
        }
        shown += QLatin1Char('\n');
        from = at;
    }
    shown += text.mid(from);
    return shown;
}

qsizetype WrittenPosition(const QString& text, const std::vector<qsizetype>& breaks, qsizetype shown)
{
    qsizetype added = 0;   // the '\n's added before the position so far
    for (qsizetype at : breaks) {
        if (IsBlank(text[at - 1]))
            continue;
        // The added '\n' stands at at + added in the text shown.
        if (shown < at + added)
            break;
        if (shown == at + added)
            return at;
        ++added;
    }
    return std::min(shown - added, text.size());
}

bool LocalPathExists(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && QFileInfo::exists(path);
}
