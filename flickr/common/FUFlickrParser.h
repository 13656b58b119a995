#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class PLUMETHostServices;

// Reads the text of a Flickr REST or upload answer into plain values: an
// upload's ticket id, the upload tickets, or a list of elements (groups, sets,
// contacts, photos, sizes) as maps of their attributes and the texts of their
// children. An answer counts only with stat="ok"; an error answer's message is
// kept for the caller, and shown in the "Flickr failed!" alert where the
// caller asks for it. Every answer is copied to plumet's console with the
// OAuth secrets masked.
class FUFlickrParser {
public:
    // What shows the alert; a message box unless a test set another.
    using AlertHook = std::function<void(const QString& message)>;
    static void setAlertHook(AlertHook hook);
    static void showAlert(const QString& message);

    // Decodes `data` (UTF-8, else Latin-1) and copies it to the console of
    // `services` when there are any. `httpStatus` 0 stands for unknown.
    explicit FUFlickrParser(const QByteArray& data, PLUMETHostServices* services = nullptr,
                            int httpStatus = 0);

    // Whether the parse calls show the alert for an error answer themselves
    // (on by default; an upload reports its errors in its own words instead).
    void setShowsAlerts(bool shows) { m_showsAlerts = shows; }

    // The ticket id of an upload answer, or nothing.
    std::optional<QString> parseUploadResponse();
    // The tickets of a checkTickets answer (each with "id", "complete",
    // "photoid" and so on), or nothing when there are none.
    std::optional<QList<QVariantMap>> parseTicketResponse();
    // Reads the elements named `element` inside the list element `list` into
    // flickrResult(), as each method's answer names them: "photo" inside
    // "photos" for a search or a pool, inside "photoset" for a set's photos,
    // "photoset" inside "photosets" and so on. False on an error answer or
    // when the list is not there.
    bool parseList(const QString& list, const QString& element);
    const QList<QVariantMap>& flickrResult() const { return m_bits; }
    // The attributes of the list element after a parseList ("page" and
    // "pages" of a photo list, the "owner" of a set).
    const QVariantMap& listAttributes() const { return m_listAttributes; }
    // After a failed parseList: whether the error only says there is nothing
    // (no message, or "not found"), so the caller may go on.
    bool canMoveOn() const { return m_canMoveOn; }

    // Why the answer did not count, in words: the service's message, the HTTP
    // status (with any oauth_problem) or the reader's complaint; empty for an
    // answer that counted.
    QString errorMessage() const { return m_error; }
    // The service's error code ("98"), empty when it gave none.
    QString errorCode() const { return m_errorCode; }
    // Whether the service said the login is no longer good.
    bool loginRejected() const;

    // The answer with the values of oauth_token, oauth_token_secret and
    // oauth_signature masked.
    static QString masked(const QString& text);

    // Checks the envelope; false (with errorMessage() set) unless stat="ok".
    bool answerIsOk();

private:
    void reportError(bool alert);

    QString m_text;
    bool m_decoded = false;
    int m_httpStatus = 0;
    bool m_showsAlerts = true;
    bool m_canMoveOn = false;
    bool m_serviceError = false;
    QString m_error;
    QString m_errorCode;
    QList<QVariantMap> m_bits;
    QVariantMap m_listAttributes;
};
