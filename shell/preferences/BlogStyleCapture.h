#pragma once

#include "InstalledService.h"

#include <functional>

class Entry;
class QWidget;

// Reads a published post's page and takes the blog's look from it (font,
// colours, the styles of its paragraphs, links, headings and code) into the
// blog's rich-edit template. The blog settings window starts it with the
// blog's newest post; the main window's page-style capture implements it
// and the program installs it.
class BlogStyleCapture : public InstalledService<BlogStyleCapture> {
public:
    virtual ~BlogStyleCapture();

    // Starts reading the page of `entry` (its http or https permalink).
    // `completed` is called once when the capture ends: taken, failed (an
    // alert on `window` says why) or cancelled. One capture at a time: a
    // start while one runs cancels that one first.
    virtual void capture(Entry& entry, QWidget* window, std::function<void()> completed) = 0;
    // Stops the capture that runs, changing nothing; its `completed` is called.
    virtual void cancel() = 0;
};
