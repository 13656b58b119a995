#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// One HTTP request to Flickr on the main thread, its answer collected and
// handed over once: the final answer's body after any redirect (an HTTP error
// status is an answer, with its status), a failure in words, or, after
// cancel(), one failure without words. Answers past their cap (4 MB of XML,
// 20 MB of image) are cut off and refused.
class FUFlickrREST : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // "Initializing connection...", "Connecting to server...",
        // "Connected to server...". May be left out.
        std::function<void(const QString& status)> status;
        std::function<void(FUFlickrREST* request)> finished;
        // `error` is empty after cancel(): a cancelled request has nothing to
        // report.
        std::function<void(FUFlickrREST* request, const std::optional<QString>& error)> failed;
    };

    enum class Form {
        Image,     // GET, Accept image/jpeg, 60 s
        Xml,       // GET, Accept text/xml
        FormPost,  // POST application/x-www-form-urlencoded, Accept text/xml, no cache
        Multipart, // POST multipart/form-data, Accept text/xml, 60 s
    };

    static constexpr qint64 xmlCap = 4 * 1024 * 1024;
    static constexpr qint64 imageCap = 20 * 1024 * 1024;

    // Starts the request at once; `authorization` is the OAuth header (empty
    // for none), `timeoutSeconds` the idle time-out (the Multipart form keeps
    // 60 s; 0 or less stands for 60 s). Multipart takes `multipart` (made a child of the reply),
    // the others `body`. Null, with no callback, when there is no network to start it on: the
    // caller says what could not be done.
    static FUFlickrREST* start(QNetworkAccessManager* network, Form form, const QUrl& url,
                               const QByteArray& authorization, int timeoutSeconds,
                               const QByteArray& body, QHttpMultiPart* multipart,
                               Callbacks callbacks, QObject* parent = nullptr);

    ~FUFlickrREST() override;

    // The answer's body, once finished.
    const QByteArray& restData() const { return m_data; }
    // The answer's HTTP status, 0 when none came.
    int httpStatus() const { return m_status; }

    // Stops the request; the failure callback comes once, without words.
    void cancel();

    // Refuses an answer larger than `bytes` instead of the form's own cap:
    // a caller that wants less (a thumbnail) says so right after start().
    void setAnswerCap(qint64 bytes) { m_cap = bytes; }

private:
    FUFlickrREST(Form form, Callbacks callbacks, QObject* parent);
    void attach(QNetworkReply* reply);
    void readAvailable();
    void end();
    void fail(const std::optional<QString>& error);

    Form m_form;
    Callbacks m_callbacks;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_data;
    int m_status = 0;
    qint64 m_cap = 0; // 0: the form's own
    bool m_connected = false;
    bool m_done = false;
};
