#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "PropertyList.h"
#include "RVURL.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QTest>

namespace {

using Pairs = QList<QPair<QString, QString>>;

RVAttributeList attributeList(const Pairs& pairs)
{
    RVAttributeList list;
    for (const auto& [name, value] : pairs)
        list.append(RVAttribute::create(name, value));
    return list;
}

QStringList archivedKeys(const RVURL& link)
{
    const QVariantMap archive = PropertyList::read(KeyedArchiver::archivedData(link)).toMap();
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    QVariantMap fields = objects.value(1).toMap();
    fields.remove(QStringLiteral("$class"));
    return fields.keys();
}

} // namespace

class tst_RVURL : public QObject {
    Q_OBJECT
private slots:
    void init();
    void markup_data();
    void markup();
    void targetFallsBackToTheLastOneStored();
    void attributesStartFromTheLastOnesSet();
    void addAttributeReplacesOrAppends();
    void archivesOnlyWhatIsSetAndReadsThroughTheSetters();
    void copyIsDeep();
};

void tst_RVURL::init()
{
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.remove(QStringLiteral("url_tool_target"));
    defaults.remove(QStringLiteral("last_url_atts"));
}

void tst_RVURL::markup_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("target");
    QTest::addColumn<Pairs>("extras");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString a = QStringLiteral("http://a.example/");
    QTest::newRow("address only") << a << QString() << 0 << Pairs{} << QStringLiteral("x")
                                  << QStringLiteral("<a href=\"http://a.example/\">x</a>");
    QTest::newRow("no address") << QString() << QStringLiteral("t") << 0 << Pairs{}
                                << QStringLiteral("x") << QStringLiteral("<a title=\"t\">x</a>");
    QTest::newRow("no text") << a << QString() << 0 << Pairs{} << QString()
                             << QStringLiteral("<a href=\"http://a.example/\"></a>");
    // Target n names entry n - 1; 0 and anything outside 1-4 write none.
    const QStringList names{QString(), "_blank", "_top", "_self", "_parent", QString()};
    for (int target = 0; target <= 5; ++target) {
        const QString attribute = names[target].isEmpty()
                                      ? QString()
                                      : QStringLiteral(" target=\"%1\"").arg(names[target]);
        QTest::addRow("target %d", target)
            << a << QStringLiteral("T") << target << Pairs{} << QStringLiteral("x")
            << QStringLiteral("<a href=\"http://a.example/\" title=\"T\"%1>x</a>").arg(attribute);
    }
    QTest::newRow("quote and angle in the title")
        << a << QStringLiteral("Say \"hi\" <now> & then") << 0 << Pairs{} << QStringLiteral("x")
        << QStringLiteral(
               "<a href=\"http://a.example/\" title=\"Say &quot;hi&quot; &lt;now> & then\">x</a>");
    QTest::newRow("quote in the address")
        << QStringLiteral("http://a.example/\"onmouseover=\"x") << QString() << 0 << Pairs{}
        << QStringLiteral("x")
        << QStringLiteral("<a href=\"http://a.example/&quot;onmouseover=&quot;x\">x</a>");
    // A clipboard address arrives encoded: its "&amp;" is not encoded again.
    QTest::newRow("encoded ampersand kept")
        << QStringLiteral("http://a.example/?b=1&amp;c=2") << QString() << 0 << Pairs{}
        << QStringLiteral("x") << QStringLiteral("<a href=\"http://a.example/?b=1&amp;c=2\">x</a>");
    QTest::newRow("extras after title and target, in their order")
        << a << QStringLiteral("T") << 1
        << Pairs{{"rel", "nofollow"}, {"class", "ext \"big\""}, {"data-x", "<1>"}}
        << QStringLiteral("x")
        << QStringLiteral("<a href=\"http://a.example/\" title=\"T\" target=\"_blank\" "
                          "rel=\"nofollow\" class=\"ext &quot;big&quot;\" data-x=\"&lt;1>\">x</a>");
    QTest::newRow("an extra title replaces the title in its place")
        << a << QStringLiteral("T") << 2 << Pairs{{"rel", "me"}, {"title", "U"}}
        << QStringLiteral("x")
        << QStringLiteral(
               "<a href=\"http://a.example/\" title=\"U\" target=\"_top\" rel=\"me\">x</a>");
    QTest::newRow("extras without a name or value, or with a name that breaks out, left out")
        << a << QString() << 0 << Pairs{{"", "v"},     {"rel", QString()}, {"a b", "v"},
                                        {"x\"y", "v"}, {"z>", "v"},        {"ok", ""}}
        << QStringLiteral("x") << QStringLiteral("<a href=\"http://a.example/\" ok=\"\">x</a>");
    // The text is the draft's selection: markup, kept as it is.
    QTest::newRow("text kept") << a << QString() << 0 << Pairs{}
                               << QStringLiteral("<b>bold</b> &amp; \"q\"")
                               << QStringLiteral(
                                      "<a href=\"http://a.example/\"><b>bold</b> &amp; \"q\"</a>");
}

void tst_RVURL::markup()
{
    QFETCH(QString, href);
    QFETCH(QString, title);
    QFETCH(int, target);
    QFETCH(Pairs, extras);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    RVURLPtr link = RVURL::create(href);
    link->setTitle(title);
    link->setTarget(target);
    link->setAttributes(attributeList(extras));
    QCOMPARE(link->markupString(text), expected);
    QCOMPARE(link->markupStart() + text + RVURL::markupEnd(), expected);
}

void tst_RVURL::targetFallsBackToTheLastOneStored()
{
    RVURLPtr first = RVURL::create(QStringLiteral("http://a/"));
    QCOMPARE(first->target(), 0); // nothing stored yet
    QVERIFY(!first->storedTarget());
    first->setTarget(3);
    QCOMPARE(UserDefaults::sharedInstance().integer(QStringLiteral("url_tool_target")), 3);

    RVURLPtr second = RVURL::create(QStringLiteral("http://b/"));
    QCOMPARE(second->target(), 3);
    second->targetFromString(QStringLiteral("_parent"));
    QCOMPARE(second->storedTarget(), std::optional<int>(4));
    QCOMPARE(first->target(), 3); // its own, set
    // A name outside the table, or in another case, clears it: the last
    // stored target shows again.
    second->targetFromString(QStringLiteral("_Blank"));
    QVERIFY(!second->storedTarget());
    QCOMPARE(second->target(), 4);
}

void tst_RVURL::attributesStartFromTheLastOnesSet()
{
    QVERIFY(RVURL::create()->attributes().isEmpty());
    RVURLPtr set = RVURL::create(QStringLiteral("http://a/"));
    set->setAttributes(attributeList({{"rel", "me"}, {"class", "c"}}));

    RVURLPtr fresh = RVURL::create(QStringLiteral("http://b/"));
    const RVAttributeList taken = fresh->attributes();
    QCOMPARE(taken.size(), 2);
    QCOMPARE(taken.at(0)->tagAttribute(), QStringLiteral("rel"));
    QCOMPARE(taken.at(1)->tagValue(), QStringLiteral("c"));
    // Copies, kept by the new link: an edit of one is no edit of the other.
    QVERIFY(taken.at(0) != set->attributes().at(0));
    QCOMPARE(fresh->attributes().at(0), taken.at(0));
    taken.at(0)->setTagValue(QStringLiteral("author"));
    QCOMPARE(set->attributes().at(0)->tagValue(), QStringLiteral("me"));

    // Unreadable data gives none.
    UserDefaults::sharedInstance().setValue(QStringLiteral("last_url_atts"),
                                            QByteArray("bplist00 no archive"));
    QVERIFY(RVURL::create()->attributes().isEmpty());
}

void tst_RVURL::addAttributeReplacesOrAppends()
{
    RVURLPtr link = RVURL::create(QStringLiteral("http://a/"));
    link->setAttributes(RVAttributeList{});
    link->addAttribute(QStringLiteral("rel"), QStringLiteral("me"));
    link->addAttribute(QStringLiteral("Rel"), QStringLiteral("other")); // exact names
    link->addAttribute(QStringLiteral("rel"), QStringLiteral("nofollow"));
    QCOMPARE(link->attributes().size(), 2);
    QCOMPARE(link->attributeForKey(QStringLiteral("rel"))->tagValue(), QStringLiteral("nofollow"));
    QCOMPARE(link->attributeForKey(QStringLiteral("Rel"))->tagValue(), QStringLiteral("other"));
    QVERIFY(!link->attributeForKey(QStringLiteral("REL")));
}

void tst_RVURL::archivesOnlyWhatIsSetAndReadsThroughTheSetters()
{
    RVURLPtr bare = RVURL::create(QStringLiteral("http://a/"));
    QCOMPARE(archivedKeys(*bare), (QStringList{"href", "uniqueID"}));
    QCOMPARE(bare->uniqueID().size(), 32);

    RVURLPtr full = RVURL::create(QStringLiteral("http://b/"));
    full->setTitle(QStringLiteral("B"));
    full->setTarget(2);
    full->setAttributes(attributeList({{"rel", "me"}}));
    QCOMPARE(archivedKeys(*full),
             (QStringList{"attributes", "href", "target", "title", "uniqueID"}));

    init(); // forget what setting them stored
    const QVariant read = KeyedUnarchiver::unarchive(KeyedArchiver::archivedData(*full));
    auto links = KeyedUnarchiver::recordsIn<RVURL>(QVariantList{read});
    QVERIFY(links && links->size() == 1);
    const RVURLPtr back = links->first();
    QCOMPARE(back->markupString(), full->markupString());
    QCOMPARE(back->uniqueID(), full->uniqueID());
    // Read through the setters: both remembered choices are rewritten.
    QCOMPARE(UserDefaults::sharedInstance().integer(QStringLiteral("url_tool_target")), 2);
    QCOMPARE(RVURL::create()->attributes().first()->tagValue(), QStringLiteral("me"));
}

void tst_RVURL::copyIsDeep()
{
    RVURLPtr link = RVURL::create(QStringLiteral("http://a/"));
    link->setTitle(QStringLiteral("A"));
    link->setTarget(1);
    link->setAttributes(attributeList({{"rel", "me"}}));
    RVURLPtr copied = link->copy();
    QCOMPARE(copied->markupString(QStringLiteral("x")), link->markupString(QStringLiteral("x")));
    QCOMPARE(copied->uniqueID(), link->uniqueID());
    copied->attributes().first()->setTagValue(QStringLiteral("author"));
    QCOMPARE(link->attributes().first()->tagValue(), QStringLiteral("me"));
}

QTEST_GUILESS_MAIN(tst_RVURL)
#include "tst_rvurl.moc"
