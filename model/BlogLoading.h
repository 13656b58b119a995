#pragma once

#include "BlogLightIndex.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class Blog;
class BlogEntryList;
class Entry;
class QTimer;

// When a blog's entry list is in memory: read at its first use, or a step
// at a time in the background while the list shows the rows of the index
// kept beside the folder, and let go again when nothing needs it. It also
// lets go of the entries' long texts a while after they were read.
//
// Owned by its blog. It reads the blog through its public face (its store,
// entries and signals) and writes the blog's entry list only to empty it
// when the list is let go; everything else here is its own.
class BlogLoading {
public:
    BlogLoading(Blog& blog, BlogEntryList& list);
    ~BlogLoading();
    BlogLoading(const BlogLoading&) = delete;
    BlogLoading& operator=(const BlogLoading&) = delete;

    // Whether the list waits to be read at its first use.
    bool isDeferred() const { return m_deferred; }
    // The list is read on its first use instead of now (Blog::deferLoad).
    void defer() { m_deferred = true; }
    // The list is read now, or set: nothing waits any more.
    void clearDeferred() { m_deferred = false; }
    // Reads the deferred list before its first use, filling it without
    // announcing a new one (nobody has seen it).
    void ensureLoaded();
    // A list is being read into the blog, which then says nothing of it.
    bool isReadingQuietly() const { return m_readingQuietly; }
    // A new list takes the place of the one not read yet or being read: the
    // read stops and the index's rows are forgotten.
    void listReplaced();

    // While the list is not read: what the list shows of it, from the index
    // kept beside the folder, when that index says the folder as it is now;
    // null otherwise (and once the list is read).
    std::shared_ptr<const BlogLightIndex::Rows> lightRows();
    // Reads the folder a step at a time between other work of the main
    // thread; the blog's entriesLoaded() says when the list is there. A use
    // of the list before then reads the rest at once. Nothing happens when it
    // is read.
    void loadInBackground();
    // Whether the blog has entries, without reading the folder when its
    // index says so.
    bool hasLocalEntries();
    // The keys of the attachments the entries list, from the index kept
    // beside the folder while the list is not read and that index says the
    // folder as it is; from the entries (read when they are not) otherwise.
    QSet<QString> attachmentKeys() const;
    // Lets go of the entry list, which is read again when next used, when
    // nothing is lost by it: every entry as its file holds it, none new,
    // publishing, being deleted, showing server differences, open in a draft
    // or held by anyone but the list. True when the list was let go.
    bool unloadEntries();

    // The entries' long texts (Entry::releaseTexts) are let go a while after
    // the list is read and after any of them was read back, when nothing
    // needs them then.
    void releaseTextsSoon();
    // Lets go now of the entries' body and extended texts that nothing
    // needs (BlogEntryStore::releaseTexts). How many entries let them go.
    int releaseTexts();
    // How long after; tests make it short.
    static int textReleaseDelay();
    static void setTextReleaseDelay(int milliseconds);

private:
    void loadFinished();
    // One step of a pass over the list, a run of entries at a time.
    void releaseTextsStep();

    Blog& m_blog;
    BlogEntryList& m_list; // the blog's; emptied when let go
    bool m_deferred = false;
    bool m_readingQuietly = false;  // a deferred list is being read
    bool m_readUnannounced = false; // read whole, announced at the next step
    std::shared_ptr<const BlogLightIndex::Rows> m_lightRows; // handed out
    QTimer* m_loadSteps = nullptr;                           // steps of a load in the background
    QTimer* m_textRelease = nullptr;               // the next letting go of entries' texts
    std::vector<std::weak_ptr<Entry>> m_textQueue; // the entries of the pass under way
    size_t m_textNext = 0;                         // the first not looked at yet
    int m_textReleased = 0;                        // by the pass so far
    bool m_textPassAgain = false;                  // texts read back during the pass
};
