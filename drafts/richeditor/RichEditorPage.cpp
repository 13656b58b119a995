#include "RichEditorPage.h"

#include "WebContentPage.h"

#include <QPointer>
#include <QWebChannel>
#include <iterator>

using namespace Qt::StringLiterals;

// One for each function of the page's object, in the order of Names.
enum class RichEditorPage::Function : int {
    Snapshot,
    LoadedBlocks,
    Command,
    ContextTarget,
    InsertHtml,
    SelectAll,
    RemoveLink,
    SetSpellChecking,
    SetEditable,
    Focus,
    PrepareCustomTag,
    ApplyCustomTag,
    Undo,
    Redo,
    BeginInsert,
    InsertAt,
    EndInsert,
    UpdateElement,
    LinkText,
    InsertLink,
    SelectLink,
    PasteAsEncoded,
};

namespace {

const char* const Names[] = {
    "snapshot",    "loadedBlocks",   "command",          "contextTarget",
    "insertHtml",  "selectAll",      "removeLink",       "setSpellChecking",
    "setEditable", "focus",          "prepareCustomTag", "applyCustomTag",
    "undo",        "redo",           "beginInsert",      "insertAt",
    "endInsert",   "updateElement",  "linkText",         "insertLink",
    "selectLink",  "pasteAsEncoded",
};

// The page's command of a format that has one (not the writing directions).
QString commandName(EditorFormat format)
{
    switch (format) {
    case EditorFormat::Bold:
        return u"bold"_s;
    case EditorFormat::Italic:
        return u"italic"_s;
    case EditorFormat::Underline:
        return u"underline"_s;
    case EditorFormat::AlignLeft:
        return u"justifyLeft"_s;
    case EditorFormat::Justify:
        return u"justifyFull"_s;
    case EditorFormat::AlignCenter:
        return u"justifyCenter"_s;
    case EditorFormat::AlignRight:
        return u"justifyRight"_s;
    case EditorFormat::BlockQuote:
        return u"blockquote"_s;
    case EditorFormat::NumberedList:
        return u"insertOrderedList"_s;
    case EditorFormat::BulletedList:
        return u"insertUnorderedList"_s;
    case EditorFormat::LeftToRight:
    case EditorFormat::RightToLeft:
        break;
    }
    return {};
}

bool isDirection(EditorFormat format)
{
    return format == EditorFormat::LeftToRight || format == EditorFormat::RightToLeft;
}

// A script that threw, or a function that is missing, answers nothing.
QString unanswered()
{
    return u"the page gave no answer"_s;
}

} // namespace

RichEditorPage::RichEditorPage(WebContentPage& page, QObject* parent)
    : QObject(parent), m_page(page)
{
    page.webChannel()->registerObject(u"editor"_s, this);
    connect(&page, &WebContentPage::documentReplaced, this, &RichEditorPage::documentReplaced);
}

RichEditorPage::~RichEditorPage() = default;

QStringList RichEditorPage::functionNames()
{
    static_assert(std::size(Names) == size_t(Function::PasteAsEncoded) + 1);
    QStringList names;
    for (const char* name : Names)
        names.append(QString::fromLatin1(name));
    return names;
}

void RichEditorPage::call(Function function, const QVariantList& args)
{
    m_page.callFunction(u"editor."_s + QLatin1StringView(Names[int(function)]), args);
}

void RichEditorPage::ask(Function function, bool asJson,
                         std::function<void(const QVariant&)> answered, Failure failed)
{
    const quint64 ask = ++m_lastAsk;
    m_unanswered.insert(ask, std::move(failed));
    QPointer<RichEditorPage> self(this);
    auto answer = [self, ask, answered = std::move(answered)](const QVariant& value) {
        // Answered once: a read the page's replacement failed is over.
        if (!self || !self->m_unanswered.remove(ask))
            return;
        answered(value);
    };
    const QString name = u"editor."_s + QLatin1StringView(Names[int(function)]);
    if (asJson)
        m_page.callFunctionForJson(name, {}, std::move(answer));
    else
        m_page.callFunction(name, {}, std::move(answer));
}

template <typename T>
void RichEditorPage::read(Function function, bool asJson,
                          std::function<std::optional<T>(const QVariant&, QString* error)> convert,
                          std::function<void(PageAnswer<T>)> then)
{
    auto shared = std::make_shared<std::function<void(PageAnswer<T>)>>(std::move(then));
    ask(
        function, asJson,
        [shared, convert = std::move(convert)](const QVariant& value) {
            QString error = unanswered();
            std::optional<T> converted;
            if (value.isValid())
                converted = convert(value, &error);
            if (*shared)
                (*shared)(converted ? PageAnswer<T>::of(std::move(*converted))
                                    : PageAnswer<T>::failed(error));
        },
        [shared](const QString& error) {
            if (*shared)
                (*shared)(PageAnswer<T>::failed(error));
        });
}

void RichEditorPage::documentReplaced()
{
    const QHash<quint64, Failure> unanswered = std::exchange(m_unanswered, {});
    for (const Failure& failed : unanswered) {
        if (failed)
            failed(u"the page was replaced before it answered"_s);
    }
}

void RichEditorPage::snapshot(std::function<void(PageAnswer<RichDomSnapshot>)> then)
{
    read<RichDomSnapshot>(
        Function::Snapshot, false,
        [](const QVariant& value, QString* error) {
            auto snapshot = RichDomSnapshot::fromPageValue(value.toMap());
            if (!snapshot)
                *error = u"it is not a snapshot"_s;
            return snapshot;
        },
        std::move(then));
}

void RichEditorPage::snapshotText(std::function<void(PageAnswer<QString>)> then)
{
    read<QString>(
        Function::Snapshot, true,
        [](const QVariant& value, QString* error) -> std::optional<QString> {
            if (value.typeId() != QMetaType::QString) {
                *error = u"it is not a snapshot's text"_s;
                return std::nullopt;
            }
            return value.toString();
        },
        std::move(then));
}

void RichEditorPage::loadedBlocks(std::function<void(PageAnswer<LoadedBlocks>)> then)
{
    read<LoadedBlocks>(
        Function::LoadedBlocks, false,
        [](const QVariant& answer, QString* error) -> std::optional<LoadedBlocks> {
            const QVariantMap value = answer.toMap();
            LoadedBlocks blocks{value.value(u"html"_s).toString(), {}};
            for (const QVariant& number : value.value(u"nodePieces"_s).toList())
                blocks.nodePieces.append(number.toInt());
            if (blocks.html.isNull() || blocks.nodePieces.isEmpty()) {
                *error = u"the page could not keep the pieces apart"_s;
                return std::nullopt;
            }
            return blocks;
        },
        std::move(then));
}

void RichEditorPage::contextTarget(std::function<void(PageAnswer<ContextTarget>)> then)
{
    read<ContextTarget>(
        Function::ContextTarget, false,
        [](const QVariant& answer, QString*) -> std::optional<ContextTarget> {
            const QVariantMap value = answer.toMap();
            return ContextTarget{value.value(u"imageId"_s).toString(),
                                 value.value(u"link"_s).toString()};
        },
        std::move(then));
}

void RichEditorPage::selectLink(std::function<void(PageAnswer<QVariantMap>)> then)
{
    read<QVariantMap>(
        Function::SelectLink, false,
        [](const QVariant& answer, QString* error) -> std::optional<QVariantMap> {
            if (answer.isNull()) {
                *error = u"there is no link there"_s;
                return std::nullopt;
            }
            return answer.toMap();
        },
        std::move(then));
}

void RichEditorPage::linkText(std::function<void(PageAnswer<QString>)> then)
{
    read<QString>(
        Function::LinkText, false,
        [](const QVariant& answer, QString*) -> std::optional<QString> {
            return answer.toString();
        },
        std::move(then));
}

void RichEditorPage::prepareCustomTag(std::function<void(PageAnswer<bool>)> then)
{
    read<bool>(
        Function::PrepareCustomTag, false,
        [](const QVariant& answer, QString*) -> std::optional<bool> { return answer.toBool(); },
        std::move(then));
}

void RichEditorPage::setFormat(EditorFormat format, bool on)
{
    if (isDirection(format)) {
        if (on)
            call(Function::Command,
                 {u"direction"_s, format == EditorFormat::RightToLeft ? u"rtl"_s : u"ltr"_s});
        return;
    }
    call(Function::Command, {commandName(format), on});
}

void RichEditorPage::toggleFormat(EditorFormat format)
{
    if (isDirection(format))
        return setFormat(format, true);
    call(Function::Command, {commandName(format), u"toggle"_s});
}

void RichEditorPage::setEditable(bool editable)
{
    call(Function::SetEditable, {editable});
}

void RichEditorPage::setSpellChecking(bool on)
{
    call(Function::SetSpellChecking, {on});
}

void RichEditorPage::insertHtml(const QString& html)
{
    call(Function::InsertHtml, {html});
}

void RichEditorPage::selectAll()
{
    call(Function::SelectAll);
}

void RichEditorPage::removeLink()
{
    call(Function::RemoveLink);
}

void RichEditorPage::focus()
{
    call(Function::Focus);
}

void RichEditorPage::applyCustomTag(const QString& markup)
{
    call(Function::ApplyCustomTag, {markup});
}

void RichEditorPage::undo()
{
    call(Function::Undo);
}

void RichEditorPage::redo()
{
    call(Function::Redo);
}

void RichEditorPage::beginInsert(int insertion, std::optional<QPointF> point)
{
    QVariantList arguments{insertion};
    if (point)
        arguments << point->x() << point->y();
    call(Function::BeginInsert, arguments);
}

void RichEditorPage::insertAt(int insertion, const QString& markup)
{
    call(Function::InsertAt, {insertion, markup});
}

void RichEditorPage::endInsert(int insertion)
{
    call(Function::EndInsert, {insertion});
}

void RichEditorPage::updateElement(const QString& id, const QVariantMap& values)
{
    call(Function::UpdateElement, {id, values});
}

void RichEditorPage::insertLink(const QString& href, const QList<LinkAttribute>& attributes,
                                const QString& text)
{
    QVariantList pairs;
    for (const auto& [name, value] : attributes)
        pairs.append(QVariant(QVariantList{name, value}));
    call(Function::InsertLink, {href, pairs, text});
}

void RichEditorPage::pasteAsEncoded(const QString& text)
{
    call(Function::PasteAsEncoded, {text});
}

void RichEditorPage::selectionChanged(const QString& json)
{
    emit selectionStateChanged(RichSelectionState::fromJson(json));
}
