#pragma once

#include "FUFlickrREST.h"
#include "FlickrSigner.h"

class FUFlickrToken;
class PLUMETHostServices;

// A REST method of Flickr called with the login's signature: "method" first,
// then "api_key" and the parameters in the order given, on the host's
// network manager.
namespace FlickrSignedCall {

// GET with everything in the query.
FUFlickrREST* get(FUFlickrToken& token, PLUMETHostServices* services, const QString& method,
                  const FlickrSigner::Parameters& parameters, FUFlickrREST::Form form,
                  int timeoutSeconds, FUFlickrREST::Callbacks callbacks, QObject* parent);

// POST of a form: "method" stays in the query, the rest goes in the body.
FUFlickrREST* post(FUFlickrToken& token, PLUMETHostServices* services, const QString& method,
                   const FlickrSigner::Parameters& parameters, int timeoutSeconds,
                   FUFlickrREST::Callbacks callbacks, QObject* parent);

} // namespace FlickrSignedCall
