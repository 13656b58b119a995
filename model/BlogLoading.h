#pragma once

#include "BlogLightIndex.h"

#include <QSet>
#include <QString>
#include <memory>

class Blog;

// When a blog's entry list is in memory: read at its first use, or a step
// at a time in the background while the list shows the rows of the index
// kept beside the folder, and let go again when nothing needs it (Blog's
// entry-list members of those names).
class BlogLoading {
public:
    static void ensureLoaded(const Blog& blog);
    static void loadFinished(Blog& blog);
    static std::shared_ptr<const BlogLightIndex::Rows> lightRows(const Blog& blog);
    static void loadInBackground(Blog& blog);
    static bool hasLocalEntries(const Blog& blog);
    static QSet<QString> attachmentKeys(const Blog& blog);
    static bool unloadEntries(Blog& blog);

    // The entries' long texts (Entry::releaseTexts) are let go a while after
    // the list is read and after any of them was read back, when nothing
    // needs them then.
    static void releaseTextsSoon(Blog& blog);
    static int releaseTexts(Blog& blog);
    // How long after; tests make it short.
    static int textReleaseDelay();
    static void setTextReleaseDelay(int milliseconds);

private:
    // One step of a pass over the list, a run of entries at a time.
    static void releaseTextsStep(Blog& blog);
    static void trimHeap();
};
