// The rich editor page's pastes and foreign drops: the page takes them
// before the engine. A picture without words goes to C++ to become an
// attachment; a copy of our own content is unwrapped; any other markup goes
// through the sanitiser (DOMPurify, set from the program's one rule table)
// and our cleaner; plain text keeps its line breaks. What is left goes in
// at the caret as one step, a block splitting the paragraph it lands in.
// Nothing of a paste runs: no script, handler, "javascript:" link or style
// sheet reaches the post.

var PasteLimit = 10 * 1024 * 1024;
var purifier = null;
var purifierConfig = null;
// A drag that started in the content is the engine's to move.
var internalDrag = false;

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
    return purifier;
}

// The part of clipboard markup that was copied: between the StartFragment
// and EndFragment marks when it has them.
function clipboardFragment(html) {
    var start = html.indexOf("<!--StartFragment-->");
    if (start < 0)
        return html;
    start += "<!--StartFragment-->".length;
    var end = html.indexOf("<!--EndFragment-->", start);
    return end < 0 ? html.substring(start) : html.substring(start, end);
}

function freshId() {
    return "plumet" + Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(12)),
        function (b) { return ("0" + b.toString(16)).slice(-2); }).join("");
}

// Our cleaner after the sanitiser: no class, none of the box properties
// that fight the blog's style, pictures with an id of their own (the
// listeners of the page take their clicks), nothing nested too deep, and
// nothing that may not stand without what it lacks.
function cleanNodes(fragment) {
    var rules = sanitizerRules || {};
    var required = rules.required || {};
    var maxDepth = rules.maxDepth || 0;
    var boxProperties = ["margin-left", "margin-right", "margin-bottom", "margin-top",
                         "text-indent", "white-space"];
    var elements = Array.prototype.slice.call(fragment.querySelectorAll("*"));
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
            for (var n = element; n && n !== fragment; n = n.parentNode)
                ++depth;
            if (depth > maxDepth && element.parentNode) {
                while (element.firstChild)
                    element.parentNode.insertBefore(element.firstChild, element);
                element.parentNode.removeChild(element);
            }
        });
    }
    return fragment;
}

function sanitizedFragment(html) {
    var purify = sanitizer();
    if (!purify)
        return document.createDocumentFragment();
    // What the sanitiser keeps comes back as markup, parsed again here: in
    // this engine an element keeps the handler it was parsed with after the
    // attribute is gone, and would bring it into the page.
    var holder = document.createElement("template");
    holder.innerHTML = purify.sanitize(html, purifierConfig);
    return cleanNodes(holder.content);
}

// A copy of our own content (the division itself on the clipboard): its
// attachments' elements, which the page holds, come back as they are; the
// rest is sanitised like any markup. A single child holding exactly one
// paragraph or division goes in as that one; several children in a new
// division.
function ownCopyFragment(html) {
    if (!/id\s*=\s*["']?plumetcontent/i.test(html))
        return null;
    var holder = document.createElement("template");
    holder.innerHTML = html;
    var copy = holder.content.firstElementChild;
    while (copy && !(copy.nodeName === "DIV" && copy.id === "plumetcontent"))
        copy = copy.firstElementChild;
    if (!copy)
        return null;
    var kept = [];
    Array.prototype.forEach.call(copy.querySelectorAll("[id]"), function (element) {
        var live = document.getElementById(element.id);
        if (!live || !inContent(live) || live.nodeName !== element.nodeName)
            return;
        element.parentNode.replaceChild(
            document.createTextNode("\uE000" + kept.length + "\uE001"), element);
        // The post's own element, less any handler it was written with.
        var clone = live.cloneNode(true);
        [clone].concat(Array.prototype.slice.call(clone.querySelectorAll("*")))
            .forEach(function (e) {
                Array.prototype.slice.call(e.attributes).forEach(function (a) {
                    if (/^on/i.test(a.name))
                        e.removeAttribute(a.name);
                });
            });
        kept.push(clone);
    });
    var fragment = sanitizedFragment(copy.innerHTML);
    if (kept.length) {
        var walker = document.createTreeWalker(fragment, NodeFilter.SHOW_TEXT);
        var texts = [];
        for (var t = walker.nextNode(); t; t = walker.nextNode())
            texts.push(t);
        texts.forEach(function (text) {
            var parts = text.data.split(/\uE000(\d+)\uE001/);
            if (parts.length === 1)
                return;
            for (var i = 0; i < parts.length; ++i) {
                var node = i % 2 === 0 ? (parts[i] ? document.createTextNode(parts[i]) : null)
                                       : (kept[Number(parts[i])] || null);
                if (node)
                    text.parentNode.insertBefore(node, text);
            }
            text.parentNode.removeChild(text);
        });
    }
    var children = Array.prototype.filter.call(fragment.childNodes, function (n) {
        return !(isText(n) && n.data.trim() === "");
    });
    var result = document.createDocumentFragment();
    if (children.length === 1) {
        var only = children[0];
        var inner = only.nodeType === Node.ELEMENT_NODE ? only.children : [];
        if (inner.length === 1 && only.childNodes.length === 1 &&
            (inner[0].nodeName === "P" || inner[0].nodeName === "DIV"))
            result.appendChild(inner[0]);
        else
            result.appendChild(only);
    } else if (children.length > 1) {
        var wrapper = document.createElement("div");
        children.forEach(function (n) { wrapper.appendChild(n); });
        result.appendChild(wrapper);
    }
    return result;
}

// Plain text as it reads: its lines kept as line breaks.
function textFragment(text) {
    var fragment = document.createDocumentFragment();
    var lines = text.split(/\r\n|\r|\n/);
    if (lines.length > 1 && lines[lines.length - 1] === "")
        lines.pop();
    lines.forEach(function (line, i) {
        if (i > 0)
            fragment.appendChild(document.createElement("br"));
        if (line)
            fragment.appendChild(document.createTextNode(line));
    });
    return fragment;
}

// The fragment at the selection, as one step named `name`.
function putIn(fragment, name) {
    if (isBlank(fragment) && !fragment.querySelector("br")) {
        if (editor)
            editor.notice("nothingToPaste", "");
        return false;
    }
    return recordStep(name, function () {
        var range = commandRange();
        if (range.collapsed) {
            var over = placeholderAt(range);
            if (over) {
                range = document.createRange();
                range.selectNodeContents(over);
            }
        }
        placeFragment(fragment, range);
        watchShown(division());
        notifyChange();
        return true;
    });
}

// What a clipboard or a drag holds, into the post: markup, else text.
function pasteData(html, text, name) {
    if (html) {
        if (html.length > PasteLimit) {
            if (editor)
                editor.notice("pasteTooLarge", String(Math.ceil(html.length / (1024 * 1024))));
            return false;
        }
        hideHandles();
        return putIn(ownCopyFragment(html) || sanitizedFragment(clipboardFragment(html)), name);
    }
    if (text) {
        hideHandles();
        return putIn(textFragment(text), name);
    }
    if (editor)
        editor.notice("nothingToPaste", "");
    return false;
}

function editable() {
    var root = division();
    return !!root && root.getAttribute("contenteditable") === "true";
}

function onPaste(event) {
    var data = event.clipboardData;
    if (!data || !selectionInContent())
        return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (!editable()) {
        if (editor)
            editor.notice("readOnly", "");
        return;
    }
    var types = Array.prototype.slice.call(data.types || []);
    var picture = Array.prototype.some.call(data.items || [], function (item) {
        return item.kind === "file" && item.type.indexOf("image/") === 0;
    });
    // A picture without words (a screenshot) becomes an attachment.
    if (picture && types.indexOf("text/plain") < 0 && types.indexOf("text/rtf") < 0) {
        hideHandles();
        if (editor)
            editor.picturePasted();
        return;
    }
    pasteData(data.getData("text/html"), data.getData("text/plain"), "Paste");
}

// Words dragged in from elsewhere go the way of a paste, at the drop point.
// Files, attachment rows and pictures never come here: C++ takes them first.
function onDrop(event) {
    if (internalDrag || !event.dataTransfer || !editable())
        return;
    var html = event.dataTransfer.getData("text/html");
    var text = event.dataTransfer.getData("text/plain");
    if (!html && !text)
        return;
    event.preventDefault();
    event.stopImmediatePropagation();
    var range = rangeAt(event.clientX, event.clientY);
    division().focus({ preventScroll: true });
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    pasteData(html, text, "Drop");
}

function startPaste() {
    var root = division();
    document.addEventListener("paste", onPaste, true);
    root.addEventListener("drop", onDrop, true);
    root.addEventListener("dragstart", function () { internalDrag = true; }, true);
    document.addEventListener("dragend", function () { internalDrag = false; }, true);
}

// ---- Functions C++ calls.

// The clipboard's text, shown as it is written: its markup characters as
// text, its lines kept.
plumet.pasteAsEncoded = function (text) {
    if (!editable())
        return false;
    return putIn(textFragment(String(text)), "Paste as Encoded");
};
// Markup C++ made (a custom tag, an add-on's result) in place of the
// selection, as one step.
plumet.editorInsertMarkup = function (html, name) {
    if (!editable())
        return false;
    var holder = document.createElement("template");
    holder.innerHTML = html;
    var fragment = holder.content;
    if (!fragment.firstChild)
        return recordStep(name || "Change", function () {
            var range = commandRange();
            if (!range.collapsed)
                range.deleteContents();
            notifyChange();
            return true;
        });
    return recordStep(name || "Change", function () {
        placeFragment(fragment, commandRange());
        notifyChange();
        return true;
    });
};
// For tests and the benchmark: the sanitiser alone, as markup.
plumet.editorSanitize = function (html) {
    var holder = document.createElement("div");
    holder.appendChild(sanitizedFragment(clipboardFragment(html)));
    return holder.innerHTML;
};
// For the benchmark: clipboard markup taken the way a paste takes it, and
// the sanitiser's own pass over it alone (the length of what it keeps).
plumet.editorPasteMarkup = function (html) {
    return editable() && pasteData(String(html), "", "Paste");
};
plumet.editorSanitizeBare = function (html) {
    var purify = sanitizer();
    return purify ? purify.sanitize(clipboardFragment(String(html)), purifierConfig).length : -1;
};
