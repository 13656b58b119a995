#include "LaunchDrafts.h"

#include "AfterNextPaint.h"
#include "Blog.h"
#include "BlogController.h"
#include "DraftController.h"
#include "DraftExtensions.h"
#include "RVEntriesView.h"
#include "SharedGLContext.h"

namespace {

// How long the new draft waits at most for its blog's entries, read in the
// background; then they are read at once.
constexpr int waitForEntriesMs = 3000;

} // namespace

LaunchDrafts::LaunchDrafts(BlogController& window, QObject* parent)
    : QObject(parent), m_window(&window),
      m_firstPaint(std::make_unique<AfterNextPaint>(window.entriesView()->viewport(), 1000, nullptr,
                                                    AfterNextPaint::FirstPaintOnly))
{
    m_waitLimit.setSingleShot(true);
    m_waitLimit.setInterval(waitForEntriesMs);
    connect(&m_waitLimit, &QTimer::timeout, this, &LaunchDrafts::openNow);
}

LaunchDrafts::~LaunchDrafts() = default;

void LaunchDrafts::open(bool stored, bool newDraft)
{
    m_stored = stored;
    m_newDraft = newDraft;
    m_firstPaint->then(this, [this] { painted(); });
}

void LaunchDrafts::cancel()
{
    m_done = true;
    m_waitLimit.stop();
    if (m_waitingFor)
        disconnect(m_waitingFor, nullptr, this, nullptr);
}

void LaunchDrafts::painted()
{
    // The web engine's shared context, which the drafts' rich editors and
    // the preview need, is made now that the window shows.
    SharedGLContext::ensureMade();
    if (m_done)
        return;
    // The blog the new draft goes to, when it is still being read: the draft
    // comes once it is, without a stall of the window that just painted.
    Blog* blog = m_window && (m_newDraft || m_stored) ? m_window->newDraftBlog() : nullptr;
    if (!blog || blog->isLoaded()) {
        openNow();
        return;
    }
    m_waitingFor = blog;
    connect(blog, &Blog::entriesLoaded, this, &LaunchDrafts::openNow);
    connect(blog, &Blog::entriesReset, this, &LaunchDrafts::openNow);
    connect(blog, &QObject::destroyed, this, &LaunchDrafts::openNow);
    m_waitLimit.start();
    blog->loading().loadInBackground();
}

void LaunchDrafts::release()
{
    m_held = false;
    if (m_ready)
        openNow();
}

void LaunchDrafts::openNow()
{
    if (m_done)
        return;
    if (m_held && (m_stored || m_newDraft)) {
        // Everything else is there: the library's turn.
        m_ready = true;
        m_waitLimit.stop();
        if (m_waitingFor)
            disconnect(m_waitingFor, nullptr, this, nullptr);
        return;
    }
    cancel();
    // The windows show at once; their rich editors wait for their window's
    // first paint.
    DraftExtensions& extensions = DraftExtensions::sharedInstance();
    extensions.richEditorsLater = [watch = QPointer<AfterNextPaint>(m_firstPaint.get())](
                                      QWidget* draftWindow, std::function<void()> make) {
        if (watch)
            watch->then(draftWindow, std::move(make));
        else
            make();
    };
    // Only a stored draft that opened again stands in for the new draft.
    bool opened = false;
    if (m_stored)
        opened = DraftController::sharedInstance().openStoredDrafts();
    if (!opened && m_newDraft && m_window)
        m_window->newDraft(0);
    extensions.richEditorsLater = nullptr;
    emit this->opened();
}
