// The main window under a real keyboard and mouse: key presses go to
// whatever widget has the focus, clicks to the widget under the pointer, and
// every question is the real message box answered with Enter, so the focus,
// the default buttons and the selection are what a user meets. A picture of
// every window the walk opens goes to the folder NVL_UI_WALK_SHOTS names
// (default: ui-walk-shots beside the test programs' folder).

#include "analysis/ReportDelivery.h"
#include "foundation/FileUtils.h"
#include "foundation/Help.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "ui/logic/DialogLogic.h"
#include "ui/widgets/AnalysisDialog.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/FilterPages.h"
#include "ui/widgets/LaidOutLabel.h"
#include "ui/widgets/MainFrame.h"
#include "ui/widgets/MessageBoxPrompt.h"
#include "ui/widgets/ProfileSheet.h"
#include "ui/widgets/ReportContentsPage.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <QWizard>
#include <QWizardPage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

QString ShotFolder()
{
    if (const char* chosen = std::getenv("NVL_UI_WALK_SHOTS"); chosen != nullptr && *chosen != '\0')
        return QString::fromLocal8Bit(chosen);
    return QStringLiteral(NVL_TEST_BIN_DIR "/../ui-walk-shots");
}

// A picture of the window, named after the step.
void Shoot(QWidget* window, const QString& name)
{
    QApplication::processEvents();
    QDir().mkpath(ShotFolder());
    const QString file = ShotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().save(file, "PNG")) << file.toStdString();
}

QWidget* g_mainWindow = nullptr;

// What a window manager does and the offscreen platform does not: a window
// the user clicks or types into is active, and when a dialog closes its
// owner (the modal dialog still open, else the main window) is active again.
void Activate(QWidget* window)
{
    if (window == nullptr || window->isActiveWindow())
        return;
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
}

// The widget that receives the keyboard: the focus widget of the active
// window, or the active modal window itself when nothing inside has focus.
QWidget* KeyTarget()
{
    if (QApplication::activeWindow() == nullptr) {
        QWidget* modal = QApplication::activeModalWidget();
        Activate(modal != nullptr ? modal : g_mainWindow);
    }
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeModalWidget();
}

// A key pressed on the keyboard: it goes to the active window as the
// platform would send it, which hands it to the focus widget (shortcuts and
// the context-menu key included).
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = KeyTarget();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
    QWindow* window = target->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, key, modifiers);
}

// A button pressed by its letter clicks as a short animated click: it is
// down at once and clicks when it comes up a moment later. Waits until no
// button is down any more and lets what the click started run, as long as
// the slowest animated click but no longer.
void SettleClicks()
{
    const auto anyDown = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && button->isDown())
                return true;
        return false;
    };
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !anyDown(); }, 5000)) << "a button stayed down";
    QCoreApplication::processEvents();
}

// Types into whatever has the focus; false when that is not a text field
// that now ends with the text.
void Type(const QString& text, const char* where)
{
    KeyTarget();
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << where << ": nothing has the focus";
    QTest::keyClicks(target, text);
    QString now;
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        now = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(target->parentWidget()); combo != nullptr && combo->isEditable())
        now = combo->currentText();
    else if (auto* comboItself = qobject_cast<QComboBox*>(target); comboItself != nullptr && comboItself->isEditable())
        now = comboItself->currentText();
    EXPECT_TRUE(now.endsWith(text)) << where << ": typing reached " << target->metaObject()->className() << " \""
                                    << target->objectName().toStdString() << "\", which now reads \""
                                    << now.toStdString() << "\"";
}

void Click(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    if (at.x() < 0)
        at = widget->rect().center();
    if (QApplication::activePopupWidget() == nullptr)
        Activate(widget->window());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Opens the combo box's list by a click and chooses the first entry that
// contains the text with the arrow keys and Enter. (A click on the entry
// was at times not taken on a loaded machine, the list staying open: the
// list ignores a release for a while after the click that opened it, and
// how long that lasts depends on when its timer runs. The keys choose the
// same way every time.)
void PickInCombo(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    Click(combo);
    ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, 10000)) << "the list did not open";
    for (int i = 0; i < combo->count(); ++i) {
        if (!combo->itemText(i).contains(text))
            continue;
        QAbstractItemView* view = combo->view();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        for (int step = 0; step <= combo->count() && view->currentIndex().row() != i; ++step)
            QTest::keyClick(view, view->currentIndex().row() < i ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(view->currentIndex().row(), i) << "the arrows did not reach " << text.toStdString();
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 10000));
        EXPECT_EQ(combo->currentIndex(), i);
        return;
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// The child of that name the user sees (hidden pages have their own).
template <typename T = QWidget>
T* Find(QWidget* in, const char* name)
{
    T* found = nullptr;
    if (in != nullptr)
        for (T* candidate : in->findChildren<T*>(QString::fromLatin1(name)))
            if (found == nullptr || (!found->isVisibleTo(in) && candidate->isVisibleTo(in)))
                found = candidate;
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QAbstractButton* ButtonWithText(QWidget* in, const QString& text)
{
    for (QAbstractButton* button : in->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == text)
            return button;
    ADD_FAILURE() << "no visible button " << text.toStdString();
    return nullptr;
}

// Runs `step` once a modal window other than the one active now is up,
// inside that window's own event loop (the call that opens it blocks).
struct ModalStep {
    std::function<void(QWidget*)> step;
    bool ran = false;
    QTimer* timer = nullptr;
};

// Steps still waiting; a test that ends stops them, so that none acts on a
// window of the next test.
std::vector<QTimer*> g_waiting;

// The modal windows a step is acting on now (a step may open another
// modal window from inside its own, so they nest).
std::vector<QWidget*> g_actedOn;

void StopWaitingSteps()
{
    for (QTimer* timer : g_waiting)
        delete timer;
    g_waiting.clear();
    g_actedOn.clear();
}

std::shared_ptr<ModalStep> WhenModal(std::function<void(QWidget*)> step, bool messageBoxOnly = false)
{
    auto state = std::make_shared<ModalStep>();
    state->step = std::move(step);
    QWidget* before = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, state, before, messageBoxOnly] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == before || !modal->isVisible())
            return;
        if (messageBoxOnly && qobject_cast<QMessageBox*>(modal) == nullptr)
            return;
        QApplication::processEvents();
        timer->stop();
        std::erase(g_waiting, timer);
        timer->deleteLater();
        state->ran = true;
        g_actedOn.push_back(modal);
        state->step(modal);
        // Only compared: the window may be gone by now.
        std::erase(g_actedOn, modal);
    });
    g_waiting.push_back(timer);
    state->timer = timer;
    timer->start();
    return state;
}

// Stops a step that has not run (its window never came).
void Cancel(const std::shared_ptr<ModalStep>& state)
{
    if (state->ran || state->timer == nullptr)
        return;
    std::erase(g_waiting, state->timer);
    delete state->timer;
    state->timer = nullptr;
}

// The message boxes the walk met: their text, parent and where they stood.
struct SeenBox {
    QString text;
    QString defaultButton;
    bool parented = false;
    bool overItsWindow = false;
};

// Answers the next message box with Enter, as a user who reads it and
// presses Enter does; records what it saw.
std::shared_ptr<ModalStep> EnterOnBox(std::vector<SeenBox>& seen, const QString& shot)
{
    return WhenModal([&seen, shot](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "expected a message box, got " << modal->metaObject()->className();
        SeenBox entry;
        entry.text = uitest::MessageAsRead(box);
        // What is read, shown and copied is that text.
        for (const QString& problem : uitest::MessageBoxProblems(box, entry.text))
            ADD_FAILURE() << "message box: " << problem.toStdString();
        if (QAbstractButton* def = box->defaultButton())
            entry.defaultButton = def->text().remove(QLatin1Char('&'));
        const QWidget* owner = box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr;
        entry.parented = owner != nullptr && owner->isVisible();
        entry.overItsWindow = owner != nullptr && owner->frameGeometry().contains(box->frameGeometry().center()) &&
                              owner->windowHandle() != nullptr && owner->windowHandle()->isExposed();
        seen.push_back(entry);
        Shoot(box, shot);
        Press(Qt::Key_Return);
    }, true);
}

void WriteLog(const std::string& path)
{
    std::ofstream log(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 40; ++i)
        log << "10.0.0." << (i % 7 + 1) << " - - [12/Mar/2024:10:" << (10 + i % 40)
            << ":00 +0000] \"GET /page" << (i % 5) << ".html HTTP/1.1\" 200 " << (100 + i)
            << " \"-\" \"Mozilla/5.0\"\n";
}

// ---------------------------------------------------------------- Tab order and mnemonics

QString Describe(const QWidget* widget)
{
    if (widget == nullptr)
        return QStringLiteral("(nothing)");
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    return text.isEmpty() ? name : name + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// What a user can reach by Tab in the window as it stands: shown, enabled
// and taking the focus by Tab. Of a group of radio buttons Tab reaches the
// checked one only (the arrows move within the group).
std::vector<QWidget*> Reachable(QWidget* window)
{
    std::vector<QWidget*> widgets;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr || !w->isVisible() ||
            !w->isEnabled() || w->window() != window)
            continue;
        widgets.push_back(w);
    }
    return widgets;
}

// What one Tab stop is: a control, or a group of radio buttons, which Tab
// reaches at its checked button (the arrows move within it).
const QObject* Stop(QWidget* w)
{
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        if (radio->group() != nullptr)
            return radio->group();
        if (radio->autoExclusive())
            return radio->parentWidget();
    }
    return w;
}

QRect WindowRect(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Walks Tab round the window until the focus comes back where it started,
// then Shift+Tab round again. The problems found, one a line.
QStringList TabWalkProblems(QWidget* window)
{
    QStringList problems;
    Activate(window);
    QWidget* start = QApplication::focusWidget();
    const std::vector<QWidget*> expected = Reachable(window);
    if (start == nullptr || start->window() != window) {
        problems << QStringLiteral("nothing in the window has the focus");
        return problems;
    }
    const std::size_t limit = expected.size() * 2 + 4;
    std::vector<QWidget*> forward;
    int sections = 0;
    for (std::size_t i = 0; i < limit + 12; ++i) {
        Press(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now->window() != window) {
            problems << QStringLiteral("Tab left the window for ") + Describe(now);
            return problems;
        }
        if (!now->isVisible() || !now->isEnabled())
            problems << QStringLiteral("Tab stops on a control the user cannot see or use: ") + Describe(now);
        if (now == start)
            break;
        // A date or time field takes Tab for its next part first.
        if (!forward.empty() && forward.back() == now) {
            if (qobject_cast<QDateTimeEdit*>(now) != nullptr && ++sections < 6)
                continue;
            problems << QStringLiteral("Tab does not move on from ") + Describe(now);
            break;
        }
        sections = 0;
        forward.push_back(now);
    }
    if (QApplication::focusWidget() != start)
        problems << QStringLiteral("Tab never comes back to ") + Describe(start);
    forward.insert(forward.begin(), start);
    std::vector<const QObject*> stops;
    for (QWidget* w : forward)
        stops.push_back(Stop(w));
    std::vector<const QObject*> expectedStops;
    for (QWidget* w : expected)
        if (std::find(expectedStops.begin(), expectedStops.end(), Stop(w)) == expectedStops.end())
            expectedStops.push_back(Stop(w));
    for (QWidget* w : expected) {
        const auto times = std::count(stops.begin(), stops.end(), Stop(w));
        if (times != 1)
            problems << QStringLiteral("Tab reaches %1 %2 times").arg(Describe(w)).arg(times);
    }
    for (QWidget* w : forward) {
        if (std::find(expectedStops.begin(), expectedStops.end(), Stop(w)) == expectedStops.end())
            problems << QStringLiteral("Tab stops on ") + Describe(w) + QStringLiteral(", which is not shown or used");
        else if (auto* radio = qobject_cast<QRadioButton*>(w); radio != nullptr && !radio->isChecked() &&
                 std::any_of(expected.begin(), expected.end(), [&](QWidget* other) {
                     auto* sibling = qobject_cast<QRadioButton*>(other);
                     return sibling != nullptr && Stop(sibling) == Stop(w) && sibling->isChecked();
                 }))
            problems << QStringLiteral("Tab enters its group at ") + Describe(w) + QStringLiteral(", not at the checked one");
    }
    if (!problems.isEmpty())
        return problems;

    // Visual order: from the first control in reading order, Tab never goes
    // back up within a column nor back left within a line.
    const auto first = std::min_element(forward.begin(), forward.end(), [](QWidget* a, QWidget* b) {
        const QRect ra = WindowRect(a), rb = WindowRect(b);
        return std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left());
    });
    std::rotate(forward.begin(), first, forward.end());
    for (std::size_t i = 1; i < forward.size(); ++i) {
        const QRect a = WindowRect(forward[i - 1]), b = WindowRect(forward[i]);
        const bool sameColumn = b.left() <= a.right() && a.left() <= b.right();
        const bool sameLine = b.top() <= a.bottom() && a.top() <= b.bottom();
        if ((sameColumn && b.bottom() < a.top()) || (sameLine && b.right() < a.left()))
            problems << QStringLiteral("Tab goes back from %1 to %2").arg(Describe(forward[i - 1]), Describe(forward[i]));
    }

    // Shift+Tab goes the same way backwards.
    std::vector<QWidget*> backward;
    QWidget* from = QApplication::focusWidget();
    for (std::size_t i = 0; i < limit + 12; ++i) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        if (!backward.empty() && backward.back() == now && qobject_cast<QDateTimeEdit*>(now) != nullptr)
            continue;
        backward.push_back(now);
        if (now == from || now == nullptr || now->window() != window)
            break;
    }
    std::vector<QWidget*> cycle(forward);
    const auto at = std::find(cycle.begin(), cycle.end(), from);
    std::rotate(cycle.begin(), at, cycle.end());
    std::vector<QWidget*> reversed(cycle.rbegin(), cycle.rend());
    if (backward != reversed) {
        QStringList names;
        for (QWidget* w : backward)
            names << Describe(w);
        problems << QStringLiteral("Shift+Tab goes ") + names.join(QStringLiteral(" -> "));
    }
    return problems;
}

// The underlined letter of a caption ("&Next >" -> 'N'), or none.
QChar Mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

// The standard button of a dialog's button row that the button is, whose
// caption the platform theme gives; NoButton for the others. A wizard's
// Cancel and Help take the captions of a button row's (the program copies
// them).
QDialogButtonBox::StandardButton StandardButtonOf(QAbstractButton* button)
{
    for (QWidget* p = button->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
        if (auto* row = qobject_cast<QDialogButtonBox*>(p))
            return row->standardButton(button);
    if (auto* wizard = qobject_cast<QWizard*>(button->window())) {
        if (button == wizard->button(QWizard::CancelButton))
            return QDialogButtonBox::Cancel;
        if (button == wizard->button(QWizard::HelpButton))
            return QDialogButtonBox::Help;
    }
    return QDialogButtonBox::NoButton;
}

// The letters the desktops' themes underline in the captions of standard
// buttons, which the platform of the test may show without: the GNOME
// theme's (also under QT_QPA_PLATFORMTHEME=gtk3) "&OK", "&Cancel", "&Close"
// and "&Save", KDE's "&Help" and "&Apply", and everyone's "&Yes" and "&No".
// A page letter that is one of these would mean two things on a desktop.
QChar ThemeMnemonic(QDialogButtonBox::StandardButton button)
{
    switch (button) {
    case QDialogButtonBox::Ok: return QLatin1Char('O');
    case QDialogButtonBox::Cancel: return QLatin1Char('C');
    case QDialogButtonBox::Close: return QLatin1Char('C');
    case QDialogButtonBox::Save: return QLatin1Char('S');
    case QDialogButtonBox::Help: return QLatin1Char('H');
    case QDialogButtonBox::Apply: return QLatin1Char('A');
    case QDialogButtonBox::Yes: return QLatin1Char('Y');
    case QDialogButtonBox::No: return QLatin1Char('N');
    default: return QChar();
    }
}

// Every underlined letter the window shows, with what it belongs to; a
// standard button has the letter the platform theme gives it and the one a
// desktop theme gives it.
std::map<QChar, QStringList> Mnemonics(QWidget* window, bool withDesktopLetters = true)
{
    std::map<QChar, QStringList> letters;
    auto add = [&](const QString& text) {
        if (const QChar letter = Mnemonic(text); !letter.isNull())
            letters[letter] << QString(text).remove(QLatin1Char('&'));
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(button->text());
            const QChar desktop = withDesktopLetters ? ThemeMnemonic(StandardButtonOf(button)) : QChar();
            if (!desktop.isNull() && desktop != Mnemonic(button->text()))
                letters[desktop] << QString(button->text()).remove(QLatin1Char('&')) +
                                        QStringLiteral(" (as a desktop captions it)");
        } else if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy() != nullptr)
            add(label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            add(group->title());
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < bar->count(); ++i)
                add(bar->tabText(i));
    }
    return letters;
}

QStringList MnemonicClashes(QWidget* window)
{
    QStringList clashes;
    for (const auto& [letter, owners] : Mnemonics(window))
        if (owners.size() > 1)
            clashes << QStringLiteral("Alt+%1: %2").arg(letter, owners.join(QStringLiteral(", ")));
    return clashes;
}

// ---------------------------------------------------------------- clipped and overlapping widgets

// The folder of the pictures of every layout the walk checks: the one
// NVL_LAYOUT_SHOTS names, else "layouts" in the walk's picture folder.
QString LayoutShotFolder()
{
    if (const char* chosen = std::getenv("NVL_LAYOUT_SHOTS"); chosen != nullptr && *chosen != '\0')
        return QString::fromLocal8Bit(chosen);
    return ShotFolder() + QStringLiteral("/layouts");
}

// A widget as a report names it: class, name and what it reads.
QString Named(const QWidget* widget)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        text = group->title();
    text.remove(QLatin1Char('&'));
    if (text.size() > 40)
        text = text.left(37) + QStringLiteral("...");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char(' ') + widget->objectName();
    return text.isEmpty() ? name : name + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// The parts of a composite control (a combo box's field, a scroll area's
// viewport and bars, a tab bar's arrows, a spin box's field) are laid out by
// the control itself, and scrolled contents may stand beyond their view.
bool PartOfAControl(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* p = widget->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) != nullptr || qobject_cast<const QAbstractScrollArea*>(p) != nullptr ||
            qobject_cast<const QTabBar*>(p) != nullptr || qobject_cast<const QAbstractSpinBox*>(p) != nullptr ||
            qobject_cast<const QLineEdit*>(p) != nullptr)
            return true;
    return false;
}

// Every labelled control the window shows takes a letter: a check box, a
// radio button, a button (but the standard ones of a button row, which the
// desktop's theme letters), a checkable group, and a label that names a
// field; a one-line label that reads as a field's name (it ends in ':')
// names its field (a wrapped text is an explanation). A group of radio
// buttons longer than the letters a page can spare is one stop that the
// arrows move through. What lacks one, one a line.
QStringList UnletteredControls(QWidget* window)
{
    QStringList missing;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window || PartOfAControl(w, window))
            continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (StandardButtonOf(button) != QDialogButtonBox::NoButton || qobject_cast<QToolButton*>(w) != nullptr)
                continue;
            if (auto* radio = qobject_cast<QRadioButton*>(w);
                radio != nullptr && radio->group() != nullptr && radio->group()->buttons().size() > 12)
                continue;
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->buddy() == nullptr) {
                if (!label->wordWrap() && label->text().trimmed().endsWith(QLatin1Char(':')))
                    missing << Named(label) + QStringLiteral(" names a field it is not the buddy of");
                continue;
            }
            text = label->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(w); group != nullptr && group->isCheckable()) {
            text = group->title();
        }
        if (!text.isEmpty() && Mnemonic(text).isNull())
            missing << Named(w) + QStringLiteral(" has no letter");
    }
    // A text that stands right over a list (and names no other field)
    // names the list: its letter reaches the list.
    for (QAbstractItemView* list : window->findChildren<QAbstractItemView*>()) {
        if (!list->isVisible() || list->window() != window || PartOfAControl(list, window))
            continue;
        const QRect listAt(list->mapTo(window, QPoint(0, 0)), list->size());
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->window() != window || label->text().isEmpty() ||
                (label->buddy() != nullptr && label->buddy() != list))
                continue;
            const QRect labelAt(label->mapTo(window, QPoint(0, 0)), label->size());
            const bool over = labelAt.bottom() < listAt.top() && listAt.top() - labelAt.bottom() <= 16 &&
                              labelAt.right() > listAt.left() && labelAt.left() < listAt.right();
            if (over && (label->buddy() != list || Mnemonic(label->text()).isNull()))
                missing << Named(label) + QStringLiteral(" names ") + Named(list) +
                               QStringLiteral(", but no letter of it reaches the list");
        }
    }
    return missing;
}

// The letters of the window as a keyboard user meets them, with a desktop's
// letters of its standard buttons: "A Add..., C Cancel, ...".
QString LetterLine(QWidget* window)
{
    QStringList parts;
    for (const auto& [letter, owners] : Mnemonics(window))
        parts << QString(letter) + QLatin1Char(' ') + owners.join(QStringLiteral(" + "));
    return parts.join(QStringLiteral(", "));
}

// What a widget needs to show its text or items whole: a word-wrapped label
// the height of its lines at the width it has; a field, a box or a button
// the height of its text; nothing smaller than the least size it asks for.
QSize Needed(const QWidget* widget)
{
    QSize needed = widget->minimumSizeHint().expandedTo(widget->minimumSize());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() && label->pixmap().isNull())
            return QSize(0, 0);
        if (label->wordWrap() || label->hasHeightForWidth())
            return QSize(0, label->heightForWidth(label->width()));
        return label->sizeHint().expandedTo(widget->minimumSize());
    }
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr)
        return widget->sizeHint().expandedTo(needed);
    // A list or a text box scrolls its contents: it needs the size the page
    // gave it (a fixed height included), else the least size it asks for.
    if (qobject_cast<const QAbstractScrollArea*>(widget) != nullptr) {
        const QSize hint = widget->minimumSizeHint();
        const QSize chosen = widget->minimumSize();
        return QSize(chosen.width() > 0 ? chosen.width() : hint.width(),
                     chosen.height() > 0 ? chosen.height() : hint.height());
    }
    if (qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr)
        needed.setHeight(std::max(needed.height(), widget->sizeHint().height()));
    return needed;
}

bool CheckedForSize(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) != nullptr || qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(widget) != nullptr ||
           qobject_cast<const QGroupBox*>(widget) != nullptr || qobject_cast<const QTabWidget*>(widget) != nullptr;
}

// A row of tabs shows every caption whole: no arrows to scroll it, every
// tab inside the bar and as wide as its caption and the tab's margins.
QStringList TabBarProblems(const QTabBar* bar)
{
    QStringList problems;
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
        if (arrow->isVisible()) {
            problems << Named(bar) + QStringLiteral(" scrolls its tabs");
            break;
        }
    const QFontMetrics metrics(bar->font());
    const int margins = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int index = 0; index < bar->count(); ++index) {
        if (!bar->isTabVisible(index))
            continue;
        const QRect tab = bar->tabRect(index);
        const int needed = metrics.size(Qt::TextShowMnemonic, bar->tabText(index)).width() + margins;
        if (!bar->rect().contains(tab) || tab.width() < needed)
            problems << QStringLiteral("tab \"%1\" is cut: %2 wide at %3 in a bar %4 wide, needs %5")
                            .arg(bar->tabText(index).remove(QLatin1Char('&')))
                            .arg(tab.width()).arg(tab.x()).arg(bar->width()).arg(needed);
    }
    return problems;
}

// Every shown widget of the window that is smaller than it needs, stands
// out of its parent, or covers a shown sibling; every row of tabs that does
// not show each caption whole, and every wrapped example that may break
// inside a value or has a value too wide for its line.
QStringList LayoutProblems(QWidget* window)
{
    QStringList problems;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window || PartOfAControl(w, window))
            continue;
        const QRect at = w->geometry();
        if (QWidget* parent = w->parentWidget(); parent != nullptr && !parent->rect().contains(at))
            problems << QStringLiteral("%1 at %2,%3 %4x%5 stands out of %6 (%7x%8)")
                            .arg(Named(w)).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                            .arg(Named(parent)).arg(parent->width()).arg(parent->height());
        if (CheckedForSize(w)) {
            const QSize needed = Needed(w);
            if (at.width() < needed.width() || at.height() < needed.height())
                problems << QStringLiteral("%1 is %2x%3, needs %4x%5")
                                .arg(Named(w)).arg(at.width()).arg(at.height())
                                .arg(needed.width()).arg(needed.height());
        }
        if (const auto* bar = qobject_cast<const QTabBar*>(w))
            problems << TabBarProblems(bar);
        if (const auto* label = qobject_cast<const QLabel*>(w); label != nullptr && label->wordWrap())
            for (const QString& problem : uitest::ExampleBreakProblems(
                     label->text(), label->font(), label->contentsRect().width() - 2 * label->margin()))
                problems << Named(label) + QStringLiteral(": ") + problem;
        // A text that lays out its lines itself shows the text as written
        // with line breaks, never inside a value where it fits on a line.
        if (const auto* label = qobject_cast<const QLabel*>(w); label != nullptr && !label->wordWrap())
            if (const auto* laidOut = dynamic_cast<const CLaidOutLabel*>(label))
                for (const QString& problem :
                     uitest::ShownLineProblems(laidOut, laidOut->WrittenText(), laidOut->Values()))
                    problems << Named(label) + QStringLiteral(": ") + problem;
        // A path or URL in a wrapped text is never broken inside either.
        if (const auto* label = qobject_cast<const QLabel*>(w); label != nullptr && label->wordWrap())
            for (const QString& problem : uitest::ValueBreakProblems(
                     label->text(), label->font(), label->contentsRect().width() - 2 * label->margin()))
                problems << Named(label) + QStringLiteral(": ") + problem;
        // A read-only text box holds a log line: it shows it whole, with no
        // scroll bar, and breaks it only between its fields.
        if (const auto* box = qobject_cast<const QPlainTextEdit*>(w); box != nullptr && box->isReadOnly()) {
            if (box->verticalScrollBar()->maximum() > 0)
                problems << Named(box) + QStringLiteral(" shows %1 of its lines, the rest behind a scroll bar")
                                             .arg(box->verticalScrollBar()->pageStep());
            const int margin = static_cast<int>(box->document()->documentMargin());
            for (const QString& problem :
                 uitest::LineBreakProblems(box->document(), box->viewport()->width() - 2 * margin))
                problems << Named(box) + QStringLiteral(": ") + problem;
        }
        // Widgets a layout places stand side by side, never on each other.
        if (w->layout() == nullptr)
            continue;
        std::vector<QWidget*> placed;
        for (QObject* child : w->children()) {
            auto* cw = qobject_cast<QWidget*>(child);
            if (cw != nullptr && cw->isVisible() && !cw->isWindow() && w->layout()->indexOf(cw) >= 0)
                placed.push_back(cw);
        }
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                if (const QRect both = placed[i]->geometry() & placed[j]->geometry(); !both.isEmpty())
                    problems << QStringLiteral("%1 and %2 overlap by %3x%4")
                                    .arg(Named(placed[i]), Named(placed[j]))
                                    .arg(both.width()).arg(both.height());
    }
    return problems;
}

// Resizes a window and lets it lay itself out.
void ResizeWindow(QWidget* window, QSize size)
{
    window->resize(size);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The layout check of a window at the size it stands at and at the smallest
// size it allows, with a picture of each; the window comes back as it was.
// (A run with NVL_UI_FONT_POINTS set makes the same checks with a larger
// font, its pictures in a folder of their own.)
void CheckLayout(QWidget* window, const QString& name, QStringList& report)
{
    QString folder = LayoutShotFolder();
    if (const char* points = std::getenv("NVL_UI_FONT_POINTS"); points != nullptr && *points != '\0')
        folder += QStringLiteral("-%1pt").arg(QString::fromLocal8Bit(points));
    QDir().mkpath(folder);
    const QString file = QString(name).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QSize original = window->size();
    auto check = [&](const QString& state, const QString& suffix) {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        for (const QString& problem : LayoutProblems(window))
            report << name + QStringLiteral(" (") + state + QStringLiteral("): ") + problem;
        const QString shot = folder + QLatin1Char('/') + file + suffix + QStringLiteral(".png");
        EXPECT_TRUE(window->grab().save(shot, "PNG")) << shot.toStdString();
    };
    check(QStringLiteral("as it stands"), QString());
    ResizeWindow(window, window->minimumSize());
    check(QStringLiteral("smallest"), QStringLiteral("-smallest"));
    ResizeWindow(window, original);
}

// The letters of every page and dialog the walks check, by the name the
// walk gives it: each letter a keyboard user can press there, the letters a
// desktop's theme gives the standard buttons included.
const std::map<QString, QString>& LetterTable()
{
    static const std::map<QString, QString> table = {
        {QStringLiteral("Analysis Settings, Date && Time"), QStringLiteral("CDEFHMOUWY")},
        {QStringLiteral("Analysis Settings, Files"), QStringLiteral("CHLNOPQ")},
        {QStringLiteral("Analysis Settings, Processing"), QStringLiteral("CHORS")},
        {QStringLiteral("Apache Log Format"), QStringLiteral("ACDHLOPS")},
        {QStringLiteral("Apache Log Format, Custom"), QStringLiteral("ACDHLOPS")},
        {QStringLiteral("Change Report Items"), QStringLiteral("BCDMNOSW")},
        {QStringLiteral("Chart Properties"), QStringLiteral("CNO")},
        {QStringLiteral("DNS reminder"), QStringLiteral("DNY")},
        {QStringLiteral("Dashboard"), QStringLiteral("ACDHIOSUW")},
        {QStringLiteral("Dashboard, Report Item"), QStringLiteral("CHIO")},
        {QStringLiteral("FTP Settings"), QStringLiteral("CHOPRSUVW")},
        {QStringLiteral("Goal"), QStringLiteral("CFHNOQS")},
        {QStringLiteral("Landing Page"), QStringLiteral("CFHLNOPQSV")},
        {QStringLiteral("Log Location"), QStringLiteral("CHLMOPRT")},
        {QStringLiteral("Log Location, FTP"), QStringLiteral("CHILMORSTUVW")},
        {QStringLiteral("Log Location, HTTP"), QStringLiteral("CHLMORTUW")},
        {QStringLiteral("Mail Contents"), QStringLiteral("ACDHMOS")},
        {QStringLiteral("New Filter"), QStringLiteral("CHN")},
        {QStringLiteral("New Filter, Multiple (Hits)"), QStringLiteral("ACDEFHIMP")},
        {QStringLiteral("New Filter, Multiple (Hits), New Criteria"), QStringLiteral("CHN")},
        {QStringLiteral("New Filter, Multiple (Hits), New Criteria, value"), QStringLiteral("BCFHILQ")},
        {QStringLiteral("New Filter, Multiple (Visitors)"), QStringLiteral("ACDEFHIMP")},
        {QStringLiteral("New Filter, Multiple (Visitors), New Criteria"), QStringLiteral("CHN")},
        {QStringLiteral("New Filter, Multiple (Visitors), New Criteria, value"), QStringLiteral("BCFHILQ")},
        {QStringLiteral("New Filter, Spider chosen"), QStringLiteral("CHN")},
        {QStringLiteral("New Filter, value"), QStringLiteral("BCFHL")},
        {QStringLiteral("New Filter, value, Browser"), QStringLiteral("BCFHLV")},
        {QStringLiteral("New Filter, value, Country"), QStringLiteral("BCEFHLS")},
        {QStringLiteral("New Filter, value, Day of week"), QStringLiteral("ABCFHLMRSTUW")},
        {QStringLiteral("New Filter, value, Device type"), QStringLiteral("BCDFHLMT")},
        {QStringLiteral("New Filter, value, File"), QStringLiteral("BCFHILQ")},
        {QStringLiteral("New Filter, value, Method"), QStringLiteral("ABCDEFGHILOPTU")},
        {QStringLiteral("New Filter, value, Query"), QStringLiteral("ABCFHIV")},
        {QStringLiteral("New Filter, value, Visitors by the specified search engine/phrase"), QStringLiteral("ABCFHPT")},
        {QStringLiteral("Paid Search And Goals, Goals"), QStringLiteral("ACDEGHMO")},
        {QStringLiteral("Paid Search And Goals, Landing Pages"), QStringLiteral("ACDEHLMO")},
        {QStringLiteral("Report Contents"), QStringLiteral("ACHLOPSW")},
        {QStringLiteral("Report Destination"), QStringLiteral("BCFHLOPSUV")},
        {QStringLiteral("Report Format, CSV"), QStringLiteral("CGHLOT")},
        {QStringLiteral("Report Format, HTML"), QStringLiteral("ACEGHILMOSTY")},
        {QStringLiteral("Report Format, PDF"), QStringLiteral("CGHLMOPRTZ")},
        {QStringLiteral("Table Properties"), QStringLiteral("BCILNOS")},
        {QStringLiteral("Table Properties, data"), QStringLiteral("CDNO")},
        {QStringLiteral("Tracked File"), QStringLiteral("CFO")},
        {QStringLiteral("Web-server Users"), QStringLiteral("CHOU")},
        {QStringLiteral("actionAbout"), QStringLiteral("EOW")},
        {QStringLiteral("actionLanguage"), QStringLiteral("COR")},
        {QStringLiteral("message, end of analysis, FTP"), QStringLiteral("O")},
        {QStringLiteral("message, end of analysis, FTP, data folder"), QStringLiteral("O")},
        {QStringLiteral("message, end of analysis, no logs"), QStringLiteral("O")},
        {QStringLiteral("message, end of analysis, FTP, blanks"), QStringLiteral("O")},
        {QStringLiteral("message, end of analysis, log with blanks"), QStringLiteral("O")},
        {QStringLiteral("message, report that cannot open"), QStringLiteral("O")},
        {QStringLiteral("message, report with blanks that cannot open"), QStringLiteral("O")},
        {QStringLiteral("sheet, Filters"), QStringLiteral("ACDEHMO")},
        {QStringLiteral("sheet, General"), QStringLiteral("ACDEHILMORSZ")},
        {QStringLiteral("sheet, Log Files, FTP"), QStringLiteral("CGHIKLMORSTUVW")},
        {QStringLiteral("sheet, Log Files, HTTP"), QStringLiteral("CGHKLMORTUW")},
        {QStringLiteral("sheet, Log Files, Local file"), QStringLiteral("CGHKLMOPRT")},
        {QStringLiteral("sheet, Log Files, Multiple"), QStringLiteral("ACDEGHKLMOV")},
        {QStringLiteral("sheet, Report, E-mail"), QStringLiteral("CEFGHMNORSTUVZ")},
        {QStringLiteral("sheet, Report, FTP"), QStringLiteral("CEFGHLNOPRSUVZ")},
        {QStringLiteral("sheet, Report, Local drive"), QStringLiteral("BCFGHLNOPRSUVZ")},
        {QStringLiteral("sheet, Report, Multiple"), QStringLiteral("ACDEGHLMNORSZ")},
        {QStringLiteral("sheet, Report, Web server"), QStringLiteral("CDEGHMNOSYZ")},
        {QStringLiteral("sheet, Time Range, All activity"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, Last <n> full days"), QStringLiteral("CDHLOR")},
        {QStringLiteral("sheet, Time Range, Last <n> full months"), QStringLiteral("CDHLOR")},
        {QStringLiteral("sheet, Time Range, Last <n> full quarters"), QStringLiteral("CDHLOR")},
        {QStringLiteral("sheet, Time Range, Last <n> full weeks"), QStringLiteral("CDHLOR")},
        {QStringLiteral("sheet, Time Range, Last <n> full years"), QStringLiteral("CDHLOR")},
        {QStringLiteral("sheet, Time Range, Last <n> hours"), QStringLiteral("CDHLOR")},
        {QStringLiteral("sheet, Time Range, Last month"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, Last quarter"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, Last week"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, Last year"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, Specified time range"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, This month"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, This quarter"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, This week"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, This year"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, Today"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Time Range, Yesterday"), QStringLiteral("CDFHORT")},
        {QStringLiteral("sheet, Tracking"), QStringLiteral("ACDEFHMOTZ")},
        {QStringLiteral("wizard, General"), QStringLiteral("ACDEHILMNRSZ")},
        {QStringLiteral("wizard, Log Files, FTP"), QStringLiteral("BCFGHIKLMRSTUVW")},
        {QStringLiteral("wizard, Log Files, HTTP"), QStringLiteral("BCFGHKLMRTUW")},
        {QStringLiteral("wizard, Log Files, Local file"), QStringLiteral("BCFGHKLMPRT")},
        {QStringLiteral("wizard, Log Files, Multiple"), QStringLiteral("ABCDEFGHKLMV")},
    };
    return table;
}

// The window's letters are those of the table; each window's are written to
// letters.txt in the picture folder, with what each letter belongs to.
void CheckLetterTable(QWidget* window, const QString& name, QStringList& report)
{
    QString letters;
    for (const auto& [letter, owners] : Mnemonics(window))
        letters += letter;
    QDir().mkpath(ShotFolder());
    QFile file(ShotFolder() + QStringLiteral("/letters.txt"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((name + QLatin1Char('\t') + letters + QLatin1Char('\t') + LetterLine(window) + QLatin1Char('\n'))
                       .toUtf8());
    const auto listed = LetterTable().find(name);
    if (listed == LetterTable().end())
        report << name + QStringLiteral(": its letters %1 are not in the table (%2)").arg(letters, LetterLine(window));
    else if (listed->second != letters)
        report << name + QStringLiteral(": letters %1, the table says %2 (%3)")
                             .arg(letters, listed->second, LetterLine(window));
}

// The state of every choice the window shows: each check box and radio
// button on or off, each list item's check mark, by where it stands.
std::map<QString, int> ChoiceStates(QWidget* window)
{
    std::map<QString, int> states;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window)
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && button->isCheckable())
            states[Named(button)] = button->isChecked() ? 1 : 0;
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (view == nullptr || view->model() == nullptr)
            continue;
        const QAbstractItemModel* model = view->model();
        std::vector<QModelIndex> parents = {QModelIndex()};
        for (std::size_t i = 0; i < parents.size(); ++i) {
            for (int row = 0; row < model->rowCount(parents[i]); ++row) {
                const QModelIndex item = model->index(row, 0, parents[i]);
                const QVariant check = item.data(Qt::CheckStateRole);
                if (check.isValid())
                    states[Named(view) + QStringLiteral(" item \"") + item.data().toString() + QLatin1Char('"')] =
                        check.toInt();
                parents.push_back(item);
            }
        }
    }
    return states;
}

// Every label's letter, pressed with Alt: the focus goes to the label's
// field and no choice of the window changes (a check box or a radio button
// that is a label's field is not clicked). The focus comes back where it
// was. What went wrong, one a line.
QStringList LabelLetterProblems(QWidget* window)
{
    QStringList problems;
    QWidget* focused = QApplication::focusWidget();
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->isEnabled() || label->window() != window || label->buddy() == nullptr)
            continue;
        const QChar letter = Mnemonic(label->text());
        if (letter.isNull() || !label->buddy()->isVisible() || !label->buddy()->isEnabled())
            continue;
        Activate(window);
        const std::map<QString, int> before = ChoiceStates(window);
        Press(static_cast<Qt::Key>(letter.toUpper().unicode()), Qt::AltModifier);
        SettleClicks();
        const QString where = QStringLiteral("Alt+%1 of %2").arg(letter, Named(label));
        QWidget* now = QApplication::focusWidget();
        if (now != label->buddy() && !label->buddy()->isAncestorOf(now))
            problems << where + QStringLiteral(": the focus is on ") + Describe(now) + QStringLiteral(", not on ") +
                            Describe(label->buddy());
        const std::map<QString, int> after = ChoiceStates(window);
        for (const auto& [name, state] : before)
            if (const auto changed = after.find(name); changed != after.end() && changed->second != state)
                problems << where + QStringLiteral(": %1 changed from %2 to %3").arg(name).arg(state).arg(changed->second);
        // A screen reader gives the letter as the field's shortcut (Alt+L,
        // the letter in either case).
        if (qobject_cast<QComboBox*>(label->buddy()) != nullptr || qobject_cast<QLineEdit*>(label->buddy()) != nullptr ||
            qobject_cast<QAbstractSpinBox*>(label->buddy()) != nullptr ||
            qobject_cast<QPlainTextEdit*>(label->buddy()) != nullptr) {
            const QString shortcut = QKeySequence::mnemonic(label->text()).toString(QKeySequence::NativeText);
            QAccessibleInterface* field = QAccessible::queryAccessibleInterface(label->buddy());
            const QString given = field != nullptr ? field->text(QAccessible::Accelerator) : QString();
            if (given.compare(shortcut, Qt::CaseInsensitive) != 0)
                problems << where + QStringLiteral(": a screen reader gives \"%1\" as the shortcut of %2")
                                        .arg(given, Named(label->buddy()));
        }
    }
    if (focused != nullptr && focused->window() == window)
        focused->setFocus(Qt::OtherFocusReason);
    return problems;
}

// A character a screen reader would read that the text as written does not
// hold: a mark that only steers where lines break (a zero-width space, a
// word joiner, any other format character), a line separator, a no-break
// space.
bool HoldsLayoutMark(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) {
        return ch.category() == QChar::Other_Format || ch == QChar::LineSeparator || ch == QChar::Nbsp;
    });
}

// What a screen reader reads of every object the window shows (each shown
// control and the parts it presents, such as tabs, list rows and cells):
// its name, description, value, help and shortcut, and its text read
// character by character. Each that holds a layout mark, one a line.
QStringList ReadingProblems(QWidget* window)
{
    QStringList problems;
    const auto read = [&problems](QAccessibleInterface* object, const QString& who) {
        for (QAccessible::Text kind :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
              QAccessible::Accelerator})
            if (const QString text = object->text(kind); HoldsLayoutMark(text))
                problems << QStringLiteral("a screen reader reads \"%1\" of %2").arg(text, who);
        if (QAccessibleTextInterface* text = object->textInterface())
            if (const QString all = text->text(0, text->characterCount()); HoldsLayoutMark(all))
                problems << QStringLiteral("a screen reader reads \"%1\" of %2 by characters").arg(all, who);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(w);
        if (object == nullptr)
            continue;
        read(object, Named(w));
        // The parts that are no widgets of their own (at most a screenful).
        for (int i = 0; i < std::min(object->childCount(), 200); ++i) {
            QAccessibleInterface* part = object->child(i);
            if (part != nullptr && (part->object() == nullptr || !part->object()->isWidgetType()))
                read(part, Named(w) + QStringLiteral(" part %1").arg(i));
        }
    }
    if (QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(window))
        read(whole, Named(window));
    return problems;
}

// The checks on the window as it stands now; the problems, named after it.
void Audit(QWidget* window, const QString& name, QStringList& report)
{
    QApplication::processEvents();
    for (const QString& problem : ReadingProblems(window))
        report << name + QStringLiteral(": ") + problem;
    for (const QString& problem : TabWalkProblems(window))
        report << name + QStringLiteral(": ") + problem;
    for (const QString& clash : MnemonicClashes(window))
        report << name + QStringLiteral(": ") + clash;
    for (const QString& missing : UnletteredControls(window))
        report << name + QStringLiteral(": ") + missing;
    for (const QString& problem : LabelLetterProblems(window))
        report << name + QStringLiteral(": ") + problem;
    // A label greys with the field it names.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && label->window() == window && label->buddy() != nullptr &&
            label->buddy()->isVisible() && label->isEnabled() != label->buddy()->isEnabled())
            report << name + QStringLiteral(": %1 is %2 while %3 is not").arg(Named(label),
                                                                              label->isEnabled()
                                                                                  ? QStringLiteral("enabled")
                                                                                  : QStringLiteral("disabled"),
                                                                              Named(label->buddy()));
    CheckLetterTable(window, name, report);
    CheckLayout(window, name, report);
}

struct KeyboardWalk : ::testing::Test {
    nvltest::TempDir work;
    std::unique_ptr<QSettings> settings;
    CMessageBoxPrompt prompt;
    uitest::RecordingOpener opener;
    std::unique_ptr<CMainFrame> frame;
    std::string profiles;
    std::string log;
    std::vector<SeenBox> boxes;

    // A window that nobody answers would hold the test until ctest kills
    // it: once a modal window has stood for a while with no step acting on
    // it, the watchdog says which one and closes it. A step may take long
    // on a loaded machine; only a window left alone counts.
    QPointer<QWidget> unanswered;
    QElapsedTimer unansweredFor;
    std::unique_ptr<QTimer> watchdog;

    void SetUp() override
    {
        uitest::App();
        watchdog = std::make_unique<QTimer>();
        watchdog->setInterval(1000);
        QObject::connect(watchdog.get(), &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal != unanswered.data() ||
                std::find(g_actedOn.begin(), g_actedOn.end(), modal) != g_actedOn.end()) {
                unanswered = modal;
                unansweredFor.start();
                return;
            }
            if (unansweredFor.elapsed() < 30000)
                return;
            const auto* box = qobject_cast<QMessageBox*>(modal);
            ADD_FAILURE() << "left open: " << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\" "
                          << (box != nullptr ? box->text().toStdString() : std::string());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        });
        watchdog->start();
        g_options.PrepareDataFolder();
        // Every test has a fresh data folder, while the options copy the
        // shipped folders once per process: the copy is made here again
        // (the first test's was made just now).
        CopyShippedDataOnFirstStart();
        ASSERT_TRUE(FileExists(GetAppDataFolder("Template") + "Report.tpl"));
        g_options.ChartControlAllowed = false;
        profiles = GetAppDataFolder("Profiles");
        CreateFolderPath(profiles);
        for (const std::string& name : ListMatchingFiles(profiles + "*.pfl"))
            std::remove((profiles + name).c_str());
        log = work / "access.log";
        WriteLog(log);
        settings = std::make_unique<QSettings>(QString::fromStdString(work / "ui.conf"), QSettings::IniFormat);
        SetPromptService(&prompt);
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        frame.reset();
        g_mainWindow = nullptr;
        StopWaitingSteps();
        SetPromptService(nullptr);
    }

    void OpenWindow()
    {
        frame = std::make_unique<CMainFrame>(g_options, *settings, &opener);
        frame->SetProfileSheet([this](CProfile& profile, bool newProfile) {
            return ShowProfileSheet(profile, newProfile, g_options, frame.get());
        });
        g_mainWindow = frame.get();
        frame->resize(760, 420);
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        frame->List()->setFocus();
    }

    // A profile file as another program would drop it into the folder.
    void DropProfile(const std::string& file, const std::string& name)
    {
        CProfile profile;
        profile.Options = &g_options;
        profile.Name = name;
        profile.Domain = "example.com";
        profile.IndexFile = "index.html";
        profile.MainLogSource.FilePath = log;
        profile.MainReportDest.OutputFolder = work / "Report/";
        ASSERT_TRUE(profile.SaveAs(profiles + file));
    }

    int RowOf(const std::string& name) const
    {
        for (int row = 0; row < frame->Profiles().Count(); ++row)
            if (frame->Profiles().At(row).Name == name)
                return row;
        return -1;
    }
    std::string SelectedName() const
    {
        const int row = frame->SelectedRow();
        return row >= 0 ? frame->Profiles().At(row).Name : std::string("(nothing)");
    }
    void ClickRow(const std::string& name)
    {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        QTreeWidget* list = frame->List();
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        Click(list->viewport(), rect.center());
    }

    // Opens the menu by a click on the menu bar and clicks the command.
    void ChooseMenu(const QString& menuTitle, const char* action)
    {
        QMenuBar* bar = frame->menuBar();
        QAction* menuAction = nullptr;
        for (QAction* candidate : bar->actions())
            if (candidate->text() == menuTitle)
                menuAction = candidate;
        ASSERT_NE(menuAction, nullptr) << menuTitle.toStdString();
        Click(bar, bar->actionGeometry(menuAction).center());
        QMenu* menu = menuAction->menu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000));
        QAction* command = frame->Action(action);
        Click(menu, menu->actionGeometry(command).center());
    }
    // The context menu of a row, opened by a right click (through the
    // window, as the platform delivers it), and a command chosen by its
    // underlined letter.
    void ContextCommand(const std::string& name, Qt::Key letter)
    {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        QTreeWidget* list = frame->List();
        const QPoint at = list->viewport()->mapTo(frame.get(), list->visualItemRect(list->topLevelItem(row)).center());
        bool shown = false;
        QTimer::singleShot(100, [letter, &shown] {
            QWidget* popup = QApplication::activePopupWidget();
            shown = popup != nullptr;
            if (popup != nullptr)
                QTest::keyClick(popup, letter);
        });
        Activate(frame.get());
        QTest::mouseClick(frame->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        QTest::qWait(150);
        EXPECT_TRUE(shown) << "no context menu";
    }
};

// ---------------------------------------------------------------- new, copy, delete

TEST_F(KeyboardWalk, NewProfileByTypingThenCopyAndDeleteKeepTheSelectionSensible)
{
    OpenWindow();
    Shoot(frame.get(), "01-main-window-empty");

    // Ctrl+N, then type: the wizard's first field has the focus.
    QStringList wizardButtons[2];
    auto wizard = WhenModal([&](QWidget* sheet) {
        Shoot(sheet, "02-new-profile-general");
        for (int page = 0; page < 2; ++page) {
            // The buttons this page offers, left to right.
            auto* box = sheet->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            std::vector<QAbstractButton*> shown;
            for (QAbstractButton* button : box->buttons())
                if (button->isVisible())
                    shown.push_back(button);
            std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
            for (QAbstractButton* button : shown)
                wizardButtons[page] << (button->text().remove(QLatin1Char('&')) +
                                        (button->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
            if (page == 1)
                break;
            EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Profile Properties"));
            Press(Qt::Key_A, Qt::ControlModifier);
            Type(QStringLiteral("A typed site"), "profile name");
            Press(Qt::Key_Tab);
            Type(QStringLiteral("www.example.com"), "domain");
            Press(Qt::Key_Tab);
            Press(Qt::Key_A, Qt::ControlModifier);
            Type(QStringLiteral("index.html"), "index page");
            Press(Qt::Key_Return);   // Next >
            Shoot(sheet, "03-new-profile-log-files");
        }
        Type(QString::fromStdString(log), "log file");
        Press(Qt::Key_Return);       // Finish
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wizard->ran) << "Ctrl+N opened no dialog";
    EXPECT_EQ(wizardButtons[0].join(QStringLiteral(", ")), QStringLiteral("Next >, Cancel, Help"));
    EXPECT_EQ(wizardButtons[1].join(QStringLiteral(", ")), QStringLiteral("< Back, Finish, Cancel, Help"));
    ASSERT_EQ(frame->Profiles().Count(), 1);
    EXPECT_EQ(frame->Profiles().At(0).Name, "A typed site");
    EXPECT_EQ(frame->Profiles().At(0).Domain, "www.example.com");
    EXPECT_EQ(frame->Profiles().At(0).MainLogSource.FilePath, log);
    Shoot(frame.get(), "04-main-window-one-profile");

    // Copy from the context menu; OK by Enter. The copy is selected.
    auto copySheet = WhenModal([](QWidget* sheet) {
        Shoot(sheet, "05-copy-sheet");
        Press(Qt::Key_Return);
    });
    ContextCommand("A typed site", Qt::Key_C);
    ASSERT_TRUE(copySheet->ran) << "the context menu's Copy opened no sheet";
    ASSERT_EQ(frame->Profiles().Count(), 2);
    EXPECT_EQ(SelectedName(), "Copy of A typed site") << "the copy is not selected";
    Shoot(frame.get(), "06-main-window-copy-selected");

    // Delete by the key; Enter on the question keeps the profile.
    const std::string copyPath = frame->Profiles().At(RowOf("Copy of A typed site")).Path;
    auto keep = EnterOnBox(boxes, QStringLiteral("07-delete-question"));
    Press(Qt::Key_Delete);
    ASSERT_TRUE(keep->ran) << "Delete asked nothing";
    EXPECT_EQ(frame->Profiles().Count(), 2) << "Enter on the delete question deleted it";
    EXPECT_TRUE(FileExists(copyPath));

    // Yes by its letter deletes; the neighbour takes the selection.
    auto yes = WhenModal([](QWidget*) { Press(Qt::Key_Y); });
    Press(Qt::Key_Delete);
    ASSERT_TRUE(yes->ran);
    SettleClicks();
    EXPECT_EQ(frame->Profiles().Count(), 1);
    EXPECT_FALSE(FileExists(copyPath));
    EXPECT_EQ(SelectedName(), "A typed site") << "nothing selected after the delete";

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Delete the profile \"Copy of A typed site\"?"));
    EXPECT_EQ(boxes[0].defaultButton, QStringLiteral("No"));
    EXPECT_TRUE(boxes[0].parented && boxes[0].overItsWindow);
}

// ---------------------------------------------------------------- refresh

TEST_F(KeyboardWalk, TheSelectionStaysOnItsProfileWhenARefreshAddsOneAboveIt)
{
    DropProfile("1.pfl", "Mango");
    DropProfile("2.pfl", "Peach");
    OpenWindow();
    ClickRow("Peach");
    ASSERT_EQ(SelectedName(), "Peach");

    DropProfile("3.pfl", "Apple");   // sorts above both
    ASSERT_TRUE(frame->RefreshProfileList());
    ASSERT_EQ(frame->Profiles().Count(), 3);
    EXPECT_EQ(SelectedName(), "Peach") << "the refresh moved the selection";
    Shoot(frame.get(), "10-main-window-after-refresh");

    // Delete now deletes what the user selected.
    auto yes = WhenModal([](QWidget*) { Press(Qt::Key_Y); });
    Press(Qt::Key_Delete);
    ASSERT_TRUE(yes->ran);
    SettleClicks();
    EXPECT_EQ(RowOf("Peach"), -1);
    EXPECT_GE(RowOf("Apple"), 0);
    EXPECT_GE(RowOf("Mango"), 0);
}

// ---------------------------------------------------------------- restore and clear cache

TEST_F(KeyboardWalk, EnterOnRestoreAndClearCacheQuestionsChangesNothing)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");

    // Edit (F2), General page: Clear Cache, Enter on the question.
    CProfile& shop = frame->Profiles().At(RowOf("Shop"));
    shop.CacheAnalysisResults = true;
    ASSERT_TRUE(shop.SaveAs(shop.Path));
    const std::string cache = shop.GetDefaultAnalysisCachePath();
    fs::create_directories(fs::path(cache).parent_path());
    std::ofstream(cache) << "cache";
    std::shared_ptr<ModalStep> clear;
    auto sheet = WhenModal([&](QWidget* dialog) {
        clear = EnterOnBox(boxes, QStringLiteral("20-clear-cache-question"));
        Click(Find<QPushButton>(dialog, "clearCacheButton"));
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    ASSERT_TRUE(clear && clear->ran) << "Clear Cache asked nothing";
    EXPECT_TRUE(FileExists(cache)) << "Enter on the Clear Cache question deleted the cache";

    // A backup to restore from (its message answered by Enter).
    const std::string archive = work / "settings.nvls";
    auto saved = EnterOnBox(boxes, QStringLiteral("21-backup-done"));
    ASSERT_TRUE(frame->BackupSettingsTo(archive));
    ASSERT_TRUE(saved->ran);

    // File > Restore..., the archive typed into the file dialog, Enter on
    // the warning: nothing is restored and the window stays.
    DropProfile("2.pfl", "Made after the backup");
    std::shared_ptr<ModalStep> warning;
    auto fileDialog = WhenModal([&](QWidget* dialog) {
        Shoot(dialog, "22-restore-file-dialog");
        Type(QString::fromStdString(archive), "restore file name");
        warning = EnterOnBox(boxes, QStringLiteral("23-restore-question"));
        Press(Qt::Key_Return);
    });
    ChooseMenu(QStringLiteral("&File"), "actionRestore");
    ASSERT_TRUE(fileDialog->ran) << "File > Restore... opened no file dialog";
    ASSERT_TRUE(warning && warning->ran) << "Restore asked nothing";
    EXPECT_TRUE(frame->isVisible()) << "Enter on the restore warning restored and closed the window";
    EXPECT_TRUE(FileExists(profiles + "2.pfl"));

    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text.left(63),
              QStringLiteral("Do you wish to remove cached analysis results for this profile?"));
    EXPECT_EQ(boxes[0].defaultButton, QStringLiteral("No"));
    EXPECT_EQ(boxes[2].text.left(45), QStringLiteral("Do you wish to restore the program settings?\n"));
    EXPECT_EQ(boxes[2].defaultButton, QStringLiteral("No"));
    for (const SeenBox& box : boxes)
        EXPECT_TRUE(box.parented && box.overItsWindow) << box.text.toStdString();
}

// ---------------------------------------------------------------- the profile pages

TEST_F(KeyboardWalk, EveryPageAndDialogTakesTypingAndOpeningContentsNodesChangesNoCheck)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    Shoot(frame.get(), "30-main-window");

    std::map<std::string, int> before;   // check state of every contents node
    std::map<std::string, int> after;
    auto sheet = WhenModal([&](QWidget* dialog) {
        // The name field has the focus at once.
        Press(Qt::Key_End);
        Type(QStringLiteral(" (edited)"), "Edit: profile name");
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        const char* const shots[] = {"31-edit-general", "32-edit-log-files", "33-edit-time-range",
                                     "34-edit-tracking", "35-edit-filters", "36-edit-report"};
        for (int index = 0; index < tabs->count(); ++index) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
            ASSERT_EQ(tabs->currentIndex(), index);
            Shoot(dialog, QString::fromLatin1(shots[index]));
        }

        // Report: the page keeps a margin from the tab's frame.
        QWidget* report = tabs->widget(tabs->count() - 1);
        const QRect page = report->rect();
        for (const char* name : {"destination", "folder", "browseButton"}) {
            QWidget* control = Find(report, name);
            const QRect at(control->mapTo(report, QPoint(0, 0)), control->size());
            EXPECT_GE(at.left() - page.left(), 4) << name << " touches the tab's left edge";
            EXPECT_GE(at.top() - page.top(), 4) << name << " touches the tab's top edge";
            EXPECT_GE(page.right() - at.right(), 4) << name << " touches the tab's right edge";
        }

        // Report > Customize... of the report contents: open every node by
        // its arrow; no check changes.
        auto* custom = Find<QAbstractButton>(report, "customContents");
        if (!custom->isChecked())
            Click(custom, QPoint(6, custom->height() / 2));
        auto contents = WhenModal([&](QWidget* pageDialog) {
            auto* tree = Find<QTreeWidget>(pageDialog, "contentsTree");
            auto* contentsPage = Find<CReportContentsPage>(pageDialog, "reportContentsPage");
            auto record = [&](std::map<std::string, int>& states) {
                for (ContentsTreeNode* node : contentsPage->Model().ItemNodes())
                    states[node->key] = node->checkState;
                std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
                    states["box:" + item->text(0).toStdString()] = item->checkState(0);
                    for (int i = 0; i < item->childCount(); ++i)
                        walk(item->child(i));
                };
                for (int i = 0; i < tree->topLevelItemCount(); ++i)
                    walk(tree->topLevelItem(i));
            };
            record(before);
            std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* item) {
                if (item->childCount() == 0)
                    return;
                tree->scrollToItem(item);
                QApplication::processEvents();
                const QRect rect = tree->visualItemRect(item);
                Click(tree->viewport(), QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
                EXPECT_TRUE(item->isExpanded()) << item->text(0).toStdString() << " did not open";
                for (int i = 0; i < item->childCount(); ++i)
                    open(item->child(i));
            };
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                open(tree->topLevelItem(i));
            Shoot(pageDialog, "37-report-contents-opened");
            record(after);
            Press(Qt::Key_Escape);
        });
        Click(Find<QPushButton>(report, "customizeContentsButton"));
        EXPECT_TRUE(contents->ran) << "Customize... opened nothing";

        // Tracking > Customize... > Landing Pages > Add...: the Landing Page
        // dialog types into its first field.
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(3).center());
        QWidget* tracking = tabs->currentWidget();
        auto* paid = Find<QAbstractButton>(tracking, "trackPaidSearch");
        if (!paid->isChecked())
            Click(paid, QPoint(6, paid->height() / 2));
        auto paidSheet = WhenModal([&](QWidget* paidDialog) {
            Shoot(paidDialog, "38-paid-search-and-goals");
            auto landing = WhenModal([](QWidget* landingDialog) {
                Shoot(landingDialog, "39-landing-page");
                Type(QStringLiteral("/offer.html"), "Landing Page dialog");
                Press(Qt::Key_Escape);
            });
            Click(Find<QPushButton>(paidDialog, "addButton"));
            EXPECT_TRUE(landing->ran) << "Add... opened no Landing Page dialog";
            Press(Qt::Key_Escape);
        });
        Click(Find<QPushButton>(tracking, "customizeButton"));
        EXPECT_TRUE(paidSheet->ran);

        // Filters > Add...: Spider, Next, and type the spider's name.
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(4).center());
        QWidget* filters = tabs->currentWidget();
        auto filterWizard = WhenModal([](QWidget* wizardDialog) {
            Shoot(wizardDialog, "40-new-filter");
            auto* spider = qobject_cast<QRadioButton*>(ButtonWithText(wizardDialog, QStringLiteral("Spider")));
            ASSERT_NE(spider, nullptr);
            Click(spider, QPoint(6, spider->height() / 2));
            Press(Qt::Key_Return);   // Next >
            QApplication::processEvents();
            Shoot(wizardDialog, "41-new-filter-spider");
            Type(QStringLiteral("Typedbot"), "Spider filter value");
            Press(Qt::Key_Escape);
        });
        Click(Find<QPushButton>(filters, "add"));
        EXPECT_TRUE(filterWizard->ran);

        // Report > Add... of a multiple destination.
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(5).center());
        PickInCombo(Find<QComboBox>(report, "destination"), QStringLiteral("ultiple"));
        auto destDialog = WhenModal([](QWidget* dialogDest) {
            Shoot(dialogDest, "42-report-destination");
            Type(QStringLiteral("typed"), "Report Destination dialog");
            Press(Qt::Key_Escape);
        });
        Click(Find<QPushButton>(report, "addButton"));
        EXPECT_TRUE(destDialog->ran) << "Add... opened no Report Destination dialog";

        Press(Qt::Key_Escape);   // the sheet: nothing is kept
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran) << "F2 opened no sheet";
    ASSERT_FALSE(before.empty());
    for (const auto& [key, state] : before)
        EXPECT_EQ(after[key], state) << "opening the tree changed the check of " << key;
}

// ---------------------------------------------------------------- analysis

TEST_F(KeyboardWalk, AnAnalysisAndItsErrorStayOverTheWindow)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    CProfile& shop = frame->Profiles().At(0);
    shop.MainLogSource.FilePath = log;
    shop.MainReportDest.OutputFolder = work / "Report/";
    shop.ShowGeneratedReport = true;
    ASSERT_TRUE(shop.SaveAs(shop.Path));
    ClickRow("Shop");
    // While it runs, its Cancel button holds the focus, and a screen reader
    // is told so.
    QString focusWhileRunning = QStringLiteral("(the window was not seen running)");
    QObject::connect(frame.get(), &CMainFrame::analysisStarting, [&focusWhileRunning](CAnalysisDlg* dialog) {
        QTimer::singleShot(50, dialog, [dialog, &focusWhileRunning] {
            Shoot(dialog, "50-analysis");
            if (!dialog->IsRunning())
                return;
            auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(cancel);
            focusWhileRunning = QApplication::focusWidget() != cancel ? Describe(QApplication::focusWidget())
                                : !read->state().focused           ? QStringLiteral("Cancel, not read as focused")
                                                                   : QStringLiteral("Cancel");
        });
    });
    Press(Qt::Key_F5);
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(focusWhileRunning, QStringLiteral("Cancel"));

    // A log that is not there: the message stands over the window.
    shop.MainLogSource.FilePath = work / "missing*.log";
    ASSERT_TRUE(shop.SaveAs(shop.Path));
    auto error = EnterOnBox(boxes, QStringLiteral("51-analysis-error"));
    Press(Qt::Key_F5);
    ASSERT_TRUE(error->ran);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdString("There are no log files to analyze\n\n" + work / "missing*.log" +
                                                    ": matches no file."));
    EXPECT_TRUE(boxes[0].parented && boxes[0].overItsWindow);

    // A launcher that fails once the run is over, while another program
    // had the focus: its box, which has no owner, stands over the window.
    {
        QWidget other;
        other.setWindowTitle(QStringLiteral("Another program"));
        other.resize(200, 100);
        other.show();
        Activate(&other);
    }
    QApplication::processEvents();
    auto late = EnterOnBox(boxes, QStringLiteral("52-late-open-failure"));
    GetPromptService().Ask(MakeOpenFailurePrompt("Open", "", work / "Report/Shop/index.htm", OpenResult::Failed),
                           nullptr);
    ASSERT_TRUE(late->ran);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].parented && boxes[1].overItsWindow);
}

// ---------------------------------------------------------------- Tab and mnemonics on every page

TEST_F(KeyboardWalk, TabReachesEveryShownControlInOrderAndNoLetterMeansTwoThings)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    QStringList report;

    // The wizard, both pages and every log location of the second.
    // A picture of the wizard with the focus on each of its buttons, reached by Tab.
    auto tabTo = [](QWidget* sheet, const char* button, const QString& shot) {
        QWidget* target = Find(sheet, button);
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
            Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), target) << "Tab never reaches " << button;
        Shoot(sheet, shot);
    };
    auto wizard = WhenModal([&](QWidget* sheet) {
        Audit(sheet, QStringLiteral("wizard, General"), report);
        tabTo(sheet, "nextButton", QStringLiteral("64-wizard-focus-next"));
        tabTo(sheet, "cancelButton", QStringLiteral("65-wizard-focus-cancel"));
        tabTo(sheet, "helpButton", QStringLiteral("66-wizard-focus-help"));
        tabTo(sheet, "name", QStringLiteral("67-wizard-focus-name-again"));
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(QStringLiteral("Walked"), "profile name");
        for (const char* name : {"domain", "indexPage"}) {
            Find<QLineEdit>(sheet, name)->setFocus();
            Type(QStringLiteral("x"), name);
        }
        Click(Find<QPushButton>(sheet, "nextButton"));
        Type(QStringLiteral("/var/log/access.log"), "log file");
        tabTo(sheet, "backButton", QStringLiteral("68-wizard-focus-back"));
        tabTo(sheet, "okButton", QStringLiteral("69-wizard-focus-finish"));
        auto* location = Find<QComboBox>(sheet, "location");
        for (int kind = 0; kind < location->count(); ++kind) {
            PickInCombo(location, location->itemText(kind));
            Audit(sheet, QStringLiteral("wizard, Log Files, ") + location->itemText(kind), report);
        }
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wizard->ran);

    // The sheet: every page, and the layouts a page has.
    ClickRow("Shop");
    auto sheet = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        for (int index = 0; index < tabs->count(); ++index) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
            QWidget* page = tabs->currentWidget();
            const QString name = QStringLiteral("sheet, ") + tabs->tabText(index);
            std::vector<QComboBox*> layouts;
            for (const char* combo : {"location", "kind", "destination"})
                if (auto* found = page->findChild<QComboBox*>(QString::fromLatin1(combo)))
                    layouts.push_back(found);
            if (layouts.empty()) {
                Audit(dialog, name, report);
                continue;
            }
            for (QComboBox* combo : layouts) {
                for (int item = 0; item < combo->count(); ++item) {
                    PickInCombo(combo, combo->itemText(item));
                    Audit(dialog, name + QStringLiteral(", ") + combo->itemText(item), report);
                }
                PickInCombo(combo, combo->itemText(0));
            }
        }
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    EXPECT_TRUE(report.isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
}

// What the user has typed and chosen in the window: each field's value by
// the field's name.
std::map<QString, QString> FieldValues(QWidget* window)
{
    std::map<QString, QString> values;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        QString name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (values.count(name) != 0)
            name += QStringLiteral(" (%1)").arg(values.size());
        if (auto* combo = qobject_cast<QComboBox*>(w))
            values[name] = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            values[name] = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && button->isCheckable())
            values[name] = button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            values[name] = QString::number(view->currentIndex().row());
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            values[name] = spin->text();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(w))
            values[name] = text->toPlainText();
    }
    return values;
}

// Gives the field the focus as a user does: a click, and Escape for the
// list a click on a combo box opens.
void FocusByClick(QWidget* field)
{
    Click(field, QPoint(8, field->height() / 2));
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, 10000));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([combo] { return !combo->view()->isVisible(); }, 10000));
    }
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()); },
                                10000))
        << field->objectName().toStdString() << " did not take the focus";
}

// Opens a dialog by a click on the button, checks it as it stands (and
// every page of it when it has tabs), runs `inside` and closes it by Escape.
void OpenAndAudit(QWidget* in, const char* button, const QString& name, QStringList& report,
                  const std::function<void(QWidget*)>& inside = {})
{
    auto* opener = Find<QAbstractButton>(in, button);
    if (opener == nullptr)
        return;
    if (!opener->isEnabled()) {
        report << name + QStringLiteral(": its button is disabled");
        return;
    }
    auto step = WhenModal([&](QWidget* dialog) {
        Shoot(dialog, QStringLiteral("70-") + QString(name).replace(QRegularExpression(QStringLiteral("\\W+")),
                                                                     QStringLiteral("-")));
        if (auto* tabs = dialog->findChild<QTabWidget*>()) {
            for (int index = 0; index < tabs->count(); ++index) {
                Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
                Audit(dialog, name + QStringLiteral(", ") + tabs->tabText(index), report);
            }
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(0).center());
        } else {
            Audit(dialog, name, report);
        }
        if (inside)
            inside(dialog);
        Press(Qt::Key_Escape);
    });
    Click(opener);
    if (!step->ran)
        report << name + QStringLiteral(": opened nothing");
}

void Tick(QWidget* in, const char* name)
{
    auto* box = Find<QAbstractButton>(in, name);
    if (box != nullptr && !box->isChecked())
        Click(box, QPoint(6, box->height() / 2));
}

TEST_F(KeyboardWalk, TabAndMnemonicsInEveryDialogTheSheetOpens)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    QStringList report;
    auto sheet = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        auto page = [&](int index) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
            return tabs->currentWidget();
        };
        // General
        QWidget* general = page(0);
        Tick(general, "customAnalysis");
        OpenAndAudit(general, "customizeButton", QStringLiteral("Analysis Settings"), report, [&](QWidget* inner) {
            // The page keys turn this sheet's pages, not those of the sheet under it.
            auto* innerTabs = Find<QTabWidget>(inner, "tabs");
            FocusByClick(Find(inner, "queryMode"));
            Press(Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(innerTabs->currentIndex(), 1);
            EXPECT_EQ(tabs->currentIndex(), 0);
        });
        // Log Files: an entry of the list in each of its layouts; the Apache format.
        QWidget* logFiles = page(1);
        PickInCombo(Find<QComboBox>(logFiles, "location"), QStringLiteral("Multiple"));
        OpenAndAudit(logFiles, "addButton", QStringLiteral("Log Location"), report, [&](QWidget* entry) {
            auto* location = Find<QComboBox>(entry, "location");
            for (int kind = 1; kind < location->count(); ++kind) {
                PickInCombo(location, location->itemText(kind));
                Audit(entry, QStringLiteral("Log Location, ") + location->itemText(kind), report);
            }
        });
        PickInCombo(Find<QComboBox>(logFiles, "location"), QStringLiteral("Local"));
        PickInCombo(Find<QComboBox>(logFiles, "logFormat"), QStringLiteral("Apache"));
        OpenAndAudit(logFiles, "customButton", QStringLiteral("Apache Log Format"), report, [&](QWidget* format) {
            // It opens as tall as its rows: no empty room below the sample.
            auto* sample = Find<QWidget>(format, "sampleLine");
            auto* buttonRow = format->findChild<QWidget*>(QStringLiteral("buttons"));
            if (sample != nullptr && buttonRow != nullptr) {
                const int below = buttonRow->mapTo(format, QPoint(0, 0)).y() -
                                  (sample->mapTo(format, QPoint(0, 0)).y() + sample->height());
                if (below > 48)
                    report << QStringLiteral("Apache Log Format: %1 px empty below the sample line, the dialog %2 px "
                                             "tall")
                                  .arg(below)
                                  .arg(format->height());
            }
            PickInCombo(Find<QComboBox>(format, "preset"), QStringLiteral("Custom"));
            Audit(format, QStringLiteral("Apache Log Format, Custom"), report);
        });
        // Tracking: a tracked file; paid search and goals with their entries.
        QWidget* tracking = page(3);
        OpenAndAudit(tracking, "addButton", QStringLiteral("Tracked File"), report);
        Tick(tracking, "trackPaidSearch");
        OpenAndAudit(tracking, "customizeButton", QStringLiteral("Paid Search And Goals"), report,
                     [&](QWidget* paid) {
                         auto* paidTabs = Find<QTabWidget>(paid, "tabs");
                         const char* const entries[] = {"Landing Page", "Goal"};
                         for (int index = 0; index < paidTabs->count() && index < 2; ++index) {
                             Click(paidTabs->tabBar(), paidTabs->tabBar()->tabRect(index).center());
                             OpenAndAudit(paidTabs->currentWidget(), "addButton",
                                          QString::fromLatin1(entries[index]), report);
                         }
                     });
        // Filters: both pages of the filter wizard.
        QWidget* filters = page(4);
        OpenAndAudit(filters, "add", QStringLiteral("New Filter"), report, [&](QWidget* wizardDialog) {
            auto* spider = ButtonWithText(wizardDialog, QStringLiteral("Spider"));
            ASSERT_NE(spider, nullptr);
            Click(spider, QPoint(6, spider->height() / 2));
            Audit(wizardDialog, QStringLiteral("New Filter, Spider chosen"), report);
            Press(Qt::Key_Return);
            Audit(wizardDialog, QStringLiteral("New Filter, value"), report);
            // The value page's other layouts: a kind of each, by Back and Next.
            for (const char* kind : {"File", "Browser", "Day of week", "Method", "Device type", "Query", "Country",
                                     "Visitors by the specified search engine/phrase"}) {
                Click(qobject_cast<QWizard*>(wizardDialog)->button(QWizard::BackButton));
                auto* button = ButtonWithText(wizardDialog, QString::fromLatin1(kind));
                ASSERT_NE(button, nullptr);
                Click(button, QPoint(6, button->height() / 2));
                Press(Qt::Key_Return);
                Audit(wizardDialog, QStringLiteral("New Filter, value, ") + QString::fromLatin1(kind), report);
            }
            // The first page's multiple modes, and the criteria wizard of each.
            Click(qobject_cast<QWizard*>(wizardDialog)->button(QWizard::BackButton));
            for (const char* mode : {"Multiple (Hits)", "Multiple (Visitors)"}) {
                PickInCombo(Find<QComboBox>(wizardDialog, "mode"), QString::fromLatin1(mode));
                const QString name = QStringLiteral("New Filter, ") + QString::fromLatin1(mode);
                Audit(wizardDialog, name, report);
                OpenAndAudit(wizardDialog, "add", name + QStringLiteral(", New Criteria"), report,
                             [&](QWidget* criteria) {
                                 Press(Qt::Key_Return);
                                 Audit(criteria, name + QStringLiteral(", New Criteria, value"), report);
                             });
            }
        });
        // Report: contents, and the dialogs of each destination.
        QWidget* reportPage = page(5);
        Tick(reportPage, "customContents");
        OpenAndAudit(reportPage, "customizeContentsButton", QStringLiteral("Report Contents"), report,
                     [&](QWidget* contents) {
                         // The properties of a table with columns to show, of one with data to
                         // show and of a chart, each opened by a click on its row and on
                         // Properties...
                         auto* tree = Find<QTreeWidget>(contents, "contentsTree");
                         tree->expandAll();
                         std::set<QString> audited;
                         std::vector<QTreeWidgetItem*> leaves;
                         for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
                             if ((*it)->childCount() == 0)
                                 leaves.push_back(*it);
                         for (QTreeWidgetItem* leaf : leaves) {
                             if (audited.size() == 3)
                                 break;
                             tree->scrollToItem(leaf);
                             QApplication::processEvents();
                             Click(tree->viewport(), tree->visualItemRect(leaf).center());
                             auto* properties = Find<QAbstractButton>(contents, "propertiesButton");
                             if (!properties->isEnabled())
                                 continue;
                             auto step = WhenModal([&](QWidget* item) {
                                 QString title = item->windowTitle();
                                 auto* columns = item->findChild<QWidget*>(QStringLiteral("columnsGroup"));
                                 auto* custom = item->findChild<QAbstractButton*>(QStringLiteral("customColumns"));
                                 const bool wanted = title == QStringLiteral("Chart Properties") ||
                                                     (columns != nullptr && columns->isVisible());
                                 if (custom != nullptr && custom->isVisible() &&
                                     custom->text().contains(QStringLiteral("Data")))
                                     title += QStringLiteral(", data");
                                 if (wanted && audited.insert(title).second) {
                                     const QString itemName = Find<QLineEdit>(item, "itemName")->text();
                                     Shoot(item, QString(QStringLiteral("70-") + title + QLatin1Char('-') + itemName)
                                                     .replace(QRegularExpression(QStringLiteral("\\W+")),
                                                              QStringLiteral("-")));
                                     Audit(item, title, report);
                                 }
                                 Press(Qt::Key_Escape);
                             });
                             Click(properties);
                             EXPECT_TRUE(step->ran) << "Properties... opened nothing";
                         }
                         EXPECT_EQ(audited.size(), 3u) << "a table with columns, one with data or a chart is missing";
                         OpenAndAudit(contents, "changeAllButton", QStringLiteral("Change Report Items"), report);
                     });
        auto* destination = Find<QComboBox>(reportPage, "destination");
        // The report's format, for each kind of report.
        for (const char* kind : {"HTML", "PDF", "CSV"}) {
            PickInCombo(Find<QComboBox>(reportPage, "format"), QString::fromLatin1(kind));
            OpenAndAudit(reportPage, "customFormatButton",
                         QStringLiteral("Report Format, ") + QString::fromLatin1(kind), report);
        }
        PickInCombo(Find<QComboBox>(reportPage, "format"), QStringLiteral("HTML"));
        PickInCombo(destination, QStringLiteral("FTP"));
        OpenAndAudit(reportPage, "ftpEditButton", QStringLiteral("FTP Settings"), report);
        PickInCombo(destination, QStringLiteral("E-mail"));
        Tick(reportPage, "customMail");
        OpenAndAudit(reportPage, "customizeMailButton", QStringLiteral("Mail Contents"), report);
        PickInCombo(destination, QStringLiteral("Web server"));
        Tick(reportPage, "customDashboard");
        OpenAndAudit(reportPage, "customizeDashboardButton", QStringLiteral("Dashboard"), report,
                     [&](QWidget* dashboard) {
                         OpenAndAudit(dashboard, "addButton", QStringLiteral("Dashboard, Report Item"), report);
                     });
        OpenAndAudit(reportPage, "manageUsersButton", QStringLiteral("Web-server Users"), report);
        PickInCombo(destination, QStringLiteral("Multiple"));
        OpenAndAudit(reportPage, "addButton", QStringLiteral("Report Destination"), report);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    EXPECT_TRUE(report.isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------- page keys

TEST_F(KeyboardWalk, PageKeysTurnTheSheetsPagesWhateverHasTheFocusAndChangeNoField)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    struct Case {
        int page;            // the page shown first
        const char* field;   // the field that has the focus
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expectedPage;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {1, "location", Qt::Key_PageDown, ctrl, 2},
        {1, "location", Qt::Key_Tab, ctrl, 2},
        {1, "logFormat", Qt::Key_PageUp, ctrl, 0},
        {1, "logFormat", Qt::Key_Backtab, ctrlShift, 0},
        {2, "kind", Qt::Key_PageDown, ctrl, 3},
        {2, "kind", Qt::Key_Tab, ctrl, 3},
        {2, "kind", Qt::Key_PageUp, ctrl, 1},
        {0, "name", Qt::Key_PageDown, ctrl, 1},
        {0, "name", Qt::Key_Backtab, ctrlShift, 5},
        {3, "trackedFileList", Qt::Key_PageUp, ctrl, 2},
        {5, "destination", Qt::Key_Tab, ctrl, 0},
        {5, "destination", Qt::Key_PageDown, ctrl, 0},
    };
    QStringList failures;
    for (const Case& c : cases) {
        auto sheet = WhenModal([&](QWidget* dialog) {
            auto* tabs = Find<QTabWidget>(dialog, "tabs");
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(c.page).center());
            QWidget* field = Find(tabs->currentWidget(), c.field);
            ASSERT_NE(field, nullptr);
            FocusByClick(field);
            const std::map<QString, QString> before = FieldValues(dialog);
            const QString name = QStringLiteral("%1 in %2, key %3").arg(QString::fromLatin1(c.field),
                                                                      tabs->tabText(c.page),
                                                                      QKeySequence(c.key | c.modifiers).toString());
            // A page that refuses to be left after the key changed a field.
            auto refused = WhenModal([&](QWidget* box) {
                failures << name + QStringLiteral(": asked \"") + static_cast<QMessageBox*>(box)->text() +
                                QLatin1Char('"');
                Press(Qt::Key_Return);
            }, true);
            Press(c.key, c.modifiers);
            QTest::qWait(50);
            Cancel(refused);
            if (tabs->currentIndex() != c.expectedPage)
                failures << name + QStringLiteral(": page %1, not %2").arg(tabs->currentIndex()).arg(c.expectedPage);
            const std::map<QString, QString> after = FieldValues(dialog);
            for (const auto& [key, value] : before)
                if (const auto now = after.find(key); now != after.end() && now->second != value)
                    failures << name + QStringLiteral(": ") + key + QStringLiteral(" changed from \"") + value +
                                    QStringLiteral("\" to \"") + now->second + QLatin1Char('"');
            if (!tabs->currentWidget()->isAncestorOf(QApplication::focusWidget()) &&
                QApplication::focusWidget() != tabs->tabBar())
                failures << name + QStringLiteral(": the focus is on ") + Describe(QApplication::focusWidget()) +
                                QStringLiteral(", not on the page shown");
            if (c.page == 1 && c.key == Qt::Key_PageDown)
                Shoot(dialog, "60-sheet-after-ctrl-pgdn-from-location");
            Press(Qt::Key_Escape);
        });
        Press(Qt::Key_F2);
        ASSERT_TRUE(sheet->ran);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();

    // A page that refuses to be left stays, with the focus on its field.
    std::vector<SeenBox> refusals;
    auto refusing = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        Press(Qt::Key_A, Qt::ControlModifier);
        Press(Qt::Key_Delete);
        auto box = EnterOnBox(refusals, QStringLiteral("61-page-key-refused"));
        Press(Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_TRUE(box->ran) << "the empty name was not refused";
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(dialog->focusWidget(), Find(dialog, "name"));
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(refusing->ran);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].text.toStdString(), "Please enter profile name");

    // In the wizard the keys neither turn the page nor touch the field.
    auto wizard = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(QStringLiteral("Walked"), "profile name");
        for (const char* name : {"domain", "indexPage"}) {
            FocusByClick(Find(dialog, name));
            Type(QStringLiteral("x"), name);
        }
        Click(Find<QPushButton>(dialog, "nextButton"));
        FocusByClick(Find(dialog, "location"));
        const std::map<QString, QString> before = FieldValues(dialog);
        for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_Tab, Qt::Key_PageUp}) {
            Press(key, Qt::ControlModifier);
            EXPECT_EQ(tabs->currentIndex(), 1);
        }
        EXPECT_EQ(FieldValues(dialog), before);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wizard->ran);
}

TEST_F(KeyboardWalk, TabAndMnemonicsInTheMainWindowsDialogs)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    QStringList report;
    CheckLayout(frame.get(), QStringLiteral("main window"), report);
    const std::pair<const char*, const char*> commands[] = {{"&File", "actionLanguage"}, {"&Help", "actionAbout"}};
    for (const auto& [menu, action] : commands) {
        auto dialog = WhenModal([&, action = action](QWidget* window) {
            Audit(window, QString::fromLatin1(action), report);
            Press(Qt::Key_Escape);
        });
        ChooseMenu(QString::fromLatin1(menu), action);
        EXPECT_TRUE(dialog->ran) << action;
    }
    // The DNS reminder before an analysis; No keeps the analysis from running.
    CProfile& shop = frame->Profiles().At(RowOf("Shop"));
    shop.DNSLookup = true;
    g_options.DNSReminder = true;
    auto remind = WhenModal([&](QWidget* window) {
        Audit(window, QStringLiteral("DNS reminder"), report);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F5);
    EXPECT_TRUE(remind->ran);
    EXPECT_TRUE(report.isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------- messages with paths and URLs

// The boxes that tell where a report or a log lies: each as the program
// shows it, with the checks of every dialog (a path or URL in the text never
// broken inside, blanks included; letters clear of the theme's), and what a
// screen reader reads and a user copies of it is the message as written.
// (The large-font run makes the same checks at 12 pt.)
TEST_F(KeyboardWalk, TabAndMnemonicsInMessagesThatHoldPathsAndUrls)
{
    OpenWindow();
    CReportDest ftp;
    ftp.Type = CReportDest::FTP;
    ftp.FTPServer = "ftp.example.com";
    ftp.FTPPath = "www";
    const std::string written = work / "Report/Shop/index.htm";
    // The report folder in the data folder, whose name holds a blank.
    const std::string inDataFolder = GetAppDataFolder("TempReport") + "index.htm";
    ASSERT_NE(inDataFolder.find(' '), std::string::npos);
    // Folders and files whose names hold blanks, as a user names them.
    const std::string marketing = work / "Generated Reports For The Marketing Department/";
    const std::string marketingReport = marketing + "Shop/index.htm";
    ASSERT_TRUE(CreateFolderPath(marketing + "Shop", 0700));
    std::ofstream(marketingReport) << "<html></html>";
    CReportDest marketingFtp = ftp;
    marketingFtp.FTPPath = "web server access logs for the marketing department/reports";
    const std::string logFolder = work / "logs/the web server logs/";
    const std::string blankLog = logFolder + "access log.gz";
    ASSERT_TRUE(CreateFolderPath(logFolder, 0700));
    std::ofstream(blankLog) << "";
    // The values a run of this profile may name.
    CProfile profile;
    profile.MainReportDest.Type = CReportDest::Multiple;
    profile.ReportDests = {marketingFtp};
    profile.ReportDests[0].Format.Format = CReportFormat::HTML;
    CReportDest local;
    local.OutputFolder = marketing;
    profile.ReportDests.push_back(local);
    profile.MainLogSource.FilePath = blankLog + ";" + (work / "logs/access-2024-03-*.log");
    ProfileAnalysisResult run;
    run.outcome = AnalysisOutcome::Succeeded;
    run.reportPath = marketingReport;
    struct Message {
        const char* name;
        std::string text;
        std::vector<std::string> values;   // each stays on one line where it fits on one
    };
    const Message messages[] = {
        {"end of analysis, FTP", NotDeliveredNotice(ftp, written), {written, "ftp://ftp.example.com/www"}},
        {"end of analysis, FTP, data folder", NotDeliveredNotice(ftp, inDataFolder),
         {inDataFolder, "ftp://ftp.example.com/www"}},
        {"end of analysis, FTP, blanks", NotDeliveredNotice(marketingFtp, marketingReport),
         {marketingReport, marketingFtp.GetDescription()}},
        {"end of analysis, no logs",
         "There are no log files to analyze\n\n" + work / "logs/access-2024-03-*.log" + ": matches no file.",
         {work / "logs/access-2024-03-*.log"}},
        {"end of analysis, log with blanks",
         blankLog + ": its last line has no line end yet; it is counted once it has one\n\nThe report was written "
                    "to " + marketingReport,
         {blankLog, marketingReport}},
        {"report that cannot open", MakeOpenFailurePrompt("Report", "report ", written, OpenResult::NoAssociation).text,
         {written}},
        {"report with blanks that cannot open",
         MakeOpenFailurePrompt("Report", "report ", marketingReport, OpenResult::NoAssociation).text,
         {marketingReport}},
    };
    QStringList report;
    for (const auto& [name, text, values] : messages) {
        auto box = WhenModal([&, name = name, text = text, values = values](QWidget* modal) {
            Shoot(modal, QStringLiteral("80-message-") + QString::fromLatin1(name).replace(
                                                              QRegularExpression(QStringLiteral("\\W+")),
                                                              QStringLiteral("-")));
            Audit(modal, QStringLiteral("message, ") + QString::fromLatin1(name), report);
            QStringList whole;
            for (const std::string& value : values)
                whole << QString::fromStdString(value);
            for (const QString& problem :
                 uitest::MessageBoxProblems(static_cast<QMessageBox*>(modal), QString::fromStdString(text), whole))
                report << QString::fromLatin1(name) + QStringLiteral(": ") + problem;
            Press(Qt::Key_Return);
        }, true);
        PromptRequest request;
        request.title = "Report";
        request.text = text;
        request.values = PathsOfAnalysis(profile, run);
        GetPromptService().Ask(request, frame.get());
        EXPECT_TRUE(box->ran) << name;
    }
    EXPECT_TRUE(report.isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------- Alt and the wizard's buttons

TEST_F(KeyboardWalk, AltLettersOnTheWizardPressItsButtons)
{
    OpenWindow();
    QString afterBack;
    // A letter presses its button as a short click does.
    auto alt = [](Qt::Key key) {
        Press(key, Qt::AltModifier);
        SettleClicks();
    };
    auto wizard = WhenModal([&](QWidget* sheet) {
        auto* tabs = Find<QTabWidget>(sheet, "tabs");
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(QStringLiteral("By letters"), "profile name");
        for (const char* name : {"domain", "indexPage"}) {
            FocusByClick(Find(sheet, name));
            Press(Qt::Key_A, Qt::ControlModifier);
            Type(QStringLiteral("example.com"), name);
        }
        alt(Qt::Key_N);   // Next >
        ASSERT_EQ(tabs->currentIndex(), 1) << "Alt+N did not press Next";
        Type(QString::fromStdString(log), "log file");
        alt(Qt::Key_B);   // < Back
        afterBack = tabs->currentWidget()->objectName();
        if (tabs->currentIndex() == 0)
            alt(Qt::Key_N);
        alt(Qt::Key_F);   // Finish
        if (sheet->isVisible()) {
            ADD_FAILURE() << "Alt+F did not press Finish; the focus is on "
                          << Describe(QApplication::focusWidget()).toStdString();
            Press(Qt::Key_Escape);
        }
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wizard->ran);
    EXPECT_EQ(afterBack.toStdString(), "generalPage") << "Alt+B did not press Back";
    ASSERT_EQ(frame->Profiles().Count(), 1);
    EXPECT_EQ(frame->Profiles().At(0).MainLogSource.FilePath, log);
}

// ---------------------------------------------------------------- stray Alt letters

// The letters and digits no control of the window underlines as it stands:
// with Alt they are no shortcut.
QString StrayLetters(QWidget* window)
{
    const std::map<QChar, QStringList> used = Mnemonics(window, false);
    QString stray;
    for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        if (used.count(QChar::fromLatin1(c)) == 0)
            stray += QChar::fromLatin1(c);
    return stray;
}

// Each control of the window that holds a value takes the focus in turn and
// gets every stray Alt letter, and one with Shift too: no field changes, the
// focus stays where it is and the window stays in front. What went wrong,
// one a line.
QStringList StrayAltLetterProblems(QWidget* window, const QString& name)
{
    QStringList problems;
    Activate(window);
    const QString stray = StrayLetters(window);
    if (stray.isEmpty())
        return {name + QStringLiteral(": every letter is underlined")};
    for (QWidget* field : Reachable(window)) {
        if (auto* button = qobject_cast<QPushButton*>(field); button != nullptr && !button->isCheckable())
            continue;
        field->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        const std::map<QString, QString> before = FieldValues(window);
        for (const QChar letter : stray)
            Press(static_cast<Qt::Key>(letter.unicode()), Qt::AltModifier);
        Press(static_cast<Qt::Key>(stray.front().unicode()), Qt::AltModifier | Qt::ShiftModifier);
        const QString where = name + QStringLiteral(", Alt+[") + stray + QStringLiteral("] on ") + Describe(field);
        if (QApplication::activeModalWidget() != window || !window->isVisible()) {
            problems << where + QStringLiteral(": the window is no longer in front");
            break;
        }
        if (QApplication::focusWidget() != focused)
            problems << where + QStringLiteral(": the focus moved to ") + Describe(QApplication::focusWidget());
        const std::map<QString, QString> after = FieldValues(window);
        for (const auto& [key, value] : before)
            if (const auto now = after.find(key); now != after.end() && now->second != value)
                problems << where + QStringLiteral(": ") + key + QStringLiteral(" changed from \"") + value +
                                QStringLiteral("\" to \"") + now->second + QLatin1Char('"');
    }
    return problems;
}

// Opens a dialog by a click on its button, runs `inside` on it and closes
// it by Escape.
void OpenAndRun(QWidget* in, const char* button, const std::function<void(QWidget*)>& inside)
{
    auto* opener = Find<QAbstractButton>(in, button);
    ASSERT_NE(opener, nullptr);
    auto step = WhenModal([&](QWidget* dialog) {
        inside(dialog);
        if (dialog->isVisible())
            Press(Qt::Key_Escape);
    });
    Click(opener);
    EXPECT_TRUE(step->ran) << button << " opened nothing";
}

// Fills the new-profile wizard's first page so that Next takes it.
void FillWizardsFirstPage(QWidget* wizard)
{
    FocusByClick(Find(wizard, "name"));
    Press(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("Walked"), "profile name");
    for (const char* name : {"domain", "indexPage"}) {
        FocusByClick(Find(wizard, name));
        Type(QStringLiteral("x"), name);
    }
}

TEST_F(KeyboardWalk, AltWithALetterThatIsNoShortcutChangesNothingOnAnyPage)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    QStringList report;
    auto check = [&](QWidget* window, const QString& name) { report << StrayAltLetterProblems(window, name); };
    // Every page of a sheet; a page with a combo box of layouts in each of them.
    auto everyPage = [&](QWidget* dialog, const QString& sheetName) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        for (int index = 0; index < tabs->count(); ++index) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
            const QString name = sheetName + QStringLiteral(", ") + tabs->tabText(index);
            QComboBox* layouts = nullptr;
            for (const char* combo : {"location", "destination"})
                if (auto* found = tabs->currentWidget()->findChild<QComboBox*>(QString::fromLatin1(combo)))
                    layouts = found;
            if (layouts == nullptr) {
                check(dialog, name);
                continue;
            }
            for (int item = 0; item < layouts->count(); ++item) {
                PickInCombo(layouts, layouts->itemText(item));
                check(dialog, name + QStringLiteral(", ") + layouts->itemText(item));
            }
            PickInCombo(layouts, layouts->itemText(0));
        }
    };

    auto wizard = WhenModal([&](QWidget* sheet) {
        check(sheet, QStringLiteral("new-profile wizard, General (as it opens)"));
        FillWizardsFirstPage(sheet);
        check(sheet, QStringLiteral("new-profile wizard, General (filled in)"));
        Click(Find<QPushButton>(sheet, "nextButton"));
        auto* location = Find<QComboBox>(sheet, "location");
        for (int item = 0; item < location->count(); ++item) {
            PickInCombo(location, location->itemText(item));
            check(sheet, QStringLiteral("new-profile wizard, Log Files, ") + location->itemText(item));
        }
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wizard->ran);

    ClickRow("Shop");
    auto sheet = WhenModal([&](QWidget* dialog) {
        everyPage(dialog, QStringLiteral("profile editor"));
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        auto page = [&](int index) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
            return tabs->currentWidget();
        };
        // The sheet of a page: the analysis settings.
        QWidget* general = page(0);
        Tick(general, "customAnalysis");
        OpenAndRun(general, "customizeButton",
                   [&](QWidget* inner) { everyPage(inner, QStringLiteral("Analysis Settings")); });
        // Page host dialogs: a log location, the Apache log format.
        QWidget* logFiles = page(1);
        PickInCombo(Find<QComboBox>(logFiles, "location"), QStringLiteral("Multiple"));
        OpenAndRun(logFiles, "addButton", [&](QWidget* entry) { check(entry, QStringLiteral("Log Location")); });
        PickInCombo(Find<QComboBox>(logFiles, "location"), QStringLiteral("Local"));
        PickInCombo(Find<QComboBox>(logFiles, "logFormat"), QStringLiteral("Apache"));
        OpenAndRun(logFiles, "customButton",
                   [&](QWidget* format) { check(format, QStringLiteral("Apache Log Format")); });
        // A small dialog: a tracked file.
        OpenAndRun(page(3), "addButton", [&](QWidget* tracked) { check(tracked, QStringLiteral("Tracked File")); });
        // The filter wizard: its first page, and the value page of a kind
        // with a list and of one with a text field.
        OpenAndRun(page(4), "add", [&](QWidget* filterWizard) {
            check(filterWizard, QStringLiteral("filter wizard, kind"));
            for (const char* kind : {"Spider", "File"}) {
                auto* button = ButtonWithText(filterWizard, QString::fromLatin1(kind));
                ASSERT_NE(button, nullptr);
                Click(button, QPoint(6, button->height() / 2));
                Press(Qt::Key_Return);
                check(filterWizard, QStringLiteral("filter wizard, value, ") + QString::fromLatin1(kind));
                Click(qobject_cast<QWizard*>(filterWizard)->button(QWizard::BackButton));
            }
            PickInCombo(Find<QComboBox>(filterWizard, "mode"), QStringLiteral("Multiple (Hits)"));
            check(filterWizard, QStringLiteral("filter wizard, kind, Multiple (Hits)"));
        });
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    EXPECT_TRUE(report.isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyboardWalk, AltGrTypesItsCharacterWhileAStrayAltLetterTypesNothing)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    struct Case {
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        const char* typed;   // what the field then ends with
    };
    // AltGr comes as its own modifier (X11's level-3 shift), alone or, on
    // some layouts, with Alt.
    const Case cases[] = {
        {Qt::Key_Q, "q", Qt::AltModifier, ""},
        {Qt::Key_Q, "Q", Qt::AltModifier | Qt::ShiftModifier, ""},
        {Qt::Key_7, "7", Qt::AltModifier, ""},
        {Qt::Key_Q, "@", Qt::GroupSwitchModifier, "@"},
        {Qt::Key_E, "\u20ac", Qt::GroupSwitchModifier, "\u20ac"},
        {Qt::Key_L, "\u0142", Qt::GroupSwitchModifier | Qt::ShiftModifier, "\u0142"},
        {Qt::Key_E, "\u20ac", Qt::GroupSwitchModifier | Qt::AltModifier, "\u20ac"},
        {Qt::Key_AltGr, "", Qt::GroupSwitchModifier, ""},
    };
    QStringList failures;
    auto sheet = WhenModal([&](QWidget* dialog) {
        auto* name = Find<QLineEdit>(dialog, "name");
        FocusByClick(name);
        for (const Case& c : cases) {
            name->setText(QStringLiteral("Shop"));
            QTest::sendKeyEvent(QTest::Click, dialog->windowHandle(), c.key, QString::fromUtf8(c.text), c.modifiers);
            const QString expected = QStringLiteral("Shop") + QString::fromUtf8(c.typed);
            if (name->text() != expected)
                failures << QStringLiteral("key %1 \"%2\" with modifiers %3: the name reads \"%4\", not \"%5\"")
                                .arg(c.key, 0, 16).arg(QString::fromUtf8(c.text))
                                .arg(c.modifiers.toInt(), 0, 16).arg(name->text(), expected);
        }
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------- F1

TEST_F(KeyboardWalk, F1InADialogOpensTheTopicItsHelpButtonOpens)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    std::vector<std::string> opened;
    SetHelpOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct OpenerBack {
        ~OpenerBack() { SetHelpOpener({}); }
    } openerBack;
    QStringList failures;
    // F1, then a click on Help: each opens the topic once, and the window
    // stays open. A window without Help opens nothing on F1.
    auto f1 = [&](QWidget* window, const QString& name, const char* topic) {
        Activate(window);
        opened.clear();
        Press(Qt::Key_F1);
        const std::vector<std::string> byKey = opened;
        if (!window->isVisible()) {
            failures << name + QStringLiteral(": F1 closed the window");
            return;
        }
        if (topic == nullptr) {
            if (!byKey.empty())
                failures << name + QStringLiteral(": F1 opened ") + QString::fromStdString(byKey.front());
            return;
        }
        opened.clear();
        QAbstractButton* help = nullptr;
        if (auto* wizard = qobject_cast<QWizard*>(window))
            help = wizard->button(QWizard::HelpButton);
        else
            help = ButtonWithText(window, QStringLiteral("Help"));
        if (help == nullptr)
            return;
        Click(help);
        const std::vector<std::string> byButton = opened;
        const std::string expected = GetHelpTopicUrl(topic);
        if (expected.empty())
            failures << name + QStringLiteral(": no help page ") + QString::fromLatin1(topic);
        if (byButton != std::vector<std::string>{expected})
            failures << name + QStringLiteral(": Help opened %1 pages, not %2").arg(byButton.size()).arg(topic);
        if (byKey != byButton)
            failures << name + QStringLiteral(": F1 opened ") +
                            QString::fromStdString(byKey.empty() ? std::string("nothing") : byKey.front()) +
                            QStringLiteral(", Help opens ") + QString::fromLatin1(topic);
    };

    auto wizard = WhenModal([&](QWidget* sheet) {
        f1(sheet, QStringLiteral("new-profile wizard, General"), "profileproperties_general.htm");
        FillWizardsFirstPage(sheet);
        Click(Find<QPushButton>(sheet, "nextButton"));
        f1(sheet, QStringLiteral("new-profile wizard, Log Files"), "profileproperties_logfiles.htm");
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wizard->ran);

    ClickRow("Shop");
    auto sheet = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        auto page = [&](int index) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
            return tabs->currentWidget();
        };
        const char* const topics[] = {"profileproperties_general.htm",   "profileproperties_logfiles.htm",
                                      "profileproperties_timerange.htm", "profileproperties_tracking.htm",
                                      "profileproperties_filters.htm",   "profileproperties_report.htm"};
        for (int index = 0; index < tabs->count(); ++index) {
            page(index);
            // From a field of the page, as a user asks while filling it in.
            FocusFirstField(tabs->currentWidget());
            f1(dialog, QStringLiteral("profile editor, ") + tabs->tabText(index), topics[index]);
        }
        QWidget* general = page(0);
        Tick(general, "customAnalysis");
        OpenAndRun(general, "customizeButton", [&](QWidget* inner) {
            f1(inner, QStringLiteral("Analysis Settings"), "profileproperties_general.htm#customanalysissettings");
        });
        QWidget* logFiles = page(1);
        PickInCombo(Find<QComboBox>(logFiles, "logFormat"), QStringLiteral("Apache"));
        OpenAndRun(logFiles, "customButton",
                   [&](QWidget* format) { f1(format, QStringLiteral("Apache Log Format"), "log_formats.htm"); });
        QWidget* tracking = page(3);
        OpenAndRun(tracking, "addButton", [&](QWidget* tracked) { f1(tracked, QStringLiteral("Tracked File"), nullptr); });
        Tick(tracking, "trackPaidSearch");
        OpenAndRun(tracking, "customizeButton", [&](QWidget* paid) {
            f1(paid, QStringLiteral("Paid Search And Goals"), "organic_and_paid_search_results.htm");
        });
        OpenAndRun(page(4), "add", [&](QWidget* filterWizard) {
            f1(filterWizard, QStringLiteral("filter wizard, kind"), "creating_filters.htm");
            auto* spider = ButtonWithText(filterWizard, QStringLiteral("Spider"));
            ASSERT_NE(spider, nullptr);
            Click(spider, QPoint(6, spider->height() / 2));
            Press(Qt::Key_Return);
            f1(filterWizard, QStringLiteral("filter wizard, value"), "creating_filters.htm#values");
        });
        QWidget* reportPage = page(5);
        PickInCombo(Find<QComboBox>(reportPage, "destination"), QStringLiteral("FTP"));
        OpenAndRun(reportPage, "ftpEditButton",
                   [&](QWidget* ftp) { f1(ftp, QStringLiteral("FTP Settings"), "ftp_settings.htm"); });
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);

    // A message box with Help.
    auto box = WhenModal([&](QWidget* modal) {
        f1(modal, QStringLiteral("message box"), "nodata.htm");
        Press(Qt::Key_Escape);
    }, true);
    PromptRequest request;
    request.text = "Nothing to show";
    request.helpTopic = "nodata.htm";
    GetPromptService().Ask(request, frame.get());
    EXPECT_TRUE(box->ran);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------- after Add

TEST_F(KeyboardWalk, EnterAfterAddInTheTrackingAndFiltersListsIsTheSheetsOk)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    int dialogs = 0;
    auto sheet = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        // Tracking > Add..., a mask typed, Enter.
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(3).center());
        auto tracked = WhenModal([&](QWidget*) {
            ++dialogs;
            Type(QStringLiteral("/thanks.html"), "tracked file");
            Press(Qt::Key_Return);
        });
        Click(Find<QPushButton>(tabs->currentWidget(), "addButton"));
        ASSERT_TRUE(tracked->ran);
        // Filters > Add..., Spider, Next, a name, Finish.
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(4).center());
        auto filter = WhenModal([&](QWidget* wizardDialog) {
            ++dialogs;
            auto* spider = ButtonWithText(wizardDialog, QStringLiteral("Spider"));
            ASSERT_NE(spider, nullptr);
            Click(spider, QPoint(6, spider->height() / 2));
            Press(Qt::Key_Return);   // Next >
            Type(QStringLiteral("Typedbot"), "spider name");
            Press(Qt::Key_Return);   // Finish
        });
        Click(Find<QPushButton>(tabs->currentWidget(), "add"));
        ASSERT_TRUE(filter->ran);
        // Enter now: the sheet's OK, not Add once more.
        auto again = WhenModal([&](QWidget* modal) {
            ADD_FAILURE() << "Enter opened " << modal->windowTitle().toStdString();
            Press(Qt::Key_Escape);
        });
        Press(Qt::Key_Return);
        QTest::qWait(100);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    EXPECT_EQ(dialogs, 2);
    CProfile saved;
    saved.Options = &g_options;
    saved.Load(frame->Profiles().At(RowOf("Shop")).Path);
    ASSERT_EQ(saved.TrackedFiles.size(), 1u) << "Enter did not confirm the sheet";
    EXPECT_EQ(saved.Filters.size(), 1u);
}

// ---------------------------------------------------------------- the list pages' letters

TEST_F(KeyboardWalk, TheFiltersPagesButtonsTakeTheTrackingPagesLetters)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    QString tracking, filters;
    bool wizardByLetter = false;
    auto sheet = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        auto letters = [&](int page, std::initializer_list<const char*> names) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(page).center());
            QString shown;
            for (const char* name : names)
                if (auto* button = Find<QAbstractButton>(tabs->currentWidget(), name))
                    shown += Mnemonic(button->text()).isNull() ? QChar(u'-') : Mnemonic(button->text());
            return shown;
        };
        tracking = letters(3, {"addButton", "editButton", "deleteButton", "moreButton"});
        filters = letters(4, {"add", "edit", "delete", "more"});
        // Alt+A on the Filters page starts a new filter.
        FocusByClick(Find(tabs->currentWidget(), "filters"));
        auto wizard = WhenModal([&](QWidget* modal) {
            wizardByLetter = modal->objectName() == QStringLiteral("filterWizard");
            Press(Qt::Key_Escape);
        });
        Press(Qt::Key_A, Qt::AltModifier);
        SettleClicks();
        Cancel(wizard);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    EXPECT_EQ(tracking.toStdString(), "AEDM");
    EXPECT_EQ(filters.toStdString(), tracking.toStdString());
    EXPECT_TRUE(wizardByLetter) << "Alt+A on the Filters page opened no filter wizard";
}

// ---------------------------------------------------------------- Shift+F10

TEST_F(KeyboardWalk, ShiftF10OpensTheProfileListsMenuAsTheMenuKeyDoes)
{
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    // (The Menu key's menu comes from the platform, which the offscreen one
    // does not send; the right click stands in for it in the walk above.)
    QString shown;
    QPoint at;
    QTimer::singleShot(150, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = popup->objectName();
            at = popup->pos();
            Shoot(popup->window(), QStringLiteral("63-shift-f10-menu"));
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    });
    Press(Qt::Key_F10, Qt::ShiftModifier);
    QTest::qWait(300);
    EXPECT_EQ(shown.toStdString(), "menuItem") << "Shift+F10 opened no menu";
    // Over the selected row.
    QTreeWidget* list = frame->List();
    const QRect row = list->visualItemRect(list->topLevelItem(RowOf("Shop")));
    EXPECT_TRUE(QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size())
                    .adjusted(-row.width(), -row.height(), row.width(), row.height()).contains(at));
}

// ---------------------------------------------------------------- the two wizards' buttons

// A desktop whose dialogs show icons on their buttons (the offscreen
// platform shows none).
struct IconsOnButtons : QProxyStyle {
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

TEST_F(KeyboardWalk, TheFilterWizardsButtonsStandAsTheProfileWizards)
{
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new IconsOnButtons(QStyleFactory::create(styleName)));
    struct StyleBack {
        QString name;
        ~StyleBack() { QApplication::setStyle(QStyleFactory::create(name)); }
    } styleBack{styleName};
    DropProfile("1.pfl", "Shop");
    OpenWindow();
    ClickRow("Shop");
    // The buttons shown, left to right, as they are written, with their
    // height and whether they show an icon.
    auto buttonsOf = [](QWidget* window) {
        std::vector<QAbstractButton*> shown;
        const auto inPage = [](QWidget* w) {
            for (QWidget* p = w->parentWidget(); p != nullptr && p != w->window(); p = p->parentWidget())
                if (qobject_cast<QTabWidget*>(p) != nullptr || qobject_cast<QWizardPage*>(p) != nullptr)
                    return true;
            return false;
        };
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && qobject_cast<QPushButton*>(button) != nullptr && !inPage(button))
                shown.push_back(button);
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return WindowRect(a).x() < WindowRect(b).x(); });
        QStringList texts;
        for (QAbstractButton* button : shown)
            texts << button->text() + (button->icon().isNull() ? QString() : QStringLiteral(" (icon)")) +
                         QStringLiteral(" %1 px").arg(button->height());
        return texts.join(QStringLiteral(" | "));
    };
    QString profileFirst, profileLast, filterFirst, filterLast;
    auto wizard = WhenModal([&](QWidget* dialog) {
        profileFirst = buttonsOf(dialog);
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(QStringLiteral("Walked"), "profile name");
        for (const char* name : {"domain", "indexPage"}) {
            FocusByClick(Find(dialog, name));
            Type(QStringLiteral("x"), name);
        }
        Press(Qt::Key_Return);
        profileLast = buttonsOf(dialog);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wizard->ran);
    auto sheet = WhenModal([&](QWidget* dialog) {
        auto* tabs = Find<QTabWidget>(dialog, "tabs");
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(4).center());
        auto filter = WhenModal([&](QWidget* wizardDialog) {
            filterFirst = buttonsOf(wizardDialog);
            Shoot(wizardDialog, "61-filter-wizard-first-page");
            auto* spider = ButtonWithText(wizardDialog, QStringLiteral("Spider"));
            ASSERT_NE(spider, nullptr);
            Click(spider, QPoint(6, spider->height() / 2));
            Press(Qt::Key_Return);
            filterLast = buttonsOf(wizardDialog);
            Shoot(wizardDialog, "62-filter-wizard-last-page");
            Press(Qt::Key_Escape);
        });
        Click(Find<QPushButton>(tabs->currentWidget(), "add"));
        ASSERT_TRUE(filter->ran);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F2);
    ASSERT_TRUE(sheet->ran);
    EXPECT_EQ(filterFirst.toStdString(), profileFirst.toStdString());
    EXPECT_EQ(filterLast.toStdString(), profileLast.toStdString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^&Next > \\(icon\\) \\d+ px \\| Cancel \\(icon\\) \\d+ px \\| "))
                    .match(profileFirst)
                    .hasMatch())
        << profileFirst.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^< &Back \\(icon\\) \\d+ px \\| &Finish \\(icon\\) \\d+ px \\| "))
            .match(profileLast)
            .hasMatch())
        << profileLast.toStdString();
}

// Where the style shows no icons on a dialog's buttons, neither wizard
// shows one on any of its buttons; where it does, on every one.
TEST_F(KeyboardWalk, TheWizardsShowIconsOnAllTheirButtonsOrOnNone)
{
    const QString styleName = QApplication::style()->name();
    struct StyleBack {
        QString name;
        ~StyleBack() { QApplication::setStyle(QStyleFactory::create(name)); }
    } styleBack{styleName};
    for (const bool icons : {false, true}) {
        QStyle* base = QStyleFactory::create(styleName);
        QApplication::setStyle(icons ? new IconsOnButtons(base) : base);
        CProfilePropertiesSheet profileWizard(g_options, true);
        CFilterWizard filterWizard(QStringLiteral("New Filter"), &g_options, {});
        const std::pair<QString, QAbstractButton*> buttons[] = {
            {QStringLiteral("profile wizard, Back"), profileWizard.backButton},
            {QStringLiteral("profile wizard, Next"), profileWizard.nextButton},
            {QStringLiteral("profile wizard, Finish"), profileWizard.finishButton},
            {QStringLiteral("profile wizard, Cancel"), Find<QAbstractButton>(&profileWizard, "cancelButton")},
            {QStringLiteral("profile wizard, Help"), Find<QAbstractButton>(&profileWizard, "helpButton")},
            {QStringLiteral("filter wizard, Back"), filterWizard.button(QWizard::BackButton)},
            {QStringLiteral("filter wizard, Next"), filterWizard.button(QWizard::NextButton)},
            {QStringLiteral("filter wizard, Finish"), filterWizard.button(QWizard::FinishButton)},
            {QStringLiteral("filter wizard, Cancel"), filterWizard.button(QWizard::CancelButton)},
            {QStringLiteral("filter wizard, Help"), filterWizard.button(QWizard::HelpButton)},
        };
        for (const auto& [name, button] : buttons) {
            ASSERT_NE(button, nullptr) << name.toStdString();
            EXPECT_EQ(!button->icon().isNull(), icons)
                << name.toStdString() << (icons ? " has no icon" : " has an icon");
        }
    }
}

} // namespace
