// The rich editor page's block formats: the line break, the block quote on
// and off, alignment and writing direction. Each changes the DOM itself;
// the commands run them as steps of the history.

// Shift-Return in a text: a line break at the caret (in place of the
// selected words). A break with nothing after it gets the placeholder, so
// the caret can stand on the new line. False where the engine breaks.
function insertBreak(range) {
    var text = range.startContainer;
    if (!isText(text) || range.endContainer !== text || !text.parentNode)
        return false;
    if (!range.collapsed)
        text.deleteData(range.startOffset, range.endOffset - range.startOffset);
    var offset = range.startOffset;
    var second = text.splitText(offset);
    var parent = text.parentNode;
    var brk = document.createElement("br");
    parent.insertBefore(brk, second);
    if (text.data === "")
        parent.removeChild(text);
    if (second.data !== "") {
        placeCaret(second, 0);
        return true;
    }
    var next = second.nextSibling;
    while (next && isText(next) && next.data === "")
        next = next.nextSibling;
    if (next) {
        parent.removeChild(second);
        placeCaret(parent, indexInParent(brk) + 1);
    } else {
        second.data = NBSP;
        placeCaret(second, 0);
    }
    return true;
}

// ---- Block quotes.

// What a quote takes whole at `node`: the outermost list or the table it
// is in, else its paragraph.
function quoteUnitAt(node) {
    var root = division();
    var unit = null;
    for (var n = node; n && n !== root; n = n.parentNode) {
        if (isList(n) || isElement(n, "TABLE"))
            unit = n;
        if (isElement(n, "BLOCKQUOTE"))
            break;
    }
    return unit || paragraphAt(node);
}

// The ancestor of `node` (or itself) whose parent is `container`.
function childOfAt(container, node) {
    var n = node;
    while (n && n.parentNode !== container)
        n = n.parentNode;
    return n;
}

function applyBlockquote() {
    commandRange();
    var kept = keepSelection();
    if (!kept)
        return false;
    var collapsed = kept[0] === kept[2] && kept[1] === kept[3];
    var first = quoteUnitAt(kept[0]);
    var last = collapsed ? first : quoteUnitAt(kept[2]);
    if (!first)
        return false;
    if (!last)
        last = first;
    var quote = document.createElement("blockquote");
    if (!collapsed && first === last && LineNames.has(first.nodeName)) {
        // Words of one paragraph: it splits around them, the quoted words a
        // paragraph of the quote; an empty part is left out.
        var after = splitTree(first, kept[2], kept[3]);
        var middle = splitTree(first, kept[0], kept[1]);
        first.parentNode.insertBefore(quote, middle);
        quote.appendChild(middle);
        removeIfBlank(first);
        removeIfBlank(after);
        selectNodeContents(middle);
        return true;
    }
    // Whole blocks, brought to the same depth under the block that holds both.
    var container = first.parentNode;
    while (container && !container.contains(last))
        container = container.parentNode;
    if (!container || !inContent(container))
        return false;
    var from = childOfAt(container, first);
    var to = childOfAt(container, last);
    container.insertBefore(quote, from);
    for (var n = from; n;) {
        var next = n === to ? null : n.nextSibling;
        quote.appendChild(n);
        n = next;
    }
    putSelectionBack(kept);
    return true;
}

// The empty line the caret stands on directly in a quote (not in a list or
// a table of it): Return there leaves the quote.
function quotedEmptyLine(range) {
    if (!range.collapsed)
        return null;
    var line = blockOf(range.startContainer);
    if (!line || !LineNames.has(line.nodeName) || !isElement(line.parentNode, "BLOCKQUOTE") ||
        !inContent(line.parentNode) || !isBlank(line))
        return null;
    return line;
}

// Return on an empty line of a quote, as on an empty item of a list: the
// line leaves the quote (split around it where lines follow) and becomes the
// paragraph after it, the caret on its placeholder.
function leaveQuote(line) {
    var quote = line.parentNode;
    var parent = quote.parentNode;
    var place = quote.nextSibling;
    if (line.nextSibling) {
        var rest = quote.cloneNode(false);
        rest.removeAttribute("id");
        parent.insertBefore(rest, place);
        place = rest;
        while (line.nextSibling)
            rest.appendChild(line.nextSibling);
    }
    var paragraph = document.createElement("p");
    paragraph.appendChild(placeholder());
    parent.insertBefore(paragraph, place);
    quote.removeChild(line);
    if (!quote.firstChild || isBlank(quote))
        parent.removeChild(quote);
    placeCaret(paragraph.firstChild, 0);
    return true;
}

// The quote off: the selection's paragraphs leave it, the quote split
// around them.
function removeBlockquote() {
    commandRange();
    var kept = keepSelection();
    if (!kept)
        return false;
    var quote = enclosing(kept[0], ["BLOCKQUOTE"]);
    if (!quote)
        return false;
    // A loose line of the quote leaves it as a paragraph.
    [kept[0], quote.contains(kept[2]) ? kept[2] : null].forEach(function (node) {
        if (node && blockOf(node) === quote)
            paragraphForLooseLine(node);
    });
    var from = kept[0] === quote ? quote.childNodes[kept[1]] || quote.lastChild
                                 : childOfAt(quote, kept[0]);
    var to = kept[2] === quote ? quote.childNodes[Math.max(0, kept[3] - 1)] || quote.lastChild
             : quote.contains(kept[2]) ? childOfAt(quote, kept[2]) : quote.lastChild;
    if (!from || !to)
        return false;
    var parent = quote.parentNode;
    var place = quote.nextSibling;
    if (to.nextSibling) {
        var rest = quote.cloneNode(false);
        rest.removeAttribute("id");
        parent.insertBefore(rest, place);
        place = rest;
        while (to.nextSibling)
            rest.appendChild(to.nextSibling);
    }
    for (var n = from; n;) {
        var next = n === to ? null : n.nextSibling;
        parent.insertBefore(n, place);
        n = next;
    }
    if (!quote.firstChild || isBlank(quote))
        parent.removeChild(quote);
    putSelectionBack(kept);
    return true;
}

// ---- Alignment and writing direction.

// The blocks the selection's lines are in, each once, a loose line of the
// content made a paragraph first (the division itself is never written).
function lineBlocksOf(kept) {
    var first = lineBlockAt(kept[0]);
    var last = lineBlockAt(kept[2]);
    if (!first || !last)
        return first ? [first] : [];
    if (first === last)
        return [first];
    var blocks = [first];
    var walker = document.createTreeWalker(division(), NodeFilter.SHOW_ELEMENT);
    walker.currentNode = first;
    for (var n = walker.nextNode(); n && n !== last; n = walker.nextNode()) {
        if ((LineNames.has(n.nodeName) || isListItem(n)) && !first.contains(n) &&
            blocks.indexOf(n) < 0)
            blocks.push(n);
    }
    blocks.push(last);
    return blocks;
}

function styleLines(apply) {
    commandRange();
    var kept = keepSelection();
    if (!kept)
        return false;
    var blocks = lineBlocksOf(kept);
    blocks.forEach(apply);
    putSelectionBack(kept);
    return blocks.length > 0;
}

function setTextDirection(rtl) {
    return styleLines(function (block) {
        block.style.direction = rtl ? "rtl" : "ltr";
        block.style.textAlign = rtl ? "right" : "left";
    });
}

function setAlignment(keyword) {
    return styleLines(function (block) { block.style.textAlign = keyword; });
}

// The writing direction of the caret's line, for the menu.
function directionAt(node) {
    var element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentNode;
    return element ? window.getComputedStyle(element).direction : "ltr";
}
