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
#include <QTest>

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
