// The rich editor page's attachments, drops and links: the elements C++
// builds put in where it says, kept up to date, resized by handles of our
// own, and links made, wrapped and updated. Every change of the content
// here goes through recordStep(). A page never sees a local path of a drop:
// C++ takes the drop before the engine and hands over finished elements.

// Where the elements of one drop or paste go: a range per insertion, moved
// on after each element, so that they come in order wherever the user
// types meanwhile.
var insertPoints = {};
// When each attachment picture first showed (milliseconds since 1970), for
// the timing of drops.
var shownTimes = [];
var shownImages = new WeakSet();
var handles = [];
var handleTarget = null;
var resizing = null;
// The picture whose handles gave it a new size: its element's refresh from
// the attachment is the step the user can undo.
var pendingResize = null;

function endOfContent() {
    var range = document.createRange();
    range.selectNodeContents(division());
    range.collapse(false);
    return range;
}

function selectionRange() {
    var selection = window.getSelection();
    if (selection.rangeCount > 0 && inContent(selection.getRangeAt(0).startContainer))
        return selection.getRangeAt(0).cloneRange();
    return endOfContent();
}

// A drop at (x, y) of the view lands at the caret there; where no text is,
// or on an element (an image), at the end of the content.
function rangeAt(x, y) {
    var range = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
    if (!range || !inContent(range.startContainer) || range.startContainer === division())
        return endOfContent();
    return range;
}

// The one image the selection holds, or the one whose handles show.
function selectedImage() {
    var selection = window.getSelection();
    if (selection.rangeCount > 0) {
        var range = selection.getRangeAt(0);
        if (range.startContainer === range.endContainer &&
            range.endOffset - range.startOffset === 1) {
            var node = range.startContainer.childNodes[range.startOffset];
            if (isElement(node, "IMG") && inContent(node))
                return node;
        }
    }
    return handleTarget && handleTarget.isConnected ? handleTarget : null;
}

// The key of the attachment the user selected: the picture selected, else
// the movie or file link the selection lies in (or is), else "".
function selectedAttachmentId() {
    var image = selectedImage();
    if (image)
        return image.id || "";
    var selection = window.getSelection();
    if (selection.rangeCount === 0)
        return "";
    var range = selection.getRangeAt(0);
    var node = range.startContainer;
    if (node.nodeType === Node.ELEMENT_NODE && range.endContainer === node &&
        range.endOffset - range.startOffset === 1)
        node = node.childNodes[range.startOffset];
    for (; node && inContent(node) && node !== division(); node = node.parentNode) {
        if (node.nodeType === Node.ELEMENT_NODE && node.id &&
            ["IMG", "OBJECT", "A"].indexOf(node.tagName) >= 0)
            return node.id;
    }
    return "";
}

function elementsWithId(id) {
    var root = division();
    if (!root || !id)
        return [];
    return Array.prototype.filter.call(root.querySelectorAll("[id]"), function (element) {
        return element.id === id;
    });
}

// ---- Resize handles: the engine draws none.

function placeHandles() {
    if (!handleTarget || !handleTarget.isConnected) {
        hideHandles();
        return;
    }
    var box = handleTarget.getBoundingClientRect();
    var left = box.left + window.scrollX, top = box.top + window.scrollY;
    var places = { nw: [left, top], ne: [left + box.width, top],
                   sw: [left, top + box.height], se: [left + box.width, top + box.height] };
    handles.forEach(function (handle) {
        var at = places[handle.id.substring(7)];
        handle.style.left = (at[0] - 3) + "px";
        handle.style.top = (at[1] - 3) + "px";
    });
}

function hideHandles() {
    handles.forEach(function (handle) { handle.remove(); });
    handles = [];
    if (handleTarget) {
        handleTarget = null;
        // The draft's commands on the selected attachment follow.
        scheduleState();
    }
}

// Handles stand outside the content: they are never part of the post.
function showHandles(image) {
    hideHandles();
    handleTarget = image;
    scheduleState();
    ["nw", "ne", "sw", "se"].forEach(function (corner) {
        var handle = document.createElement("img");
        handle.id = "handle_" + corner;
        handle.draggable = false;
        handle.style.cursor = corner === "nw" || corner === "se" ? "nwse-resize" : "nesw-resize";
        handle.style.zIndex = "1000";
        handle.addEventListener("mousedown", function (event) { startResize(event, corner); });
        document.body.appendChild(handle);
        handles.push(handle);
    });
    placeHandles();
}

function startResize(event, corner) {
    if (!handleTarget || event.button !== 0)
        return;
    event.preventDefault();
    event.stopPropagation();
    var image = handleTarget;
    var width = image.getBoundingClientRect().width || Number(image.getAttribute("width")) || 1;
    var height = image.getBoundingClientRect().height || Number(image.getAttribute("height")) || 1;
    resizing = { image: image, west: corner === "nw" || corner === "sw", startX: event.clientX,
                 width: width, ratio: height / width, newWidth: Math.round(width),
                 newHeight: Math.round(height) };
    document.addEventListener("mousemove", moveResize, true);
    document.addEventListener("mouseup", endResize, true);
}

function moveResize(event) {
    if (!resizing)
        return;
    event.preventDefault();
    var moved = event.clientX - resizing.startX;
    var width = Math.max(1, Math.round(resizing.width + (resizing.west ? -moved : moved)));
    resizing.newWidth = width;
    resizing.newHeight = Math.max(1, Math.round(width * resizing.ratio));
    // Only the size the attachment takes is the post's: the drag is not.
    outsideHistory(function () {
        resizing.image.style.width = width + "px";
        resizing.image.style.height = resizing.newHeight + "px";
    });
    placeHandles();
}

function endResize(event) {
    document.removeEventListener("mousemove", moveResize, true);
    document.removeEventListener("mouseup", endResize, true);
    if (!resizing)
        return;
    event.preventDefault();
    var done = resizing;
    resizing = null;
    outsideHistory(function () {
        done.image.style.removeProperty("width");
        done.image.style.removeProperty("height");
        if (!done.image.getAttribute("style"))
            done.image.removeAttribute("style");
    });
    pendingResize = done.image.id || null;
    // The attachment decides: C++ stores the size and updates the element
    // (or puts it back when the size is refused).
    if (channel)
        channel.imageResized(done.image.id, done.newWidth, done.newHeight);
    placeHandles();
}

// ---- Clicks on pictures.

function onMediaClick(event) {
    var target = event.target;
    if (isElement(target, "IMG") && target.id && inContent(target))
        showHandles(target);
    else if (handles.indexOf(target) < 0)
        hideHandles();
}

// A picture of the post that is no attachment becomes one for its sheet:
// it gets an id of its own, and C++ a description to make the attachment from.
function onMediaDoubleClick(event) {
    var target = event.target;
    if (!isElement(target, "IMG") || target.id || !inContent(target) || !channel)
        return;
    var id = "plumet" + Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(12)),
        function (b) { return ("0" + b.toString(16)).slice(-2); }).join("");
    // Its tie to the attachment, not an edit of the user's.
    outsideHistory(function () { target.setAttribute("id", id); });
    var style = window.getComputedStyle(target);
    channel.imageDoubleClicked(JSON.stringify({
        id: id, src: target.getAttribute("src") || "", alt: target.getAttribute("alt") || "",
        width: Number(target.getAttribute("width")) || 0,
        height: Number(target.getAttribute("height")) || 0,
        naturalWidth: target.naturalWidth || 0, naturalHeight: target.naturalHeight || 0,
        style: target.getAttribute("style") || "",
        borderWidth: parseInt(style.borderTopWidth, 10) || 0,
        borderColor: target.style.borderTopColor || "",
        borderStyle: target.style.borderTopStyle || "",
        float: target.style.cssFloat || "",
        margins: [target.style.marginTop, target.style.marginRight, target.style.marginBottom,
                  target.style.marginLeft].map(function (v) { return parseInt(v, 10) || 0; }),
        paddings: [target.style.paddingTop, target.style.paddingRight,
                   target.style.paddingBottom, target.style.paddingLeft]
                      .map(function (v) { return parseInt(v, 10) || 0; })
    }));
}

function startMedia() {
    var root = division();
    root.addEventListener("click", onMediaClick);
    root.addEventListener("dblclick", onMediaDoubleClick);
    document.addEventListener("click", function (event) {
        if (!inContent(event.target) && handles.indexOf(event.target) < 0)
            hideHandles();
    });
    root.addEventListener("keydown", hideHandles);

    window.addEventListener("resize", placeHandles);
}

// A picture put in with its bytes shows them at once; its file takes their
// place once the page has it, so the post's page holds no copy of them.
function fetchFinalSources(root) {
    Array.prototype.forEach.call(root.querySelectorAll("img[data-plumet-src]"), function (image) {
        var address = image.getAttribute("data-plumet-src");
        image.removeAttribute("data-plumet-src");
        var loader = new Image();
        loader.onload = function () {
            if (image.isConnected && image.src.indexOf("data:") === 0)
                outsideHistory(function () { image.setAttribute("src", address); });
        };
        loader.src = address;
    });
}

// Notes when each attachment picture first shows; one that shows already
// (its picture was at hand) counts now.
function watchShown(root) {
    Array.prototype.forEach.call(root.querySelectorAll("img[id]"), function (image) {
        if (shownImages.has(image) || image.id.indexOf("handle_") === 0)
            return;
        shownImages.add(image);
        if (image.complete && image.naturalWidth > 0) {
            shownTimes.push(Date.now());
            return;
        }
        image.addEventListener("load", function () { shownTimes.push(Date.now()); },
                               { once: true });
    });
}

// ---- Functions C++ calls.

plumet.editor.beginInsert = function (id, x, y) {
    insertPoints[id] = (x === null || x === undefined) ? selectionRange() : rangeAt(x, y);
    hideHandles();
    return true;
};
// `html` (an element C++ built) at the insertion point `id`, which moves on past it.
plumet.editor.insertAt = function (id, html) {
    return recordStep("Drop", function () {
        var range = insertPoints[id];
        if (!range || !inContent(range.startContainer))
            range = endOfContent();
        division().focus({ preventScroll: true });
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        var holder = document.createElement("template");
        holder.innerHTML = html;
        var done = placeFragment(holder.content, range).length > 0;
        if (selection.rangeCount > 0)
            insertPoints[id] = selection.getRangeAt(0).cloneRange();
        fetchFinalSources(division());
        watchShown(division());
        notifyChange();
        return done;
    });
};
plumet.editor.endInsert = function (id) {
    delete insertPoints[id];
    return true;
};
// The attachment's element takes its new attributes (its settings changed);
// an empty value removes one. Not a step of the user's: the settings are.
plumet.editor.updateElement = function (id, values) {
    var elements = elementsWithId(id);
    var update = function () {
        elements.forEach(function (element) {
            Object.keys(values).forEach(function (name) {
                if (values[name] === "")
                    element.removeAttribute(name);
                else if (element.getAttribute(name) !== values[name])
                    element.setAttribute(name, values[name]);
            });
        });
    };
    // After its handles resized it, the picture's new size is a step; any
    // other refresh follows the attachment's settings and is none.
    if (pendingResize && pendingResize === id) {
        pendingResize = null;
        recordStep("Resize", function () {
            update();
            if (editHistory.open)
                editHistory.open.resized = id;
        });
        notifyChange();
    } else {
        outsideHistory(update);
    }
    placeHandles();
    return elements.length;
};
plumet.editorHideHandles = function () {
    hideHandles();
    return true;
};
// For tests and the timing of drops: the attachment pictures and how many
// of them show their picture.
plumet.editorMediaState = function () {
    var images = Array.prototype.filter.call(division().querySelectorAll("img[id]"),
        function (image) { return image.id.indexOf("handle_") !== 0; });
    return { ids: images.map(function (image) { return image.id; }),
             shown: images.filter(function (image) {
                 return image.complete && image.naturalWidth > 0;
             }).length,
             handles: handles.length, handleTarget: handleTarget ? handleTarget.id : "",
             shownTimes: shownTimes.slice() };
};

// ---- Links.

// What a new link would hold: the selected picture, else the selected words.
plumet.editor.linkText = function () {
    var image = selectedImage();
    if (image)
        return image.outerHTML;
    var selection = window.getSelection();
    if (selection.rangeCount === 0 || !inContent(selection.getRangeAt(0).startContainer))
        return "";
    return selection.toString();
};
// A link with `href` and `attributes` ([name, value] pairs): the link the
// selection lies in takes them; else the selection (a picture, words) is
// wrapped; else a new link holds `text` (markup the link tool encoded).
plumet.editor.insertLink = function (href, attributes, text) {
    if (!href || !caretInContent())
        return false;
    return recordStep("Link", function () {
        var image = selectedImage();
        var selection = window.getSelection();
        var range = image ? null : selection.getRangeAt(0);
        var existing = enclosing(image || range.startContainer, ["A"]);
        function setAll(link) {
            link.setAttribute("href", href);
            attributes.forEach(function (pair) {
                try {
                    link.setAttribute(pair[0], pair[1]);
                } catch (e) {
                    // a name no attribute can have stays out
                }
            });
        }
        hideHandles();
        if (existing) {
            setAll(existing);
            notifyChange();
            return true;
        }
        var link = document.createElement("a");
        setAll(link);
        if (image) {
            link.appendChild(image.cloneNode(true));
            range = document.createRange();
            range.selectNode(image);
            selection.removeAllRanges();
            selection.addRange(range);
        } else if (range.collapsed) {
            link.innerHTML = text;
        } else {
            link.appendChild(range.cloneContents());
        }
        var fragment = document.createDocumentFragment();
        fragment.appendChild(link);
        var done = placeFragment(fragment, selection.getRangeAt(0)).length > 0;
        notifyChange();
        return done;
    });
};
// The link the context menu was opened on, selected, and its attributes.
plumet.editor.selectLink = function () {
    if (!linkElement || !linkElement.isConnected)
        return null;
    // The content takes the focus with this selection: the focus coming
    // back from the menu keeps it.
    division().focus({ preventScroll: true });
    focusedWithoutCaret = false;
    var range = document.createRange();
    range.selectNodeContents(linkElement);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    var attributes = {};
    Array.prototype.forEach.call(linkElement.attributes, function (attribute) {
        attributes[attribute.name] = attribute.value;
    });
    return attributes;
};
