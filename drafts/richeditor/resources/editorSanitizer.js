// The rich editor page's sanitiser of outside markup: DOMPurify, set from
// the program's one rule table, then our cleaner. A long paste is
// sanitised a slice at a time, between which the page answers the user;
// what it writes is what DOMPurify writes of the markup whole.

var purifier = null;
var purifierConfig = null;
// The same, for a slice of nodes sanitised where they stand: the slice's
// fragment is its root, never kept itself, as the body is for markup.
var sliceConfig = null;
// Milliseconds of DOMPurify's work a slice aims at.
var SliceMilliseconds = 8;
// For tests: one top-level node a slice (and a part of a landing paste).
var slicesOfOne = false;

// DOMPurify set from the rule table (`sanitizerRules`, the file C++'s own
// sanitiser reads).
function sanitizer() {
    if (purifier || typeof makeDOMPurify !== "function")
        return purifier;
    var rules = sanitizerRules || {};
    var elements = rules.elements || {};
    var every = elements["*"] || [];
    var tags = Object.keys(elements).filter(function (name) { return name !== "*"; });
    var attributes = {};
    Object.keys(elements).forEach(function (name) {
        elements[name].forEach(function (attribute) { attributes[attribute] = true; });
    });
    // Looked up once per attribute of a long paste: a set of the names each
    // element may keep and one pattern for the names never kept.
    var allowed = Object.create(null);
    tags.forEach(function (tag) {
        allowed[tag] = new Set(every.concat(elements[tag]));
    });
    var everywhere = new Set(every);
    var never = new RegExp("^(?:" + (rules.neverKeep || []).map(function (pattern) {
        var lower = pattern.toLowerCase();
        var star = lower.charAt(lower.length - 1) === "*";
        var literal = (star ? lower.substring(0, lower.length - 1) : lower)
                          .replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
        return star ? literal + ".*" : literal;
    }).join("|") + ")$");
    var hasNever = (rules.neverKeep || []).length > 0;
    var addresses = rules.addresses || {};
    purifier = makeDOMPurify(window);
    purifier.addHook("uponSanitizeAttribute", function (node, data) {
        var name = data.attrName;
        var own = allowed[node.nodeName.toLowerCase()] || everywhere;
        if (!own.has(name) || (hasNever && never.test(name))) {
            data.keepAttr = false;
            return;
        }
        var prefixes = addresses[name];
        if (prefixes) {
            var value = String(data.attrValue).replace(/[\s\u0000-\u001f\u007f]/g, "").toLowerCase();
            if (!prefixes.some(function (p) { return value.indexOf(p.toLowerCase()) === 0; }))
                data.keepAttr = false;
        }
    });
    purifierConfig = {
        ALLOWED_TAGS: tags.concat(["#text"]),
        ALLOWED_ATTR: Object.keys(attributes),
        FORBID_CONTENTS: (rules.removeWithContent || []).concat(["head"]),
        KEEP_CONTENT: true,
        ALLOW_DATA_ATTR: false,
        ALLOW_ARIA_ATTR: false
    };
    sliceConfig = Object.assign({}, purifierConfig, {
        IN_PLACE: true,
        ALLOWED_TAGS: purifierConfig.ALLOWED_TAGS.concat(["#document-fragment"])
    });
    return purifier;
}

function freshId() {
    return "plumet" + Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(12)),
        function (b) { return ("0" + b.toString(16)).slice(-2); }).join("");
}

// Our cleaner after the sanitiser: no class, none of the box properties
// that fight the blog's style, pictures with an id of their own (the
// listeners of the page take their clicks), nothing nested too deep, and
// nothing that may not stand without what it lacks. Over the whole of
// `root`, or over its top-level nodes `tops` alone.
function cleanNodes(root, tops) {
    var rules = sanitizerRules || {};
    var required = rules.required || {};
    var maxDepth = rules.maxDepth || 0;
    var boxProperties = ["margin-left", "margin-right", "margin-bottom", "margin-top",
                         "text-indent", "white-space"];
    var elements = [];
    (tops || [root]).forEach(function (top) {
        if (top.nodeType === Node.ELEMENT_NODE && top !== root)
            elements.push(top);
        if (!top.querySelectorAll)
            return;
        var inner = top.querySelectorAll("*");
        for (var k = 0; k < inner.length; ++k)
            elements.push(inner[k]);
    });
    elements.forEach(function (element) {
        var attributes = element.attributes;
        if (attributes.length) {
            element.removeAttribute("class");
            if (element.hasAttribute("style")) {
                boxProperties.forEach(function (p) { element.style.removeProperty(p); });
                if (!element.getAttribute("style").trim())
                    element.removeAttribute("style");
            }
        }
        // The sanitiser sets each attribute it keeps anew, last first: the
        // page's order, which a post keeps, comes back the other way round.
        if (attributes.length > 1) {
            var pairs = [];
            for (var i = attributes.length - 1; i >= 0; --i)
                pairs.push([attributes[i].name, attributes[i].value]);
            pairs.forEach(function (a) { element.removeAttribute(a[0]); });
            pairs.forEach(function (a) { element.setAttribute(a[0], a[1]); });
        }
        var needs = required[element.nodeName.toLowerCase()];
        if (needs && needs.some(function (name) { return !element.hasAttribute(name); })) {
            element.parentNode.removeChild(element);
            return;
        }
        if (element.nodeName === "IMG")
            element.setAttribute("id", freshId());
    });
    if (maxDepth > 0) {
        elements.forEach(function (element) {
            var depth = 0;
            for (var n = element; n && n !== root; n = n.parentNode)
                ++depth;
            if (depth > maxDepth && element.parentNode) {
                while (element.firstChild)
                    element.parentNode.insertBefore(element.firstChild, element);
                element.parentNode.removeChild(element);
            }
        });
    }
    return root;
}

// Gives `work` (`slices.work(count)`) slices of `count` items while
// `slices.left()`, until `deadline` (a performance.now() time), each count
// set so that a slice takes about `slices.aim` milliseconds; answers
// whether all are done.
function workInSlices(slices, deadline) {
    while (slices.left()) {
        var count = slicesOfOne ? 1 : slices.size;
        var started = performance.now();
        slices.work(count);
        var took = performance.now() - started;
        if (took > 0 && !slicesOfOne)
            slices.size = Math.max(1, Math.min(4096, Math.round(count * slices.aim / took)));
        if (performance.now() >= deadline)
            break;
    }
    return !slices.left();
}

// DOMPurify's road for markup, in slices: the markup parsed the way it
// parses it (an inert document, the leading blanks kept, the body alone
// walked), then the body's top-level nodes a slice at a time, each slice
// sanitised where it stands and written out. A node's fate depends only
// on itself and those above it, so the slices together write what one
// pass over the body writes. Answers null without the sanitiser.
function slicedSanitizer(html) {
    var purify = sanitizer();
    if (!purify)
        return null;
    var body = null;
    var holder = null;
    var written = [];
    var slices = {
        size: 16,
        aim: SliceMilliseconds,
        left: function () { return !!body && !!body.firstChild; },
        work: function (count) {
            var slice = body.ownerDocument.createDocumentFragment();
            for (var i = 0; i < count && body.firstChild; ++i)
                slice.appendChild(body.firstChild);
            purify.sanitize(slice, sliceConfig);
            holder.appendChild(slice);
            written.push(holder.innerHTML);
            holder.textContent = "";
        }
    };
    return {
        parse: function () {
            // DOMPurify hands markup without a tag back as it is.
            if (html.indexOf("<") < 0) {
                written.push(html);
                return;
            }
            var doc = new DOMParser().parseFromString(html, "text/html");
            body = doc.getElementsByTagName("body")[0] || null;
            var leading = /^[\r\n\t ]+/.exec(html);
            if (body && leading)
                body.insertBefore(doc.createTextNode(leading[0]), body.firstChild);
            holder = doc.createElement("div");
        },
        // Sanitises slices until `deadline`; answers whether all are done.
        sanitize: function (deadline) {
            return workInSlices(slices, deadline);
        },
        markup: function () {
            return written.join("");
        }
    };
}

// What the sanitiser wrote, parsed again in the page, for the cleaner. The
// markup, not the sanitised nodes, comes in: in this engine an element
// keeps the handler it was parsed with after the attribute is gone, and
// would bring it into the page.
function parsedAgain(markup) {
    var holder = document.createElement("template");
    holder.innerHTML = markup;
    return holder.content;
}

// The cleaner over `fragment` a slice of its top-level nodes at a time.
function slicedCleaner(fragment) {
    var tops = Array.prototype.slice.call(fragment.childNodes);
    var next = 0;
    var slices = {
        size: 16,
        aim: SliceMilliseconds,
        left: function () { return next < tops.length; },
        work: function (count) {
            cleanNodes(fragment, tops.slice(next, next + count));
            next += count;
        }
    };
    return {
        // Cleans slices until `deadline`; answers whether all are done.
        clean: function (deadline) {
            return workInSlices(slices, deadline);
        }
    };
}

function sanitizedFragment(html) {
    var sliced = slicedSanitizer(html);
    if (!sliced)
        return document.createDocumentFragment();
    sliced.parse();
    sliced.sanitize(Infinity);
    return cleanNodes(parsedAgain(sliced.markup()));
}
