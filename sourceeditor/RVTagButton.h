#pragma once

#include <QAbstractButton>

// A single button with the tag bar's look, for places that lay out their own
// buttons (the icon grid of the custom-tag window): the first grapheme of its
// text on a tool-button face, pressed while held or checked.
class RVTagButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RVTagButton(const QString& text = {}, QWidget* parent = nullptr);

    // Keeps what the bar would show of `text` (RVTagButtonCell::labelFor).
    void setAlternateTitle(const QString& text);
    QString alternateTitle() const { return m_label; }

    QSize sizeHint() const override { return {26, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};
