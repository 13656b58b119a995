#include "FocusedTextActions.h"

#include "CommandFocus.h"
#include "ContentView.h"
#include "FindPanelController.h"

#include <QApplication>
#include <QWidget>

namespace {

// The view the find panel acts in: none while the panel itself is the
// active window (it then searches the view it last served), else the
// focused widget if the panel can search it.
bool panelTarget(FindPanelController* panel, QWidget** target)
{
    QWidget* active = QApplication::activeWindow();
    if (active && active == panel->window()) {
        *target = nullptr;
        return true;
    }
    QWidget* focus = CommandFocus::widget();
    *target = focus;
    return focus && FindPanelController::canSearch(focus);
}

} // namespace

void FocusedTextActions::selectAll()
{
    QWidget* focus = CommandFocus::widget();
    if (!focus)
        return;
    // The web view the focus belongs to (it sits in the view's render widget).
    if (ContentView* view = ContentView::of(focus)) {
        view->triggerEditAction(ContentView::EditAction::SelectAll);
        return;
    }
    if (focus->metaObject()->indexOfMethod("selectAll()") >= 0)
        QMetaObject::invokeMethod(focus, "selectAll");
}

void FocusedTextActions::find(int tag)
{
    FindPanelController* panel = FindPanelController::sharedInstance();
    QWidget* target = nullptr;
    if (panel && panelTarget(panel, &target))
        panel->findInWebView(target, tag);
}

void FocusedTextActions::replace(int tag)
{
    FindPanelController* panel = FindPanelController::sharedInstance();
    QWidget* target = nullptr;
    if (panel && panelTarget(panel, &target))
        panel->replaceInWebView(target, tag);
}
