#pragma once

#include "ModelTypes.h"
#include "PresetMenu.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <functional>

class Presets;
class QWidget;

// The Draft menu's preset commands, on the attachment selected in the
// focused editor (a picture clicked, a run the caret touches): "New Preset…"
// names a preset made from its settings; "Apply Preset" holds the presets'
// pull-down, each preset applied to it. New Preset is enabled while a picture
// or a movie is selected, Apply Preset while any attachment is, its presets
// while they are of the attachment's kind.
class DraftPresets : public QObject {
    Q_OBJECT
public:
    using SelectedAttachment = std::function<AttachmentPtr()>;

    DraftPresets(Presets& store, QWidget* window, SelectedAttachment selected);
    ~DraftPresets() override;

    QAction* newPresetAction() const { return m_newPreset; }
    QAction* applyPresetAction() const { return m_applyPreset; }
    PresetMenu* presetMenu() const { return m_menu; }

    // The commands' states for the attachment selected now.
    void validate();

private:
    void newPreset();

    QPointer<Presets> m_store;
    QPointer<QWidget> m_window;
    SelectedAttachment m_selected;
    // The window's, as menus hold them; gone with it when it goes first.
    QPointer<PresetMenu> m_menu;
    QPointer<QAction> m_newPreset;
    QPointer<QAction> m_applyPreset;
};
