#pragma once

#include "Blog.h"
#include "Entry.h"
#include "WordPressServer.h"

#include <QString>
#include <memory>

// What the style-capture peer test and benchmark share: a WordPress peer
// under Debian's Twenty Twenty-One with one published post whose text
// WordPress turns curly, and the blog and entry plumet holds of it.
namespace plumet::test {

struct StyleCapturePeer {
    // The post as plumet stores it: straight quotes, "--", an entity.
    static QString postBody()
    {
        return QStringLiteral("<p>It's \"quoted\" -- Tom &amp; Jerry went down to the river "
                              "at dawn.</p>\n<p>A second paragraph follows.</p>");
    }

    WordPressServer server;
    std::shared_ptr<Blog> blog = std::make_shared<Blog>();
    EntryPtr entry = Entry::create();

    // Starts the peer, switches it to the theme and publishes the post;
    // false with the reason in server.problem().
    bool start()
    {
        if (!server.start() || !server.useTheme(QStringLiteral("twentytwentyone")))
            return false;
        QString output;
        const QString php = QStringLiteral(
            "$id = wp_insert_post(array('post_title' => 'By the river', 'post_status' => "
            "'publish', 'post_content' => \"It's \\\"quoted\\\" -- Tom & Jerry went down to "
            "the river at dawn.\\n\\nA second paragraph follows.\"));\n"
            "echo 'link ', get_permalink($id), \"\\n\";");
        if (!server.runInWordPress(php, &output))
            return false;
        const qsizetype at = output.indexOf(QLatin1String("link "));
        if (at < 0)
            return false;
        blog->setUniqueID(QStringLiteral("1"));
        entry->setTitle(QStringLiteral("By the river"));
        entry->setBody(postBody());
        entry->setPermaLink(output.mid(at + 5).section(u'\n', 0, 0).trimmed());
        blog->addEntry(entry);
        return true;
    }
};

} // namespace plumet::test
