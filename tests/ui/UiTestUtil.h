#pragma once

// One QApplication for the UI tests, on the offscreen platform unless the
// caller chose another (and with the font size NVL_UI_FONT_POINTS names, if
// any), with the keys the program puts in place for every dialog, and small
// recording doubles.

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "ui/logic/Prompt.h"
#include "ui/widgets/DialogKeys.h"
#include "util/RecordingOpener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace uitest {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Norvale Lite"));
        // The keys every dialog answers alike, as the program has them.
        InstallDialogKeys(a);
        // A run with a larger font, as a user who chose one meets the windows.
        if (const char* points = std::getenv("NVL_UI_FONT_POINTS"); points != nullptr && std::atof(points) > 0) {
            QFont font = QApplication::font();
            font.setPointSizeF(std::atof(points));
            QApplication::setFont(font);
        }
        return a;
    }();
    return *app;
}

// Types text into a widget key by key. QTest::keyClicks takes only ASCII
// (it asserts on other characters); a character beyond it arrives as a key
// event carrying its text, as an input method delivers it.
inline void TypeText(QWidget* widget, const QString& text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, static_cast<char>(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// What is wrong with the "Example: " lines of a word-wrapped text in this
// font at this width (none when width is 0): a place where a line may break
// inside a value (a path after a '/', a quoted value between its words),
// two values with no place to break between them, and a value too wide for
// a line. Values stand apart by spaces; a quoted one holds its spaces.
inline QStringList ExampleBreakProblems(const QString& text, const QFont& font, int width)
{
    const QString prefix = QStringLiteral("Example: ");
    const QChar allowBreak(0x200B);
    const QFontMetrics metrics(font);
    QStringList problems;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(prefix))
            continue;
        // The text as it reads, without the characters that do not show.
        const auto shown = [&line](qsizetype from, qsizetype to) {
            QString part = line.mid(from, to - from);
            part.remove(QChar(0x2060));
            part.remove(QChar(0x200B));
            part.replace(QChar::Nbsp, QLatin1Char(' '));
            return part;
        };
        const QString whole = shown(prefix.size(), line.size());
        std::vector<bool> quoted(static_cast<std::size_t>(line.size()), false);
        bool inside = false;
        for (qsizetype at = prefix.size(); at < line.size(); ++at) {
            if (line[at] == QLatin1Char('"'))
                inside = !inside;
            quoted[static_cast<std::size_t>(at)] = inside;
        }
        // The last character before `at` that shows, or -1.
        const auto lastShown = [&](qsizetype at) {
            qsizetype before = at - 1;
            while (before >= 0 && line[before] == allowBreak)
                --before;
            return before;
        };
        const auto afterSpace = [&](qsizetype at) {
            const qsizetype before = lastShown(at);
            return before >= 0 && line[before] == QLatin1Char(' ') && !quoted[static_cast<std::size_t>(before)];
        };
        std::vector<qsizetype> breaks;
        QString marked;   // the text with a '|' where it may break inside a value
        qsizetype from = prefix.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < line.size(); at = finder.toNextBoundary()) {
            if (afterSpace(at)) {
                breaks.push_back(at);
            } else if (at > from) {
                marked += shown(from, at) + QLatin1Char('|');
                from = at;
            }
        }
        if (!marked.isEmpty())
            problems << QStringLiteral("\"%1\" may break inside a value where '|' stands")
                            .arg(marked + shown(from, line.size()));
        QStringList unbroken;   // the values with no break before them
        for (qsizetype at = prefix.size(); at < line.size(); ++at) {
            if (line[at] == QLatin1Char(' ') || line[at] == allowBreak || !afterSpace(at))
                continue;
            qsizetype gap = at - 1;
            while (gap >= 0 && (line[gap] == QLatin1Char(' ') || line[gap] == allowBreak))
                --gap;
            if (std::none_of(breaks.begin(), breaks.end(), [&](qsizetype b) { return b > gap && b <= at; })) {
                qsizetype end = at;
                while (end < line.size() && (line[end] != QLatin1Char(' ') || quoted[static_cast<std::size_t>(end)]))
                    ++end;
                unbroken << shown(at, end);
            }
        }
        if (!unbroken.isEmpty())
            problems << QStringLiteral("\"%1\" cannot break before %2").arg(whole, unbroken.join(QStringLiteral(", ")));
        breaks.insert(breaks.begin(), 0);
        breaks.push_back(line.size());
        for (std::size_t i = 1; width > 0 && i < breaks.size(); ++i) {
            const QString piece = shown(breaks[i - 1], breaks[i]).trimmed();
            if (metrics.horizontalAdvance(piece) > width)
                problems << QStringLiteral("\"%1\" in \"%2\" is %3 wide, a line %4")
                                .arg(piece, whole)
                                .arg(metrics.horizontalAdvance(piece))
                                .arg(width);
        }
    }
    return problems;
}

// What is wrong with the values of the other lines of a wrapped text in this
// font at this width (none when width is 0): the paths and URLs (words that
// hold a '/'), or with everyWord (a log line) every word. A line may break
// inside one, a value that stands after a blank has no place to break
// before it, or a value is too wide for a line.
inline QStringList ValueBreakProblems(const QString& text, const QFont& font, int width, bool everyWord = false)
{
    const QChar allowBreak(0x200B);
    const QChar joiner(0x2060);
    const QFontMetrics metrics(font);
    QStringList problems;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Example: ")))
            continue;
        const auto shown = [&line](qsizetype from, qsizetype to) {
            QString part = line.mid(from, to - from);
            part.remove(QChar(0x2060));
            part.remove(QChar(0x200B));
            return part;
        };
        std::vector<bool> breakable(static_cast<std::size_t>(line.size()) + 1, false);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < line.size(); at = finder.toNextBoundary())
            breakable[static_cast<std::size_t>(at)] = true;
        for (qsizetype start = 0; start < line.size();) {
            if (line[start] == QLatin1Char(' ')) {
                ++start;
                continue;
            }
            qsizetype end = line.indexOf(QLatin1Char(' '), start);
            if (end < 0)
                end = line.size();
            // The value's first character that shows, after the marks before it.
            qsizetype first = start;
            while (first < end && (line[first] == allowBreak || line[first] == joiner))
                ++first;
            const QString word = shown(start, end);
            if (!everyWord && !word.contains(QLatin1Char('/'))) {
                start = end;
                continue;
            }
            QString marked;
            qsizetype from = first;
            for (qsizetype at = first + 1; at < end; ++at)
                if (breakable[static_cast<std::size_t>(at)] && line[at - 1] != allowBreak) {
                    marked += shown(from, at) + QLatin1Char('|');
                    from = at;
                }
            if (!marked.isEmpty())
                problems << QStringLiteral("\"%1\" may break inside where '|' stands").arg(marked + shown(from, end));
            bool canBreakBefore = start == 0;
            for (qsizetype at = start; at <= first && !canBreakBefore; ++at)
                canBreakBefore = breakable[static_cast<std::size_t>(at)];
            if (!canBreakBefore)
                problems << QStringLiteral("no line can break before \"%1\"").arg(word);
            if (width > 0 && metrics.horizontalAdvance(word) > width)
                problems << QStringLiteral("\"%1\" is %2 wide, a line %3")
                                .arg(word)
                                .arg(metrics.horizontalAdvance(word))
                                .arg(width);
            start = end;
        }
    }
    return problems;
}

// Where a wrapped text may break inside a value it holds (a path with a
// blank, say), as the text reads with '|' at each such place; empty when it
// may not, or when the text does not hold the value.
inline QString BreaksInsideValue(const QString& text, const QString& value)
{
    QString shown;
    std::vector<qsizetype> at;   // where each shown character stands in the text
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QChar(0x2060) || text[i] == QChar(0x200B))
            continue;
        shown += text[i] == QChar::Nbsp ? QChar(QLatin1Char(' ')) : text[i];
        at.push_back(i);
    }
    const qsizetype start = shown.indexOf(value);
    if (start < 0 || value.isEmpty())
        return QString();
    std::vector<bool> breakable(static_cast<std::size_t>(text.size()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype b = finder.toNextBoundary(); b > 0 && b < text.size(); b = finder.toNextBoundary())
        breakable[static_cast<std::size_t>(b)] = true;
    QString marked;
    bool inside = false;
    for (qsizetype k = start; k < start + value.size(); ++k) {
        // A break before the character, after the one before it in the value.
        if (k > start) {
            const qsizetype from = at[static_cast<std::size_t>(k - 1)] + 1;
            const qsizetype to = at[static_cast<std::size_t>(k)];
            for (qsizetype b = from; b <= to; ++b)
                if (breakable[static_cast<std::size_t>(b)]) {
                    marked += QLatin1Char('|');
                    inside = true;
                    break;
                }
        }
        marked += shown[k];
    }
    return inside ? marked : QString();
}

struct RecordingPrompt : CPromptService {
    PromptAnswer Ask(const PromptRequest& request, void*) override
    {
        asked.push_back(request);
        return answer;
    }
    std::vector<PromptRequest> asked;
    PromptAnswer answer = PromptAnswer::Ok;
};

// The application with the options loaded and the shipped data in this
// test's fresh data folder (the options copy them once per process: the copy
// is made again here), its Profiles folder made, and the questions going to
// `prompt`.
inline void StartWithShippedData(CPromptService& prompt)
{
    App();
    g_options.Load();
    CopyShippedDataOnFirstStart();
    ASSERT_TRUE(CreateFolderPath(GetAppDataFolder("Profiles"), 0700));
    SetPromptService(&prompt);
}

using nvltest::RecordingOpener;

} // namespace uitest
