// Reads the computed styles of a blog's page for the rich editor. It runs in
// our isolated world while the page's own scripts are off, from the moment
// the document is made; it changes only the copy of the page loaded for it,
// and sends nothing anywhere but to plumet.
"use strict";

var plumetStyle = (function () {
    // Set up as the document is made (styleCaptureChannel.js).
    var bridge = plumetCaptureBridge;

    // As CapturedStyle::foldedText: quotes and primes straight, runs of
    // hyphens and dashes as one "-", the ellipsis as three dots, white space
    // (no-break spaces too) as one space.
    function fold(text) {
        return text
            .replace(/[\u2018\u2019\u201A\u201B\u2032]/g, "'")
            .replace(/[\u201C\u201D\u201E\u201F\u2033]/g, "\"")
            .replace(/\u2026/g, "...")
            .replace(/[\s\u00A0]+/g, " ")
            .replace(/[-\u2010-\u2015\u2212]+/g, "-")
            .trim();
    }

    // The post's text and a paragraph's agree over the first 40 characters,
    // or over the whole of the shorter one.
    function agree(paragraph, text) {
        var n = Math.min(40, paragraph.length, text.length);
        return n > 0 && paragraph.substr(0, n) === text.substr(0, n);
    }

    function findParagraph(text) {
        if (!document.body)
            return null;
        var paragraphs = document.body.getElementsByTagName("p");
        for (var i = 0; i < paragraphs.length; ++i) {
            if (agree(fold(paragraphs[i].textContent), text))
                return paragraphs[i];
        }
        return null;
    }

    // Matches "name:" of the properties plumet drops whatever their value
    // (CapturedStyle::droppedNamePrefixes: "name:" begins with one of the
    // prefixes, or the name holds "webkit"). Set for each capture.
    var dropped = /^$/;

    function droppedBy(prefixes) {
        var parts = (prefixes || []).map(function (prefix) {
            return "^" + prefix.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
        });
        parts.push("webkit");
        return new RegExp(parts.join("|"), "i");
    }

    // The names a computed style lists that are read, once worked out. The
    // engine lists the same properties in the same order for every element,
    // then the custom properties an element has: a list of the same length
    // whose last name is no custom property is that same list.
    var listed = null;

    function namesRead(style) {
        var length = style.length;
        if (listed && listed.length === length && length > 0 &&
            style[length - 1] === listed.last && listed.last.lastIndexOf("--", 0) !== 0)
            return listed.names;
        var names = [];
        for (var i = 0; i < length; ++i) {
            var name = style[i];
            if (!dropped.test(name + ":"))
                names.push(name);
        }
        listed = { length: length, last: length > 0 ? style[length - 1] : "", names: names };
        return names;
    }

    // What a blank page gives each element, once plumet knows it, as
    // { property: value }: `shared`, what every element has, and `own`,
    // the rest by element; a property stands in one or the other. Not the
    // properties plumet looks up by name (CapturedStyle::namesLookedUp),
    // which are always sent. plumet drops a declaration the blank page gives
    // the same element, so it is not sent. Set for each capture; empty while
    // the blank page is not known.
    var shared = {};
    var own = {};

    function knownValues(args) {
        shared = (args.known && args.known.shared) || {};
        own = (args.known && args.known.own) || {};
    }

    // The element's computed style as "name: value" declarations, but for
    // those dropped anyway: by their name, and those the blank `kind` of
    // element gives as well. Working out each value read is most of what
    // reading the styles costs; so the check is a look-up or two, and only
    // what is sent is written out. (A name that is no property of the maps
    // but of every object finds no string there: its declaration is sent.)
    function declarations(element, kind) {
        var style = window.getComputedStyle(element);
        var names = namesRead(style);
        var ownValues = kind && typeof own[kind] === "object" ? own[kind] : null;
        var list = [];
        for (var i = 0; i < names.length; ++i) {
            var name = names[i];
            var value = style.getPropertyValue(name);
            if (ownValues) {
                var blank = ownValues[name];
                if (blank === undefined)
                    blank = shared[name];
                if (blank === value)
                    continue;
            }
            list.push(name + ": " + value);
        }
        return list;
    }

    function nearest(node, name) {
        for (var up = node.parentElement; up; up = up.parentElement) {
            if (up.localName === name)
                return up;
        }
        return null;
    }

    function make(name, text) {
        var element = document.createElement(name);
        if (text)
            element.textContent = text;
        return element;
    }

    function sampleImage(picture) {
        var image = make("img");
        image.setAttribute("src", picture);
        image.setAttribute("alt", "Sample image");
        image.setAttribute("width", "128");
        image.setAttribute("height", "128");
        return image;
    }

    function sampleLink() {
        var link = make("a", "Sample link");
        link.setAttribute("href", "#");
        return link;
    }

    // The samples placed as on the blog's page: the link, code and image in
    // the paragraph, the blocks before it in its container. All are placed
    // before any is read: the page's styles are worked out once. `whole`:
    // every declaration is read, none left out as known.
    function samples(paragraph, container, before, picture, whole) {
        var placed = { a: sampleLink() };
        paragraph.appendChild(placed.a);
        ["pre", "h1", "h2", "h3"].forEach(function (name) {
            placed[name] = make(name, "Sample " + name);
            container.insertBefore(placed[name], before);
        });
        placed.code = make("code", "Sample code");
        paragraph.appendChild(placed.code);
        placed.img = sampleImage(picture);
        paragraph.appendChild(placed.img);
        var read = {};
        Object.keys(placed).forEach(function (name) {
            read[name] = declarations(placed[name], whole ? null : name);
        });
        return read;
    }

    // What a page without styles of its own gives the same elements: a tree
    // under a host that resets everything it passes on.
    function blank(picture) {
        var host = document.createElement("div");
        host.style.setProperty("all", "initial", "important");
        document.documentElement.appendChild(host);
        var root = host.attachShadow({ mode: "closed" });
        var div = make("div");
        root.appendChild(div);
        var paragraph = make("p", "Sample text");
        div.appendChild(paragraph);
        var read = samples(paragraph, div, paragraph, picture, true);
        read.p = declarations(paragraph);
        read.div = declarations(div);
        host.remove();
        return read;
    }

    function readPage(args) {
        dropped = droppedBy(args.dropped);
        listed = null;
        knownValues(args);
        var paragraph = findParagraph(args.text);
        if (!paragraph)
            return { found: false };
        var result = { found: true, p: declarations(paragraph, "p"), backgrounds: [], divs: [] };
        for (var up = paragraph; up; up = up.parentElement)
            result.backgrounds.push(window.getComputedStyle(up).backgroundColor);
        var inner = nearest(paragraph, "div");
        if (inner) {
            result.divs.push(declarations(inner, "div"));
            var outer = nearest(inner, "div");
            if (outer)
                result.divs.push(declarations(outer, "div"));
        }
        var container = inner || paragraph.parentNode;
        var before = paragraph;
        while (before.parentNode !== container)
            before = before.parentNode;
        result.samples = samples(paragraph, container, before, args.picture, false);
        if (args.blank)
            result.blank = blank(args.picture);
        return result;
    }

    // The document has been parsed: the post's paragraphs and the page's
    // links to its style sheets are all there.
    function parsed() {
        if (document.readyState !== "loading")
            return Promise.resolve();
        return new Promise(function (resolve) {
            document.addEventListener("DOMContentLoaded", resolve, { once: true });
        });
    }

    // Every style sheet the page links to for the screen has loaded or
    // failed; one for print or another medium changes no style read here.
    function styleSheetsIn() {
        var links = document.querySelectorAll("link[rel~=stylesheet i]");
        return Promise.all(Array.prototype.map.call(links, function (link) {
            if (link.sheet || (link.media && !window.matchMedia(link.media).matches))
                return true;
            return new Promise(function (resolve) {
                link.addEventListener("load", resolve);
                link.addEventListener("error", resolve);
            });
        }));
    }

    // The fonts being loaded are in: document.fonts.ready, or each face
    // that loads settled, since the engine holds "ready" back until the
    // page's load has ended.
    function fontsIn() {
        if (!document.fonts)
            return Promise.resolve();
        var loading = [];
        document.fonts.forEach(function (face) {
            if (face.status === "loading")
                loading.push(face.loaded.catch(function () {}));
        });
        return Promise.race([document.fonts.ready, Promise.all(loading)]);
    }

    // The styles: { found, p, backgrounds, divs, samples }, and `blank`
    // when args.blank asks for it.
    function read(args) {
        try {
            return readPage(args);
        } catch (e) {
            return { found: false, error: String(e) };
        }
    }

    // Once the document is parsed, its style sheets are in and its fonts are
    // ready, the styles are read and sent to plumet with the number of the
    // capture they were asked for. Nothing needs to be drawn first: the
    // computed styles are worked out as they are asked for. This does not
    // wait for the page's load to end, which plumet hears of by itself.
    bridge.then(function (capture) {
        return parsed().then(styleSheetsIn).then(fontsIn).then(function () {
            var request = capture.request;
            capture.stylesRead(request.serial, read(request));
        });
    });

    return { read: read };
})();
