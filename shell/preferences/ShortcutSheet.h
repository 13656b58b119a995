#pragma once

#include "ShortcutCollisions.h"
#include "ShortcutRecorder.h"

#include <QDialog>

class QLabel;

// The sheet that records one shortcut: shows the current one, takes the next
// key the user presses (Space clears, Escape cancels, Return accepts). The
// caller reads stored() when the sheet was accepted.
//
// Keys are named by their place on the keyboard in the layout in use, read
// each time a sheet opens (RVKeyCode). A key someone else owns (see
// ShortcutCollisions) is refused with the owner's name, and the shortcut
// stays as it was.
class ShortcutSheet : public QDialog {
    Q_OBJECT
public:
    ShortcutSheet(const QString& title, const QString& stored, QWidget* parent);

    QString stored() const { return m_recorder.stored(); }
    // The keys that are taken; none unless set.
    void setCollisions(ShortcutCollisions collisions) { m_collisions = std::move(collisions); }
    // The sentence that said why the last key was refused; empty when none was.
    QString refusal() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showShortcut();

    ShortcutRecorder m_recorder;
    ShortcutCollisions m_collisions;
    QLabel* m_field;
    QLabel* m_refusal;
};
