#pragma once

// The About box: the program's name and version, who makes it, and links
// to its website and support address.

#include <QDialog>

class CHyperLink;
class QLabel;

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static constexpr const char* kWebsite = "https://norvale-lite.example.org/";
    static constexpr const char* kSupportAddress = "support@norvale-lite.example.org";

    CHyperLink* websiteLink = nullptr;
    CHyperLink* mailLink = nullptr;
    QLabel* versionLine = nullptr;
};
