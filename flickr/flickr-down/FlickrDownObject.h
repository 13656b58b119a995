#pragma once

#include "FUFlickrPhotos.h"
#include "FUFlickrREST.h"
#include "PLUMETAddonObject.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

class FUFlickrToken;
class FlickrDownView;
class PLUMETHostServices;
class PLUMETPreferences;

// The Flickr photo browser in one draft: five photo streams (the user's own,
// a contact's, a set, a group pool, a tag search), each with its own page and
// photos kept between calls, ten photos a page in the grid; Insert hands the
// draft the chosen photo as a linked image. Not signed in, only the tag search
// can be had, and asking for nothing opens the add-on's settings.
class FlickrDownObject : public QObject, public PLUMETAddonObject {
    Q_OBJECT
public:
    static constexpr int perPage = 10;

    FlickrDownObject(FUFlickrToken& token, PLUMETHostServices* services,
                     PLUMETPreferences* preferences, QObject* parent = nullptr);
    ~FlickrDownObject() override;

    void addonRequested(PLUMETAddonHost* draft, const QString& selection,
                        const QString& subaction) override;
    QWidget* view() override;
    QSize minimumSize() const override { return {410, 350}; }
    bool canResize() const override { return true; }
    void sheetClosed(PLUMETAddonHost* draft) override;
    void willDispose(PLUMETAddonHost* draft) override;

    // The buttons' actions.
    void typeSelect(int segment);
    void fetch();
    void next();
    void previous();
    void finishAddon();
    void cancelAddon();
    // The list call of a segment's current page, or nothing (then the status
    // may say why).
    std::optional<FUFlickrPhotos::Request> streamURL(int segment, int page);
    // Fills the menus from the cached lists again.
    void refreshLists();

    // What the panel shows, for tests.
    FlickrDownView* panel() const { return m_view.get(); }
    FUFlickrPhotos* downloader() const { return m_downloader; }
    int selectedSegment() const { return m_current; }
    int page(int segment) const { return m_streams[size_t(segment)].page; }
    bool isInserting() const { return !m_insert.isNull(); }
    QStringList tagsHistory() const { return m_history; }

    // The markup of a photo for the draft: a link to its page around its picture.
    static QString markup(const QString& link, const QString& source, int width, int height,
                          const QString& title);
    // The size written for the chosen size when its picture could not be had:
    // what the grid's picture says, corrected to the size's usual box.
    static QSize fallbackSize(int chosenSize, const QSize& gridPicture);

private:
    struct Stream {
        FUFlickrPhotos::Photos photos;
        int page = 1;
        int pages = 0; // as the last answer said; 0 before any
        bool loaded = false;
    };

    void build();
    void openOnFirstSegment();
    void download(int segment, int page);
    void photosChanged();
    void photosLoaded();
    void photosFailed();
    void setBusy(bool busy);
    void updatePaging();
    void updateInsertButton();
    void fillMenu(int segment, const QString& cacheKey);
    void insertAnswered(FUFlickrREST* request, const std::shared_ptr<PhotoItem>& item, int size);
    void insertWithSize(const std::shared_ptr<PhotoItem>& item, int size, const QSize& pixels);
    void finish(const QString& html);
    void stopEverything();
    void keepSize();
    QStringList tags() const;

    FUFlickrToken& m_token;
    PLUMETHostServices* m_services;
    PLUMETPreferences* m_preferences;
    std::unique_ptr<FlickrDownView> m_view;
    FUFlickrPhotos* m_downloader = nullptr;
    std::array<Stream, 5> m_streams;
    int m_current = -1;
    int m_pendingPage = 1;
    quint64 m_downloadAsked = 0; // which download asked for is still wanted
    bool m_opened = false;
    PLUMETAddonHost* m_draft = nullptr;
    QPointer<FUFlickrREST> m_insert;
    QStringList m_history;
};
