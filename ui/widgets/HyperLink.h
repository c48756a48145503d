#pragma once

// A text that behaves like a web link: hand cursor, underlined, blue; red
// while the mouse is over it, dark blue while pressed. A release inside the
// text opens the URL once; a release outside opens nothing.

#include <QLabel>

class CHyperLink : public QLabel {
public:
    enum Option { Underline = 1, HoverColour = 2, SizeToText = 4 };

    explicit CHyperLink(const QString& text, QWidget* parent = nullptr);

    // Sets the target; the text shown stays as it is (an empty text shows the URL).
    void SetURL(const QString& url);
    QString URL() const { return m_url; }
    void SetOptions(int options);

    bool IsPressed() const { return m_pressed; }
    bool IsHovering() const { return m_hovering; }
    // The colour the text has now.
    QColor CurrentColour() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyLook();

    QString m_url;
    int m_options = Underline | HoverColour | SizeToText;
    bool m_pressed = false;
    bool m_hovering = false;
};
