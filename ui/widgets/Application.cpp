#include "ui/widgets/Application.h"

#include "foundation/Help.h"
#include "foundation/SystemInfo.h"
#include "platform/DocumentOpener.h"
#include "settings/Options.h"
#include "ui/logic/DialogLogic.h"
#include "ui/logic/Display.h"
#include "ui/logic/SingleInstance.h"
#include "ui/widgets/AppIcon.h"
#include "ui/widgets/AccessibleTexts.h"
#include "ui/widgets/DialogKeys.h"
#include "ui/widgets/InstanceChannel.h"
#include "ui/widgets/MainFrame.h"
#include "ui/widgets/ProfileSheet.h"
#include "ui/widgets/MessageBoxPrompt.h"
#include "ui/widgets/QtText.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>

#include <clocale>
#include <csignal>
#include <cstdio>

int RunNorvaleApp(int argc, char** argv)
{
    // A limit on file size (ulimit -f) would otherwise kill the process in
    // the middle of a write; ignored, the write fails with EFBIG and the
    // cache or report that was being written says so.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string missing = DescribeMissingDisplay();
    if (!missing.empty()) {
        std::fprintf(stderr, "%s: %s; the program needs a graphical desktop.\n", kApplicationName,
                     missing.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QApplication::setApplicationVersion(ToQt(GetProgramVersion(true)));
    QApplication::setWindowIcon(MakeAppIcon());
    // Alt letters and F1 mean the same in every dialog, whoever made it.
    InstallDialogKeys(&app);
    // What a screen reader gets of a few controls beyond the toolkit's account.
    InstallAccessibleTexts();
    // Parsers and number formatting rely on the C locale, whatever the toolkit set.
    std::setlocale(LC_CTYPE, "C");
    std::setlocale(LC_NUMERIC, "C");

    // The data folder exists before anything reads from it or locks in it.
    g_options.PrepareDataFolder();
    CreateGlobalMutex(kRunningMarkName);

    // One instance per user: a second start hands over to the first.
    CInstanceLock lock;
    const std::string folder = GetInstanceFolder();
    const QString socketPath = ToQt(folder + kInstanceSocketName);
    const CInstanceLock::State state =
        folder.empty() ? CInstanceLock::State::Unavailable : lock.Acquire(folder, kInstanceLockName);
    if (state == CInstanceLock::State::HeldElsewhere) {
        CInstanceChannel::SendActivate(socketPath);
        return 0;
    }
    if (state == CInstanceLock::State::Unavailable)
        std::fprintf(stderr, "%s: no private folder for the instance lock; a second start is not detected.\n",
                     kApplicationName);

    CMessageBoxPrompt prompt;
    SetPromptService(&prompt);
    // Help pages open through the same launcher as reports, whose failures
    // (no browser) are shown rather than lost.
    SetHelpOpener([](const std::string& url) { return OpenHelpUrlForUser(GetDocumentOpener(), url, nullptr); });
    // A launcher that fails after it was taken to be on its way is told on
    // its watching thread: the message is shown on this one.
    SetLateOpenFailureHandler([](const std::string& target, OpenResult result) {
        QMetaObject::invokeMethod(
            qApp, [target, result] { GetPromptService().Ask(MakeOpenFailurePrompt("Open", "", target, result), nullptr); },
            Qt::QueuedConnection);
    });
    SetDisplayDepthProvider([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->depth() : 0;
    });
    // The chart control of the Windows program does not exist here: the
    // chart library draws every chart.
    g_options.ChartControlAllowed = false;

    QSettings settings(QString::fromLatin1(kApplicationName), QString::fromLatin1(kApplicationName));
    CMainFrame frame(g_options, settings);
    frame.SetProfileSheet([&frame](CProfile& profile, bool newProfile) {
        return ShowProfileSheet(profile, newProfile, g_options, &frame);
    });
    CInstanceChannel channel;
    if (lock.IsHeld()) {
        QObject::connect(&channel, &CInstanceChannel::activateRequested, &frame, &CMainFrame::BringToFront);
        channel.Listen(socketPath);
    }
    frame.RestoreWindowPlacement();
    const int result = app.exec();
    SetLateOpenFailureHandler({});
    SetHelpOpener({});
    SetDisplayDepthProvider({});
    SetPromptService(nullptr);
    return result;
}
