#pragma once

#include "EditorFormatting.h"
#include "RichDomSnapshot.h"
#include "RichSelectionState.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

class WebContentPage;

// What the page answered to a read: its value, or why there is none.
template <typename T> struct PageAnswer {
    std::optional<T> value;
    QString error; // set when there is no value

    static PageAnswer of(T value) { return PageAnswer{std::move(value), {}}; }
    static PageAnswer failed(QString error) { return PageAnswer{std::nullopt, std::move(error)}; }
};

// The rich editor's page as the editor sees it, both ways. Each function the
// page script puts on its one object (plumet.editor) has a method here, with
// its arguments and answer typed; nothing else of the editor calls the page.
// The page's own news (a change, the selection, a click) comes through the
// slots, which the page reaches as the web channel's "editor" object, and
// goes on as the signals.
//
// Every read answers its handler exactly once: with the value, or with an
// error when the page answered nothing usable or was replaced before it
// answered. Only a page that hangs leaves it waiting, and a handler is never
// called once this object is gone. Main thread only.
class RichEditorPage : public QObject {
    Q_OBJECT
public:
    // Where a post loaded with pieces put them: the content as the page
    // shows it, and the piece each of its top-level nodes came from.
    struct LoadedBlocks {
        QString html;
        QList<int> nodePieces;
    };
    // What a right click landed on: a picture's id, a link's address (empty
    // for none).
    struct ContextTarget {
        QString imageId;
        QString link;
    };
    // A link's attribute as the page sets it: its value as meant, not as markup.
    using LinkAttribute = std::pair<QString, QString>;

    // Registers itself on `page`'s web channel as the page's "editor".
    explicit RichEditorPage(WebContentPage& page, QObject* parent = nullptr);
    ~RichEditorPage() override;

    // The names of the page's functions this class calls, one for each of
    // the methods below.
    static QStringList functionNames();

    // ---- Reads.

    // The content as a snapshot, read here.
    void snapshot(std::function<void(PageAnswer<RichDomSnapshot>)> then);
    // The same as the JSON text of the snapshot, to be read beside the
    // window (a long post's is megabytes).
    void snapshotText(std::function<void(PageAnswer<QString>)> then);
    // Where the pieces of the post loaded last went; an error when the page
    // could not keep them apart (or told it before).
    void loadedBlocks(std::function<void(PageAnswer<LoadedBlocks>)> then);
    void contextTarget(std::function<void(PageAnswer<ContextTarget>)> then);
    // Selects the link the context menu was opened on; its attributes for
    // the link tool, an error when there is none.
    void selectLink(std::function<void(PageAnswer<QVariantMap>)> then);
    // The selected picture's markup, else the selected words.
    void linkText(std::function<void(PageAnswer<QString>)> then);
    // A caret on a block's placeholder selects it, for a custom tag to take
    // its place: whether it did.
    void prepareCustomTag(std::function<void(PageAnswer<bool>)> then);

    // ---- Commands, each one step of the page's history where it changes the post.

    // `format` on or off where the selection is; a writing direction only on.
    void setFormat(EditorFormat format, bool on);
    // `format` on if the selection does not have it yet, else off, as the
    // page sees the selection when the command arrives.
    void toggleFormat(EditorFormat format);
    void setEditable(bool editable);
    void setSpellChecking(bool on);
    // Markup in place of the selection.
    void insertHtml(const QString& html);
    void selectAll();
    void removeLink();
    // The content takes the focus, with the caret where it was.
    void focus();
    void applyCustomTag(const QString& markup);
    void undo();
    void redo();
    // An insertion point `insertion` at `point` of the page (less its zoom), or at the caret.
    void beginInsert(int insertion, std::optional<QPointF> point = std::nullopt);
    void insertAt(int insertion, const QString& markup);
    void endInsert(int insertion);
    // An attachment's element takes `values` (attributes and style).
    void updateElement(const QString& id, const QVariantMap& values);
    // A link to `href` made, wrapped around the selection or updated.
    void insertLink(const QString& href, const QList<LinkAttribute>& attributes,
                    const QString& text);
    void pasteAsEncoded(const QString& text);

public slots:
    // ---- What the page tells (the channel's "editor" object).

    // The user changed the content.
    void changed() { emit contentChanged(); }
    // The content a second after the last change, as a snapshot's JSON.
    void contentSnapshot(const QString& json) { emit snapshotTaken(json); }
    // The selection's state for the style bar, as JSON.
    void selectionChanged(const QString& json);
    // An element with an id was double-clicked.
    void doubleClicked(const QString& id) { emit elementDoubleClicked(id); }
    // A link was followed (Ctrl and click).
    void linkActivated(const QString& url) { emit linkFollowed(url); }
    // An attachment's picture was resized by its handles.
    void imageResized(const QString& id, int width, int height)
    {
        emit imageResizeAsked(id, width, height);
    }
    // A picture of the post that is no attachment was double-clicked; what
    // it is, as JSON (its new id, address, sizes and box style).
    void imageDoubleClicked(const QString& json) { emit plainImageDoubleClicked(json); }
    // Files, or a picture without words, were pasted: C++ attaches them.
    void picturePasted() { emit pictureWasPasted(); }
    // Something the user should hear of: "historyCleared", "pasteTooLarge"
    // (`detail` the megabytes), "nothingToPaste", "readOnly".
    void notice(const QString& kind, const QString& detail) { emit noticed(kind, detail); }

signals:
    void contentChanged();
    void snapshotTaken(const QString& json);
    void selectionStateChanged(const RichSelectionState& state);
    void elementDoubleClicked(const QString& id);
    void linkFollowed(const QString& url);
    void imageResizeAsked(const QString& id, int width, int height);
    void plainImageDoubleClicked(const QString& json);
    void pictureWasPasted();
    void noticed(const QString& kind, const QString& detail);

private:
    enum class Function : int;
    using Failure = std::function<void(const QString& error)>;

    void call(Function function, const QVariantList& args = {});
    // Asks the page; `answered` with its value, else `failed` once.
    void ask(Function function, bool asJson, std::function<void(const QVariant&)> answered,
             Failure failed);
    template <typename T>
    void read(Function function, bool asJson,
              std::function<std::optional<T>(const QVariant&, QString* error)> convert,
              std::function<void(PageAnswer<T>)> then);
    void documentReplaced();

    WebContentPage& m_page;
    QHash<quint64, Failure> m_unanswered; // by ask
    quint64 m_lastAsk = 0;
};
