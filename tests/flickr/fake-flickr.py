#!/usr/bin/env python3
"""A stand-in for the Flickr service, our own, for the tests.

It speaks HTTPS on 127.0.0.1, checks the OAuth 1.0a signature of every request
with oauthlib (query, form body and Authorization header; an upload over its
fields other than the photo), refuses a nonce it has seen, logs each request
as a JSON line, and answers from a script the test posts to /__script.

Every method the bundles call answers in the shape the service's API
documentation gives it (DOCUMENTED below: the element inside <rsp stat="ok">).
A method nobody scripted answers with a small example of that shape; a list
scripted as its items ("items", "page", "pages") is wrapped in its method's own
list element; a successful answer scripted whole must have that element, unless
it is marked "undocumented" (an answer the service would not give, to see it
refused).

Pictures are served unsigned under /static/ as Flickr's picture hosts serve
them: the answer scripted for "image:<file name>", else for "image" (a body
may come Base64-encoded, "base64": true). Each picture request is logged when
it starts and when it ends, with the time and whether the client closed the
connection before the answer went out.

    fake-flickr.py --cert C --key K --port-file F --log L
"""
import argparse
import base64
import select
import email.parser
import email.policy
import json
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.etree import ElementTree

from oauthlib.oauth1.rfc5849 import signature, utils

CONSUMER = {"key": "testkey", "secret": "testsecret"}
REQUEST_TOKENS = {}  # token -> {"secret", "callback", "verifier"}
ACCESS_TOKENS = {"72157-access": "access-secret"}
USER = {"user_nsid": "12037949754@N01", "username": "photofan", "fullname": "Photo Fan"}
SCRIPT = {}  # method -> list of answers {"status", "body", "type", "delay"}
SEEN_NONCES = set()
LOCK = threading.Lock()

# What each method answers when it succeeds, as the service's API documentation
# shows it: the element inside <rsp stat="ok">, or None for a method that
# answers with an empty <rsp>.
DOCUMENTED = {
    "flickr.photos.search": "photos",
    "flickr.groups.pools.getPhotos": "photos",
    "flickr.photosets.getPhotos": "photoset",
    "flickr.photosets.getList": "photosets",
    "flickr.groups.pools.getGroups": "groups",
    "flickr.contacts.getList": "contacts",
    "flickr.photos.getSizes": "sizes",
    "flickr.photos.upload.checkTickets": "uploader",
    "upload": "ticketid",
    "flickr.photosets.addPhoto": None,
    "flickr.groups.pools.add": None,
}


def attributes(values):
    return "".join(' %s="%s"' % (name, escape(str(value))) for name, value in values)


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


# The list element of a photo, set, group or contact list with its paging, as
# each method's documentation writes it (a set's photos name their set and its
# owner; the groups say "per_page", the others "perpage").
def list_element(method, params, items, page, pages, count):
    root = DOCUMENTED[method]
    per_page = params.get("per_page", "10" if "photo" in root else "1000")
    paging = [("page", page), ("pages", pages)]
    if root == "photoset":
        values = [("id", params.get("photoset_id", "")), ("primary", "2483"),
                  ("owner", USER["user_nsid"]), ("ownername", USER["username"])] + paging + \
                 [("per_page", per_page), ("perpage", per_page), ("total", count),
                  ("title", "A set")]
    elif root == "groups":
        values = paging + [("per_page", per_page), ("total", count)]
    else:
        values = paging + [("perpage", per_page), ("total", count)]
    return "<%s%s>%s</%s>" % (root, attributes(values), items, root)


# The small example each method answers when nobody scripted it.
def example(method, params):
    user = USER["user_nsid"]
    if method in ("flickr.photos.search", "flickr.groups.pools.getPhotos"):
        owner = params.get("user_id", user)
        items = "".join(
            "<photo%s />" % attributes([("id", 2636 + i), ("owner", owner),
                                        ("secret", "a12345%d" % i), ("server", "65535"),
                                        ("farm", "66"), ("title", "test_0%d" % i),
                                        ("ispublic", 1), ("isfriend", 0), ("isfamily", 0)])
            for i in range(2))
        return list_element(method, params, items, params.get("page", "1"), 1, 2)
    if method == "flickr.photosets.getPhotos":
        items = "".join(
            "<photo%s />" % attributes([("id", 2484 - i), ("secret", "b12345%d" % i),
                                        ("server", "65535"), ("farm", "66"),
                                        ("title", "my photo %d" % i), ("isprimary", i),
                                        ("ispublic", 1), ("isfriend", 0), ("isfamily", 0)])
            for i in range(2))
        return list_element(method, params, items, params.get("page", "1"), 1, 2)
    if method == "flickr.photosets.getList":
        items = ("<photoset%s><title>Avis Blanche</title><description>My Grandma's Recipe "
                 "File.</description></photoset>" % attributes(
                     [("id", "72157626216528324"), ("primary", "5504567858"),
                      ("secret", "017804c585"), ("server", "5174"), ("farm", "6"),
                      ("photos", 22), ("videos", 0)]))
        return list_element(method, params, items, 1, 1, 1)
    if method == "flickr.groups.pools.getGroups":
        items = "<group%s />" % attributes([("nsid", "33853651696@N01"),
                                            ("name", "Art and Literature Hoedown"),
                                            ("admin", 0), ("privacy", 3), ("photos", 2),
                                            ("iconserver", 1)])
        return list_element(method, params, items, 1, 1, 1)
    if method == "flickr.contacts.getList":
        items = "<contact%s />" % attributes([("nsid", "12037949629@N01"), ("username", "Eric"),
                                              ("iconserver", 1), ("realname", "Eric Costello"),
                                              ("friend", 1), ("family", 0), ("ignored", 1)])
        return list_element(method, params, items, 1, 1, 1)
    if method == "flickr.photos.getSizes":
        photo = params.get("photo_id", "567229075")
        sizes = [("Square", 75, 75, "_s"), ("Thumbnail", 100, 75, "_t"),
                 ("Small", 240, 180, "_m"), ("Medium", 500, 375, ""),
                 ("Large", 1024, 768, "_b")]
        items = "".join(
            "<size%s />" % attributes(
                [("label", label), ("width", width), ("height", height),
                 ("source", "https://live.staticflickr.com/65535/%s_2cf8456f01%s.jpg"
                  % (photo, suffix)),
                 ("url", "https://www.flickr.com/photos/%s/%s/sizes/" % (user, photo)),
                 ("media", "photo")])
            for label, width, height, suffix in sizes)
        return '<sizes canblog="1" canprint="1" candownload="1">%s</sizes>' % items
    if method == "flickr.photos.upload.checkTickets":
        tickets = [t for t in params.get("tickets", "").split(",") if t]
        return "<uploader>%s</uploader>" % "".join(
            "<ticket%s />" % attributes([("id", t), ("complete", 1), ("photoid", 2995)])
            for t in tickets)
    if method == "upload":
        return "<ticketid>1234</ticketid>"
    return ""


# Why a scripted answer is not in its method's documented shape, or None.
def off_shape(method, reply):
    if method not in DOCUMENTED or reply.get("undocumented") or "items" in reply:
        return None
    if reply.get("status", 200) != 200:
        return None
    try:
        rsp = ElementTree.fromstring(reply.get("body", ""))
    except ElementTree.ParseError:
        return None  # not XML at all: what a broken server might send
    if rsp.tag != "rsp" or rsp.get("stat") != "ok":
        return None
    children = [child.tag for child in rsp]
    root = DOCUMENTED[method]
    if children != ([root] if root else []):
        return "%s answers <rsp stat=\"ok\"> with %s, not %s" % (
            method, "<%s>" % root if root else "nothing inside", children)
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/xml; charset=utf-8", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length else b""

    def log(self, entry):
        with LOCK, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    # The parameters the signature covers, and the signature's own fields.
    def signed_parameters(self, raw_body):
        split = urllib.parse.urlsplit(self.path)
        content_type = self.headers.get("Content-Type", "")
        body_params = []
        fields = {}
        self.parts = []  # the multipart's part names, in their order
        if content_type.startswith("application/x-www-form-urlencoded"):
            body_params = urllib.parse.parse_qsl(raw_body.decode("utf-8"), keep_blank_values=True)
        elif content_type.startswith("multipart/form-data"):
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + raw_body)
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                self.parts.append(name)
                payload = part.get_payload(decode=True) or b""
                if name == "photo":
                    fields["photo"] = {"filename": part.get_filename(),
                                       "bytes": len(payload),
                                       "type": part.get_content_type()}
                    continue
                value = payload.decode("utf-8")
                fields[name] = value
                body_params.append((name, value))
        header_params = []
        authorization = self.headers.get("Authorization", "")
        if authorization.startswith("OAuth "):
            header_params = [(utils.unescape(name), utils.unescape(value))
                             for name, value in utils.parse_authorization_header(authorization)]
        query_params = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        return query_params, body_params, header_params, fields

    def check_signature(self, raw_body, token_secret_for):
        query, body, header, fields = self.signed_parameters(raw_body)
        oauth = dict(header)
        if not oauth.get("oauth_signature") or oauth.get("oauth_consumer_key") != CONSUMER["key"]:
            return None, "signature_invalid", fields, dict(query + body)
        nonce = (oauth.get("oauth_nonce"), oauth.get("oauth_timestamp"))
        with LOCK:
            if nonce in SEEN_NONCES:
                return None, "nonce_used", fields, dict(query + body)
            SEEN_NONCES.add(nonce)
        params = [(k, v) for k, v in query + body + header
                  if k != "oauth_signature" and k != "realm"]
        host = self.headers.get("Host", "127.0.0.1")
        uri = signature.base_string_uri("https://" + host + urllib.parse.urlsplit(self.path).path)
        base = signature.signature_base_string(self.command, uri, signature.normalize_parameters(params))
        token = oauth.get("oauth_token")
        token_secret = token_secret_for(token) if token else ""
        if token and token_secret is None:
            return None, "token_rejected", fields, dict(query + body)
        expected = signature.sign_hmac_sha1(base, CONSUMER["secret"], token_secret or "")
        if not signature.safe_string_equals(expected, oauth["oauth_signature"]):
            self.log({"base": base, "expected": expected, "got": oauth["oauth_signature"]})
            return None, "signature_invalid", fields, dict(query + body)
        return oauth, None, fields, dict(query + body)

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        self.handle_request(self.body())

    def handle_request(self, raw_body):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/__script":
            posted = json.loads(raw_body.decode("utf-8"))
            for method, replies in posted.items():
                for reply in replies:
                    problem = off_shape(method, reply)
                    if problem:
                        return self.answer(400, problem, "text/plain")
            if "__reset" in posted:
                SCRIPT.clear()
            SCRIPT.update({k: v for k, v in posted.items() if k != "__reset"})
            return self.answer(200, "ok", "text/plain")
        if path == "/services/oauth/authorize":
            return self.authorize()
        if path == "/services/oauth/request_token":
            oauth, problem, _, _ = self.check_signature(raw_body, lambda t: None)
            self.log({"path": path, "problem": problem})
            if problem:
                return self.answer(401, "oauth_problem=" + problem, "text/plain")
            token = "rt-%d" % (len(REQUEST_TOKENS) + 1)
            REQUEST_TOKENS[token] = {"secret": "rts-" + token,
                                     "callback": oauth.get("oauth_callback", "oob"),
                                     "verifier": "verifier-" + token}
            return self.answer(200, urllib.parse.urlencode({
                "oauth_callback_confirmed": "true", "oauth_token": token,
                "oauth_token_secret": REQUEST_TOKENS[token]["secret"]}), "text/plain")
        if path == "/services/oauth/access_token":
            oauth, problem, _, _ = self.check_signature(
                raw_body, lambda t: REQUEST_TOKENS.get(t, {}).get("secret"))
            if not problem and oauth.get("oauth_verifier") != REQUEST_TOKENS[oauth["oauth_token"]]["verifier"]:
                problem = "verifier_invalid"
            self.log({"path": path, "problem": problem})
            if problem:
                return self.answer(401, "oauth_problem=" + problem, "text/plain")
            del REQUEST_TOKENS[oauth["oauth_token"]]
            answer = dict(USER, oauth_token="72157-access", oauth_token_secret="access-secret")
            return self.answer(200, urllib.parse.urlencode(answer), "text/plain")
        if path in ("/services/rest/", "/services/upload/"):
            return self.service(path, raw_body)
        if path.startswith("/static/"):
            return self.picture(path)
        return self.answer(404, "<html><body>Not Found</body></html>", "text/html")

    # Stands for the user granting access in the browser: the page sends the
    # browser on to the callback, or shows the code to type.
    def authorize(self):
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
        self.log({"path": "/services/oauth/authorize", "query": query})
        request = REQUEST_TOKENS.get(query.get("oauth_token"))
        if not request or query.get("perms") != "write":
            return self.answer(400, "<html><body>Bad request</body></html>", "text/html")
        if request["callback"] == "oob":
            return self.answer(200, request["verifier"], "text/plain")
        target = request["callback"] + ("&" if "?" in request["callback"] else "?") + \
            urllib.parse.urlencode({"oauth_token": query["oauth_token"],
                                    "oauth_verifier": request["verifier"]})
        return self.answer(302, "", "text/plain", [("Location", target)])

    def service(self, path, raw_body):
        oauth, problem, fields, params = self.check_signature(raw_body, ACCESS_TOKENS.get)
        method = params.get("method", "upload" if path.endswith("upload/") else "")
        self.log({"path": path, "method": method, "problem": problem, "params": params,
                  "fields": fields, "parts": getattr(self, "parts", []),
                  "token": (oauth or {}).get("oauth_token"),
                  "accept": self.headers.get("Accept", "")})
        if problem:
            return self.answer(401, "oauth_problem=" + problem, "text/plain")
        # As Flickr: only a search may go without the user's login.
        if not oauth.get("oauth_token") and method != "flickr.photos.search":
            return self.answer(200, '<rsp stat="fail"><err code="99" msg="Insufficient '
                               'permissions. Method requires read privileges; none granted." />'
                               '</rsp>')
        answers = SCRIPT.get(method) or []
        if not answers:
            if method not in DOCUMENTED:
                return self.answer(200, '<rsp stat="fail"><err code="112" msg="Method '
                                   '&quot;%s&quot; not found" /></rsp>' % escape(method))
            return self.answer(200, '<rsp stat="ok">%s</rsp>' % example(method, params))
        with LOCK:
            reply = answers.pop(0) if len(answers) > 1 else answers[0]
        if reply.get("delay"):
            time.sleep(reply["delay"])
        body = reply.get("body", "")
        if "items" in reply:
            body = '<rsp stat="ok">%s</rsp>' % list_element(
                method, params, reply["items"], reply.get("page", 1), reply.get("pages", 1),
                reply.get("total", len(ElementTree.fromstring("<x>%s</x>" % reply["items"]))))
        return self.answer(reply.get("status", 200), body,
                           reply.get("type", "text/xml; charset=utf-8"))


    # Waits `delay` seconds unless the client closes the connection first.
    def closed_within(self, delay):
        end = time.time() + delay
        sock = self.connection
        while time.time() < end:
            readable, _, _ = select.select([sock], [], [], min(0.02, max(0, end - time.time())))
            if not readable:
                continue
            # The request is all a client sends: anything more is its leaving.
            try:
                sock.setblocking(False)
                data = sock.recv(1)
            except ssl.SSLWantReadError:
                continue
            except (OSError, ssl.SSLError):
                return True
            finally:
                try:
                    sock.setblocking(True)
                except OSError:
                    pass
            if not data:
                return True
        return False

    def picture(self, path):
        name = path.rsplit("/", 1)[-1]
        self.log({"path": path, "image": name, "event": "start", "at": time.time()})
        answers = SCRIPT.get("image:" + name) or SCRIPT.get("image") or []
        if not answers:
            self.log({"path": path, "image": name, "event": "end", "closed": False,
                      "at": time.time()})
            return self.answer(404, "<html><body>Not Found</body></html>", "text/html")
        with LOCK:
            reply = answers.pop(0) if len(answers) > 1 else answers[0]
        closed = bool(reply.get("delay")) and self.closed_within(reply["delay"])
        if not closed:
            body = reply.get("body", "")
            data = base64.b64decode(body) if reply.get("base64") else body
            try:
                self.answer(reply.get("status", 200), data, reply.get("type", "image/jpeg"))
            except OSError:
                closed = True
        self.close_connection = True
        self.log({"path": path, "image": name, "event": "end", "closed": closed,
                  "at": time.time()})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.log_path = args.log
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w") as port_file:
        port_file.write(str(server.server_address[1]))
    import os
    os.replace(args.port_file + ".tmp", args.port_file)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
