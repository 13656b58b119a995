#include "UploadQueueSheet.h"

#include "Localization.h"
#include "UploadJob.h"
#include "UploadQueue.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Narrower than this a sheet is no use; a window that narrow gets a sheet
// wider than itself.
constexpr int minimumSheetWidth = 320;
// A message never makes the sheet taller than this share of the screen: the
// rest scrolls.
constexpr double messageScreenShare = 0.6;

// Status lines and messages show as they came, never as markup, and wrap;
// a long word (a file name, an address) breaks where it must.
QLabel* wrappingLabel()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its one-line width never widens the sheet; its height follows its width.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// Offers a line break inside runs of characters that have none, so that a
// long file name or address wraps instead of running past the sheet's edge.
QString breakable(const QString& text)
{
    constexpr int longestRun = 24;
    QString out;
    out.reserve(text.size() + text.size() / longestRun);
    int run = 0;
    for (const QChar c : text) {
        out += c;
        if (c.isSpace() || c == QLatin1Char('-')) {
            run = 0;
        } else if (++run >= longestRun && !c.isHighSurrogate()) {
            out += QChar(0x200B); // zero-width space
            run = 0;
        }
    }
    return out;
}

} // namespace

UploadQueueSheet::UploadQueueSheet(UploadQueue& queue, QWidget* parent)
    : QDialog(parent), m_queue(queue)
{
    setObjectName(QStringLiteral("uploadQueueSheet"));
    setWindowModality(Qt::WindowModal);
    // The palette's own window colour, light or dark, whatever the window behind uses.
    setPalette(QApplication::palette(this));
    setAutoFillBackground(true);

    m_views = new QStackedWidget;
    m_views->addWidget(makeProgressView());
    m_views->addWidget(makeErrorView());

    m_button = new QPushButton;
    m_button->setObjectName(QStringLiteral("progressButton"));
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_view == View::Error)
            endSheet();
        else
            cancelSheet();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_views);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    connect(&m_queue, &UploadQueue::jobStarted, this, &UploadQueueSheet::follow);
    connect(&m_queue, &UploadQueue::stateChanged, this, [this](UploadQueue::State state) {
        if (state == UploadQueue::State::Failed && isVisible())
            showError(m_queue.errorMessage());
    });
    connect(&m_queue, &UploadQueue::ended, this, [this] {
        if (isVisible())
            done(-2);
    });

    if (parent) {
        m_window = parent->window();
        m_window->installEventFilter(this);
    }
    resetStatus();
    swapViews(View::Progress);
}

UploadQueueSheet::~UploadQueueSheet()
{
    // The sheet goes with its window: nothing of the queue runs unseen.
    m_ending = true;
    if (m_queue.state() != UploadQueue::State::Idle)
        m_queue.cancel();
}

QWidget* UploadQueueSheet::makeProgressView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("progressView"));
    m_status = wrappingLabel();
    m_status->setObjectName(QStringLiteral("statusField"));
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_subStatus = wrappingLabel();
    m_subStatus->setObjectName(QStringLiteral("subStatusField"));
    QFont small = m_subStatus->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_subStatus->setFont(small);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(false);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_subStatus);
    return view;
}

QWidget* UploadQueueSheet::makeErrorView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("errorView"));
    auto* icon = new QLabel;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    m_error = wrappingLabel();
    m_error->setObjectName(QStringLiteral("errorMessage"));
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorScroller = new QScrollArea;
    m_errorScroller->setFrameShape(QFrame::NoFrame);
    m_errorScroller->setWidgetResizable(true);
    m_errorScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_errorScroller->setBackgroundRole(QPalette::Window);
    m_errorScroller->setWidget(m_error);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_errorScroller, 1);
    return view;
}

void UploadQueueSheet::upload(const QList<AttachmentPtr>& attachments)
{
    if (m_queue.state() != UploadQueue::State::Idle)
        return;
    m_errorMessage.clear();
    m_error->clear();
    swapViews(View::Progress);
    m_button->setText(localized("AppControl", "Cancel"));
    m_button->setEnabled(true);
    m_button->setVisible(true);
    // Return must not cancel an upload: only Escape and a click do.
    m_button->setAutoDefault(false);
    m_button->setDefault(false);
    setDuration(0);
    fitToWindow();
    placeOnWindow();
    open();
    raise();
    activateWindow();
    m_queue.start(attachments);
    // An empty queue ends before it began.
    if (m_queue.state() == UploadQueue::State::Idle && isVisible())
        done(-2);
}

void UploadQueueSheet::follow(UploadJob* job)
{
    if (m_job == job || (job && !isVisible()))
        return;
    if (m_job)
        disconnect(m_job, nullptr, this, nullptr);
    m_job = job;
    if (!job)
        return;
    setStatus(job->status());
    setSubStatus(job->subStatus());
    setDuration(job->progressMaximum());
    setProgress(job->progress());
    connect(job, &Job::statusChanged, this, &UploadQueueSheet::setStatus);
    connect(job, &Job::subStatusChanged, this, &UploadQueueSheet::setSubStatus);
    connect(job, &Job::progressChanged, this, [this](double progress, double maximum) {
        // A new maximum is a new transfer: the bar starts again from 0.
        if (maximum != m_duration)
            setDuration(maximum);
        setProgress(progress);
    });
    connect(job, &Job::finished, this, [this](Job* finished) {
        if (m_job == finished)
            follow(nullptr);
    });
}

void UploadQueueSheet::showError(const QString& message)
{
    follow(nullptr);
    m_errorMessage = message.isEmpty() ? UploadQueue::unknownErrorText() : message;
    m_error->setText(breakable(m_errorMessage));
    m_button->setText(localized("AppControl", "OK"));
    m_button->setEnabled(true);
    m_button->setVisible(true);
    m_button->setAutoDefault(true);
    m_button->setDefault(true);
    swapViews(View::Error);
    m_button->setFocus();
}

void UploadQueueSheet::cancelSheet()
{
    if (m_queue.state() != UploadQueue::State::Idle)
        m_queue.cancel(); // ends the sheet through the queue's end
    if (isVisible())
        done(-2);
}

void UploadQueueSheet::endSheet()
{
    if (m_queue.state() == UploadQueue::State::Failed)
        m_queue.dismiss();
    else if (m_queue.state() == UploadQueue::State::Uploading)
        m_queue.cancel();
    if (isVisible())
        done(-2);
}

void UploadQueueSheet::reject()
{
    if (m_view == View::Error)
        endSheet();
    else
        cancelSheet();
}

void UploadQueueSheet::done(int code)
{
    if (m_ending)
        return;
    m_ending = true;
    // However it closes, nothing goes on uploading behind a closed sheet.
    if (m_queue.state() == UploadQueue::State::Uploading)
        m_queue.cancel();
    else if (m_queue.state() == UploadQueue::State::Failed)
        m_queue.dismiss();
    const bool wasShown = isVisible();
    QDialog::done(code);
    follow(nullptr);
    resetStatus();
    m_ending = false;
    if (wasShown)
        emit ended(code);
}

void UploadQueueSheet::resetStatus()
{
    setStatus(localized("AccountController", "Initializing..."));
    setSubStatus(QString());
    // Still: no animation behind a closed sheet.
    m_duration = 1;
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
}

void UploadQueueSheet::setStatus(const QString& status)
{
    m_status->setText(breakable(status));
    if (isVisible())
        fitToWindow();
}

void UploadQueueSheet::setSubStatus(const QString& status)
{
    m_subStatus->setText(breakable(status));
    if (isVisible())
        fitToWindow();
}

void UploadQueueSheet::setDuration(double duration)
{
    m_duration = duration;
    if (duration < 1) {
        m_progress->setRange(0, 0); // moves to and fro
        return;
    }
    m_progress->setRange(0, int(qMin(duration, 1e9)));
    m_progress->setValue(0);
}

void UploadQueueSheet::setProgress(double progress)
{
    if (m_progress->maximum() > 0)
        m_progress->setValue(int(qBound(0.0, progress, double(m_progress->maximum()))));
}

void UploadQueueSheet::swapViews(View view)
{
    m_view = view;
    const int shown = int(view);
    // Only the view shown counts for the sheet's height.
    for (int index = 0; index < m_views->count(); ++index) {
        const auto policy = index == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_views->widget(index)->setSizePolicy(policy, policy);
    }
    m_views->setCurrentIndex(shown);
    fitToWindow();
}

void UploadQueueSheet::fitToWindow()
{
    int width = minimumSheetWidth;
    if (m_window)
        width = qMax(minimumSheetWidth, m_window->width() - 50);
    if (this->width() != width || minimumWidth() != width)
        setFixedWidth(width);

    if (m_view == View::Error) {
        // The message as high as its lines, up to a share of the screen; past that it scrolls.
        QScreen* shownOn = m_window ? m_window->screen() : screen();
        const int most =
            shownOn ? int(shownOn->availableGeometry().height() * messageScreenShare) : 600;
        // The widths first: the message's lines follow its own.
        layout()->activate();
        int textWidth = m_errorScroller->width();
        int needed = m_error->heightForWidth(textWidth);
        const bool scrolls = needed > most;
        if (scrolls) {
            textWidth -= m_errorScroller->verticalScrollBar()->sizeHint().width();
            needed = most;
        }
        m_errorScroller->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        m_errorScroller->setFixedHeight(qMax(needed, side));
    }

    // The box as high as the view shown needs: the error view has no height
    // for a width of its own, and the other view's must not count.
    const QMargins outer = layout()->contentsMargins();
    QWidget* shown = m_views->currentWidget();
    const int inner = width - outer.left() - outer.right();
    const int viewHeight =
        shown->hasHeightForWidth() ? shown->heightForWidth(inner) : shown->sizeHint().height();
    if (m_views->height() != viewHeight || m_views->minimumHeight() != viewHeight)
        m_views->setFixedHeight(viewHeight);

    layout()->invalidate();
    layout()->activate();
    const int forWidth = layout()->heightForWidth(width);
    const int height = forWidth > 0 ? forWidth : layout()->sizeHint().height();
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

void UploadQueueSheet::placeOnWindow()
{
    if (!m_window || !m_window->isVisible())
        return;
    // The top edge under the window's title, as a sheet's.
    const QRect frame = m_window->geometry();
    move(frame.x() + (frame.width() - width()) / 2, frame.y());
}

bool UploadQueueSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        fitToWindow();
        if (isVisible())
            placeOnWindow();
    }
    return QDialog::eventFilter(watched, event);
}
