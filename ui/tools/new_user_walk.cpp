// Walks through the main window as a new user would and saves a picture of
// every step: make a profile for a log file with the New Profile wizard,
// analyse it, edit it, copy it and delete the copy.
//   new_user_walk <log file> <output folder>
// Run it under a display (for example `xvfb-run -a`) with HOME pointing at
// an empty folder: the profiles and the report go to that home's data
// folder. The finished report is recorded, not opened; the tool prints its
// path and fails when any step did not do what it should.

#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/widgets/AnalysisDialog.h"
#include "ui/widgets/AccessibleTexts.h"
#include "ui/widgets/DialogKeys.h"
#include "ui/widgets/MainFrame.h"
#include "ui/widgets/MessageBoxPrompt.h"
#include "ui/widgets/ProfileSheet.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct RecordingOpener : CDocumentOpener {
    OpenResult Open(const std::string& target) override
    {
        opened.push_back(target);
        return OpenResult::Ok;
    }
    OpenResult OpenWith(const std::string&, const std::string& target) override
    {
        opened.push_back(target);
        return OpenResult::Ok;
    }
    std::vector<std::string> opened;
};

QString g_folder;
int g_shot = 0;
int g_failures = 0;

void Check(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++g_failures;
}

void Shoot(QWidget* window, const char* name)
{
    QApplication::processEvents();
    const QString file = QStringLiteral("%1/%2-%3.png").arg(g_folder).arg(++g_shot, 2, 10, QChar('0')).arg(
        QString::fromLatin1(name));
    const bool ok = window->grab().save(file, "PNG");
    std::printf("%s %s\n", ok ? "shot" : "FAIL", file.toUtf8().constData());
    if (!ok)
        ++g_failures;
}

// Runs `act` on the modal window once one is up.
void WhenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

void SetField(QWidget* window, const char* name, const QString& text)
{
    if (auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name)))
        edit->setText(text);
    else
        Check(false, name);
}

void ClickYes(QWidget* modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        box->button(QMessageBox::Yes)->click();
    else
        modal->close();
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvale Lite"));
    InstallDialogKeys(&app);
    InstallAccessibleTexts();
    if (argc != 3) {
        std::fprintf(stderr, "usage: new_user_walk <log file> <output folder>\n");
        return 2;
    }
    const QString log = QString::fromLocal8Bit(argv[1]);
    g_folder = QString::fromLocal8Bit(argv[2]);
    g_options.PrepareDataFolder();
    g_options.ChartControlAllowed = false;
    CMessageBoxPrompt prompt;
    SetPromptService(&prompt);
    QSettings settings(g_folder + QStringLiteral("/walk.conf"), QSettings::IniFormat);
    RecordingOpener opener;
    CMainFrame frame(g_options, settings, &opener);
    frame.SetProfileSheet([&frame](CProfile& profile, bool newProfile) {
        return ShowProfileSheet(profile, newProfile, g_options, &frame);
    });
    frame.resize(760, 420);
    frame.show();
    Shoot(&frame, "empty-window");

    // New Profile: the wizard's two pages.
    WhenModal([&](QWidget* sheet) {
        SetField(sheet, "name", QStringLiteral("Apache site"));
        SetField(sheet, "domain", QStringLiteral("www.example.com"));
        SetField(sheet, "indexPage", QStringLiteral("index.html"));
        Shoot(sheet, "new-profile-general");
        sheet->findChild<QAbstractButton*>(QStringLiteral("nextButton"))->click();
        SetField(sheet, "filePath", log);
        Shoot(sheet, "new-profile-log-files");
        sheet->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    });
    frame.Action("actionNewProfile")->trigger();
    Check(frame.Profiles().Count() == 1, "the new profile is listed");
    Shoot(&frame, "profile-listed");

    // Analyze: a picture while it runs, then the report.
    QObject::connect(&frame, &CMainFrame::analysisStarting, [](CAnalysisDlg* dialog) {
        QTimer::singleShot(300, dialog, [dialog] { Shoot(dialog, "analysis-running"); });
    });
    frame.SelectRow(0);
    frame.Action("actionAnalyze")->trigger();
    const bool opened = opener.opened.size() == 1;
    Check(opened, "the finished report is opened");
    if (opened) {
        std::printf("report %s\n", opener.opened[0].c_str());
        Check(FileExists(opener.opened[0]), "the report file exists");
    }
    Shoot(&frame, "after-analysis");

    // Edit: rename it and look at the Report page on the way.
    WhenModal([&](QWidget* sheet) {
        Shoot(sheet, "edit-general");
        auto* tabs = sheet->findChild<QTabWidget*>(QStringLiteral("tabs"));
        tabs->setCurrentIndex(tabs->count() - 1);
        Shoot(sheet, "edit-report");
        tabs->setCurrentIndex(0);
        SetField(sheet, "name", QStringLiteral("Apache site (main)"));
        sheet->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    });
    frame.Action("actionEditProfile")->trigger();
    Check(frame.Profiles().Count() == 1 && frame.Profiles().At(0).Name == "Apache site (main)",
          "the edit renamed the profile");
    CProfile stored;
    stored.Options = &g_options;
    stored.Load(frame.Profiles().At(0).Path);
    Check(stored.Name == "Apache site (main)", "the edit is saved in the profile's file");

    // Copy: the sheet opens on the copy; OK lists it.
    frame.SelectRow(0);
    WhenModal([&](QWidget* sheet) {
        Shoot(sheet, "copy-general");
        sheet->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    });
    frame.Action("actionCopyProfile")->trigger();
    Check(frame.Profiles().Count() == 2, "the copy is listed");
    Shoot(&frame, "copy-listed");

    // Delete the copy.
    int copyRow = -1;
    for (int row = 0; row < frame.Profiles().Count(); ++row)
        if (frame.Profiles().At(row).Name == "Copy of Apache site (main)")
            copyRow = row;
    Check(copyRow >= 0, "the copy is named after its original");
    const std::string copyPath = copyRow >= 0 ? frame.Profiles().At(copyRow).Path : std::string();
    frame.SelectRow(copyRow);
    WhenModal([](QWidget* box) {
        Shoot(box, "delete-question");
        ClickYes(box);
    });
    frame.Action("actionDeleteProfile")->trigger();
    Check(frame.Profiles().Count() == 1 && !FileExists(copyPath), "the copy and its file are gone");
    Shoot(&frame, "after-delete");

    SetPromptService(nullptr);
    frame.close();
    std::printf("%s\n", g_failures == 0 ? "walk passed" : "walk FAILED");
    return g_failures == 0 ? 0 : 1;
}
