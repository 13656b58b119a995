// The rich editor page's lists: paragraphs made a list, a list nested in
// an item, and Return in a list (a new item, or out of the list from an
// empty one). The DOM is changed here, never by the engine's own list
// commands, which nest lists inside paragraphs.

function itemOf(node) {
    var item = enclosing(node, ["LI", "DT", "DD"]);
    return item && isList(item.parentNode) ? item : null;
}

function newItemFor(list) {
    return document.createElement(list && list.nodeName === "DL" ? "dd" : "li");
}

function placeCaretAtStart(element) {
    var first = element;
    while (first.firstChild && !isElement(first.firstChild, "BR") && !isList(first.firstChild))
        first = first.firstChild;
    placeCaret(first, 0);
}

// The paragraph the words at `node` are in: their line block, or their
// loose line made a paragraph. Null in a list, a table row and the like.
function paragraphAt(node) {
    var block = blockOf(node);
    if (!block)
        return null;
    if (LineNames.has(block.nodeName))
        return block;
    if (isList(block) || isListItem(block) || /^(TR|TBODY|THEAD|TFOOT|TABLE|HR)$/.test(block.nodeName))
        return null;
    return paragraphForLooseLine(node);
}

// A list of the paragraphs from the selection's start to its end (or the
// caret's), each its item. The list joins a list of the same kind right
// before it.
function makeList(tag) {
    var kept = keepSelection();
    if (!kept)
        return false;
    var collapsed = kept[0] === kept[2] && kept[1] === kept[3];
    var first = paragraphAt(kept[0]);
    if (!first)
        return false;
    var last = collapsed ? first : paragraphAt(kept[2]);
    if (!last || last.parentNode !== first.parentNode ||
        (first.compareDocumentPosition(last) & Node.DOCUMENT_POSITION_PRECEDING))
        last = first;
    var blocks = [];
    var between = [];
    for (var n = first; n; n = n.nextSibling) {
        if (n.nodeType === Node.ELEMENT_NODE) {
            if (!LineNames.has(n.nodeName))
                break;
            blocks.push(n);
        } else if (isBlank(n)) {
            between.push(n);
        } else {
            break;
        }
        if (n === last)
            break;
    }
    var parent = first.parentNode;
    var list = document.createElement(tag);
    var previous = first.previousSibling;
    while (previous && isText(previous) && isBlank(previous))
        previous = previous.previousSibling;
    if (previous && previous.nodeName === tag.toUpperCase())
        list = previous;
    else
        parent.insertBefore(list, first);
    var moved = new Map();
    blocks.forEach(function (block) {
        var item = document.createElement("li");
        ["style", "dir"].forEach(function (name) {
            if (block.hasAttribute(name))
                item.setAttribute(name, block.getAttribute(name));
        });
        list.appendChild(item);
        while (block.firstChild)
            item.appendChild(block.firstChild);
        if (!item.firstChild)
            item.appendChild(placeholder());
        moved.set(block, item);
    });
    blocks.concat(between).forEach(function (node) {
        if (node.parentNode)
            node.parentNode.removeChild(node);
    });
    putSelectionBack(kept, moved);
    return true;
}

// A list nested in the caret's item: the words after the caret in the
// item's line go into its first item (a placeholder when there are none).
function nestList(tag, kept) {
    var item = itemOf(kept[0]);
    var line = blockOf(kept[0]);
    var list = document.createElement(tag);
    var entry = document.createElement("li");
    list.appendChild(entry);
    var rest = document.createRange();
    rest.setStart(kept[0], kept[1]);
    var before = null;
    if (line === item) {
        // The item's line ends where its first block (a nested list) after the caret begins.
        var index = 0;
        for (var n = item.firstChild; n; n = n.nextSibling, ++index) {
            if (isBlock(n) && rest.comparePoint(item, index) >= 0) {
                before = n;
                break;
            }
        }
        if (before)
            rest.setEndBefore(before);
        else
            rest.setEnd(item, item.childNodes.length);
    } else {
        rest.setEnd(line, line.childNodes.length);
    }
    var words = rest.extractContents();
    if (line === item)
        item.insertBefore(list, before);
    else
        line.parentNode.insertBefore(list, line.nextSibling);
    // The words came out of the page: they go back into it.
    if (!isBlank(words))
        entry.appendChild(words);
    if (!entry.firstChild)
        entry.appendChild(placeholder());
    placeCaretAtStart(entry);
    return true;
}

// Numbered or bulleted list: outside a list the selected paragraphs
// become one; inside one, a list nests in the caret's item.
function insertListItem(tag) {
    commandRange();
    var kept = keepSelection();
    if (!kept)
        return false;
    if (itemOf(kept[0]))
        return nestList(tag, kept);
    return makeList(tag);
}

// ---- Return in a list.

// An empty item leaves its list: nested, a new item follows the item
// that holds the list; at the top, a paragraph follows the list. Items
// after the empty one stay a list of their own after it.
function leaveList(item) {
    var list = item.parentNode;
    var rest = [];
    for (var n = item.nextSibling; n; n = n.nextSibling)
        rest.push(n);
    var outer = list.parentNode;
    var landing;
    if (isListItem(outer) && isList(outer.parentNode)) {
        landing = newItemFor(outer.parentNode);
        landing.appendChild(placeholder());
        outer.parentNode.insertBefore(landing, outer.nextSibling);
    } else {
        landing = document.createElement("p");
        landing.appendChild(placeholder());
        outer.insertBefore(landing, list.nextSibling);
    }
    if (rest.some(isListItem)) {
        var tail = list.cloneNode(false);
        tail.removeAttribute("id");
        if (landing.nodeName === "P")
            outer.insertBefore(tail, landing.nextSibling);
        else
            landing.appendChild(tail);
        rest.forEach(function (node) { tail.appendChild(node); });
    }
    list.removeChild(item);
    var left = false;
    for (var m = list.firstChild; m; m = m.nextSibling) {
        if (!isBlank(m) || isListItem(m))
            left = true;
    }
    if (!left)
        list.parentNode.removeChild(list);
    placeCaret(landing.firstChild, 0);
    return true;
}

// Whether Return at the selection is ours: a caret in an empty item, or
// standing on an item itself rather than in its words.
function breakInListApplies(range) {
    if (!range.collapsed)
        return false;
    var item = itemOf(range.startContainer);
    if (!item)
        return false;
    return isBlank(item) || range.startContainer === item;
}

function handleBreakInList(range) {
    var item = itemOf(range.startContainer);
    if (!item || !range.collapsed)
        return false;
    if (isBlank(item))
        return leaveList(item);
    if (range.startContainer !== item)
        return false;
    // On a full item: a new item before it at its start, else after it.
    var entry = newItemFor(item.parentNode);
    entry.appendChild(placeholder());
    item.parentNode.insertBefore(entry, range.startOffset === 0 ? item : item.nextSibling);
    placeCaret(entry.firstChild, 0);
    return true;
}
