#include "ui/widgets/MessageBoxPrompt.h"

#include "foundation/Help.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

// The window a box stands over: the owner's, or, when the owner is not on
// screen (a page not shown yet, a dialog already closed) or there is none,
// the nearest window that is, so that no box opens on its own in a corner.
QWidget* BoxParent(void* owner)
{
    auto* widget = static_cast<QWidget*>(owner);
    while (widget != nullptr && !widget->window()->isVisible())
        widget = widget->window()->parentWidget();
    if (widget == nullptr)
        widget = QApplication::activeModalWidget();
    if (widget == nullptr)
        widget = QApplication::activeWindow();
    return widget;
}

} // namespace

PromptAnswer CMessageBoxPrompt::Ask(const PromptRequest& request, void* owner)
{
    QMessageBox box(BoxParent(owner));
    box.setWindowTitle(ToQt(request.title));
    // A path or URL in the text is never broken across lines.
    box.setText(KeepValuesWhole(ToQt(request.text)));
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
