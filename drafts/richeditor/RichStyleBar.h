#pragma once

#include "EditorFormatting.h"
#include "RichSelectionState.h"

#include <QHash>
#include <QWidget>

class QToolButton;

// The style bar above a rich editor: a toggle button for each format but
// the writing directions, that follow the selection (showState) and ask for
// a style (styleRequested) when pressed.
class RichStyleBar : public QWidget {
    Q_OBJECT
public:
    explicit RichStyleBar(QWidget* parent = nullptr);

    // Sets every button from the selection; alignment falls back to
    // `defaultAlignment`, then to "left".
    void showState(const RichSelectionState& state, const QString& defaultAlignment);
    // Enables or disables the whole bar.
    void setButtonsEnabled(bool enabled);

    QToolButton* button(EditorFormat style) const { return m_buttons.value(style); }
    bool isOn(EditorFormat style) const;

signals:
    // A button was pressed; `on` is its new state.
    void styleRequested(EditorFormat style, bool on);

private:
    void addButton(EditorFormat style, const QString& iconName, const QString& text,
                   const QString& toolTip);
    void buttonPressed(EditorFormat style);

    QHash<EditorFormat, QToolButton*> m_buttons;
};
