#include "AttachmentSheet.h"

#include "Attachment.h"
#include "AttachmentTargetMenu.h"
#include "AttachmentUploads.h"
#include "DraftsLog.h"
#include "ImageAttachment.h"
#include "ImageSettingsView.h"
#include "Localization.h"
#include "MovieAttachment.h"
#include "MovieSettingsView.h"
#include "PosterFrameSheet.h"
#include "PresetMenu.h"
#include "Presets.h"
#include "UploadJob.h"
#include "UploadQueue.h"
#include "UploadRoad.h"
#include "UploaderManager.h"
#include "UploaderSettingsHost.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char Table[] = "AttsArrayController";

// The narrowest the sheet gets, as the poster-frame sheet.
constexpr int MinimumWidth = 215;

QLabel* wrappingLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

AttachmentSheet::AttachmentSheet(QWidget* window, AccountsSource accounts, QObject* disposer)
    : QDialog(window), m_accounts(std::move(accounts)), m_disposer(disposer)
{
    setObjectName(QStringLiteral("attachmentSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localized(Table, "Attachment"));
    setMinimumWidth(MinimumWidth);

    auto* segments = new QWidget(this);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_settingsSegment = new QPushButton(localized(Table, "Settings"), segments);
    m_uploadSegment = new QPushButton(localized(Table, "Upload"), segments);
    auto* group = new QButtonGroup(segments);
    for (QPushButton* segment : {m_settingsSegment, m_uploadSegment}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        group->addButton(segment);
    }
    segmentRow->addStretch(1);
    segmentRow->addWidget(m_settingsSegment);
    segmentRow->addWidget(m_uploadSegment);
    segmentRow->addStretch(1);

    m_views = new QStackedWidget(this);
    m_views->addWidget(makeSettingsView());
    m_views->addWidget(makeUploadView());
    m_views->addWidget(makeProgressView());
    m_views->addWidget(makeErrorView());

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("actionButton"));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_action);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(segments);
    layout->addWidget(m_views, 1);
    layout->addLayout(actions);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    m_resize = new QPropertyAnimation(this, "geometry", this);
    m_resize->setDuration(150);

    connect(m_settingsSegment, &QPushButton::clicked, this, [this] { swapView(View::Settings); });
    connect(m_uploadSegment, &QPushButton::clicked, this, [this] { swapView(View::Upload); });
    connect(m_action, &QPushButton::clicked, this, &AttachmentSheet::act);
}

AttachmentSheet::~AttachmentSheet()
{
    // A manual upload goes with its draft.
    if (m_queue)
        m_queue->cancel();
    m_uploaderHost->disposeAll(m_disposer ? m_disposer.data() : this);
}

QWidget* AttachmentSheet::makeSettingsView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("settingsView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_typeTabs = new QStackedWidget(view);
    m_imageSettings = new ImageSettingsView(m_typeTabs);
    m_movieSettings = new MovieSettingsView(m_typeTabs);
    m_uploaderHost = new UploaderSettingsHost(UploaderManager::sharedInstance(), m_typeTabs);
    auto* plain = new QLabel(localized(Table, "This file has no settings of its own."), m_typeTabs);
    plain->setAlignment(Qt::AlignCenter);
    m_typeTabs->insertWidget(ImageTab, m_imageSettings);
    m_typeTabs->insertWidget(MovieTab, m_movieSettings);
    m_typeTabs->insertWidget(PlainTab, plain);
    m_typeTabs->insertWidget(UploaderTab, m_uploaderHost);
    layout->addWidget(m_typeTabs, 1);

    auto* row = new QHBoxLayout;
    m_presetButton = new QToolButton(view);
    m_presetButton->setObjectName(QStringLiteral("presetButton"));
    m_presets = new PresetMenu(Presets::sharedInstance(), PresetMenu::Scope::OneAttachment, this);
    m_presets->setSelectionSource([this] {
        return m_attachment ? QList<AttachmentPtr>{m_attachment} : QList<AttachmentPtr>{};
    });
    m_presets->attachTo(m_presetButton);
    row->addWidget(m_presetButton);
    row->addStretch(1);
    layout->addLayout(row);

    connect(m_presets, &PresetMenu::presetApplied, this, [this] {
        m_imageSettings->refresh();
        m_movieSettings->refresh();
    });
    connect(m_movieSettings, &MovieSettingsView::posterFrameRequested, this,
            &AttachmentSheet::choosePosterFrame);
    return view;
}

QWidget* AttachmentSheet::makeUploadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("uploadView"));
    auto* layout = new QVBoxLayout(view);
    auto* destinationRow = new QHBoxLayout;
    auto* destinationLabel = new QLabel(localized(Table, "Destination:"), view);
    m_destinationButton = new QToolButton(view);
    m_destinationButton->setObjectName(QStringLiteral("destinationButton"));
    m_destinationButton->setPopupMode(QToolButton::InstantPopup);
    m_destinationButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_destinationButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_uploaderButton = new QToolButton(view);
    m_uploaderButton->setObjectName(QStringLiteral("uploaderButton"));
    m_uploaderButton->setText(localized(Table, "Options"));
    m_uploaderButton->setCheckable(true);
    destinationRow->addWidget(destinationLabel);
    destinationRow->addWidget(m_destinationButton, 1);
    destinationRow->addWidget(m_uploaderButton);
    layout->addLayout(destinationRow);

    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel(localized(Table, "Upload folder:"), view);
    m_folder = new QLineEdit(view);
    m_folder->setObjectName(QStringLiteral("uploadFolder"));
    folderLabel->setBuddy(m_folder);
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    layout->addLayout(folderRow);

    m_uploadCaption = wrappingLabel(QStringLiteral("uploadCaption"));
    m_uploadButton = new QPushButton(localized(Table, "Upload Now"), view);
    m_uploadButton->setObjectName(QStringLiteral("uploadButton"));
    m_uploadButton->setAutoDefault(false);
    auto* uploadRow = new QHBoxLayout;
    uploadRow->addWidget(m_uploadCaption, 1);
    uploadRow->addWidget(m_uploadButton);
    layout->addLayout(uploadRow);
    layout->addStretch(1);

    m_target = new AttachmentTargetMenu(UploaderManager::sharedInstance(), m_accounts,
                                        m_destinationButton, this);
    m_target->setSelectionSource([this] {
        return m_attachment ? QList<AttachmentPtr>{m_attachment} : QList<AttachmentPtr>{};
    });
    connect(m_target, &AttachmentTargetMenu::choosing, this,
            &AttachmentSheet::clearUploaderSettings);
    connect(m_target, &AttachmentTargetMenu::uploadTitleChanged, this,
            &AttachmentSheet::updateUploadControls);
    connect(m_target, &AttachmentTargetMenu::canSpecifyUploadDirectoryChanged, this,
            &AttachmentSheet::updateUploadControls);
    connect(m_uploaderButton, &QToolButton::toggled, this,
            &AttachmentSheet::toggleUploaderSettings);
    connect(m_uploadButton, &QPushButton::clicked, this, &AttachmentSheet::manualUpload);
    connect(m_folder, &QLineEdit::editingFinished, this, &AttachmentSheet::applyFolder);
    return view;
}

QWidget* AttachmentSheet::makeProgressView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("progressView"));
    auto* layout = new QVBoxLayout(view);
    m_status = wrappingLabel(QStringLiteral("statusField"));
    m_subStatus = wrappingLabel(QStringLiteral("subStatusField"));
    QFont small = m_subStatus->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subStatus->setFont(small);
    m_progress = new QProgressBar(view);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(false);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_subStatus);
    layout->addStretch(1);
    return view;
}

QWidget* AttachmentSheet::makeErrorView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("errorView"));
    auto* layout = new QHBoxLayout(view);
    auto* icon = new QLabel(view);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32));
    icon->setAlignment(Qt::AlignTop);
    m_error = wrappingLabel(QStringLiteral("errorField"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_error, 1);
    return view;
}

QPushButton* AttachmentSheet::posterButton() const
{
    return m_movieSettings->posterButton();
}

QString AttachmentSheet::missingThumbnailText()
{
    return localized(Table, "The file was uploaded, but the uploader did not return the address "
                            "of its thumbnail, so the post cannot show the thumbnail.");
}

bool AttachmentSheet::isResizing() const
{
    return m_resize->state() == QAbstractAnimation::Running;
}

QString AttachmentSheet::uploadTitle() const
{
    return m_target->uploadTitle();
}

void AttachmentSheet::setUploadRoad(UploadRoad* road)
{
    m_road = road;
    m_queue.reset();
}

UploadQueue* AttachmentSheet::queue()
{
    if (m_queue)
        return m_queue.get();
    UploadRoad* road =
        m_road ? m_road.data() : dynamic_cast<UploadRoad*>(AttachmentUploads::sharedInstance());
    if (!road)
        return nullptr;
    m_queue = std::make_unique<UploadQueue>(*road);
    connect(m_queue.get(), &UploadQueue::jobStarted, this, &AttachmentSheet::follow);
    connect(m_queue.get(), &UploadQueue::uploadDone, this, [this](const AttachmentPtr& done) {
        m_uploaded = true;
        // Its thumbnail was sent once more and still has no address.
        m_thumbnailMissing = done->isMediaAttachment() && !done->uploadComplete();
    });
    connect(m_queue.get(), &UploadQueue::errorMessageChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            showError(text);
    });
    connect(m_queue.get(), &UploadQueue::ended, this, &AttachmentSheet::uploadEnded);
    return m_queue.get();
}

void AttachmentSheet::display(const AttachmentPtr& attachment)
{
    if (!attachment)
        return;
    m_attachment = attachment;
    m_errorMessage.clear();
    auto image = std::dynamic_pointer_cast<ImageAttachment>(attachment);
    auto movie = std::dynamic_pointer_cast<MovieAttachment>(attachment);
    m_imageSettings->setAttachments(image ? QList<std::shared_ptr<ImageAttachment>>{image}
                                          : QList<std::shared_ptr<ImageAttachment>>{});
    m_movieSettings->setAttachments(movie ? QList<std::shared_ptr<MovieAttachment>>{movie}
                                          : QList<std::shared_ptr<MovieAttachment>>{});
    m_target->rebuild();
    m_target->showSelection();
    {
        const QSignalBlocker quiet(m_folder);
        m_folder->setText(attachment->destination());
    }
    m_presets->rebuild();
    clearUploaderSettings();
    if (!isVisible())
        resize(qMax(MinimumWidth, 460), height());
    restoreViews();
    updateUploadControls();
    if (!isVisible()) {
        // As a sheet: under the window's title, across its middle.
        if (QWidget* window = parentWidget()) {
            const QRect frame = window->geometry();
            move(frame.x() + (frame.width() - width()) / 2, frame.y());
        }
        open();
    }
}

void AttachmentSheet::restoreViews()
{
    const bool media = m_attachment && m_attachment->isMediaAttachment();
    m_settingsSegment->setEnabled(media);
    m_uploadSegment->setEnabled(true);
    m_action->setText(localized("AppControl", "Done"));
    m_action->setDefault(true);
    swapView(media ? View::Settings : View::Upload);
}

void AttachmentSheet::swapView(View view)
{
    m_view = view;
    m_settingsSegment->setChecked(view == View::Settings);
    m_uploadSegment->setChecked(view == View::Upload);
    const int shown = int(view);
    m_views->setCurrentIndex(shown);
    // The box as high as the view shown needs: a stacked widget counts the
    // height its other views need for their width too.
    QWidget* page = m_views->currentWidget();
    const QMargins outer = layout()->contentsMargins();
    const int inner = qMax(MinimumWidth, width()) - outer.left() - outer.right();
    const int needed =
        page->hasHeightForWidth() ? page->heightForWidth(inner) : page->sizeHint().height();
    m_views->setFixedHeight(qMax(needed, page->minimumSizeHint().height()));
    layout()->invalidate();
    layout()->activate();
    const int height = layout()->sizeHint().height();
    if (!isVisible()) {
        resize(width(), height);
        return;
    }
    // Grows or shrinks by what the view needs, animated; the top edge stays.
    QRect target = geometry();
    target.setHeight(height);
    m_resize->stop();
    m_resize->setStartValue(geometry());
    m_resize->setEndValue(target);
    m_resize->start();
}

void AttachmentSheet::clearUploaderSettings()
{
    {
        const QSignalBlocker quiet(m_uploaderButton);
        m_uploaderButton->setChecked(false);
    }
    int tab = PlainTab;
    if (dynamic_cast<ImageAttachment*>(m_attachment.get()))
        tab = ImageTab;
    else if (dynamic_cast<MovieAttachment*>(m_attachment.get()))
        tab = MovieTab;
    m_typeTabs->setCurrentIndex(tab);
    m_uploaderHost->clear();
}

void AttachmentSheet::toggleUploaderSettings(bool on)
{
    const bool toUploader =
        m_attachment && !m_attachment->accountID().isEmpty() &&
        UploaderManager::sharedInstance().pluginForKey(m_attachment->accountID());
    if (!toUploader || !on || !m_uploaderHost->showSettings(m_attachment)) {
        clearUploaderSettings();
        return;
    }
    // The uploader's view shows where the settings do.
    m_typeTabs->setCurrentIndex(UploaderTab);
    swapView(View::Settings);
}

void AttachmentSheet::updateUploadControls()
{
    const QString title = m_target->uploadTitle();
    m_uploadCaption->setText(title);
    m_uploadButton->setEnabled(m_attachment && !title.isEmpty());
    m_uploaderButton->setEnabled(!m_target->selectedUploaderKey().isEmpty());
    m_folder->setEnabled(m_target->canSpecifyUploadDirectory());
}

void AttachmentSheet::applyFolder()
{
    if (m_attachment && m_target->canSpecifyUploadDirectory())
        m_attachment->setDestination(m_folder->text().trimmed());
}

void AttachmentSheet::choosePosterFrame()
{
    auto movie = std::dynamic_pointer_cast<MovieAttachment>(m_attachment);
    if (!movie)
        return;
    PosterFrameSheet* sheet = PosterFrameSheet::open(this, movie);
    if (!sheet)
        return; // the movie cannot be opened
    connect(sheet, &PosterFrameSheet::posterChosen, this,
            [this](const std::shared_ptr<MovieAttachment>&) { m_movieSettings->refresh(); });
}

void AttachmentSheet::manualUpload()
{
    UploadQueue* uploads = queue();
    if (!m_attachment || !uploads || uploads->state() != UploadQueue::State::Idle)
        return;
    applyFolder();
    clearUploaderSettings();
    m_thumbnailMissing = false;
    m_uploaded = false;
    m_errorMessage.clear();
    m_settingsSegment->setEnabled(false);
    m_uploadSegment->setEnabled(false);
    // Escape cancels too (reject()).
    m_action->setText(localized("AppControl", "Cancel"));
    m_status->setText(localized("AccountController", "Initializing..."));
    m_subStatus->clear();
    setDuration(0);
    swapView(View::Progress);
    uploads->start({m_attachment});
}

void AttachmentSheet::follow(UploadJob* job)
{
    if (m_job)
        disconnect(m_job, nullptr, this, nullptr);
    m_job = job;
    if (!job)
        return;
    m_status->setText(job->status());
    m_subStatus->setText(job->subStatus());
    setDuration(job->progressMaximum());
    connect(job, &Job::statusChanged, m_status, &QLabel::setText);
    connect(job, &Job::subStatusChanged, m_subStatus, &QLabel::setText);
    connect(job, &Job::progressChanged, this, [this](double progress, double maximum) {
        if (int(qMin(maximum, 1e9)) != m_progress->maximum())
            setDuration(maximum);
        if (m_progress->maximum() > 0)
            m_progress->setValue(int(qBound(0.0, progress, double(m_progress->maximum()))));
    });
}

void AttachmentSheet::setDuration(double duration)
{
    if (duration < 1) {
        m_progress->setRange(0, 0); // an amount not known: to and fro
        return;
    }
    m_progress->setRange(0, int(qMin(duration, 1e9)));
    m_progress->setValue(0);
}

void AttachmentSheet::uploadEnded()
{
    follow(nullptr);
    if (m_view == View::Error)
        return;
    if (m_thumbnailMissing) {
        showError(missingThumbnailText());
        return;
    }
    if (m_view == View::Progress && std::exchange(m_uploaded, false)) {
        done(QDialog::Accepted);
        return;
    }
    // Cancelled: back to the views, the attachment as it was.
    restoreViews();
}

void AttachmentSheet::showError(const QString& message)
{
    m_errorMessage = message.isEmpty() ? UploadQueue::unknownErrorText() : message;
    m_error->setText(m_errorMessage);
    m_action->setText(localized("AppControl", "OK"));
    m_action->setDefault(true);
    swapView(View::Error);
}

void AttachmentSheet::act()
{
    switch (m_view) {
    case View::Progress:
        // Stops the transfer; the queue puts the addresses back.
        if (m_queue)
            m_queue->cancel();
        return;
    case View::Error:
        m_errorMessage.clear();
        if (m_queue && m_queue->state() == UploadQueue::State::Failed)
            m_queue->dismiss();
        restoreViews();
        return;
    case View::Settings:
    case View::Upload:
        done(QDialog::Accepted);
        return;
    }
}

void AttachmentSheet::reject()
{
    // Escape: Cancel while uploading, OK after a failure, else the end.
    if (m_view == View::Progress || m_view == View::Error) {
        act();
        return;
    }
    done(QDialog::Rejected);
}

void AttachmentSheet::done(int code)
{
    // A field being edited counts.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    applyFolder();
    clearUploaderSettings();
    if (m_queue && m_queue->state() == UploadQueue::State::Uploading)
        m_queue->cancel();
    const AttachmentPtr ended = m_attachment;
    QDialog::done(code);
    m_attachment.reset();
    m_imageSettings->setAttachments({});
    m_movieSettings->setAttachments({});
    emit this->ended(ended);
}
