#pragma once

#include "PublishPrompter.h"

#include <QPointer>
#include <functional>

class Blog;
class QMessageBox;
class QWidget;

// Asks whether to publish again an entry whose last publish was cut short,
// in a message box whose default is Look on Server: a stray Return never
// posts it a second time. Escape cancels. Look on Server also brings the
// entry's blog forward through the hook the program installs (the main
// window's list of its posts, which the road's retrieve then fills).
class PublishQuestionPrompter final : public PublishPrompter {
public:
    // The box is modal to `window`, or to the active window when none is given.
    explicit PublishQuestionPrompter(QWidget* window = nullptr);
    ~PublishQuestionPrompter() override;

    void askToPublishAgain(const Entry& entry, Completion done) override;

    // Shows a blog's posts; called on Look on Server, before the road is told.
    void setShowBlog(std::function<void(Blog* blog)> show) { m_showBlog = std::move(show); }

    // The box asking now, if any.
    QMessageBox* currentQuestion() const { return m_question; }

private:
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_question;
    std::function<void(Blog*)> m_showBlog;
};
