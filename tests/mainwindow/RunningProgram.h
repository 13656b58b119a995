#pragma once

#include "AccountArrayController.h"
#include "AccountController.h"
#include "AccountOutlineModel.h"
#include "AppControl.h"
#include "BlogController.h"
#include "BlogOutlineView.h"
#include "Draft.h"
#include "DraftController.h"
#include "RVDraftWindow.h"
#include "StallProbe.h"
#include "UserDefaults.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>

// The program as its user runs it, made in this process as its main() makes
// it: the bundles of the build loaded, the settings as the factory left them
// (the selection aside), and the launch with its "Untitled" draft, whose rich
// editor starts the web engine. The benchmarks drive its windows and watch
// its GUI thread.
namespace plumet::test {

class RunningProgram {
public:
    // The row the outline selects at the start (0 for none; row 0 is never
    // brought back). Call before launch().
    static void selectRowAtStart(int visibleRow)
    {
        UserDefaults::sharedInstance().setValue(QStringLiteral("last_sel_acct"), visibleRow);
    }

    RunningProgram() { AppControl::initialize(); }
    ~RunningProgram()
    {
        if (m_control) {
            m_control->applicationWillTerminate();
            m_control.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Launches, and waits until the launch draft shows with its rich editor
    // (a web view in its window) and the main window's list has painted;
    // false with *problem otherwise.
    bool launch(QString* problem)
    {
        // A draft left open by an earlier run would be opened instead of the new one.
        UserDefaults::sharedInstance().remove(QStringLiteral("open_drafts"));
        m_control = std::make_unique<AppControl>();
        m_control->setQuitFunction([] {});
        m_control->setRestartFunction([] { return true; });
        bool finished = false;
        QObject::connect(m_control.get(), &AppControl::launchFinished,
                         [&finished] { finished = true; });
        m_control->applicationDidFinishLaunching();
        if (!turnUntil([&] { return finished; }, 60000)) {
            *problem = QStringLiteral("the launch did not finish");
            return false;
        }
        if (!window() || !QTest::qWaitForWindowExposed(window())) {
            *problem = QStringLiteral("the main window did not show");
            return false;
        }
        if (!turnUntil([this] { return launchDraft() && webView(launchDraft()); }, 60000)) {
            *problem = QStringLiteral("the launch draft did not show its rich editor");
            return false;
        }
        return true;
    }

    AppControl& control() const { return *m_control; }
    BlogController* window() const { return m_control ? m_control->blogController() : nullptr; }

    // The draft the launch opened.
    static Draft* launchDraft()
    {
        const QList<Draft*> drafts = DraftController::sharedInstance().listOfDrafts();
        return drafts.isEmpty() ? nullptr : drafts.first();
    }

    // The web view of the draft's rich editor once it is made.
    static QWidget* webView(Draft* draft)
    {
        QWidget* window = draft ? draft->window() : nullptr;
        if (!window)
            return nullptr;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->inherits("QWebEngineView"))
                return child;
        }
        return nullptr;
    }

    // Clicks the outline's row of `blog`, as the user does.
    void clickBlog(const Blog* blog) const
    {
        BlogOutlineView* view = window()->outlineView();
        const QModelIndex row = window()->outline()->model()->indexOf(blog);
        const QRect rect = view->visualRect(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

private:
    std::unique_ptr<AppControl> m_control;
};

} // namespace plumet::test
