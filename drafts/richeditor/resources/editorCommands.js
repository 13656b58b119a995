// The rich editor page's commands, the functions C++ calls: styles, lists,
// insertions, selection and focus.

// ---- Commands C++ calls.

// A command acts in the content: without a selection there, at its end.
function caretInContent() {
    var root = division();
    if (!root)
        return false;
    var selection = window.getSelection();
    if (selection.rangeCount === 0 || !inContent(selection.getRangeAt(0).startContainer))
        placeCaret(root, root.childNodes.length);
    return true;
}

// The style bar's and the Format menu's commands, each one step named
// for the menu.
var CommandSteps = {
    bold: "Bold", italic: "Italic", underline: "Underline",
    justifyLeft: "Align Left", justifyCenter: "Center", justifyRight: "Align Right",
    justifyFull: "Justify", blockquote: "Block Quote", insertOrderedList: "Numbered List",
    insertUnorderedList: "Bulleted List", direction: "Writing Direction"
};
var Alignments = { justifyLeft: "left", justifyCenter: "center", justifyRight: "right",
                   justifyFull: "justify" };

function command(name, value) {
    if (!caretInContent() || !editable())
        return false;
    // A menu's toggle is decided here, on the selection as it is now: the
    // state C++ last heard of may be a keystroke behind.
    if (value === "toggle")
        value = !selectionState()[name];
    var done = recordStep(CommandSteps[name] || "Change", function () {
        switch (name) {
        case "insertOrderedList":
            return insertListItem("ol");
        case "insertUnorderedList":
            return insertListItem("ul");
        case "bold":
        case "italic":
        case "underline":
            // The button says what the words should be; the engine toggles.
            return document.queryCommandState(name) === !!value ||
                   document.execCommand(name, false, null);
        case "blockquote":
            return value ? applyBlockquote() : removeBlockquote();
        case "direction":
            return setTextDirection(value === "rtl");
        default:
            if (Alignments[name])
                return setAlignment(Alignments[name]);
            return false;
        }
    });
    if (done)
        notifyChange();
    scheduleState();
    return done;
}

plumet.editor.snapshot = snapshot;
plumet.editor.loadedBlocks = function () {
    var blocks = loadedBlocks || {};
    loadedBlocks = null;
    return blocks;
};
plumet.editor.command = command;
plumet.editor.contextTarget = function () { return contextTarget; };
// The markup `html` in place of the selection, as one step.
plumet.editor.insertHtml = function (html) {
    if (!caretInContent())
        return false;
    return insertMarkupStep(html, "Replace");
};
function selectedText() {
    var selection = window.getSelection();
    if (selection.rangeCount === 0 || !inContent(selection.getRangeAt(0).startContainer))
        return "";
    return selection.toString();
};
// The whole post selected: a result for the whole text replaces all of it.
plumet.editor.selectAll = function () {
    var root = division();
    if (!root)
        return false;
    root.focus({ preventScroll: true });
    var range = document.createRange();
    range.selectNodeContents(root);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return true;
};
// The link the context menu was opened on, replaced by what it holds.
plumet.editor.removeLink = function () {
    if (!linkElement || !linkElement.isConnected)
        return false;
    var range = document.createRange();
    range.selectNodeContents(linkElement);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    var done = recordStep("Remove Link", function () {
        return document.execCommand("unlink", false, null);
    });
    notifyChange();
    return done;
};
plumet.editor.setSpellChecking = function (on) {
    var root = division();
    if (root)
        root.setAttribute("spellcheck", on ? "true" : "false");
    return !!root;
};
plumet.editor.setEditable = function (editable) {
    var root = division();
    if (root)
        root.setAttribute("contenteditable", editable ? "true" : "false");
    scheduleState();
    return !!root;
};
// The focus came without a click (the keyboard, a switch of editors):
// the content takes it with the caret where it last was, or at the end
// of a post never written in, so the keys typed next go into the post.
// A caret the content already holds stays where it is.
plumet.editor.focus = function () {
    var root = division();
    if (!root || root.getAttribute("contenteditable") !== "true")
        return false;
    var current = focusedWithoutCaret ? null : selectionInContent();
    root.focus({ preventScroll: true });
    focusedWithoutCaret = false;
    if (current)
        return true;
    var selection = window.getSelection();
    if (lastRange && inContent(lastRange.startContainer) && inContent(lastRange.endContainer)) {
        selection.removeAllRanges();
        selection.addRange(lastRange.cloneRange());
    } else {
        placeCaret(root, root.childNodes.length);
    }
    return true;
};

// A custom tag is about to replace the selection: a caret on a block's
// placeholder selects the placeholder, which the tag then takes the place
// of. Answers whether it did.
plumet.editor.prepareCustomTag = function () {
    var range = selectionInContent();
    if (!range || !range.collapsed)
        return false;
    var node = range.startContainer;
    if (isElement(node, "P") && node.childNodes.length === 1 && isText(node.firstChild))
        node = node.firstChild;
    if (!isText(node) || node.data.charAt(0) !== NBSP || range.startOffset > 1)
        return false;
    var over = document.createRange();
    over.setStart(node, 0);
    over.setEnd(node, 1);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(over);
    return true;
};
plumet.editor.applyCustomTag = function (markup) {
    return insertMarkupStep(markup, "Custom Tag");
};
// Select All: the content division's whole content, whatever it holds.
plumet.selectAll = plumet.editor.selectAll;
plumet.moveCursorToStart = function () {
    var root = division();
    if (!root)
        return false;
    placeCaret(root, 0);
    return true;
};
plumet.moveCursorToEnd = function () {
    var root = division();
    if (!root)
        return false;
    placeCaret(root, root.childNodes.length);
    return true;
};
plumet.selectionAsText = selectedText;
// The selected picture, else the node at the selection's start, described.
plumet.selectedObject = function () {
    var image = selectedImage();
    var range = selectionInContent();
    var node = image || (range ? range.startContainer : null);
    if (!node)
        return null;
    return { name: node.nodeName, id: node.id || "", text: node.textContent || "" };
};
// The find panel's replacement, as one step.
plumet.insertText = function (text) {
    if (!selectionInContent() || !editable())
        return false;
    var done = recordStep("Replace", function () {
        return document.execCommand("insertText", false, text);
    });
    notifyChange();
    return done;
};
