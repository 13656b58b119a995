#include "AttachmentsWindow.h"

#include "AlertBox.h"
#include "Attachment.h"
#include "AttachmentAdder.h"
#include "AttachmentCellDelegate.h"
#include "AttachmentController.h"
#include "AttachmentListModel.h"
#include "AttachmentTargetMenu.h"
#include "AttachmentUploads.h"
#include "AttachmentsWindowLog.h"
#include "ImageAttachment.h"
#include "ImageSettingsView.h"
#include "Localization.h"
#include "MovieAttachment.h"
#include "MovieSettingsView.h"
#include "NotificationCenter.h"
#include "PosterFrameSheet.h"
#include "PresetMenu.h"
#include "Presets.h"
#include "ThumbnailMaker.h"
#include "UploadQueue.h"
#include "UploadQueueSheet.h"
#include "UploadRoad.h"
#include "UploaderManager.h"
#include "UploaderSettingsHost.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char Table[] = "AttsArrayController";

} // namespace

AttachmentsWindow::AttachmentsWindow(AttachmentController& library, Presets& presets,
                                     UploaderManager& uploaders, AccountsSource accounts,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_library(library), m_presetStore(presets),
      m_uploaders(uploaders)
{
    setWindowTitle(localized(Table, "Attachments"));
    setObjectName(QStringLiteral("attachmentsWindow"));
    resize(720, 720);

    m_thumbnails = new ThumbnailMaker(this);
    m_model = new AttachmentListModel(library, m_thumbnails, this);
    m_model->setFileDropHandler(
        [this](const QStringList& paths, int row) { addFiles(paths, row); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeBar());
    m_target = new AttachmentTargetMenu(uploaders, std::move(accounts), m_targetButton, this);
    m_target->setSelectionSource([this] { return selectedAttachments(); });
    m_presets = new PresetMenu(presets, PresetMenu::Scope::Selection, this);
    m_presets->setSelectionSource([this] { return selectedAttachments(); });
    m_presets->attachTo(m_presetButton);

    makeTable();
    m_tabs = new QStackedWidget(this);
    m_imageSettings = new ImageSettingsView(m_tabs);
    m_movieSettings = new MovieSettingsView(m_tabs);
    m_uploaderHost = new UploaderSettingsHost(uploaders, m_tabs);
    m_tabs->insertWidget(ImageTab, m_imageSettings);
    m_tabs->insertWidget(MovieTab, m_movieSettings);
    m_tabs->insertWidget(PlainTab, new QWidget(m_tabs));
    m_tabs->insertWidget(UploaderTab, m_uploaderHost);
    m_tabs->setCurrentIndex(PlainTab);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_table);
    splitter->addWidget(m_tabs);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({420, 140});
    layout->addWidget(splitter, 1);

    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel(localized(Table, "Upload folder:"), this);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("uploadFolder"));
    folderLabel->setBuddy(m_folder);
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    layout->addLayout(folderRow);

    connect(m_target, &AttachmentTargetMenu::choosing, this,
            &AttachmentsWindow::clearUploaderSettings);
    connect(m_target, &AttachmentTargetMenu::uploadTitleChanged, this,
            &AttachmentsWindow::updateButtons);
    connect(m_target, &AttachmentTargetMenu::canSpecifyUploadDirectoryChanged, this,
            &AttachmentsWindow::updateButtons);
    connect(m_presets, &PresetMenu::presetApplied, this, &AttachmentsWindow::refreshSelection);
    connect(
        m_imageSettings, &ImageSettingsView::attachmentChanged, this,
        [this](const AttachmentPtr& changed) { m_model->refresh(m_model->rowOf(changed.get())); });
    connect(
        m_movieSettings, &MovieSettingsView::attachmentChanged, this,
        [this](const AttachmentPtr& changed) { m_model->refresh(m_model->rowOf(changed.get())); });
    connect(m_movieSettings, &MovieSettingsView::posterFrameRequested, this,
            &AttachmentsWindow::choosePosterFrame);
    connect(m_folder, &QLineEdit::editingFinished, this, &AttachmentsWindow::applyFolder);
    NotificationCenter::sharedInstance().observe(QStringLiteral("forceReload"), this,
                                                 [this](const Notification&) {
                                                     m_target->rebuild();
                                                     updateButtons();
                                                 });
    updateButtons();
}

AttachmentsWindow::~AttachmentsWindow()
{
    m_uploaderHost->disposeAll(this);
}

QWidget* AttachmentsWindow::makeBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_addButton = new QPushButton(localized(Table, "Add Files\u2026"), bar);
    m_removeButton = new QPushButton(localized(Table, "Remove"), bar);
    m_targetButton = new QToolButton(bar);
    m_targetButton->setObjectName(QStringLiteral("targetButton"));
    m_uploaderButton = new QToolButton(bar);
    m_uploaderButton->setObjectName(QStringLiteral("uploaderButton"));
    m_uploaderButton->setText(localized(Table, "Options"));
    m_uploaderButton->setCheckable(true);
    m_uploadButton = new QPushButton(bar);
    m_uploadButton->setObjectName(QStringLiteral("uploadButton"));
    m_presetButton = new QToolButton(bar);
    m_presetButton->setObjectName(QStringLiteral("presetButton"));
    row->addWidget(m_addButton);
    row->addWidget(m_removeButton);
    row->addSpacing(12);
    row->addWidget(m_targetButton);
    row->addWidget(m_uploaderButton);
    row->addWidget(m_uploadButton);
    row->addStretch(1);
    row->addWidget(m_presetButton);
    connect(m_addButton, &QPushButton::clicked, this, &AttachmentsWindow::selectFiles);
    connect(m_removeButton, &QPushButton::clicked, this, &AttachmentsWindow::removeSelected);
    connect(m_uploadButton, &QPushButton::clicked, this, &AttachmentsWindow::uploadSelected);
    connect(m_uploaderButton, &QToolButton::toggled, this,
            &AttachmentsWindow::toggleUploaderSettings);
    return bar;
}

void AttachmentsWindow::makeTable()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("attachmentsTable"));
    m_delegate = new AttachmentCellDelegate(m_table);
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(AttachmentListModel::FileColumn, m_delegate);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is as high as a picture and its name: fixed, so that a large
    // library is laid out without asking each row.
    QHeaderView* rows = m_table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_delegate->rowHeight());
    // The title takes the room the window has; the kind and the size are
    // as wide as their words ("QuickTime video" whole) in the rows shown:
    // measuring every row of a large library would hold its first paint.
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setResizeContentsPrecision(0);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(AttachmentListModel::FileColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(AttachmentListModel::KindColumn, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(AttachmentListModel::SizeColumn, QHeaderView::ResizeToContents);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Files come in at the row they are dropped above; rows go out as keys.
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDragDropOverwriteMode(false);
    m_table->setDefaultDropAction(Qt::CopyAction);

    m_removeAction = new QAction(localized(Table, "Remove"), m_table);
    m_removeAction->setShortcut(QKeySequence::Delete);
    m_removeAction->setShortcutContext(Qt::WidgetShortcut);
    m_posterAction = new QAction(localized(Table, "Poster Frame\u2026"), m_table);
    m_table->addAction(m_posterAction);
    m_table->addAction(m_removeAction);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_removeAction, &QAction::triggered, this, &AttachmentsWindow::removeSelected);
    connect(m_posterAction, &QAction::triggered, this, &AttachmentsWindow::choosePosterFrame);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AttachmentsWindow::selectionChanged);
}

void AttachmentsWindow::setUploadRoad(UploadRoad* road)
{
    m_road = road;
}

QList<AttachmentPtr> AttachmentsWindow::selectedAttachments() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<AttachmentPtr> selected;
    for (int row : std::as_const(rows)) {
        if (AttachmentPtr attachment = m_model->attachmentAt(row))
            selected.append(attachment);
    }
    return selected;
}

void AttachmentsWindow::selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.isValid())
            selection.select(index, index);
    }
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
}

QList<AttachmentPtr> AttachmentsWindow::addFiles(const QStringList& paths, int row)
{
    AttachmentAdder adder(m_library, [this](const Attachment& attachment) {
        return m_presetStore.lastUsedPresetFor(attachment);
    });
    QStringList refusals;
    const QList<AttachmentPtr> added = adder.addFiles(paths, row, &refusals);
    if (!refusals.isEmpty()) {
        // Each file refused is named with its reason; the others went in.
        QMessageBox* alert =
            cutils::makeAlert(QMessageBox::Warning,
                              localized(Table, refusals.size() == 1 ? "A file was not added"
                                                                    : "Some files were not added"),
                              refusals.join(u'\n'), this);
        alert->setObjectName(QStringLiteral("addRefusedAlert"));
        alert->addButton(localized(Table, "OK"), QMessageBox::AcceptRole);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    }
    return added;
}

void AttachmentsWindow::selectFiles()
{
    auto* dialog = new QFileDialog(this, localized(Table, "Add Files"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this,
            [this](const QStringList& paths) { addFiles(paths, -1); });
    dialog->open();
}

void AttachmentsWindow::removeSelected()
{
    const QList<AttachmentPtr> selected = selectedAttachments();
    clearUploaderSettings();
    for (const AttachmentPtr& attachment : selected) {
        // A picture's cached copy goes with it.
        attachment->setFilePath(QString());
        m_library.removeAttachment(attachment);
        m_thumbnails->invalidate(attachment->uniqueID());
    }
}

void AttachmentsWindow::uploadSelected()
{
    const QList<AttachmentPtr> selected = selectedAttachments();
    if (selected.isEmpty())
        return;
    UploadRoad* road =
        m_road ? m_road.data() : dynamic_cast<UploadRoad*>(AttachmentUploads::sharedInstance());
    if (!road) {
        qCWarning(lcAttachmentsWindow) << "No upload road is installed";
        return;
    }
    if (!m_queue) {
        m_queue = std::make_unique<UploadQueue>(*road);
        connect(m_queue.get(), &UploadQueue::uploadDone, this, [this](const AttachmentPtr& done) {
            m_model->refresh(m_model->rowOf(done.get()));
        });
    }
    if (m_queue->state() != UploadQueue::State::Idle)
        return;
    clearUploaderSettings();
    QPointer<UploadQueueSheet> sheet = new UploadQueueSheet(*m_queue, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_queue.get(), &UploadQueue::ended, sheet, [sheet] {
        if (sheet)
            sheet->deleteLater();
    });
    sheet->upload(selected);
}

void AttachmentsWindow::choosePosterFrame()
{
    const QList<AttachmentPtr> selected = selectedAttachments();
    if (selected.size() != 1)
        return;
    auto movie = std::dynamic_pointer_cast<MovieAttachment>(selected.first());
    if (!movie)
        return;
    PosterFrameSheet* sheet = PosterFrameSheet::open(this, movie);
    if (!sheet)
        return; // the movie cannot be opened
    connect(sheet, &PosterFrameSheet::posterChosen, this,
            [this](const std::shared_ptr<MovieAttachment>& chosen) {
                m_thumbnails->invalidate(chosen->uniqueID());
                m_model->refresh(m_model->rowOf(chosen.get()));
                // The movie's settings show the new time.
                refreshSelection();
            });
}

void AttachmentsWindow::clearUploaderSettings()
{
    {
        const QSignalBlocker quiet(m_uploaderButton);
        m_uploaderButton->setChecked(false);
    }
    const QList<AttachmentPtr> selected = selectedAttachments();
    int tab = PlainTab;
    if (!selected.isEmpty()) {
        if (dynamic_cast<ImageAttachment*>(selected.first().get()))
            tab = ImageTab;
        else if (dynamic_cast<MovieAttachment*>(selected.first().get()))
            tab = MovieTab;
    }
    m_tabs->setCurrentIndex(tab);
    m_uploaderHost->clear();
}

void AttachmentsWindow::toggleUploaderSettings(bool on)
{
    const QList<AttachmentPtr> selected = selectedAttachments();
    const bool toUploader = !selected.isEmpty() && !selected.first()->accountID().isEmpty() &&
                            m_uploaders.pluginForKey(selected.first()->accountID());
    if (!toUploader || !on) {
        clearUploaderSettings();
        return;
    }
    if (m_uploaderHost->showSettings(selected.first()))
        m_tabs->setCurrentIndex(UploaderTab);
    else
        clearUploaderSettings();
}

void AttachmentsWindow::selectionChanged()
{
    clearUploaderSettings();
    const QList<AttachmentPtr> selected = selectedAttachments();
    QList<std::shared_ptr<ImageAttachment>> images;
    QList<std::shared_ptr<MovieAttachment>> movies;
    for (const AttachmentPtr& attachment : selected) {
        if (auto image = std::dynamic_pointer_cast<ImageAttachment>(attachment))
            images.append(image);
        else if (auto movie = std::dynamic_pointer_cast<MovieAttachment>(attachment))
            movies.append(movie);
    }
    m_imageSettings->setAttachments(images);
    m_movieSettings->setAttachments(movies);
    if (!selected.isEmpty()) {
        m_target->showSelection();
        const QSignalBlocker quiet(m_folder);
        m_folder->setText(selected.first()->destination());
    }
    updateButtons();
}

void AttachmentsWindow::applyFolder()
{
    if (!m_target->canSpecifyUploadDirectory())
        return;
    const QString folder = m_folder->text().trimmed();
    for (const AttachmentPtr& attachment : selectedAttachments())
        attachment->setDestination(folder);
}

void AttachmentsWindow::refreshSelection()
{
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        m_model->refresh(index.row());
    // The settings views show the new values.
    selectionChanged();
}

void AttachmentsWindow::updateButtons()
{
    const QList<AttachmentPtr> selected = selectedAttachments();
    const bool any = !selected.isEmpty();
    m_removeButton->setEnabled(any);
    m_removeAction->setEnabled(any);
    const QString title = m_target->uploadTitle();
    m_uploadButton->setText(title.isEmpty() ? localized(Table, "Upload") : title);
    m_uploadButton->setEnabled(any && !title.isEmpty());
    m_targetButton->setEnabled(any);
    m_uploaderButton->setEnabled(any && !m_target->selectedUploaderKey().isEmpty());
    m_folder->setEnabled(any && m_target->canSpecifyUploadDirectory());
    m_posterAction->setEnabled(selected.size() == 1 &&
                               dynamic_cast<MovieAttachment*>(selected.first().get()));
}

void AttachmentsWindow::showEvent(QShowEvent* event)
{
    // The rows are the library's: a load still running ends now.
    if (!m_library.isLoaded())
        m_library.finishLoading();
    QWidget::showEvent(event);
}

void AttachmentsWindow::closeEvent(QCloseEvent* event)
{
    clearUploaderSettings();
    m_uploaderHost->disposeAll(this);
    QWidget::closeEvent(event);
}
