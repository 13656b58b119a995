#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class Blog;
class BlogController;
class AfterNextPaint;

// Opens the drafts of a launch once the main window's list has painted: the
// ones left open at the last quit, or else the factory "Untitled" draft. Their
// windows show first and their rich editors, which start the web engine, a
// moment later. The new draft joins a blog whose entries are still being read
// in the background (the list painted from their index) once they are read,
// rather than reading them at once before anything shows. The web engine's
// shared OpenGL context is made after that paint too. While held, the drafts
// wait for the attachment library to settle.
class LaunchDrafts : public QObject {
    Q_OBJECT
public:
    explicit LaunchDrafts(BlogController& window, QObject* parent = nullptr);
    ~LaunchDrafts() override;

    // Opens the stored drafts when `stored`; a new draft when `newDraft` and
    // no stored draft opened again. Once only; opened() says when it is done.
    void open(bool stored, bool newDraft);
    // Drafts to open wait, after the paint, until release(): the attachment
    // library's alert comes before them.
    void hold() { m_held = true; }
    void release();
    // Nothing more opens (the program quits).
    void cancel();
    bool isDone() const { return m_done; }

signals:
    void opened();

private:
    void painted();
    void openNow();

    QPointer<BlogController> m_window;
    std::unique_ptr<AfterNextPaint> m_firstPaint;
    QPointer<Blog> m_waitingFor;
    QTimer m_waitLimit;
    bool m_stored = false;
    bool m_newDraft = false;
    bool m_done = false;
    bool m_held = false;
    bool m_ready = false; // all but the hold is there
};
