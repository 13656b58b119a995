#include "AppMediaImport.h"

#include "Draft.h"
#include "DraftController.h"
#include "DraftExtensions.h"
#include "MediaImport.h"
#include "RVDraftWindow.h"

namespace {

Draft* frontDraft()
{
    return DraftController::instanceExists() ? DraftController::sharedInstance().frontMostDraft()
                                             : nullptr;
}

} // namespace

AppMediaImport::AppMediaImport(QObject* parent) : QObject(parent) {}

AppMediaImport::~AppMediaImport()
{
    MediaImport::cleanUp();
}

MediaImport& AppMediaImport::browser()
{
    const bool made = MediaImport::instanceExists();
    MediaImport& window = MediaImport::sharedInstance();
    if (made)
        return window;
    window.setFrontDraft({
        [] { return frontDraft() != nullptr; },
        []() -> DraftEditor* {
            Draft* draft = frontDraft();
            if (!draft || !draft->window())
                return nullptr;
            RVDraftWindow* shown = draft->window();
            if (shown->isMinimized())
                shown->showNormal();
            shown->raise();
            shown->activateWindow();
            DraftEditor* view = draft->viewForImportedMedia();
            if (QWidget* widget = DraftEditor::widgetOf(view))
                widget->setFocus(Qt::OtherFocusReason);
            return view;
        },
    });
    if (DraftController::instanceExists()) {
        DraftController& drafts = DraftController::sharedInstance();
        QObject::connect(&drafts, &DraftController::draftOpened, &window,
                         &MediaImport::validateImport);
        QObject::connect(&drafts, &DraftController::draftClosed, &window,
                         &MediaImport::validateImport, Qt::QueuedConnection);
    }
    return window;
}

void AppMediaImport::install(DraftExtensions& drafts)
{
    drafts.importMedia = [](Draft&, DraftEditor* delegate) {
        MediaImport& window = browser();
        window.setDelegate(delegate);
        window.showWindow();
    };
}
