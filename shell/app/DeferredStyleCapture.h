#pragma once

#include "BlogStyleCapture.h"

#include <memory>

// The blog settings' style capture as the program installs it: the capture
// itself needs the web engine, so it is made by the web module the first time
// a blog's styles are asked for, not at start.
class DeferredStyleCapture : public BlogStyleCapture {
public:
    DeferredStyleCapture();
    ~DeferredStyleCapture() override;

    void capture(Entry& entry, QWidget* window, std::function<void()> completed) override;
    void cancel() override;

private:
    std::unique_ptr<BlogStyleCapture> m_capture;
};
