#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDataWidgetMapper;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class RVAttributeArrayController;
class RVTagToolArrayController;
#include "ShortcutSheet.h"
class ContentView;

// The custom-tag window: the list of tags (reordered by drag, + and −), the
// selected tag's fields through a QDataWidgetMapper (title, icon with a grid
// of symbols, element, closing tag, style, contents, the custom texts and
// the standard or custom mode), its attributes, its shortcut recorded in the
// shortcut sheet (refused when someone owns the key, marked when a stored
// one is not bound), and a preview of its markup that runs nothing and loads
// nothing from outside. Edit ▸ Undo and Redo take back any change.
class TagEditorWindow : public QWidget {
    Q_OBJECT
public:
    explicit TagEditorWindow(RVTagToolArrayController& tags, QWidget* parent = nullptr);
    ~TagEditorWindow() override;

    // Writes the field being typed in to its tag (before a save at quit).
    void commitEditing();
    int currentRow() const;
    void selectRow(int row, int count = 1);
    // Refreshes the fields and the preview of the selected tag.
    void refresh();

    QTableView* tagTable() const { return m_table; }
    QTableView* attributeTable() const { return m_attributes; }
    RVAttributeArrayController* attributeController() const { return m_attributeModel; }
    // Null when the web module cannot be loaded.
    ContentView* preview() const { return m_preview; }
    // The sheet recording a shortcut, while it is open.
    ShortcutSheet* shortcutSheet() const { return m_sheet; }
    // Opens the shortcut sheet for the selected tag.
    void changeShortcut();
    // The clipboard's text for the preview; the system's unless set (tests).
    void setClipboardText(const std::optional<QString>& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildList();
    QWidget* buildFields();
    QWidget* buildStandardPage();
    QWidget* buildCustomPage();
    void selectionChanged();
    void showShortcut();
    void showMode();
    void setMode(int mode);
    void schedulePreview();
    void showPreview();
    void adjustAttributes();
    void iconEdited(const QString& text);

    RVTagToolArrayController& m_tags;
    RVAttributeArrayController* m_attributeModel;
    QDataWidgetMapper* m_mapper;
    QTableView* m_table = nullptr;
    QTableView* m_attributes = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QWidget* m_fields = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_icon = nullptr;
    QLineEdit* m_element = nullptr;
    QCheckBox* m_closeTag = nullptr;
    QLineEdit* m_style = nullptr;
    QPlainTextEdit* m_contents = nullptr;
    QLineEdit* m_customOpen = nullptr;
    QLineEdit* m_customClose = nullptr;
    QButtonGroup* m_modes = nullptr;
    QStackedWidget* m_modePages = nullptr;
    QLabel* m_shortcut = nullptr;
    QLabel* m_shortcutMark = nullptr;
    ContentView* m_preview = nullptr; // in the window's lower split
    QPointer<ShortcutSheet> m_sheet;
    QTimer m_previewTimer;
    std::optional<QString> m_clipboard;
};
