#include "DraftPresets.h"

#include "Attachment.h"
#include "Localization.h"
#include "NewPresetDialog.h"
#include "PresetMenu.h"
#include "Presets.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

DraftPresets::DraftPresets(Presets& store, QWidget* window, SelectedAttachment selected)
    : m_store(&store), m_window(window), m_selected(std::move(selected))
{
    m_newPreset = new QAction(localized("Draft", "New Preset…"), window);
    m_newPreset->setObjectName(QStringLiteral("draftNewPreset"));
    connect(m_newPreset, &QAction::triggered, this, &DraftPresets::newPreset);
    // The sheet's pull-down: the presets, then New Preset… and Manage Presets….
    m_menu = new PresetMenu(store, PresetMenu::Scope::OneAttachment, window);
    m_menu->setSelectionSource([this] {
        const AttachmentPtr selected = m_selected ? m_selected() : nullptr;
        return selected ? QList<AttachmentPtr>{selected} : QList<AttachmentPtr>{};
    });
    m_applyPreset = new QAction(localized("Draft", "Apply Preset"), window);
    m_applyPreset->setObjectName(QStringLiteral("draftApplyPreset"));
    m_applyPreset->setMenu(m_menu->menu());
    validate();
}

DraftPresets::~DraftPresets()
{
    // What asks this object goes with it.
    delete m_menu;
    delete m_newPreset;
    delete m_applyPreset;
}

void DraftPresets::validate()
{
    if (!m_menu || !m_newPreset || !m_applyPreset)
        return;
    const AttachmentPtr selected = m_selected ? m_selected() : nullptr;
    m_newPreset->setEnabled(selected && Presets::canBePreset(*selected));
    m_applyPreset->setEnabled(selected != nullptr);
    m_menu->validate();
}

void DraftPresets::newPreset()
{
    const AttachmentPtr selected = m_selected ? m_selected() : nullptr;
    if (!m_store || !selected || !Presets::canBePreset(*selected))
        return;
    NewPresetDialog::start(*m_store, selected, m_window ? m_window->window() : nullptr);
}
