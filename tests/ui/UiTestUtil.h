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
