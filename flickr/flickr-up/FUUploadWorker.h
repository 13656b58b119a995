#pragma once

#include "FUFlickrREST.h"
#include "FlickrSigner.h"
#include "PLUMETUploaderProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

class FUFlickrList;
class FUFlickrParser;
class FUFlickrToken;
class PLUMETHostServices;
class PLUMETPreferences;

// One upload of a picture to Flickr: the photo sent as an asynchronous
// upload, its ticket checked every few seconds until Flickr took it (for 30
// minutes at most), then the photo added to the chosen set and group, and its
// sizes read for the addresses of the image and its thumbnail. Exactly one of
// the callbacks' error or success ends it, unless it is cancelled.
class FUUploadWorker : public QObject {
    Q_OBJECT
public:
    FUUploadWorker(QVariantMap item, FUFlickrToken& token, PLUMETHostServices* services,
                   PLUMETPreferences* preferences, PLUMETUploaderProtocol::Callbacks callbacks,
                   QObject* parent = nullptr);
    ~FUUploadWorker() override;

    void upload();
    // Stops whatever runs; no callback follows.
    void cancel();

    // For tests: the time between ticket checks and how long to check at all.
    void setPolling(int intervalMs, qint64 limitMs);
    // Whether the ticket check is still due again, and whether a request is out.
    bool isPolling() const { return m_poll.isActive(); }
    bool isWaitingForAnswer() const { return !m_request.isNull() || m_waitingForLogin; }

    // The tags as Flickr takes them: each in turn, in double quotes when it
    // holds a space, separated by one space; a double quote inside a tag is
    // dropped.
    static QString tagsText(const QStringList& tags);
    // The file name as a multipart header may carry it: CR and LF dropped,
    // double quote and backslash escaped.
    static QString headerFileName(const QString& name);
    // A name as a status line shows it: each run of line breaks one space.
    static QString oneLine(const QString& text);
    // The addresses chosen from a sizes answer for the boxes the item wants
    // ("width" × "height", "thumbwidth" × "thumbheight"): the smallest size
    // at least that big, else the largest; without a box, the first of the
    // labels Original, Large, Medium, Small. "url" and "thumburl" where found.
    static QVariantMap chooseSizes(const QList<QVariantMap>& sizes, const QVariantMap& item);

private:
    // What reads the answer of one step.
    using AnswerReader = void (FUUploadWorker::*)(FUFlickrParser& reader);

    // Runs `step` once the login is known.
    void withLogin(void (FUUploadWorker::*step)());
    // The callbacks of a step's request: its answer, once it is the one in
    // flight, goes to `read` as a reader that shows no alerts; a failed
    // transfer ends the upload with its error.
    FUFlickrREST::Callbacks stepCallbacks(AnswerReader read);
    // Sends a signed GET of `method` as the step in flight, `read` taking its
    // answer; without a connection the upload ends.
    void sendSignedStep(const QString& method, const FlickrSigner::Parameters& parameters,
                        int timeoutSeconds, AnswerReader read);
    // Whether `request` is the one in flight, which then is no longer; it is
    // released either way.
    bool takeAnswer(FUFlickrREST* request);
    void send();
    void uploaded(FUFlickrParser& reader);
    void checkTicket();
    void sendTicketCheck();
    void ticketChecked(FUFlickrParser& reader);
    void addToSet();
    void addToGroup();
    void fetchSizes();
    void sendSizesRequest();
    void sizesRead(FUFlickrParser& reader);
    void finishWith(const QString& error);
    void succeed();
    void status(const QString& text);
    QString listName(const QString& preferenceKey, const QString& id) const;
    // A login the service no longer takes ends the upload signed out, saying so.
    bool signedOutBy(const FUFlickrParser& reader);

    QVariantMap m_item;
    FUFlickrToken& m_token;
    PLUMETHostServices* m_services;
    PLUMETPreferences* m_preferences;
    PLUMETUploaderProtocol::Callbacks m_callbacks;
    QPointer<FUFlickrREST> m_request;
    QPointer<FUFlickrList> m_list;
    QTimer m_poll;
    QElapsedTimer m_polling;
    qint64 m_pollLimitMs = 30 * 60 * 1000;
    QStringList m_notes; // what did not go as asked, though the photo is up
    bool m_ended = false;
    bool m_waitingForLogin = false;
};
