#pragma once

#include <QObject>

struct DraftExtensions;
class MediaImport;

// Joins the media browser and the draft windows: a draft's Import Media
// opens the browser with the editor that had the focus as its delegate; with
// none the browser gives its items to the front-most draft, whose window
// comes forward with the editor that takes media focused. The browser
// learns as drafts open and close, and goes at quit.
class AppMediaImport : public QObject {
    Q_OBJECT
public:
    explicit AppMediaImport(QObject* parent = nullptr);
    ~AppMediaImport() override;

    // Plugs the browser into every draft's Import Media.
    void install(DraftExtensions& drafts);
    // The browser, made and joined to the drafts on first use.
    static MediaImport& browser();
};
