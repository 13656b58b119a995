#include "EntryArrayController.h"

#include "Category.h"
#include "Entry.h"
#include "EntryListModel.h"
#include "EntryRenderer.h"
#include "EntrySearch.h"
#include "Localization.h"
#include "PaletteColors.h"
#include "PreferenceNews.h"
#include "UserDefaults.h"

#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

const char* const table = "EntryArrayController";

constexpr const char* colorKeys[] = {"local_color", "draft_color", "published_color",
                                     "edited_color", "deleted_color"};

QString keyForColumn(int column)
{
    switch (column) {
    case EntryListModel::TitleColumn:
        return QStringLiteral("title");
    case EntryListModel::DateColumn:
        return QStringLiteral("entryDate");
    default:
        return {};
    }
}

} // namespace

EntryArrayController::EntryArrayController(EntryListModel* entries, QObject* parent,
                                           UserDefaults* defaults)
    : SortedFilterRows(parent), m_entries(entries), m_finder(new EntrySearch(entries, this)),
      m_defaults(defaults ? *defaults : UserDefaults::sharedInstance())
{
    m_mode = searchModeFor(m_defaults.value(QString::fromLatin1(searchTypeKey)));
    readSortKeys();
    reloadColors();
    setSourceModel(entries);
    // Answers from the index are those of the test of each text: nothing
    // changes then, unless the list changed since. The rest of an index
    // whose first pieces answered changes nothing at all: asking again
    // would only hold the next key.
    connect(m_finder, &EntrySearch::indexed, this, [this](bool extended) {
        if (!m_needle.isEmpty() && !extended)
            refilter(false);
        emit searchIndexed();
    });
    // Rows listed from a blog's index hold its entries now: they show and
    // sort as they did, but only now can a filter tell them apart.
    connect(entries, &EntryListModel::rowsLoaded, this, [this] {
        if (!m_needle.isEmpty() || !m_category.isEmpty())
            refilter(false);
    });

    connect(&PreferenceNews::sharedInstance(), &PreferenceNews::labelColorsChanged, this,
            &EntryArrayController::reloadColors);
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        for (const char* color : colorKeys) {
            if (key == QLatin1String(color)) {
                reloadColors();
                return;
            }
        }
    });
}

EntryArrayController::~EntryArrayController() = default;

// --- filters -----------------------------------------------------------------------------------

int EntryArrayController::searchModeFor(const QVariant& stored)
{
    bool ok = false;
    const int mode = stored.toInt(&ok);
    if (ok && mode >= SearchAll && mode <= SearchTags)
        return mode;
    return SearchAll;
}

void EntryArrayController::setSearchMode(int mode)
{
    const int taken = searchModeFor(mode);
    m_defaults.setValue(QString::fromLatin1(searchTypeKey), taken);
    if (taken == m_mode)
        return;
    m_mode = taken;
    if (!m_needle.isEmpty())
        refilter(false);
}

void EntryArrayController::setSearchString(const QString& text)
{
    if (text == m_search)
        return;
    const QString needle = text.toLower();
    // Text that holds the old search text is found only where the old one was.
    const bool narrowing = needle.contains(m_needle);
    m_search = text;
    m_needle = needle;
    refilter(narrowing);
}

void EntryArrayController::setCategoryFilter(const QString& title)
{
    if (title == m_category)
        return;
    const bool narrowing = m_category.isEmpty();
    m_category = title;
    refilter(narrowing);
}

void EntryArrayController::refilter(bool narrowing)
{
    m_narrowing = narrowing;
    SortedFilterRows::refilter();
    m_narrowing = false;
}

bool EntryArrayController::isSearchIndexed() const
{
    return m_finder->isIndexed();
}

void EntryArrayController::sourceRowsShifted()
{
    m_finder->rowsShifted();
}

bool EntryArrayController::acceptsRow(int sourceRow) const
{
    return passesCategory(sourceRow) &&
           m_finder->matchesRow(sourceRow, m_needle, EntrySearch::fieldsOf(m_mode));
}

std::vector<char> EntryArrayController::acceptedRows() const
{
    const int rows = m_entries->rowCount();
    std::vector<char> accepted(size_t(rows), 1);
    // While narrowing, a row the last filter dropped stays dropped.
    if (m_narrowing && sourceRowCount() == rows) {
        for (int row = 0; row < rows; ++row)
            accepted[size_t(row)] = wasAccepted(row);
    }
    for (int row = 0; row < rows; ++row) {
        if (!accepted[size_t(row)])
            continue;
        accepted[size_t(row)] = passesCategory(row);
    }
    if (m_needle.isEmpty())
        return accepted;
    return m_finder->matches(m_needle, EntrySearch::fieldsOf(m_mode), &accepted);
}

bool EntryArrayController::passesCategory(int sourceRow) const
{
    const Entry* entry = m_entries->entryAt(sourceRow);
    // A row listed from its blog's index, until its entry is read, shows
    // only while no category is chosen.
    if (!entry)
        return m_category.isEmpty() && m_entries->isLightRow(sourceRow);
    if (m_category.isEmpty())
        return true;
    const auto categories = entry->categories();
    if (!categories)
        return false;
    for (const CategoryPtr& category : *categories) {
        if (category && category->title() == m_category)
            return true;
    }
    return false;
}

// --- order -------------------------------------------------------------------------------------

void EntryArrayController::setSortDescriptors(const QList<EntrySorting::Descriptor>& descriptors)
{
    m_descriptors = descriptors;
    readSortKeys();
    resort();
    emit sortDescriptorsChanged();
}

void EntryArrayController::sort(int column, Qt::SortOrder order)
{
    const QString key = keyForColumn(column);
    if (key.isEmpty())
        return;
    QList<EntrySorting::Descriptor> descriptors{{key, order == Qt::AscendingOrder}};
    for (const auto& d : std::as_const(m_descriptors)) {
        if (d.key != key)
            descriptors.append(d);
    }
    setSortDescriptors(descriptors);
}

int EntryArrayController::sortColumn() const
{
    if (m_descriptors.isEmpty())
        return -1;
    const QString& key = m_descriptors.first().key;
    if (key == QLatin1String("title"))
        return EntryListModel::TitleColumn;
    if (key == QLatin1String("entryDate"))
        return EntryListModel::DateColumn;
    return -1;
}

Qt::SortOrder EntryArrayController::sortOrder() const
{
    return m_descriptors.isEmpty() || m_descriptors.first().ascending ? Qt::AscendingOrder
                                                                      : Qt::DescendingOrder;
}

void EntryArrayController::readSortKeys()
{
    m_sortKeys.clear();
    for (const EntrySorting::Descriptor& d : std::as_const(m_descriptors)) {
        const SortKey key = d.key == QLatin1String("entryDate")  ? SortKey::Date
                            : d.key == QLatin1String("title")    ? SortKey::Title
                            : d.key == QLatin1String("uniqueID") ? SortKey::Identifier
                                                                 : SortKey::None;
        if (key != SortKey::None)
            m_sortKeys.emplace_back(key, d.ascending);
    }
}

int EntryArrayController::compareRows(int a, int b) const
{
    for (const auto& [key, ascending] : m_sortKeys) {
        int order = 0;
        switch (key) {
        case SortKey::Date: {
            const qint64 da = m_entries->dateKeyAt(a), db = m_entries->dateKeyAt(b);
            order = da < db ? -1 : db < da ? 1 : 0;
            break;
        }
        case SortKey::Title:
            order = m_entries->titleKeyAt(a).compare(m_entries->titleKeyAt(b));
            break;
        case SortKey::Identifier:
            order = m_entries->identifierKeyAt(a).compare(m_entries->identifierKeyAt(b));
            break;
        case SortKey::None:
            break;
        }
        if (order != 0)
            return ascending ? order : -order;
    }
    return 0;
}

// --- rows --------------------------------------------------------------------------------------

Entry* EntryArrayController::itemAtRow(int row) const
{
    const int source = sourceRow(row);
    return source < 0 ? nullptr : m_entries->entryAt(source);
}

EntryPtr EntryArrayController::entryPtrAtRow(int row) const
{
    const int source = sourceRow(row);
    return source < 0 ? EntryPtr() : m_entries->entryPtrAt(source);
}

int EntryArrayController::rowOfEntry(const Entry* entry) const
{
    return rowOfSource(m_entries->rowOf(entry));
}

QString EntryArrayController::entryCountString() const
{
    return rowCount() == 1 ? localized(table, " item") : localized(table, " items");
}

void EntryArrayController::reloadColors()
{
    const auto read = [this](const char* key, const QColor& fallback) {
        const rv::Color stored =
            m_defaults.color(QString::fromLatin1(key), rv::Color::fromQColor(fallback));
        return stored.toQColor();
    };
    m_local = read("local_color", QColor::fromRgbF(0.11f, 1.0f, 0.42f, 0.2f));
    m_draft = read("draft_color", QColor::fromRgbF(0.36f, 0.83f, 1.0f, 0.2f));
    // Clear by default: the list's own base shows, light or dark.
    m_published = read("published_color", QColor(255, 255, 255, 0));
    // Text is drawn opaque: a faint text colour would leave the title unreadable.
    m_edited = read("edited_color", QColor::fromRgbF(0.9f, 0.2f, 0.2f));
    m_edited.setAlphaF(1.0f);
    m_deleted = read("deleted_color", QColor::fromRgbF(1.0f, 0.45f, 0.46f));
    m_deleted.setAlphaF(1.0f);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

QColor EntryArrayController::backgroundColor(int flag) const
{
    if (flag & Entry::LocalOnly)
        return m_local;
    if (flag & Entry::SendAsDraft)
        return m_draft;
    return m_published;
}

QColor EntryArrayController::textColor(int flag) const
{
    if (flag & Entry::ChangedLocally)
        return m_edited;
    if (flag & Entry::BeingDeleted)
        return m_deleted;
    return Qt::black;
}

QVariant EntryArrayController::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        const int source = sourceRow(index.row());
        if (!index.isValid() || (!m_entries->entryAt(source) && !m_entries->isLightRow(source)))
            return {};
        const int flag = m_entries->flagAt(source);
        if (role == Qt::BackgroundRole)
            return backgroundColor(flag);
        if (role == Qt::ForegroundRole) {
            const QPalette palette = QGuiApplication::palette();
            const QColor ground =
                PaletteColors::over(backgroundColor(flag), palette.color(QPalette::Base));
            if (!(flag & (Entry::ChangedLocally | Entry::BeingDeleted)))
                return PaletteColors::readableOn(ground, palette.color(QPalette::Text));
            // The colour says what happened to the entry. Chosen for a light
            // list, it may not read on a dark one: there it is made lighter,
            // keeping its hue.
            return PaletteColors::isDark(palette)
                       ? PaletteColors::readableVariant(textColor(flag), ground)
                       : textColor(flag);
        }
        if (!(flag & Entry::IsPage))
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default:
        return SortedFilterRows::data(index, role);
    }
}

QStringList EntryArrayController::mimeTypes() const
{
    return m_entries->mimeTypes() << QStringLiteral("text/uri-list")
                                  << QStringLiteral("text/plain");
}

QMimeData* EntryArrayController::mimeData(const QModelIndexList& indexes) const
{
    // Row order, so that each blog's entries are listed as they are shown.
    QModelIndexList rows = indexes;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QModelIndexList sources;
    for (const QModelIndex& index : std::as_const(rows)) {
        const QModelIndex source = mapToSource(index);
        if (source.isValid() && m_entries->entryAt(source.row()))
            sources.append(source);
    }
    QMimeData* data = m_entries->mimeData(sources);
    if (!data)
        return nullptr;
    Entry* first = m_entries->entryAt(sources.first().row());
    data->setUrls({QUrl(EntryRenderer(*first).blogpostURL())});
    data->setText(first->title());
    return data;
}
