// The rich editor page's blocks: which elements make blocks, which hold
// only a line of words, splitting a block at a point, the loose line made a
// paragraph, and markup put in at the caret the way the post can keep it
// (a block never ends up inside a paragraph). The commands build on these.

var BlockNames = new Set([
    "ADDRESS", "ARTICLE", "ASIDE", "BLOCKQUOTE", "CAPTION", "CENTER", "DD", "DETAILS", "DIV",
    "DL", "DT", "FIELDSET", "FIGCAPTION", "FIGURE", "FOOTER", "FORM", "H1", "H2", "H3", "H4",
    "H5", "H6", "HEADER", "HR", "LI", "MAIN", "NAV", "OL", "P", "PRE", "SECTION", "SUMMARY",
    "TABLE", "TBODY", "TD", "TFOOT", "TH", "THEAD", "TR", "UL"
]);
// Blocks that hold one run of words: a block put into one splits it.
var LineNames = new Set(["P", "H1", "H2", "H3", "H4", "H5", "H6", "PRE", "ADDRESS"]);
var ListNames = new Set(["UL", "OL", "DL"]);
var ItemNames = new Set(["LI", "DT", "DD"]);
// What shows even without words.
var MediaSelector = "img,object,embed,video,audio,iframe,hr,input,canvas,svg,table";

function isBlock(node) {
    return !!node && node.nodeType === Node.ELEMENT_NODE && BlockNames.has(node.nodeName);
}

function isList(node) {
    return !!node && node.nodeType === Node.ELEMENT_NODE && ListNames.has(node.nodeName);
}

function isListItem(node) {
    return !!node && node.nodeType === Node.ELEMENT_NODE && ItemNames.has(node.nodeName);
}

// Nothing the reader would see: blanks (the placeholder space included)
// and line breaks only.
function isBlank(node) {
    if (!node)
        return true;
    if (isText(node))
        return node.data.trim() === "";
    if (node.nodeType === Node.COMMENT_NODE)
        return false;
    if (node.nodeType !== Node.ELEMENT_NODE && node.nodeType !== Node.DOCUMENT_FRAGMENT_NODE)
        return true;
    if ((node.matches && node.matches(MediaSelector)) || node.querySelector(MediaSelector))
        return false;
    return node.textContent.trim() === "";
}

function placeholder() {
    return document.createTextNode(NBSP);
}

// The nearest block at or above `node` in the content (the division itself
// when the node is a loose line of it), or null outside the content.
function blockOf(node) {
    var root = division();
    for (var n = node; n; n = n.parentNode) {
        if (n === root)
            return root;
        if (isBlock(n))
            return n;
    }
    return null;
}

// The words around `node` that stand directly in a block holding other
// blocks, up to the blocks and line breaks beside them, become a paragraph
// of their own (as Return makes them): a line the post can keep a style
// on. Answers the paragraph, or null when `node` is no loose line.
function paragraphForLooseLine(node) {
    var container = blockOf(node);
    if (!container || (container !== division() && LineNames.has(container.nodeName)))
        return null;
    var top = node;
    while (top && top.parentNode !== container)
        top = top.parentNode;
    if (!top || isBlock(top))
        return null;
    var first = top;
    while (first.previousSibling && !isBlock(first.previousSibling) &&
           !isElement(first.previousSibling, "BR"))
        first = first.previousSibling;
    var last = top;
    while (last.nextSibling && !isBlock(last.nextSibling) && !isElement(last, "BR"))
        last = last.nextSibling;
    var paragraph = document.createElement("p");
    container.insertBefore(paragraph, first);
    for (var n = first; n;) {
        var next = n === last ? null : n.nextSibling;
        paragraph.appendChild(n);
        n = next;
    }
    // A line break that ended the line has done its work.
    if (isElement(paragraph.lastChild, "BR") && paragraph.childNodes.length > 1)
        paragraph.removeChild(paragraph.lastChild);
    if (!paragraph.firstChild)
        paragraph.appendChild(placeholder());
    return paragraph;
}

// The block that holds the caret's line, made a paragraph when it is a
// loose line of a block that holds others.
function lineBlockAt(node) {
    var block = blockOf(node);
    if (!block)
        return null;
    if (block === division() || (!LineNames.has(block.nodeName) && !isListItem(block) &&
                                 hasBlockChildren(block)))
        return paragraphForLooseLine(node) || (block === division() ? null : block);
    return block;
}

function hasBlockChildren(element) {
    for (var n = element.firstChild; n; n = n.nextSibling) {
        if (isBlock(n))
            return true;
    }
    return false;
}

// Splits `top` at (container, offset): what follows the point goes into a
// shallow copy of each element from the point up to `top`, the copy of `top`
// put right after it and answered. `top` holds the point.
//
// Here and in every command, a new element goes into the page before the
// post's own nodes move into it: the history sees only what happens in the
// page, and a node moved into an element it never saw could not be put back.
function splitTree(top, container, offset) {
    var parent, next;
    if (isText(container)) {
        parent = container.parentNode;
        if (offset <= 0)
            next = container;
        else if (offset >= container.data.length)
            next = container.nextSibling;
        else
            next = container.splitText(offset);
    } else {
        parent = container;
        next = container.childNodes[offset] || null;
    }
    for (;;) {
        var copy = parent.cloneNode(false);
        if (copy.nodeType === Node.ELEMENT_NODE)
            copy.removeAttribute("id");
        parent.parentNode.insertBefore(copy, parent.nextSibling);
        while (next) {
            var following = next.nextSibling;
            copy.appendChild(next);
            next = following;
        }
        if (parent === top)
            return copy;
        next = copy;
        parent = parent.parentNode;
    }
}

function removeIfBlank(node) {
    if (node && node.parentNode && isBlank(node)) {
        node.parentNode.removeChild(node);
        return true;
    }
    return false;
}

// ---- The selection kept while nodes move.

function keepSelection() {
    return selectionNodes();
}

// Puts the kept selection back; `moved` maps a container that is gone to
// the one that took its children.
function putSelectionBack(kept, moved) {
    if (!kept)
        return;
    var map = function (node) { return (moved && moved.get(node)) || node; };
    var start = map(kept[0]), end = map(kept[2]);
    if (!inContent(start) || !inContent(end) || !boundaryFits(start, kept[1]) ||
        !boundaryFits(end, kept[3]))
        return;
    var range = document.createRange();
    range.setStart(start, kept[1]);
    range.setEnd(end, kept[3]);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
}

function selectNodeContents(node, collapseToEnd) {
    var range = document.createRange();
    range.selectNodeContents(node);
    if (collapseToEnd !== undefined)
        range.collapse(!collapseToEnd);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
}

// The caret at the end of `node`'s words, or right after it when it holds none.
function caretAfter(node) {
    if (isText(node)) {
        placeCaret(node, node.data.length);
        return;
    }
    if (isBlock(node)) {
        var last = node;
        while (last.lastChild && !isElement(last.lastChild, "BR") &&
               (isText(last.lastChild) || !last.lastChild.matches(MediaSelector)))
            last = last.lastChild;
        if (isText(last))
            placeCaret(last, last.data.length);
        else
            placeCaret(last, last.childNodes.length);
        return;
    }
    placeCaret(node.parentNode, indexInParent(node) + 1);
}

// ---- Putting in.

// `node` (or a fragment) at (container, offset).
function insertAtPoint(node, container, offset) {
    if (isText(container)) {
        var parent = container.parentNode;
        if (offset <= 0)
            parent.insertBefore(node, container);
        else if (offset >= container.data.length)
            parent.insertBefore(node, container.nextSibling);
        else
            parent.insertBefore(node, container.splitText(offset));
        return;
    }
    // At offset 0 of an element with children: before its first child.
    container.insertBefore(node, container.childNodes[offset] || null);
}

// The highest element at or above the point that may not hold a block: a
// line block or an inline element under the nearest block that may.
function blockHostAt(container) {
    var root = division();
    var host = null;
    for (var n = isText(container) ? container.parentNode : container; n && n !== root;
         n = n.parentNode) {
        if (n.nodeType !== Node.ELEMENT_NODE)
            continue;
        if (LineNames.has(n.nodeName) || !isBlock(n))
            host = n;
        else
            break;
    }
    return host;
}

// `fragment` in place of the range: inline nodes at the caret, blocks
// splitting the paragraph they land in (an empty half is left out). The
// caret goes after what went in. Answers the nodes put in.
function placeFragment(fragment, range) {
    var nodes = Array.prototype.slice.call(fragment.childNodes);
    if (!nodes.length)
        return [];
    if (!range.collapsed)
        range.deleteContents();
    var container = range.startContainer;
    var offset = range.startOffset;
    var host = nodes.some(isBlock) ? blockHostAt(container) : null;
    if (host) {
        var after = splitTree(host, container, offset);
        host.parentNode.insertBefore(fragment, after);
        removeIfBlank(after);
        removeIfBlank(host);
    } else {
        insertAtPoint(fragment, container, offset);
    }
    caretAfter(nodes[nodes.length - 1]);
    return nodes;
}

// A caret between blocks stands in the words beside it: at the end of the
// block before, else at the start of the block after.
function settledCaret(range) {
    var node = range.startContainer;
    if (!range.collapsed || isText(node))
        return null;
    var before = node.childNodes[range.startOffset - 1];
    var after = node.childNodes[range.startOffset];
    var target = isBlock(before) ? before : isBlock(after) ? after : null;
    if (!target)
        return null;
    var atEnd = target === before;
    var walker = document.createTreeWalker(target, NodeFilter.SHOW_TEXT);
    var text = null;
    if (atEnd) {
        for (var t = walker.nextNode(); t; t = walker.nextNode())
            text = t;
    } else {
        text = walker.nextNode();
    }
    var settled = document.createRange();
    if (text)
        settled.setStart(text, atEnd ? text.data.length : 0);
    else
        settled.setStart(target, atEnd ? target.childNodes.length : 0);
    settled.collapse(true);
    return settled;
}

// The range commands act on: the selection in the content, else its end;
// a caret between blocks settled into one.
function commandRange() {
    var selection = window.getSelection();
    var current = selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    var range = current && inContent(current.startContainer) && inContent(current.endContainer)
                    ? current : endOfContent();
    var settled = settledCaret(range);
    if (settled || range !== current) {
        selection.removeAllRanges();
        selection.addRange(settled || range);
    }
    return selection.getRangeAt(0);
}
