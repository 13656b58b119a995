/*
 * Serves the comparison window as a table model of the entries RVDiffTool lists and as the state
 * behind its buttons. The list is copied from the tool on each entriesChanged and grows by one row
 * on entryAdded. m_rows maps entries back to rows, so each entry's valueChanged marks its row, and
 * marked rows are announced together once per event-loop turn. The selection is a weak pointer
 * checked against m_rows. Selecting an entry rebuilds its tabs from its diffs keys and shows the
 * first tab, whose page is built when first asked for. The actions change entries, save them, ask
 * the tool to drop them and report save failures in one message.
 */
#include "RVDiffArrayController.h"

#include "Blog.h"
#include "BlogClock.h"
#include "DiffToolLog.h"
#include "DraftRegistry.h"
#include "Entry.h"
#include "EntryServerMerge.h"
#include "Localization.h"
#include "PaletteColors.h"
#include "RVDiffTool.h"
#include "StringEncoding.h"
#include "StringExtensions.h"
#include "UserDefaults.h"
#include "WordDiff.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>

namespace {

// These are the keys of an entry's diffs map for the server's date as read on this computer's
// clock and for the date exactly as the server sent it; tabKinds names the date tab by the same
// "datecreated" string.
const QString dateKey = QStringLiteral("datecreated");
const QString originalDateKey = QStringLiteral("oridate");

// One tab kind holds its RVDiffArrayController::Tab tag, the diffs key whose presence gives an
// entry that tab, and a label that is left untranslated until tabs() passes it to localized().
struct TabKind {
    int tag;
    const char* key;
    const char* label;
};

// The tabs in the order they are shown, each with the key of its difference.
constexpr TabKind tabKinds[] = {
    {RVDiffArrayController::TimeTab, "datecreated", QT_TRANSLATE_NOOP("RVDiffTool", "Time & Date")},
    {RVDiffArrayController::TitleTab, "title", QT_TRANSLATE_NOOP("RVDiffTool", "Title")},
    {RVDiffArrayController::MainTab, "description", QT_TRANSLATE_NOOP("RVDiffTool", "Main")},
    {RVDiffArrayController::ExtendedTab, "mt_text_more",
     QT_TRANSLATE_NOOP("RVDiffTool", "Extended")},
    {RVDiffArrayController::SummaryTab, "mt_excerpt", QT_TRANSLATE_NOOP("RVDiffTool", "Summary")},
    {RVDiffArrayController::KeywordsTab, "mt_keywords",
     QT_TRANSLATE_NOOP("RVDiffTool", "Keywords")},
};

// An entry without differences yields an empty map, so callers can test keys without first
// checking for a missing map.
QVariantMap diffsOf(const Entry& entry)
{
    return entry.diffs().value_or(QVariantMap());
}

// Whether the dates are all that differ; a lone title or keywords
// difference is not a date difference, however few keys it has.
bool onlyDatesDiffer(const QVariantMap& diffs)
{
    // For example, {datecreated, oridate} and {datecreated} give true, while {oridate} alone, {}
    // and {datecreated, title} give false. The date key must be present, so an empty map never
    // counts.
    if (!diffs.contains(dateKey))
        return false;
    for (auto it = diffs.cbegin(); it != diffs.cend(); ++it) {
        if (it.key() != dateKey && it.key() != originalDateKey)
            return false;
    }
    return true;
}

// A null sent text means the field was not in the payload, so the entry's current text stands in;
// an empty but non-null sent text is kept as the empty text that was sent.
QString orBody(const QString& sent, const QString& text)
{
    return sent.isNull() ? text : sent;
}

// The text form of a text: tags out, references read, so that only words
// are compared (and escaped again on the way into the page).
QString textForm(const QString& html)
{
    return rv::convertEntities(rv::trimHTML(html));
}

// The singular label is picked for exactly 1 and the plural otherwise, so 0 reads "0 seconds".
QString unit(qint64 count, const char* one, const char* many)
{
    return localized("RVDiffTool", count == 1 ? one : many);
}

QString pageHeader()
{
    // If the resource cannot be read, a bare document opening is returned so that m_footerText
    // still closes a whole page, only without the palette styling.
    QFile file(QStringLiteral(":/difftool/diff.html"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDiffTool) << "problem loading the diff page";
        return QStringLiteral("<!DOCTYPE html><html><head></head><body>");
    }
    // The page in the palette's colours: the window's own, light or dark.
    return QString::fromUtf8(file.readAll())
        .replace(QLatin1String("/*palette*/"),
                 PaletteColors::pageStyle(QGuiApplication::palette()));
}

} // namespace

// The rows and their watches must exist before the first entry is selected, because
// selectedEntry() only accepts an entry found in m_rows. selectionDidChange() runs here before any
// view is connected, which is why the window reads tabs, page and dates itself after wiring its
// signals.
RVDiffArrayController::RVDiffArrayController(RVDiffTool& tool, QObject* parent)
    : QAbstractTableModel(parent), m_tool(tool), m_headerText(pageHeader()),
      m_footerText(QStringLiteral("</body></html>"))
{
    connect(&m_tool, &RVDiffTool::entriesChanged, this, &RVDiffArrayController::entriesChanged);
    connect(&m_tool, &RVDiffTool::entryAdded, this, &RVDiffArrayController::entryAdded);
    m_entries = m_tool.entries();
    watchEntries();
    if (!m_entries.isEmpty())
        m_selected = m_entries.constFirst();
    selectionDidChange();
}

// The watch lambdas capture this, so they are cut here to keep an entry that outlives the
// controller from reaching it through valueChanged.
RVDiffArrayController::~RVDiffArrayController()
{
    for (const auto& connection : std::as_const(m_watching))
        disconnect(connection);
}

int RVDiffArrayController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int RVDiffArrayController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Display and tooltip roles give the same text. A row out of range, a column past the last or any
// other role gives an empty QVariant.
QVariant RVDiffArrayController::data(const QModelIndex& index, int role) const
{
    const EntryPtr entry = entryAt(index.row());
    if (!entry || index.column() >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    switch (index.column()) {
    case TitleColumn:
        return entry->displayName();
    case BlogColumn:
        // parentBlog() may return another kind of owner; only a Blog supplies a name, and anything
        // else leaves the cell empty.
        if (const auto* blog = dynamic_cast<const Blog*>(entry->parentBlog()))
            return blog->displayName();
        return {};
    case DateColumn:
        return QLocale().toString(entry->entryDate(), QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant RVDiffArrayController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn:
        return localized("RVDiffTool", "Title");
    case BlogColumn:
        return localized("RVDiffTool", "Blog");
    case DateColumn:
        return localized("RVDiffTool", "Date");
    default:
        return {};
    }
}

// Row -1, or any row past the end, gives a null pointer, which callers treat as no selection.
EntryPtr RVDiffArrayController::entryAt(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row) : EntryPtr();
}

// --- selection ------------------------------------------------------------------------------

int RVDiffArrayController::selectedRow() const
{
    // The weak pointer can expire, and a live entry can leave the list; both cases read as -1.
    const EntryPtr selected = m_selected.lock();
    return selected ? m_rows.value(selected.get(), -1) : -1;
}

EntryPtr RVDiffArrayController::selectedEntry() const
{
    const EntryPtr selected = m_selected.lock();
    return selected && m_rows.contains(selected.get()) ? selected : EntryPtr();
}

void RVDiffArrayController::setSelectedRow(int row)
{
    // Selecting the entry already selected emits nothing. Row -1 clears the selection and still
    // runs selectionDidChange, so the tabs and pages empty.
    const EntryPtr entry = entryAt(row);
    if (entry == selectedEntry())
        return;
    m_selected = entry;
    selectionDidChange();
}

QString RVDiffArrayController::currentIndex() const
{
    const int row = selectedRow();
    // Row 0 becomes "1".
    return row < 0 ? QString() : QString::number(row + 1);
}

void RVDiffArrayController::entriesChanged()
{
    // Row and entry are read before the reset, while m_rows still describes the old list.
    const int previousRow = selectedRow();
    const EntryPtr previous = selectedEntry();
    beginResetModel();
    // Pending row announcements refer to the old rows, so they are dropped and announceChangedRows
    // finds nothing.
    m_changedRows.reset();
    m_entries = m_tool.entries();
    watchEntries(); // the rows found by entry before the views ask
    endResetModel();
    EntryPtr next;
    // The old entry stays selected if it is still listed. Otherwise its old position is clamped
    // into the new list: row 5 of a list now 3 long selects row 2, and no previous selection,
    // clamp(-1, 0, 2), selects row 0.
    if (previous && m_rows.contains(previous.get()))
        next = previous;
    else if (!m_entries.isEmpty())
        next = m_entries.at(std::clamp(previousRow, 0, int(m_entries.size()) - 1));
    m_selected = next;
    // An unchanged entry keeps its tab and page. An empty selection always runs
    // selectionDidChange, so the pages are cleared.
    if (next != previous || !next)
        selectionDidChange();
    if (m_entries.isEmpty())
        emit emptied();
}

void RVDiffArrayController::entryAdded(Entry* added)
{
    // Made while the tool announced it, the list has it already.
    const EntryPtr entry = added ? added->weak_from_this().lock() : EntryPtr();
    // weak_from_this() gives null for an entry not held by a shared pointer. Such an entry, or one
    // an earlier entriesChanged already listed, adds no row.
    if (!entry || m_rows.contains(entry.get()))
        return;
    const EntryPtr previous = selectedEntry();
    // The new row goes at the end, so every row number already in m_rows stays valid.
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    m_rows.insert(entry.get(), row);
    endInsertRows();
    watch(entry.get());
    // The first entry of an empty list is selected; a selection stays.
    if (!previous) {
        m_selected = m_entries.constFirst();
        selectionDidChange();
    }
}

void RVDiffArrayController::watchEntries()
{
    for (const auto& connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    m_rows.clear();
    m_rows.reserve(m_entries.size());
    for (int row = 0; row < m_entries.size(); ++row)
        m_rows.insert(m_entries.at(row).get(), row);
    for (const EntryPtr& entry : std::as_const(m_entries))
        watch(entry.get());
}

void RVDiffArrayController::watch(Entry* entry)
{
    // The row is looked up when the signal fires rather than captured, so the watch stays correct
    // after the list is rebuilt; an entry no longer in m_rows is ignored.
    m_watching.append(connect(entry, &ModelRecord::valueChanged, this, [this, entry] {
        const int row = m_rows.value(entry, -1);
        if (row >= 0)
            rowChanged(row);
    }));
}

void RVDiffArrayController::rowChanged(int row)
{
    // While an announcement is pending, a change only widens its range: rows 7, 3 and 9 in one
    // turn become one dataChanged for rows 3 to 9.
    if (m_changedRows) {
        m_changedRows->first = std::min(m_changedRows->first, row);
        m_changedRows->second = std::max(m_changedRows->second, row);
        return;
    }
    m_changedRows = std::pair(row, row);
    QMetaObject::invokeMethod(this, &RVDiffArrayController::announceChangedRows,
                              Qt::QueuedConnection);
}

void RVDiffArrayController::announceChangedRows()
{
    // The pending range is cleared before emitting, so a change a view makes in answer starts a
    // new batch.
    const auto rows = std::exchange(m_changedRows, std::nullopt);
    // A reset meanwhile announced every row.
    if (!rows || rows->second >= m_entries.size())
        return;
    emit dataChanged(index(rows->first, 0), index(rows->second, ColumnCount - 1));
}

void RVDiffArrayController::selectionDidChange()
{
    // The tabs are read for the new selection before any state is reset. m_currentTab goes to -1,
    // so with no tabs the window shows the empty text page rather than a stale tab.
    const QList<TabItem> shown = tabs();
    m_texts.reset();
    m_diffPlainText.reset();
    m_diffHTMLText.reset();
    m_currentTab = -1;
    emit selectionChanged();
    // selectionChanged goes out first, so the window rebuilds its tab bar before changeTab() emits
    // pageChanged.
    if (!shown.isEmpty())
        changeTab(shown.constFirst().tag);
    emit timeDiffChanged();
    emit dateCreatedChanged();
}

// --- tabs and pages -------------------------------------------------------------------------

QList<RVDiffArrayController::TabItem> RVDiffArrayController::tabs() const
{
    // Tabs follow tabKinds order, whatever order the map holds its keys in: diffs with mt_keywords
    // and datecreated give Time & Date, then Keywords.
    QList<TabItem> result;
    const EntryPtr entry = selectedEntry();
    if (!entry)
        return result;
    const QVariantMap diffs = diffsOf(*entry);
    for (const TabKind& kind : tabKinds) {
        if (diffs.contains(QLatin1String(kind.key)))
            result.append({kind.tag, localized("RVDiffTool", kind.label)});
    }
    return result;
}

QString RVDiffArrayController::notKeptText() const
{
    // The fields the server dropped are listed in the diffs map under
    // EntryServerMerge::notKeptKey; a missing key passes an empty list.
    const EntryPtr entry = selectedEntry();
    return entry ? EntryServerMerge::notKeptSentence(
                       diffsOf(*entry).value(EntryServerMerge::notKeptKey).toStringList())
                 : QString();
}

void RVDiffArrayController::changeTab(int tag)
{
    m_currentTab = tag;
    m_texts.reset();
    m_diffPlainText.reset();
    m_diffHTMLText.reset();
    const EntryPtr entry = selectedEntry();
    // The date tab has no texts. m_texts stays empty, so both pages read as empty strings.
    if (!entry || tag == TimeTab) {
        emit pageChanged();
        return;
    }
    const QVariantMap diffs = diffsOf(*entry);
    // The texts as they were sent, which the server's copy was compared with.
    const PublishPayload sent = m_tool.payload(entry.get()).value_or(PublishPayload());
    QString local;
    QString server;
    switch (tag) {
    // Title and keywords are compared with the entry's current values; body, extended text and
    // summary are compared with what was sent.
    case TitleTab:
        local = entry->title();
        server = diffs.value(QStringLiteral("title")).toString();
        break;
    case MainTab:
        local = orBody(sent.body, entry->body());
        server = diffs.value(QStringLiteral("description")).toString();
        break;
    case ExtendedTab:
        local = orBody(sent.extended, entry->extended());
        server = diffs.value(QStringLiteral("mt_text_more")).toString();
        break;
    case SummaryTab:
        local = orBody(sent.summary, entry->summary());
        server = diffs.value(QStringLiteral("mt_excerpt")).toString();
        break;
    case KeywordsTab:
        local = entry->keywords();
        server = diffs.value(QStringLiteral("mt_keywords")).toString();
        break;
    default:
        break;
    }
    m_texts = std::make_pair(local, server);
    showText();
}

// The page is built once per tab and selection and kept in the mutable cache until changeTab() or
// selectionDidChange() clears it. Without texts (date tab, no selection) the result is empty.
QString RVDiffArrayController::diffPlainText() const
{
    // The source form shows every tag as written.
    if (!m_diffPlainText && m_texts)
        m_diffPlainText = m_headerText + QLatin1String("<code>") +
                          rv::wordDiff(m_texts->first, m_texts->second) + QLatin1String("</code>") +
                          m_footerText;
    return m_diffPlainText.value_or(QString());
}

// This uses the same caching as diffPlainText, but both texts pass through textForm first, so a
// change inside a tag or attribute alone marks no words.
QString RVDiffArrayController::diffHTMLText() const
{
    // The text form compares the words alone.
    if (!m_diffHTMLText && m_texts)
        m_diffHTMLText = m_headerText + QLatin1String("<div class=\"text\">") +
                         rv::wordDiff(textForm(m_texts->first), textForm(m_texts->second)) +
                         QLatin1String("</div>") + m_footerText;
    return m_diffHTMLText.value_or(QString());
}

bool RVDiffArrayController::ignoreHTML()
{
    // An unset or null value counts as on; only a stored false selects the source form.
    const QVariant value = UserDefaults::sharedInstance().value(QStringLiteral("diffIgnoreHTML"));
    return !value.isValid() || value.isNull() ||
           UserDefaults::sharedInstance().boolean(QStringLiteral("diffIgnoreHTML"));
}

void RVDiffArrayController::setIgnoreHTML(bool ignore)
{
    // pageChanged makes the window ask currentPage() again. Both cached pages stay valid, since
    // only which one is read changes.
    UserDefaults::sharedInstance().setValue(QStringLiteral("diffIgnoreHTML"), ignore);
    showText();
}

void RVDiffArrayController::showText()
{
    emit pageChanged();
}

// --- dates ----------------------------------------------------------------------------------

QString RVDiffArrayController::timeDiff() const
{
    const EntryPtr entry = selectedEntry();
    if (!entry)
        return {};
    // The entry's own date is the local side, and the diffs' datecreated is the server side.
    return timeDifference(entry->entryDate(), dateCreated());
}

QString RVDiffArrayController::timeDifference(const QDateTime& local, const QDateTime& server)
{
    // Equal instants, or a missing date on either side, give an empty string.
    if (!local.isValid() || !server.isValid() || local == server)
        return {};
    // Local 10:02:05 against server 08:00:00 on the same day gives 7325 s, that is 2 hours, 2
    // minutes and 5 seconds, and "later"; swapped, the counts are the same and the word is
    // "earlier". Milliseconds are dropped, so 900 ms apart reads "0 seconds later".
    qint64 apart = server.msecsTo(local) / 1000;
    // The direction is taken from the milliseconds, because the whole seconds may already be 0.
    const bool earlier = server.msecsTo(local) < 0;
    apart = std::abs(apart);
    const qint64 hours = apart / 3600;
    const qint64 minutes = (apart / 60) % 60;
    const qint64 seconds = apart % 60;
    const QString h = QString::number(hours) + unit(hours, " hour", " hours");
    const QString m = QString::number(minutes) + unit(minutes, " minute", " minutes");
    const QString s = QString::number(seconds) + unit(seconds, " second", " seconds");
    QString text;
    if (hours > 0 && minutes > 0 && seconds > 0)
        text = localized("RVDiffTool", "%1, %2 and %3").arg(h, m, s);
    else if (hours > 0 && minutes > 0)
        text = localized("RVDiffTool", "%1 and %2").arg(h, m);
    else if (minutes > 0 && seconds > 0)
        text = localized("RVDiffTool", "%1 and %2").arg(m, s);
    else if (hours > 0)
        text = h;
    else if (minutes > 0)
        text = m;
    else
        text = s;
    return text + localized("RVDiffTool", earlier ? " earlier" : " later");
}

QDateTime RVDiffArrayController::dateCreated() const
{
    const EntryPtr entry = selectedEntry();
    // The result is null when the entry has no datecreated difference or its value is not a date.
    return entry ? diffsOf(*entry).value(dateKey).toDateTime() : QDateTime();
}

void RVDiffArrayController::setDateCreated(const QDateTime& date)
{
    const EntryPtr entry = selectedEntry();
    if (entry && date.isValid()) {
        QVariantMap diffs = diffsOf(*entry);
        // The diffs map is copied, changed and set back whole. An invalid date leaves it
        // untouched, but dateCreatedChanged still fires.
        diffs.insert(dateKey, date);
        entry->setDiffs(diffs);
    }
    emit dateCreatedChanged();
}

QString RVDiffArrayController::timeZoneName() const
{
    const EntryPtr entry = selectedEntry();
    // Only a Blog owner has a time zone; any other owner, or none, gives the empty name.
    const auto* blog = entry ? dynamic_cast<const Blog*>(entry->parentBlog()) : nullptr;
    return blog ? blog->timeZone() : QString();
}

QTimeZone RVDiffArrayController::zoneNamed(const QString& name)
{
    // Any name QTimeZone does not know, the empty one included, falls back to the system zone.
    const QTimeZone zone(name.toUtf8());
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

QDateTime RVDiffArrayController::serverDateInZone(const QDateTime& oridate, const QTimeZone& zone)
{
    return BlogClock::fromZoneClock(oridate, zone);
}

// --- actions --------------------------------------------------------------------------------

QList<EntryPtr> RVDiffArrayController::targets() const
{
    // With the all box on this is every listed entry; otherwise it is the selected entry, or
    // nothing.
    if (m_allOrOne)
        return m_entries;
    const EntryPtr selected = selectedEntry();
    return selected ? QList<EntryPtr>{selected} : QList<EntryPtr>();
}

void RVDiffArrayController::save(Entry& entry, QStringList& failures)
{
    // An entry with no owner has no file to write and is skipped without adding a failure.
    EntryOwner* owner = entry.parentBlog();
    if (!owner)
        return;
    QString error;
    if (!owner->saveEntry(&entry, &error))
        failures << QStringLiteral("\u201c%1\u201d: %2").arg(entry.displayName(), error);
}

void RVDiffArrayController::report(const QStringList& failures)
{
    if (failures.isEmpty())
        return;
    // All failures go out in one problem signal, one per line under a heading; no failures means
    // no signal.
    emit problem(
        localized("RVDiffTool", "The changes could not be saved to these entries' files:") +
        QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
}

void RVDiffArrayController::dismiss(const QList<EntryPtr>& entries)
{
    // The list passed in holds shared pointers, which keep each entry alive while its raw pointer
    // is handed to the tool.
    for (const EntryPtr& entry : entries)
        m_tool.removeEntry(entry.get());
}

void RVDiffArrayController::accept()
{
    const QList<EntryPtr> chosen = targets();
    QStringList failures;
    for (const EntryPtr& entry : chosen) {
        // Each field the server's copy differs in replaces the local one. A key that is absent
        // leaves that field unchanged.
        const QVariantMap diffs = diffsOf(*entry);
        if (diffs.contains(dateKey))
            entry->setEntryDate(diffs.value(dateKey).toDateTime());
        if (diffs.contains(QStringLiteral("title")))
            entry->setTitle(diffs.value(QStringLiteral("title")).toString());
        if (diffs.contains(QStringLiteral("description")))
            entry->setBody(diffs.value(QStringLiteral("description")).toString());
        if (diffs.contains(QStringLiteral("mt_text_more")))
            entry->setExtended(diffs.value(QStringLiteral("mt_text_more")).toString());
        if (diffs.contains(QStringLiteral("mt_excerpt")))
            entry->setSummary(diffs.value(QStringLiteral("mt_excerpt")).toString());
        if (diffs.contains(QStringLiteral("mt_keywords")))
            entry->setKeywords(diffs.value(QStringLiteral("mt_keywords")).toString());
        // What was sent goes with the entry off the list (dismiss): the next
        // comparison starts from the accepted texts.
        entry->resetDiffs();
        // The flag is cleared before the save, so the written file carries it cleared.
        if (entry->hasFlag(Entry::ChangedLocally))
            entry->removeFlag(Entry::ChangedLocally);
        save(*entry, failures);
    }
    // Every chosen entry leaves the list whether or not its save failed; the failures are reported
    // afterwards.
    dismiss(chosen);
    report(failures);
}

void RVDiffArrayController::fixNow()
{
    DraftRegistry* drafts = DraftRegistry::sharedInstance();
    // Without a draft registry nothing changes and only a problem message is shown.
    if (!drafts) {
        emit problem(localized("RVDiffTool", "Drafts cannot be opened yet."));
        return;
    }
    QList<EntryPtr> chosen;
    // With the all box on and more than mostDraftsAtOnce entries listed (11, for example), only
    // the selected entry is opened.
    if (m_allOrOne && m_entries.size() <= mostDraftsAtOnce)
        chosen = m_entries;
    else if (const EntryPtr selected = selectedEntry())
        chosen = {selected};
    QStringList failures;
    for (const EntryPtr& entry : std::as_const(chosen)) {
        const QVariantMap diffs = diffsOf(*entry);
        const QDateTime server = diffs.value(dateKey).toDateTime();
        // The entry takes datecreated only when an original date was sent and datecreated is valid
        // and differs from it; only then is the entry saved before its draft opens.
        if (diffs.contains(originalDateKey) && server.isValid() &&
            server != diffs.value(originalDateKey).toDateTime()) {
            entry->setEntryDate(server);
            save(*entry, failures);
        }
        // Each call opens one entry's draft, and its differences are reset after the draft is
        // asked for.
        drafts->openDrafts({entry.get()});
        entry->resetDiffs();
    }
    dismiss(chosen);
    report(failures);
}

void RVDiffArrayController::fixLater()
{
    // Only the differences are dropped; nothing is written to the entry files here.
    const QList<EntryPtr> chosen = targets();
    for (const EntryPtr& entry : chosen)
        entry->resetDiffs();
    dismiss(chosen);
}

void RVDiffArrayController::ignoreTime()
{
    // This ignores both the all box and the selection. Every listed entry whose diffs hold
    // datecreated, with at most oridate besides, leaves the list unsaved.
    QList<EntryPtr> leaving;
    for (const EntryPtr& entry : std::as_const(m_entries)) {
        if (onlyDatesDiffer(diffsOf(*entry))) {
            entry->resetDiffs();
            leaving.append(entry);
        }
    }
    dismiss(leaving);
}

void RVDiffArrayController::changeTimeZone(const QString& zoneName)
{
    const EntryPtr entry = selectedEntry();
    if (!entry)
        return;
    // A blog may store the name in its own form, so the stored name is read back and used. An
    // entry without a Blog uses the name as given.
    QString name = zoneName;
    if (auto* blog = dynamic_cast<Blog*>(entry->parentBlog())) {
        if (blog->timeZone() != zoneName)
            blog->setTimeZone(zoneName);
        name = blog->timeZone();
    }
    const QVariantMap diffs = diffsOf(*entry);
    // datecreated is recomputed from oridate, never from itself, so choosing zones one after
    // another does not add up shifts. setDateCreated emits dateCreatedChanged.
    if (diffs.contains(originalDateKey))
        setDateCreated(
            serverDateInZone(diffs.value(originalDateKey).toDateTime(), zoneNamed(name)));
    emit timeDiffChanged();
}

void RVDiffArrayController::applyTimeZoneToAll()
{
    const EntryPtr selected = selectedEntry();
    if (!selected)
        return;
    // Every entry is read in the zone of the selected entry's blog, not in the zone of its own
    // blog.
    const QTimeZone zone = zoneNamed(timeZoneName());
    QList<EntryPtr> leaving;
    QStringList failures;
    for (const EntryPtr& entry : std::as_const(m_entries)) {
        QVariantMap diffs = diffsOf(*entry);
        if (!diffs.contains(originalDateKey))
            continue;
        // Read from the date as the server sent it: "datecreated" has been
        // shifted once already and must not be shifted again.
        entry->setEntryDate(serverDateInZone(diffs.value(originalDateKey).toDateTime(), zone));
        // Both date keys go once the entry takes the date. An entry left with other differences
        // stays listed with those alone.
        diffs.remove(dateKey);
        diffs.remove(originalDateKey);
        if (diffs.isEmpty()) {
            entry->resetDiffs();
            leaving.append(entry);
        } else {
            entry->setDiffs(diffs);
        }
        // Each entry that took a date is saved, including those that stay listed.
        save(*entry, failures);
    }
    dismiss(leaving);
    // What is left may have lost its date tab.
    if (selectedEntry())
        selectionDidChange();
    report(failures);
}
