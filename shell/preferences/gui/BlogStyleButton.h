#pragma once

#include "ModelTypes.h"

#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

class Blog;

// "Use the Blog's Styles": reads the page of the blog's newest post that is
// on the web (an http or https permalink) into the blog's rich-edit template
// through the installed BlogStyleCapture, showing "Reading the blog's page…"
// with Cancel meanwhile. Disabled while no capture is installed, the blog has
// no such post, or a capture runs.
class BlogStyleButton : public QPushButton {
    Q_OBJECT
public:
    explicit BlogStyleButton(QWidget* parent = nullptr);
    ~BlogStyleButton() override;

    void setBlog(Blog* blog);
    // The newest entry of `blog` (by date) whose permalink is an http or
    // https address; null when there is none.
    static EntryPtr newestPostOnTheWeb(const Blog& blog);

    // The progress window while a capture runs.
    QProgressDialog* progress() const { return m_progress; }
    bool isCapturing() const { return m_capturing; }

signals:
    // A capture ended (taken, failed or cancelled): the template may have changed.
    void captureEnded();

private:
    void validate();
    void start();
    void ended();

    QPointer<Blog> m_blog;
    QPointer<QProgressDialog> m_progress;
    bool m_capturing = false;
};
