/*
 * Builds the About box in its constructor: icon, program name and version on top, then the notice,
 * the two links and an OK button, with lines between. Every widget is made as a child of the
 * dialog, which therefore deletes them all; the public pointers to the links and the version line
 * are valid only as long as it lives. The application's name is read once, so it must be set
 * before the dialog is made.
 */
#include "ui/widgets/AboutDialog.h"

#include "foundation/SystemInfo.h"
#include "ui/widgets/AppIcon.h"
#include "ui/widgets/HyperLink.h"
#include "ui/widgets/QtText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Makes a new sunken line at each call, as a widget can stand in only one place of a layout. The
// parent owns it, and the name tells the two lines apart.
QFrame* MakeSeparator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("programIcon"));
    icon->setPixmap(MakeAppIcon().pixmap(48, 48));

    auto* product = new QLabel(QApplication::applicationName(), this);
    product->setObjectName(QStringLiteral("productName"));
    QFont bold = product->font();
    bold.setBold(true);
    // Scales the default font instead of naming a size, so the title follows the desktop's
    // setting: 10 points become 14.
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    product->setFont(bold);

    versionLine = new QLabel(QStringLiteral("Version ") + ToQt(GetProgramVersion(false)), this);
    versionLine->setObjectName(QStringLiteral("versionLine"));

    auto* notice = new QLabel(QStringLiteral("Copyright \u00A9 The Norvale Lite developers. All rights reserved."),
                              this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    // A wrapping label can be squeezed narrow and tall; this floor keeps the text, and with it the
    // window, reasonably wide.
    notice->setMinimumWidth(340);

    auto* websiteLabel = new QLabel(QStringLiteral("&Website:"), this);
    websiteLabel->setObjectName(QStringLiteral("websiteLabel"));
    websiteLink = new CHyperLink(QString::fromLatin1(kWebsite), this);
    websiteLink->setObjectName(QStringLiteral("websiteLink"));

    auto* mailLabel = new QLabel(QStringLiteral("&E-mail:"), this);
    mailLabel->setObjectName(QStringLiteral("mailLabel"));
    mailLink = new CHyperLink(QString::fromLatin1(kSupportAddress), this);
    mailLink->setObjectName(QStringLiteral("mailLink"));
    // The underlined letter of a label works only through its buddy: Alt+W goes to the website
    // link and Alt+E to the mail link.
    websiteLabel->setBuddy(websiteLink);
    mailLabel->setBuddy(mailLink);
    // The link shows the bare address, while its target needs the mailto: scheme to reach a mail
    // program.
    mailLink->SetURL(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(product);
    titles->addWidget(versionLine);
    header->addLayout(titles, 1);

    auto* links = new QGridLayout;
    links->setHorizontalSpacing(10);
    links->addWidget(websiteLabel, 0, 0);
    // Left alignment keeps the link at its own width instead of stretching it over the whole
    // column.
    links->addWidget(websiteLink, 0, 1, Qt::AlignLeft);
    links->addWidget(mailLabel, 1, 0);
    links->addWidget(mailLink, 1, 1, Qt::AlignLeft);
    links->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(MakeSeparator(this, "separatorTop"));
    layout->addWidget(notice);
    layout->addLayout(links);
    layout->addWidget(MakeSeparator(this, "separatorBottom"));
    layout->addWidget(buttons);
    // Ties the window to the layout's size hint: the user cannot resize it, but it still grows
    // with a larger font.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
