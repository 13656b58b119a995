// Decodes a real metaWeblog.getRecentPosts answer of 2,000 posts, made by the
// local WordPress at the start of the run, against Python 3's
// xmlrpc.client.loads and a bare expat pass over the same bytes, each
// interleaved with ours on one thread.
#include "Benchmark.h"
#include "RestExchange.h"
#include "WordPressServer.h"
#include "XMLRPCDecoder.h"
#include "XMLRPCEncoder.h"

#include <QCoreApplication>
#include <cstdio>
#include <expat.h>

namespace {

using namespace plumet::test;

constexpr int postCount = 2000;
constexpr int postsPerScript = 250;

// Posts as the block editor writes them: paragraphs with links, markup and
// entities, headings, lists, a picture, a quote, accents and emoji; each with
// categories, tags, an excerpt on some and a custom field or two.
QString seedScript(int first, int count)
{
    return QStringLiteral(R"PHP(
        wp_defer_term_counting(true);
        wp_suspend_cache_invalidation(true);
        mt_srand(%1);
        $words = ['blog', 'café', 'Grüße', 'naïve', 'façade', 'quotes "like these"',
                  'Tom & Jerry', '<code>x < y</code>', 'emoji 😀', 'über', 'smörgåsbord',
                  'photograph', 'weekend', 'garden', 'notes', 'river', 'evening', 'plumet'];
        $sentence = function () use ($words) {
            $out = [];
            for ($i = 0, $n = mt_rand(8, 20); $i < $n; ++$i)
                $out[] = $words[mt_rand(0, count($words) - 1)];
            return ucfirst(implode(' ', $out)) . '.';
        };
        $cats = [];
        foreach (['News', 'Travel', 'Food & Drink', 'Photography', 'Notes'] as $name) {
            $term = term_exists($name, 'category');
            $cats[] = $term ? (int)$term['term_id'] : (int)wp_insert_term($name, 'category')['term_id'];
        }
        for ($p = %2; $p < %2 + %3; ++$p) {
            $blocks = [];
            while (strlen(implode("\n\n", $blocks)) < 4800) {
                switch (mt_rand(0, 9)) {
                case 0:
                    $blocks[] = "<!-- wp:heading -->\n<h2>" . esc_html($sentence()) . "</h2>\n<!-- /wp:heading -->";
                    break;
                case 1:
                    $items = '';
                    for ($i = 0; $i < 4; ++$i) $items .= '<li>' . esc_html($sentence()) . '</li>';
                    $blocks[] = "<!-- wp:list -->\n<ul>$items</ul>\n<!-- /wp:list -->";
                    break;
                case 2:
                    $blocks[] = "<!-- wp:image {\"id\":" . (1000 + $p) . ",\"sizeSlug\":\"large\"} -->\n"
                        . "<figure class=\"wp-block-image size-large\"><img src=\"http://127.0.0.1/wp-content/uploads/2024/05/photo-$p.jpg\" alt=\""
                        . esc_attr($sentence()) . "\" class=\"wp-image-" . (1000 + $p) . "\"/></figure>\n<!-- /wp:image -->";
                    break;
                case 3:
                    $blocks[] = "<!-- wp:quote -->\n<blockquote class=\"wp-block-quote\"><p>" . esc_html($sentence())
                        . "</p><cite>" . esc_html($sentence()) . "</cite></blockquote>\n<!-- /wp:quote -->";
                    break;
                default:
                    $blocks[] = "<!-- wp:paragraph -->\n<p>" . esc_html($sentence()) . ' <a href="https://example.org/'
                        . $p . '/' . mt_rand() . '">' . esc_html($sentence()) . '</a> <strong>'
                        . esc_html($sentence()) . '</strong> ' . esc_html($sentence()) . "</p>\n<!-- /wp:paragraph -->";
                }
            }
            $id = wp_insert_post([
                'post_title' => "Post $p: " . $sentence(),
                'post_content' => implode("\n\n", $blocks),
                'post_excerpt' => mt_rand(0, 3) == 0 ? $sentence() : '',
                'post_status' => mt_rand(0, 9) == 0 ? 'draft' : 'publish',
                'post_date' => gmdate('Y-m-d H:i:s', 1700000000 - $p * 3600),
                'post_category' => [$cats[$p % 5], $cats[($p + 2) % 5]],
                'tags_input' => ['tag ' . ($p % 40), 'café', 'weekend & more'],
                'comment_status' => 'open',
                'ping_status' => 'open',
            ], true);
            if (is_wp_error($id)) { echo 'failed: ', $id->get_error_message(); exit(1); }
            add_post_meta($id, 'mood', $words[$p % count($words)]);
            if ($p % 3 == 0) add_post_meta($id, 'location', 'Gärtnerplatz & river');
        }
        echo 'seeded';
    )PHP")
        .arg(first + 1)
        .arg(first)
        .arg(count);
}

// The parser alone: every element and every piece of text seen, nothing kept.
double bareExpatPass(const QByteArray& bytes)
{
    qint64 events = 0;
    const double ms = millisecondsOf([&] {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &events);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<qint64*>(data); },
            [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int length) {
            *static_cast<qint64*>(data) += length;
        });
        XML_Parse(parser, bytes.constData(), int(bytes.size()), XML_TRUE);
        XML_ParserFree(parser);
    });
    return events > 0 ? ms : -1;
}

QByteArray recentPosts(const WordPressServer& wordpress)
{
    XMLRPCEncoder encoder;
    encoder.setMethod(QStringLiteral("metaWeblog.getRecentPosts"));
    encoder.setObjects({{QStringLiteral("blogid"), QStringLiteral("1")},
                        {QStringLiteral("username"), wordpress.username()},
                        {QStringLiteral("password"), wordpress.password()},
                        {QStringLiteral("count"), postCount}});
    encoder.setKeys({QStringLiteral("blogid"), QStringLiteral("username"),
                     QStringLiteral("password"), QStringLiteral("count")});
    RestExchange exchange(wordpress.xmlrpcUrl(), "POST", encoder.document(), "text/xml");
    exchange.limit = std::chrono::minutes(5);
    const RestExchange::Result result = exchange.run();
    if (!result.ok()) {
        std::fprintf(stderr, "getRecentPosts failed: %s\n", qPrintable(result.problem));
        return {};
    }
    return result.body;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    WordPressServer wordpress;
    if (!wordpress.start()) {
        std::fprintf(stderr, "WordPress did not start: %s\n", qPrintable(wordpress.problem()));
        return 1;
    }
    for (int first = 0; first < postCount; first += postsPerScript) {
        QString output;
        if (!wordpress.runInWordPress(seedScript(first, postsPerScript), &output) ||
            !output.contains(QLatin1String("seeded"))) {
            std::fprintf(stderr, "the posts were not made: %s\n%s\n", qPrintable(output),
                         qPrintable(wordpress.problem()));
            return 1;
        }
    }
    const QByteArray answer = recentPosts(wordpress);
    wordpress.stop();

    qsizetype posts = 0;
    const auto ours = [&] {
        return millisecondsOf(
            [&] { posts = XMLRPCDecoder::decode(answer).value().toList().size(); });
    };
    ours();
    if (posts != postCount) {
        std::fprintf(stderr, "the answer (%lld bytes) decoded to %lld posts\n",
                     qlonglong(answer.size()), qlonglong(posts));
        return 1;
    }
    std::printf("answer: %.2f MB of WordPress, %d posts; ours and each anchor on one thread\n",
                double(answer.size()) / 1e6, postCount);

    constexpr int repetitions = 11;
    const bool pythonRan =
        compareWithPython("xmlrpc_decode_wordpress_2000",
                          QStringLiteral("Python 3 xmlrpc.client.loads of the same answer"), "",
                          "xmlrpc.client.loads(data)", answer, repetitions, ours);
    const Comparison withExpat =
        interleaved(repetitions, ours, [&] { return bareExpatPass(answer); });
    printComparison("xmlrpc_decode_wordpress_2000_vs_expat",
                    QStringLiteral("a bare expat pass, counting elements and text"), withExpat);
    return pythonRan && withExpat.anchor.min() > 0 ? 0 : 1;
}
