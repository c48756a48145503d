#pragma once

// One QApplication for the UI tests, on the offscreen platform unless the
// caller chose another (and with the font size NVL_UI_FONT_POINTS names, if
// any), with the keys the program puts in place for every dialog, and small
// recording doubles.

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "ui/logic/Prompt.h"
#include "ui/widgets/AccessibleTexts.h"
#include "ui/widgets/DialogKeys.h"
#include "util/RecordingOpener.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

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
        InstallAccessibleTexts();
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

// What is wrong with the lines a text box laid out its text in (a log line,
// whose every word is a field): a line that ends inside a field ("HTTP/" |
// "1.1"), shown with '|' where it breaks, and a field wider than a line of
// this width, which cannot stand whole on one.
inline QStringList LineBreakProblems(const QTextDocument* document, int width)
{
    const QFontMetricsF metrics(document->defaultFont());
    QStringList problems;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout != nullptr && i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            if (end <= 0 || end >= text.size() || text[end - 1] == QLatin1Char(' ') || text[end] == QLatin1Char(' '))
                continue;
            const qsizetype from = text.lastIndexOf(QLatin1Char(' '), end - 1) + 1;
            qsizetype to = text.indexOf(QLatin1Char(' '), end);
            if (to < 0)
                to = text.size();
            problems << QStringLiteral("\"%1|%2\" breaks inside").arg(text.mid(from, end - from), text.mid(end, to - end));
        }
        for (const QString& field : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(field) > width)
                problems << QStringLiteral("\"%1\" is %2 wide, a line %3")
                                .arg(field)
                                .arg(metrics.horizontalAdvance(field))
                                .arg(width);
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

// The text of a message box as a screen reader reads it: the name of its
// text.
inline QString MessageAsRead(const QMessageBox* box)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QAccessibleInterface* read = label != nullptr ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return read != nullptr ? read->text(QAccessible::Name) : QString();
}

// Where the text a label shows differs from the text as written by more than
// line breaks (a '\n' for a blank, or one added), as "at N"; empty when it
// does not. `breaks` gets the places in the written text where a line
// breaks.
inline QString ShownDiffers(const QString& written, const QString& shown, std::vector<qsizetype>* breaks = nullptr)
{
    qsizetype i = 0;
    for (qsizetype j = 0; j < shown.size(); ++j) {
        if (i < written.size() && shown[j] == written[i]) {
            ++i;
        } else if (shown[j] == QLatin1Char('\n') && i < written.size() && written[i] == QLatin1Char(' ')) {
            ++i;
            if (breaks != nullptr)
                breaks->push_back(i);
        } else if (shown[j] == QLatin1Char('\n')) {
            if (breaks != nullptr)
                breaks->push_back(i);
        } else {
            return QStringLiteral("at %1").arg(j);
        }
    }
    return i == written.size() ? QString() : QStringLiteral("at the end");
}

// What is wrong with the lines a label shows of a text the program laid
// out itself (a message box's, an explanation's): the text shown is not the
// text as written with line breaks (then `differs` is set), the label may
// wrap its lines where it likes, a line is wider than its room, or a value
// (a path or URL the text names, an example's value) breaks inside where it
// fits on a line, or elsewhere than after a '/' (but at a blank of a part
// between two '/' that is itself longer than a line).
inline QStringList ShownLineProblems(const QLabel* label, const QString& written, const QStringList& values,
                                     bool* differs = nullptr)
{
    QStringList problems;
    const QString shown = label->text();
    std::vector<qsizetype> breaks;
    if (const QString where = ShownDiffers(written, shown, &breaks); !where.isEmpty()) {
        problems << QStringLiteral("it shows \"%1\" for \"%2\" (%3)").arg(shown, written, where);
        if (differs != nullptr)
            *differs = true;
        return problems;
    }
    if (label->wordWrap())
        problems << QStringLiteral("the label may wrap \"%1\" where it likes").arg(written);
    const QFontMetricsF metrics(label->font());
    const qreal room = label->contentsRect().width() - 2 * label->margin();
    for (const QString& line : shown.split(QLatin1Char('\n')))
        if (metrics.horizontalAdvance(line.trimmed()) > room + 0.5)
            problems << QStringLiteral("the line \"%1\" is wider than its room of %2").arg(line).arg(room);
    for (const QString& value : values) {
        for (qsizetype at = written.indexOf(value); at >= 0 && !value.isEmpty(); at = written.indexOf(value, at + 1)) {
            const bool longer = metrics.horizontalAdvance(value) > room;
            for (qsizetype b : breaks) {
                if (b <= at || b >= at + value.size())
                    continue;
                if (!longer)
                    problems << QStringLiteral("\"%1|%2\" breaks though it fits on a line")
                                    .arg(written.mid(at, b - at), written.mid(b, at + value.size() - b));
                else if (written[b - 1] != QLatin1Char('/')) {
                    // At a blank only inside a part between two '/' that
                    // is longer than a line itself.
                    const qsizetype partStart = written.lastIndexOf(QLatin1Char('/'), b - 1) + 1;
                    qsizetype partEnd = written.indexOf(QLatin1Char('/'), b);
                    if (partEnd < 0 || partEnd > at + value.size())
                        partEnd = at + value.size();
                    const QString part = written.mid(partStart, partEnd + 1 - partStart);
                    if (written[b - 1] != QLatin1Char(' ') || metrics.horizontalAdvance(part) <= room)
                        problems << QStringLiteral("\"%1|%2\" breaks elsewhere than after a '/'")
                                        .arg(written.mid(at, b - at), written.mid(b, at + value.size() - b));
                }
            }
        }
    }
    return problems;
}

// What is wrong with a message box against its message as written:
//   - what a screen reader reads of the box and its parts holds a mark
//     that does not show (a word joiner, a zero-width space, a no-break
//     space the message does not hold), or the name of its text is not the
//     message as written;
//   - the text shown is not the message with line breaks, or the box may
//     wrap its lines where it likes;
//   - a value (a path or URL the message names) breaks inside where it
//     fits on a line, or elsewhere than after a '/' (but at a blank of a
//     part between two '/' that is itself longer than a line), or a line
//     is wider than the text's room;
//   - what Ctrl+C copies of the whole text or a part of it, and what a
//     selection with the mouse puts into the selection clipboard, is not
//     that text as written.
inline QStringList MessageBoxProblems(QMessageBox* box, const QString& written, const QStringList& values = {})
{
    QStringList problems;
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr)
        return {QStringLiteral("the box has no text")};
    const auto marked = [&written](const QString& text) {
        for (QChar mark : {QChar(0x2060), QChar(0x200B), QChar(QChar::Nbsp)})
            if (text.contains(mark) && !written.contains(mark))
                return true;
        return false;
    };
    std::vector<QAccessibleInterface*> parts = {QAccessible::queryAccessibleInterface(box)};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        QAccessibleInterface* part = parts[i];
        if (part == nullptr)
            continue;
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            if (marked(part->text(kind)))
                problems << QStringLiteral("a screen reader reads \"%1\"").arg(part->text(kind));
        if (QAccessibleTextInterface* text = part->textInterface())
            if (const QString all = text->text(0, text->characterCount()); marked(all))
                problems << QStringLiteral("a screen reader reads \"%1\"").arg(all);
        for (int child = 0; child < part->childCount(); ++child)
            parts.push_back(part->child(child));
    }
    if (const QString read = MessageAsRead(box); read != written)
        problems << QStringLiteral("a screen reader reads \"%1\", not \"%2\"").arg(read, written);
    // A reader that goes through the text character by character.
    if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label))
        if (QAccessibleTextInterface* text = read->textInterface())
            if (const QString all = text->text(0, text->characterCount()); all != written)
                problems << QStringLiteral("a screen reader reads \"%1\" by characters, not \"%2\"").arg(all, written);

    bool differs = false;
    problems << ShownLineProblems(label, written, values, &differs);
    if (differs)
        return problems;
    const QString shown = label->text();

    // Its text is selected with the mouse, with a menu to copy it; Ctrl+C
    // with nothing selected copies the whole.
    const qsizetype before = problems.size();
    if ((label->textInteractionFlags() & Qt::TextSelectableByMouse) == 0)
        problems << QStringLiteral("its text cannot be selected with the mouse");
    if (label->contextMenuPolicy() != Qt::DefaultContextMenu)
        problems << QStringLiteral("its text has no menu to copy it");
    if (problems.size() > before)
        return problems;
    QWidget* focused = QApplication::focusWidget();
    QClipboard* clipboard = QApplication::clipboard();
    if (QWidget* button = box->defaultButton() != nullptr ? static_cast<QWidget*>(box->defaultButton()) : focused) {
        clipboard->clear();
        button->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);
        if (const QString all = clipboard->text(); all != written)
            problems << QStringLiteral("Ctrl+C on %1 copies \"%2\", not \"%3\"")
                            .arg(button->metaObject()->className(), all, written);
    }
    const auto copied = [&](qsizetype from, qsizetype to) {
        clipboard->clear();
        label->setFocus(Qt::MouseFocusReason);
        label->setSelection(static_cast<int>(from), static_cast<int>(to - from));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        return clipboard->text();
    };
    if (const QString all = copied(0, shown.size()); all != written)
        problems << QStringLiteral("Ctrl+C copies \"%1\", not \"%2\"").arg(all, written);
    if (shown.size() > 2) {
        // A part from the second character to the last but one, across
        // every break.
        qsizetype from = 1;
        qsizetype to = written.size() - 1;
        const QString part = copied(1, shown.size() - 1);
        if (part != written.mid(from, to - from))
            problems << QStringLiteral("Ctrl+C of a part copies \"%1\", not \"%2\"")
                            .arg(part, written.mid(from, to - from));
    }
    if (clipboard->supportsSelection()) {
        // A drag over the whole text with the mouse.
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(1, 3));
        QTest::mouseMove(label, QPoint(label->width() - 1, label->height() - 1));
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(label->width() - 1, label->height() - 1));
        if (const QString selected = clipboard->text(QClipboard::Selection); selected != written)
            problems << QStringLiteral("a selection with the mouse holds \"%1\", not \"%2\"").arg(selected, written);
    }
    label->setSelection(0, 0);
    if (focused != nullptr)
        focused->setFocus(Qt::OtherFocusReason);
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
