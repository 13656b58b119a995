#include "TagEditorWindow.h"

#include "ContentView.h"
#include "Localization.h"
#include "RVAttributeArrayController.h"
#include "RVTagTool.h"
#include "RVTagToolArrayController.h"
#include "ShortcutCollisions.h"
#include "ShortcutSheet.h"
#include "ShortcutString.h"
#include "StandardKeys.h"
#include "TagIconGrid.h"
#include "TagPreviewPage.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDataWidgetMapper>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

const char Table[] = "RVTagTool";

QPlainTextEdit* smallTextEdit(QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(48);
    return edit;
}

} // namespace

TagEditorWindow::TagEditorWindow(RVTagToolArrayController& tags, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tags(tags),
      m_attributeModel(new RVAttributeArrayController(tags.undoStack(), this)),
      m_mapper(new QDataWidgetMapper(this))
{
    setObjectName(QStringLiteral("customTagWindow"));
    setWindowTitle(localized(Table, "Custom Tags"));
    m_mapper->setModel(&m_tags);
    m_mapper->setSubmitPolicy(QDataWidgetMapper::AutoSubmit);

    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    QMenu* edit = menus->addMenu(localized(Table, "&Edit"));
    QAction* undo = m_tags.undoStack()->createUndoAction(this, localized(Table, "Undo"));
    StandardKeys::apply(undo, QKeySequence::Undo);
    QAction* redo = m_tags.undoStack()->createRedoAction(this, localized(Table, "Redo"));
    StandardKeys::apply(redo, QKeySequence::Redo);
    for (QAction* action : {undo, redo})
        action->setShortcutContext(Qt::WindowShortcut);
    edit->addActions({undo, redo});
    layout->setMenuBar(menus);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(buildList());
    split->addWidget(buildFields());
    split->setStretchFactor(1, 1);
    auto* vertical = new QSplitter(Qt::Vertical, this);
    vertical->addWidget(split);
    // Clipboard text is anybody's HTML: it runs nothing and loads nothing
    // from outside (the post content policy), and links go to the browser or,
    // Alt-clicked, to a save dialog.
    m_preview = ContentView::make(
        vertical,
        {.blocksContentScripts = true, .loadsOnlyOwnContent = true, .offersDownloads = true});
    if (m_preview) {
        QWidget* preview = m_preview->widget();
        preview->setObjectName(QStringLiteral("tagPreview"));
        preview->setMinimumHeight(90);
        vertical->addWidget(preview);
        vertical->setStretchFactor(0, 3);
        vertical->setStretchFactor(1, 1);
    }
    layout->addWidget(vertical);

    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(0);
    connect(&m_previewTimer, &QTimer::timeout, this, &TagEditorWindow::showPreview);

    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TagEditorWindow::selectionChanged);
    connect(&m_tags, &QAbstractItemModel::modelReset, this, [this] { selectionChanged(); });
    connect(&m_tags, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                const int row = currentRow();
                if (row >= from.row() && row <= to.row()) {
                    showShortcut();
                    showMode();
                    schedulePreview();
                }
            });
    connect(&m_tags, &RVTagToolArrayController::selectRows, this,
            [this](int first, int count) { selectRow(first, count); });
    connect(m_attributeModel, &QAbstractItemModel::modelReset, this, [this] {
        adjustAttributes();
        schedulePreview();
    });
    connect(&m_tags.store(), &RVTagTool::menuRebuilt, this, &TagEditorWindow::showShortcut);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TagEditorWindow::schedulePreview);

    resize(640, 560);
    selectRow(m_tags.rowCount() > 0 ? 0 : -1);
    selectionChanged();
}

TagEditorWindow::~TagEditorWindow() = default;

QWidget* TagEditorWindow::buildList()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableView(box);
    m_table->setObjectName(QStringLiteral("tagTable"));
    m_table->setModel(&m_tags);
    for (int c = RVTagToolArrayController::TitleColumn + 1;
         c < RVTagToolArrayController::ColumnCount; ++c)
        m_table->setColumnHidden(c, true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setDragDropMode(QAbstractItemView::InternalMove);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropOverwriteMode(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(RVTagToolArrayController::IconColumn,
                                                      QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setShowGrid(false);
    m_table->setMinimumWidth(180);
    column->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    m_addButton = new QPushButton(QStringLiteral("+"), box);
    m_addButton->setObjectName(QStringLiteral("addTag"));
    m_addButton->setToolTip(localized(Table, "Add a custom tag"));
    m_removeButton = new QPushButton(QStringLiteral("−"), box);
    m_removeButton->setObjectName(QStringLiteral("removeTag"));
    m_removeButton->setToolTip(
        localized(Table, "Remove the selected tags (Edit ▸ Undo brings them back)"));
    for (QPushButton* button : {m_addButton, m_removeButton}) {
        button->setFixedWidth(32);
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        commitEditing();
        m_tags.addTag(currentRow());
        m_title->setFocus();
        m_title->selectAll();
    });
    connect(m_removeButton, &QPushButton::clicked, this, [this] {
        commitEditing();
        QList<int> rows;
        for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
            rows.append(index.row());
        if (rows.isEmpty() && currentRow() >= 0)
            rows.append(currentRow());
        m_tags.removeTags(rows);
    });
    return box;
}

QWidget* TagEditorWindow::buildFields()
{
    m_fields = new QWidget(this);
    auto* form = new QFormLayout(m_fields);
    m_title = new QLineEdit(m_fields);
    m_title->setObjectName(QStringLiteral("titleField"));
    form->addRow(localized(Table, "Title:"), m_title);

    auto* iconRow = new QHBoxLayout;
    m_icon = new QLineEdit(m_fields);
    m_icon->setObjectName(QStringLiteral("iconField"));
    m_icon->setFixedWidth(60);
    m_icon->setAlignment(Qt::AlignCenter);
    auto* pick = new QToolButton(m_fields);
    pick->setObjectName(QStringLiteral("iconPicker"));
    pick->setText(localized(Table, "Symbols"));
    pick->setPopupMode(QToolButton::InstantPopup);
    auto* gridMenu = new QMenu(pick);
    auto* gridAction = new QWidgetAction(gridMenu);
    auto* grid = new TagIconGrid(gridMenu);
    gridAction->setDefaultWidget(grid);
    gridMenu->addAction(gridAction);
    pick->setMenu(gridMenu);
    connect(grid, &TagIconGrid::picked, this, [this, gridMenu](const QString& symbol) {
        gridMenu->close();
        m_icon->setText(symbol);
        iconEdited(symbol);
    });
    iconRow->addWidget(m_icon);
    iconRow->addWidget(pick);
    iconRow->addStretch(1);
    form->addRow(localized(Table, "Icon:"), iconRow);
    connect(m_icon, &QLineEdit::textEdited, this, &TagEditorWindow::iconEdited);
    m_icon->installEventFilter(this);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    m_modes = new QButtonGroup(m_fields);
    int id = 0;
    for (const QString& name : {localized(Table, "Standard"), localized(Table, "Custom")}) {
        auto* segment = new QToolButton(m_fields);
        segment->setText(name);
        segment->setCheckable(true);
        segment->setObjectName(id == 0 ? QStringLiteral("standardMode")
                                       : QStringLiteral("customMode"));
        m_modes->addButton(segment, id++);
        modeRow->addWidget(segment);
    }
    modeRow->addStretch(1);
    form->addRow(localized(Table, "Kind:"), modeRow);
    connect(m_modes, &QButtonGroup::idClicked, this, &TagEditorWindow::setMode);

    m_modePages = new QStackedWidget(m_fields);
    m_modePages->addWidget(buildStandardPage());
    m_modePages->addWidget(buildCustomPage());
    form->addRow(m_modePages);
    // One contents field for both kinds: a tag keeps one text.
    m_contents = smallTextEdit(m_fields);
    m_contents->setObjectName(QStringLiteral("contentsField"));
    m_contents->setToolTip(
        localized(Table, "%* stands for the selected text, %@ for the clipboard's"));
    // Empty contents wrap the selection: the field shows so while empty, and
    // the note beside it says so at all times.
    m_contents->setPlaceholderText(QStringLiteral("%*"));
    auto* contentsRow = new QHBoxLayout;
    contentsRow->addWidget(m_contents, 1);
    auto* contentsNote =
        new QLabel(localized(Table, "Left empty, the tag wraps the selected text."), m_fields);
    contentsNote->setObjectName(QStringLiteral("contentsNote"));
    contentsNote->setWordWrap(true);
    contentsNote->setTextFormat(Qt::PlainText);
    contentsNote->setFixedWidth(170);
    contentsNote->setForegroundRole(QPalette::PlaceholderText);
    contentsRow->addWidget(contentsNote, 0, Qt::AlignTop);
    form->addRow(localized(Table, "Contents:"), contentsRow);

    auto* shortcutRow = new QHBoxLayout;
    m_shortcut = new QLabel(m_fields);
    m_shortcut->setObjectName(QStringLiteral("shortcutField"));
    m_shortcut->setMinimumWidth(90);
    m_shortcut->setFrameShape(QFrame::StyledPanel);
    auto* record = new QPushButton(localized(Table, "Record…"), m_fields);
    record->setObjectName(QStringLiteral("recordShortcut"));
    record->setAutoDefault(false);
    connect(record, &QPushButton::clicked, this, &TagEditorWindow::changeShortcut);
    m_shortcutMark = new QLabel(m_fields);
    m_shortcutMark->setObjectName(QStringLiteral("shortcutMark"));
    m_shortcutMark->setWordWrap(true);
    shortcutRow->addWidget(m_shortcut);
    shortcutRow->addWidget(record);
    shortcutRow->addStretch(1);
    form->addRow(localized(Table, "Shortcut:"), shortcutRow);
    form->addRow(m_shortcutMark);

    using C = RVTagToolArrayController;
    m_mapper->addMapping(m_title, C::TitleColumn);
    m_mapper->addMapping(m_icon, C::IconTextColumn);
    m_mapper->addMapping(m_element, C::ElementColumn);
    m_mapper->addMapping(m_closeTag, C::CloseTagColumn);
    m_mapper->addMapping(m_style, C::StyleColumn);
    m_mapper->addMapping(m_contents, C::ContentsColumn);
    m_mapper->addMapping(m_customOpen, C::CustomOpenColumn);
    m_mapper->addMapping(m_customClose, C::CustomCloseColumn);
    // A check box commits as it is clicked, not when the focus leaves it.
    connect(m_closeTag, &QCheckBox::clicked, m_mapper, &QDataWidgetMapper::submit);
    return m_fields;
}

QWidget* TagEditorWindow::buildStandardPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    m_element = new QLineEdit(page);
    m_element->setObjectName(QStringLiteral("elementField"));
    m_closeTag = new QCheckBox(localized(Table, "Closing tag"), page);
    m_closeTag->setObjectName(QStringLiteral("closeTagField"));
    auto* elementRow = new QHBoxLayout;
    elementRow->addWidget(m_element, 1);
    elementRow->addWidget(m_closeTag);
    form->addRow(localized(Table, "Element:"), elementRow);

    auto* attributeBox = new QVBoxLayout;
    attributeBox->setSpacing(2);
    m_attributes = new QTableView(page);
    m_attributes->setObjectName(QStringLiteral("attributeTable"));
    m_attributes->setModel(m_attributeModel);
    m_attributes->horizontalHeader()->hide();
    m_attributes->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_attributes->verticalHeader()->hide();
    m_attributes->verticalHeader()->setMinimumSectionSize(RVAttributeArrayController::RowHeight);
    m_attributes->verticalHeader()->setDefaultSectionSize(RVAttributeArrayController::RowHeight);
    m_attributes->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_attributes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attributes->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_attributes->setSelectionMode(QAbstractItemView::SingleSelection);
    m_attributes->setEditTriggers(QAbstractItemView::AllEditTriggers);
    attributeBox->addWidget(m_attributes);
    auto* attributeButtons = new QHBoxLayout;
    auto* addAttribute = new QToolButton(page);
    addAttribute->setObjectName(QStringLiteral("addAttribute"));
    addAttribute->setText(QStringLiteral("+"));
    auto* removeAttribute = new QToolButton(page);
    removeAttribute->setObjectName(QStringLiteral("removeAttribute"));
    removeAttribute->setText(QStringLiteral("−"));
    attributeButtons->addWidget(addAttribute);
    attributeButtons->addWidget(removeAttribute);
    attributeButtons->addStretch(1);
    attributeBox->addLayout(attributeButtons);
    form->addRow(localized(Table, "Attributes:"), attributeBox);
    connect(addAttribute, &QToolButton::clicked, this, [this] {
        commitEditing();
        const int row = m_attributeModel->add();
        if (row >= 0) {
            m_attributes->setFocus();
            m_attributes->setCurrentIndex(m_attributeModel->index(row, 0));
            m_attributes->edit(m_attributes->currentIndex());
        }
    });
    connect(removeAttribute, &QToolButton::clicked, this, [this] {
        commitEditing();
        m_attributeModel->remove(m_attributes->currentIndex().row());
        m_attributes->setCurrentIndex(m_attributeModel->index(0, 0));
    });

    m_style = new QLineEdit(page);
    m_style->setObjectName(QStringLiteral("styleField"));
    form->addRow(localized(Table, "Style:"), m_style);
    return page;
}

QWidget* TagEditorWindow::buildCustomPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    m_customOpen = new QLineEdit(page);
    m_customOpen->setObjectName(QStringLiteral("customOpenField"));
    m_customClose = new QLineEdit(page);
    m_customClose->setObjectName(QStringLiteral("customCloseField"));
    form->addRow(localized(Table, "Before:"), m_customOpen);
    form->addRow(localized(Table, "After:"), m_customClose);
    return page;
}

// --- selection --------------------------------------------------------------------

int TagEditorWindow::currentRow() const
{
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TagEditorWindow::selectRow(int row, int count)
{
    QItemSelectionModel* selection = m_table->selectionModel();
    if (row < 0 || row >= m_tags.rowCount()) {
        selection->clear();
        selectionChanged();
        return;
    }
    const int last = std::min(row + std::max(count, 1), m_tags.rowCount()) - 1;
    const QItemSelection rows(m_tags.index(row, 0), m_tags.index(last, 1));
    selection->setCurrentIndex(m_tags.index(row, 0), QItemSelectionModel::NoUpdate);
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionChanged();
}

void TagEditorWindow::selectionChanged()
{
    const int row = currentRow();
    m_mapper->setCurrentIndex(row);
    m_fields->setEnabled(row >= 0);
    m_removeButton->setEnabled(row >= 0);
    if (row < 0) {
        for (QLineEdit* edit : {m_title, m_icon, m_element, m_style, m_customOpen, m_customClose})
            edit->clear();
        m_contents->clear();
    }
    m_attributeModel->setTag(m_tags.tagAt(row));
    showShortcut();
    showMode();
    schedulePreview();
}

void TagEditorWindow::refresh()
{
    m_mapper->revert();
    selectionChanged();
}

void TagEditorWindow::adjustAttributes()
{
    m_attributeModel->adjustView(*m_attributes);
}

void TagEditorWindow::iconEdited(const QString& text)
{
    if (const RVTagPtr tag = m_tags.tagAt(currentRow())) {
        m_tags.setData(m_tags.index(currentRow(), RVTagToolArrayController::IconTextColumn), text);
        // The next character typed replaces the icon.
        m_icon->selectAll();
    }
}

bool TagEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The icon is one character: what is typed replaces it.
    if (watched == m_icon && event->type() == QEvent::FocusIn)
        m_icon->selectAll();
    return QWidget::eventFilter(watched, event);
}

void TagEditorWindow::showMode()
{
    const RVTagPtr tag = m_tags.tagAt(currentRow());
    const int mode = tag && tag->custom() ? 1 : 0;
    if (QAbstractButton* segment = m_modes->button(mode))
        segment->setChecked(true);
    m_modePages->setCurrentIndex(mode);
}

void TagEditorWindow::setMode(int mode)
{
    UserDefaults::sharedInstance().setValue(QStringLiteral("custom_tag_mode"), mode);
    const int row = currentRow();
    if (row >= 0) {
        commitEditing();
        m_tags.setData(m_tags.index(row, RVTagToolArrayController::CustomColumn), mode == 1);
    }
    showMode();
}

// --- shortcut ---------------------------------------------------------------------

void TagEditorWindow::showShortcut()
{
    const RVTagPtr tag = m_tags.tagAt(currentRow());
    const QString stored = tag ? tag->shortcut() : QString();
    const QString shown = ShortcutString::toNativeText(stored);
    m_shortcut->setText(shown.isEmpty() ? localized(Table, "None") : shown);
    const QString conflict = tag ? m_tags.store().shortcutConflict(*tag) : QString();
    m_shortcutMark->setText(conflict.isEmpty() ? QString() : QStringLiteral("⚠ ") + conflict);
    m_shortcutMark->setVisible(!conflict.isEmpty());
}

void TagEditorWindow::changeShortcut()
{
    const int row = currentRow();
    const RVTagPtr tag = m_tags.tagAt(row);
    if (!tag || m_sheet)
        return;
    commitEditing();
    m_sheet = new ShortcutSheet(tag->title(), tag->shortcut(), this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    ShortcutCollisions taken = ShortcutCollisions::forApplication(&UserDefaults::sharedInstance(),
                                                                  QStringLiteral("customTags"));
    for (const RVTagPtr& other : m_tags.store().customTags()) {
        if (other != tag && !other->shortcut().isEmpty())
            taken.addStored(other->shortcut(),
                            localized(Table, "the tag “%1”").arg(other->title()));
    }
    m_sheet->setCollisions(std::move(taken));
    const std::weak_ptr<RVTag> held = tag;
    connect(m_sheet, &QDialog::finished, this, [this, held](int result) {
        const RVTagPtr edited = held.lock();
        if (result != QDialog::Accepted || !m_sheet || !edited)
            return;
        const int at = m_tags.rowOf(edited.get());
        if (at >= 0)
            m_tags.setData(m_tags.index(at, RVTagToolArrayController::ShortcutColumn),
                           m_sheet->stored());
    });
    m_sheet->open();
}

// --- preview ----------------------------------------------------------------------

void TagEditorWindow::setClipboardText(const std::optional<QString>& text)
{
    m_clipboard = text;
    schedulePreview();
}

void TagEditorWindow::schedulePreview()
{
    m_previewTimer.start();
}

void TagEditorWindow::showPreview()
{
    if (!m_preview)
        return;
    const RVTagPtr tag = m_tags.tagAt(currentRow());
    QString clipboard;
    if (m_clipboard)
        clipboard = *m_clipboard;
    else if (QClipboard* system = QGuiApplication::clipboard())
        clipboard = system->text();
    m_preview->showDocument(TagPreviewPage::html(tag.get(), clipboard));
}

// --- closing ----------------------------------------------------------------------

void TagEditorWindow::commitEditing()
{
    // The text field or table cell being typed in keeps its text until the
    // focus leaves it; a close or a quit must not lose it.
    QWidget* focus = QApplication::focusWidget();
    if (focus && m_attributes->isAncestorOf(focus))
        QMetaObject::invokeMethod(m_attributes, "commitData", Q_ARG(QWidget*, focus));
    m_mapper->submit();
}

void TagEditorWindow::closeEvent(QCloseEvent* event)
{
    commitEditing();
    QWidget::closeEvent(event);
}
