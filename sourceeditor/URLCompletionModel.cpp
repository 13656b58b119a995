#include "URLCompletionModel.h"

#include <algorithm>

namespace {

const QLatin1String Http("http://");
const QLatin1String Https("https://");

} // namespace

URLCompletionModel::URLCompletionModel(QObject* parent) : QAbstractListModel(parent) {}

qsizetype URLCompletionModel::schemeLength(const QString& address)
{
    if (address.size() > Http.size() && address.startsWith(Http))
        return Http.size();
    if (address.size() > Https.size() && address.startsWith(Https))
        return Https.size();
    return 0;
}

qsizetype URLCompletionModel::partialWordStart(const QString& text)
{
    qsizetype start = text.size();
    while (start > 0 && text.at(start - 1).isLetterOrNumber())
        --start;
    return start;
}

QStringList URLCompletionModel::partialCompletions(const QStringList& addresses,
                                                   const QString& typed, qsizetype wordStart,
                                                   int* selected)
{
    QStringList completions;
    if (!addresses.isEmpty()) {
        const qsizetype stripped = schemeLength(typed);
        const QStringView prefix = QStringView(typed).mid(stripped);
        const qsizetype start = wordStart - stripped;
        for (const QString& address : addresses) {
            if (address.isEmpty())
                continue;
            const QStringView rest = QStringView(address).mid(schemeLength(address));
            if (rest.startsWith(prefix) && rest.size() > start)
                completions.append(rest.mid(std::max<qsizetype>(start, 0)).toString());
        }
    }
    if (selected)
        *selected = completions.size() == 1 ? 0 : -1;
    return completions;
}

void URLCompletionModel::setAddresses(const QStringList& addresses)
{
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(size_t(addresses.size()));
    for (const QString& address : addresses) {
        if (address.isEmpty())
            continue;
        const qsizetype scheme = schemeLength(address);
        m_entries.push_back({address.mid(scheme), address.left(scheme)});
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.rest < b.rest; });
    m_first = m_count = 0;
    endResetModel();
}

void URLCompletionModel::clear()
{
    if (m_count == 0)
        return;
    beginResetModel();
    m_count = 0;
    endResetModel();
}

void URLCompletionModel::complete(const QString& typed)
{
    const qsizetype stripped = schemeLength(typed);
    const QStringView prefix = QStringView(typed).mid(stripped);
    const qsizetype start = partialWordStart(typed) - stripped;
    auto from = std::lower_bound(m_entries.begin(), m_entries.end(), prefix,
                                 [](const Entry& e, QStringView p) { return e.rest < p; });
    const auto to = std::partition_point(from, m_entries.end(), [prefix](const Entry& e) {
        return QStringView(e.rest).startsWith(prefix);
    });
    // Only an address equal to the typed text can be too short, and those
    // sort first.
    while (from != to && from->rest.size() <= start)
        ++from;
    beginResetModel();
    m_first = from - m_entries.begin();
    m_count = to - from;
    m_typedScheme = typed.left(stripped);
    endResetModel();
}

int URLCompletionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_count);
}

QVariant URLCompletionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Entry& entry = m_entries[size_t(m_first + index.row())];
    return (m_typedScheme.isEmpty() ? entry.scheme : m_typedScheme) + entry.rest;
}
