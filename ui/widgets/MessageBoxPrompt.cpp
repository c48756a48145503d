#include "ui/widgets/MessageBoxPrompt.h"

#include "foundation/Help.h"
#include "ui/widgets/MessageLines.h"
#include "ui/widgets/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <vector>

namespace {

// The window a box stands over: the owner's, or, when the owner is not on
// screen (a page not shown yet, a dialog already closed) or there is none,
// the nearest window that is, so that no box opens on its own in a corner.
// With no owner and none of the program's windows active (a launcher that
// failed while another program had the focus, a dialog just closed whose
// window the toolkit still takes for the active one), that is the main
// window.
QWidget* BoxParent(void* owner)
{
    auto* widget = static_cast<QWidget*>(owner);
    while (widget != nullptr && !widget->window()->isVisible())
        widget = widget->window()->parentWidget();
    if (widget == nullptr)
        widget = QApplication::activeModalWidget();
    if (widget == nullptr) {
        widget = QApplication::activeWindow();
        if (widget != nullptr && !widget->isVisible())
            widget = nullptr;
    }
    if (widget == nullptr) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(window) != nullptr && window->isVisible())
                return window;
    }
    return widget;
}

constexpr Qt::TextInteractionFlags kSelectableText = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;

// A message box that lays its text out itself: the paths and URLs in it
// stay whole on a line (a line breaks before one that does not fit on what
// is left of it, and inside one only after a '/' when it is longer than a
// line). The breaks are the only change to the text it shows, and none of
// it reaches a user: a screen reader reads the text as written, and what is
// copied from the box (Ctrl+C, the menu, a selection with the mouse) is that
// part of the text as written.
//
// Its text can be selected with the mouse, with a menu to copy it, in every
// theme; Ctrl+C with nothing selected copies the whole message, as written.
class CMessageTextBox : public QMessageBox {
public:
    CMessageTextBox(QWidget* parent, const QString& text, const QStringList& values)
        : QMessageBox(parent), m_text(text), m_values(values)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(kSelectableText);
        setText(m_text);
        m_label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (m_label != nullptr)
            m_label->setAccessibleName(m_text);
        connect(QApplication::clipboard(), &QClipboard::changed, this,
                [this](QClipboard::Mode mode) { CopiedAsWritten(mode); });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box takes the width its text as written asks for; the lines
        // are laid out at the width that gives the text.
        setText(m_text);
        QMessageBox::showEvent(event);
        LayOutLines();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy) && (m_label == nullptr || !m_label->hasSelectedText())) {
            QApplication::clipboard()->setText(m_text);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void changeEvent(QEvent* event) override
    {
        QMessageBox::changeEvent(event);
        // A new style brings its own choice of what the text allows.
        if (event->type() == QEvent::StyleChange)
            setTextInteractionFlags(kSelectableText);
        if (isVisible() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
            setText(m_text);
            LayOutLines();
        }
    }

private:
    void LayOutLines()
    {
        m_breaks.clear();
        if (m_label == nullptr || !m_label->wordWrap())
            return;   // every line fits as it is
        if (layout() != nullptr)
            layout()->activate();
        // A pixel to spare: the label measures its lines as the text engine
        // lays them out, rounding aside.
        const qreal width = m_label->contentsRect().width() - 2 * m_label->margin() - 1;
        m_breaks = MessageLineBreaks(m_text, m_values, QFontMetricsF(m_label->font()), width, LocalPathExists);
        if (m_breaks.empty())
            return;
        // The box keeps the width it took for the text: the lines with
        // their breaks would make it as narrow as the longest of them.
        const int boxWidth = this->width();
        setText(TextWithLineBreaks(m_text, m_breaks));
        if (this->width() < boxWidth)
            setFixedSize(boxWidth, height());
    }

    // The part of the message a user copied from the box, as written.
    void CopiedAsWritten(QClipboard::Mode mode)
    {
        if (m_copying || m_breaks.empty() || m_label == nullptr || !m_label->hasSelectedText())
            return;
        QString selected = m_label->selectedText();
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        QClipboard* clipboard = QApplication::clipboard();
        if (clipboard->text(mode) != selected)
            return;
        const qsizetype from = WrittenPosition(m_text, m_breaks, m_label->selectionStart());
        const qsizetype to = WrittenPosition(m_text, m_breaks, m_label->selectionStart() + selected.size());
        const QString written = m_text.mid(from, to - from);
        if (written == selected)
            return;
        m_copying = true;
        clipboard->setText(written, mode);
        m_copying = false;
    }

    QString m_text;
    QStringList m_values;
    QLabel* m_label = nullptr;
    std::vector<qsizetype> m_breaks;
    bool m_copying = false;
};

} // namespace

PromptAnswer CMessageBoxPrompt::Ask(const PromptRequest& request, void* owner)
{
    QStringList values;
    for (const std::string& value : request.values)
        values << ToQt(value);
    CMessageTextBox box(BoxParent(owner), ToQt(request.text), values);
    box.setWindowTitle(ToQt(request.title));
    switch (request.icon) {
    case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    switch (request.buttons) {
    case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    }
    switch (request.defaultButton) {
    case PromptAnswer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case PromptAnswer::No: box.setDefaultButton(QMessageBox::No); break;
    case PromptAnswer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    case PromptAnswer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
    }
    // Esc gives the answer of closing the box (Ok, No, Cancel); with a Help
    // button beside Ok the box would not find that button by itself.
    switch (request.buttons) {
    case PromptButtons::Ok: box.setEscapeButton(QMessageBox::Ok); break;
    case PromptButtons::YesNo: box.setEscapeButton(QMessageBox::No); break;
    case PromptButtons::OkCancel: box.setEscapeButton(QMessageBox::Cancel); break;
    }
    if (!request.helpTopic.empty()) {
        QPushButton* help = box.addButton(QMessageBox::Help);
        // Help opens the page and leaves the box open, with the focus back on
        // the default button: Enter then answers the box instead of opening
        // the help again.
        help->disconnect();
        const std::string topic = request.helpTopic;
        QObject::connect(help, &QPushButton::clicked, &box, [topic, &box] {
            ShowHelpTopic(topic);
            if (QPushButton* answer = box.defaultButton())
                answer->setFocus(Qt::OtherFocusReason);
        });
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    case QMessageBox::Ok: return PromptAnswer::Ok;
    default:
        return request.buttons == PromptButtons::YesNo    ? PromptAnswer::No
               : request.buttons == PromptButtons::OkCancel ? PromptAnswer::Cancel
                                                            : PromptAnswer::Ok;
    }
}
