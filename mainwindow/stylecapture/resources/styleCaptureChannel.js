// The web channel to plumet, set up as the document is made so that it is
// up by the time the page's styles are in. Our isolated world only.
"use strict";

var plumetCaptureBridge = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
        resolve(channel.objects.capture);
    });
});
