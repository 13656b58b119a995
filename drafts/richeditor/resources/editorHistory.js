// The rich editor page's history: one ordered list of steps, ours, in place
// of the engine's. A MutationObserver on the content division sees every
// change (typing, the engine's own formatting, our commands, drops and
// pastes) and the history keeps each as reversible records: which nodes
// went in and out where, which characters of a text changed, which
// attribute took which value. A step is its records with the selection
// before and after it. Nothing here copies the post: removed nodes are kept
// because they are what an undo puts back.
//
// A step applies only onto the state it was recorded against: every record
// is checked before it is applied, and a step that does not fit is rolled
// back whole and the history cleared, never half undone.

var HistoryStepLimit = 1000;
var HistoryByteLimit = 64 * 1024 * 1024; // far above what 1,000 steps of typing hold
var TypingPause = 1000;

var editHistory = {
    on: true,
    undo: [],
    redo: [],
    open: null,     // the step being recorded
    bytes: 0,
    commandDepth: 0,
    enginePassed: 0, // history events left to the engine (with our history off)
    recorded: 0      // changes recorded so far, for tests to wait on
};
var observer = null;
var typingTimer = 0;
// The selection as it stood at the last selection change, for a step the
// engine starts unannounced.
var lastSelection = null;

// ---- Recording.

function stepOpen() {
    return !!editHistory.open;
}

function openStep(name, kind) {
    closeStep();
    droppedSpaces = [];
    var nodes = selectionNodes() || lastSelection;
    editHistory.open = { name: name, kind: kind || "command", raw: [],
                     before: selectionPaths(nodes), after: null };
    return editHistory.open;
}

// Moves the records the observer holds into the open step; records that
// come while none is open make a step of their own (the engine changed the
// content without saying so beforehand).
function collectRecords(records) {
    if (!editHistory.on || !records.length)
        return;
    if (!editHistory.open) {
        openStep("Change", "implicit");
        window.setTimeout(function () {
            if (editHistory.open && editHistory.open.kind === "implicit")
                closeStep();
        }, 0);
    }
    for (var i = 0; i < records.length; ++i)
        editHistory.open.raw.push(records[i]);
    editHistory.recorded += records.length;
}

function flushRecords() {
    if (observer)
        collectRecords(observer.takeRecords());
}

// The characters that differ between `before` and `after`: the same
// prefix and suffix are left out.
function textChange(before, after) {
    var start = 0;
    var shorter = Math.min(before.length, after.length);
    while (start < shorter && before.charCodeAt(start) === after.charCodeAt(start))
        ++start;
    var end = 0;
    while (end < shorter - start &&
           before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end))
        ++end;
    return { at: start, old: before.substring(start, before.length - end),
             now: after.substring(start, after.length - end) };
}

function nodeBytes(node) {
    return 64 + 2 * (node.textContent ? node.textContent.length : 0);
}

// The observer's records as the history keeps them, with the values each
// change left (the next record's old value, or the value now).
function compact(raw) {
    var records = [];
    var lastText = new Map();
    var lastAttribute = new Map();
    var bytes = 0;
    for (var i = 0; i < raw.length; ++i) {
        var r = raw[i];
        if (r.type === "childList") {
            records.push({ kind: 0, target: r.target,
                           added: Array.prototype.slice.call(r.addedNodes),
                           removed: Array.prototype.slice.call(r.removedNodes),
                           next: r.nextSibling });
            for (var k = 0; k < r.removedNodes.length; ++k)
                bytes += nodeBytes(r.removedNodes[k]);
            bytes += 64;
        } else if (r.type === "characterData") {
            var previous = lastText.get(r.target);
            if (previous)
                previous.now = r.oldValue;
            var record = { kind: 1, target: r.target, old: r.oldValue, now: null };
            lastText.set(r.target, record);
            records.push(record);
        } else if (r.type === "attributes") {
            // The division's own attributes (editable, spelling) are the
            // editor's settings, not the post.
            if (r.target === division())
                continue;
            var keys = lastAttribute.get(r.target);
            if (!keys) {
                keys = {};
                lastAttribute.set(r.target, keys);
            }
            var key = (r.attributeNamespace || "") + " " + r.attributeName;
            if (keys[key])
                keys[key].now = r.oldValue;
            var change = { kind: 2, target: r.target, namespace: r.attributeNamespace,
                           name: r.attributeName, old: r.oldValue, now: undefined };
            keys[key] = change;
            records.push(change);
        }
    }
    lastText.forEach(function (record, node) { record.now = node.data; });
    lastAttribute.forEach(function (keys, node) {
        Object.keys(keys).forEach(function (key) {
            var change = keys[key];
            change.now = change.namespace ? node.getAttributeNS(change.namespace, change.name)
                                          : node.getAttribute(change.name);
        });
    });
    // Texts keep only what changed; a run of changes to one text is one.
    var kept = [];
    for (var j = 0; j < records.length; ++j) {
        var c = records[j];
        if (c.kind === 1) {
            var before = c.old === null ? "" : c.old;
            var last = kept[kept.length - 1];
            if (last && last.kind === 1 && last.target === c.target && last.whole === before) {
                last.whole = c.now;
                continue;
            }
            kept.push({ kind: 1, target: c.target, first: before, whole: c.now });
            continue;
        }
        if (c.kind === 2 && c.old === c.now)
            continue;
        kept.push(c);
    }
    for (var m = 0; m < kept.length; ++m) {
        var t = kept[m];
        if (t.kind !== 1)
            continue;
        var diff = textChange(t.first, t.whole);
        kept[m] = { kind: 1, target: t.target, at: diff.at, old: diff.old, now: diff.now };
        bytes += 48 + 2 * (diff.old.length + diff.now.length);
    }
    kept = kept.filter(function (t) { return t.kind !== 1 || t.old !== t.now; });
    for (var a = 0; a < kept.length; ++a) {
        if (kept[a].kind === 2)
            bytes += 64 + 2 * ((kept[a].old || "").length + (kept[a].now || "").length);
    }
    return { records: kept, bytes: bytes };
}

function closeStep() {
    var step = editHistory.open;
    if (!step)
        return null;
    flushRecords();
    syncAuthorSpaces();
    var spaces = droppedSpaces;
    droppedSpaces = [];
    editHistory.open = null;
    if (typingTimer) {
        window.clearTimeout(typingTimer);
        typingTimer = 0;
    }
    if (!step.raw.length)
        return null;
    var made = compact(step.raw);
    if (!made.records.length)
        return null;
    var done = { name: step.name, records: made.records, bytes: made.bytes + 128,
                 before: step.before,
                 after: selectionPaths(step.afterNodes || selectionNodes()),
                 resized: step.resized || null, spaces: spaces.length ? spaces : null };
    editHistory.undo.push(done);
    editHistory.bytes += done.bytes;
    editHistory.redo.forEach(function (s) { editHistory.bytes -= s.bytes; });
    editHistory.redo = [];
    while (editHistory.undo.length > HistoryStepLimit ||
           (editHistory.bytes > HistoryByteLimit && editHistory.undo.length > 1))
        editHistory.bytes -= editHistory.undo.shift().bytes;
    scheduleState();
    return done;
}

// Runs `change` as one step named `name` ("Paste", "Bold"), the style bar
// left alone until it is done, and answers what it answers. Every command,
// insertion and paste of ours goes through it; one inside another is part
// of the outer one.
function recordStep(name, change) {
    if (editHistory.commandDepth > 0 || !editHistory.on)
        return change();
    openStep(name, "command");
    editHistory.commandDepth++;
    try {
        return change();
    } finally {
        editHistory.commandDepth--;
        closeStep();
        scheduleState();
    }
}

// Runs `change` without recording it: the page's own bookkeeping (an
// attachment's element refreshed from its settings, a picture's final
// address) is no step of the user's.
function outsideHistory(change) {
    flushRecords();
    try {
        return change();
    } finally {
        if (observer)
            observer.takeRecords();
    }
}

// ---- Applying.

// The root of the tree `node` is in: the document when it is in the page.
function treeRoot(node) {
    var n = node;
    while (n.parentNode)
        n = n.parentNode;
    return n;
}

// Whether `record` can be applied now, undoing (`back`) or redoing it.
function fits(record, back, own) {
    var t = record.target;
    var root = treeRoot(t);
    if (root !== document && !own.has(root))
        return false;
    if (record.kind === 0) {
        var present = back ? record.added : record.removed;
        var absent = back ? record.removed : record.added;
        if (record.next && record.next.parentNode !== t)
            return false;
        for (var i = 0; i < present.length; ++i) {
            if (present[i].parentNode !== t)
                return false;
        }
        for (var j = 0; j < absent.length; ++j) {
            if (absent[j].parentNode)
                return false;
        }
        return true;
    }
    if (record.kind === 1) {
        var expected = back ? record.now : record.old;
        return t.data.substr(record.at, expected.length) === expected;
    }
    return true;
}

function applyRecord(record, back) {
    var t = record.target;
    if (record.kind === 0) {
        var out = back ? record.added : record.removed;
        var into = back ? record.removed : record.added;
        for (var i = 0; i < out.length; ++i)
            t.removeChild(out[i]);
        for (var j = 0; j < into.length; ++j)
            t.insertBefore(into[j], record.next);
    } else if (record.kind === 1) {
        var from = back ? record.now : record.old;
        t.replaceData(record.at, from.length, back ? record.old : record.now);
    } else {
        var value = back ? record.old : record.now;
        if (value === null || value === undefined) {
            if (record.namespace)
                t.removeAttributeNS(record.namespace, record.name);
            else
                t.removeAttribute(record.name);
        } else if (record.namespace) {
            t.setAttributeNS(record.namespace, record.name, value);
        } else {
            t.setAttribute(record.name, value);
        }
    }
}

function ownNodes(step) {
    if (!step.own) {
        step.own = new Set();
        step.records.forEach(function (record) {
            if (record.kind !== 0)
                return;
            record.added.forEach(function (n) { step.own.add(n); });
            record.removed.forEach(function (n) { step.own.add(n); });
        });
    }
    return step.own;
}

// Applies the whole step or nothing: a record that does not fit undoes
// those applied before it.
// `split` is the text change that carries the caret into its new
// characters (caretPlan).
function applyStep(step, back, split) {
    var records = step.records;
    var own = ownNodes(step);
    var done = [];
    var ok = true;
    for (var k = 0; k < records.length; ++k) {
        var record = records[back ? records.length - 1 - k : k];
        if (!fits(record, back, own)) {
            ok = false;
            break;
        }
        if (split && record === split.record)
            applyCarryingCaret(record, back, split.before);
        else
            applyRecord(record, back);
        done.push(record);
    }
    if (!ok) {
        for (var m = done.length - 1; m >= 0; --m)
            applyRecord(done[m], !back);
    }
    if (observer)
        observer.takeRecords();
    return ok;
}

function clearHistory() {
    if (editHistory.open)
        editHistory.open = null;
    if (observer)
        observer.takeRecords();
    editHistory.undo = [];
    editHistory.redo = [];
    editHistory.bytes = 0;
    scheduleState();
}

// The post's own spaces a step rewrote, counted again where its undo put
// them back.
function restoreAuthorSpaces(spaces) {
    spaces.forEach(function (space) {
        if (space.text.isConnected && space.text.data.charAt(space.offset) === NBSP &&
            authorSpaces.indexOf(space) < 0) {
            space.range.setStart(space.text, space.offset);
            space.range.setEnd(space.text, space.offset + 1);
            authorSpaces.push(space);
        }
    });
}

function stepBack(back) {
    var root = division();
    if (!root || root.getAttribute("contenteditable") !== "true")
        return false;
    closeStep();
    var from = back ? editHistory.undo : editHistory.redo;
    var to = back ? editHistory.redo : editHistory.undo;
    var step = from.pop();
    if (!step)
        return false;
    var paths = back ? step.before : step.after;
    // Before anything changes, while the page is laid out still.
    var plan = caretPlan(step, back, paths);
    var had = plan ? selectionNodes() : null;
    prepareSelection(plan);
    hideHandles();
    syncAuthorSpaces();
    droppedSpaces = [];
    if (!applyStep(step, back, plan ? plan.split : null)) {
        if (had && boundaryFits(had[0], had[1]) && boundaryFits(had[2], had[3]))
            window.getSelection().setBaseAndExtent(had[0], had[1], had[2], had[3]);
        clearHistory();
        if (channel)
            channel.notice("historyCleared", "");
        return false;
    }
    to.push(step);
    if (back && step.spaces)
        restoreAuthorSpaces(step.spaces);
    syncAuthorSpaces();
    droppedSpaces = [];
    settleSelection(plan, paths);
    if (step.resized) {
        var image = document.getElementById(step.resized);
        if (image && channel)
            channel.imageResized(image.id, Number(image.getAttribute("width")) || 0,
                                Number(image.getAttribute("height")) || 0);
    }
    notifyChange();
    scheduleState();
    return true;
}

function undoStep() {
    if (!editHistory.on) {
        editHistory.enginePassed++;
        return document.execCommand("undo");
    }
    return stepBack(true);
}

function redoStep() {
    if (!editHistory.on) {
        editHistory.enginePassed++;
        return document.execCommand("redo");
    }
    return stepBack(false);
}

// The step names go to the menus in English ("Typing"); the editor
// translates them.
function historyState() {
    var open = editHistory.open && editHistory.open.raw.length > 0;
    var undoName = open ? editHistory.open.name
                        : (editHistory.undo.length ? editHistory.undo[editHistory.undo.length - 1].name : "");
    return {
        canUndo: editHistory.on ? (open || editHistory.undo.length > 0) : document.queryCommandEnabled("undo"),
        canRedo: editHistory.on ? (!open && editHistory.redo.length > 0) : document.queryCommandEnabled("redo"),
        undoName: editHistory.on ? undoName : "",
        redoName: editHistory.on && !open && editHistory.redo.length
                      ? editHistory.redo[editHistory.redo.length - 1].name : ""
    };
}

// ---- What the user does, as steps.

// The step an input of the engine's is part of: its name, and whether it
// ends with the input (anything but typing does).
function inputStep(type) {
    switch (type) {
    case "insertText":
    case "insertReplacementText":
    case "insertCompositionText":
    case "deleteContentBackward":
    case "deleteContentForward":
    case "deleteWordBackward":
    case "deleteWordForward":
    case "deleteSoftLineBackward":
    case "deleteSoftLineForward":
    case "deleteHardLineBackward":
    case "deleteHardLineForward":
    case "deleteContent":
        return { name: "Typing", kind: "typing" };
    case "insertParagraph":
    case "insertLineBreak":
        return { name: "Typing", kind: "return" };
    case "formatBold":
        return { name: "Bold", kind: "input" };
    case "formatItalic":
        return { name: "Italic", kind: "input" };
    case "formatUnderline":
        return { name: "Underline", kind: "input" };
    case "deleteByCut":
        return { name: "Cut", kind: "input" };
    case "insertFromPaste":
    case "insertFromPasteAsQuotation":
        return { name: "Paste", kind: "input" };
    case "deleteByDrag":
        return { name: "Drag", kind: "drag" };
    case "insertFromDrop":
        return { name: "Drag", kind: "input" };
    default:
        return { name: "Change", kind: "input" };
    }
}

function onHistoryBeforeInput(event) {
    if (event.inputType === "historyUndo" || event.inputType === "historyRedo") {
        if (!editHistory.on) {
            editHistory.enginePassed++;
            return;
        }
        event.preventDefault();
        event.stopImmediatePropagation();
        if (event.inputType === "historyUndo")
            stepBack(true);
        else
            stepBack(false);
        return;
    }
    if (!editHistory.on || composing)
        return;
    var wanted = inputStep(event.inputType);
    var open = editHistory.open;
    if (open && open.kind === "typing" && wanted.kind === "typing")
        return;
    if (open && open.kind === "drag" && event.inputType === "insertFromDrop") {
        open.kind = "input";
        return;
    }
    openStep(wanted.name, wanted.kind);
}

function onHistoryInput() {
    var open = editHistory.open;
    if (!open || composing)
        return;
    if (open.kind === "typing") {
        open.afterNodes = selectionNodes();
        if (typingTimer)
            window.clearTimeout(typingTimer);
        typingTimer = window.setTimeout(function () {
            typingTimer = 0;
            if (editHistory.open && editHistory.open.kind === "typing")
                closeStep();
        }, TypingPause);
    } else if (open.kind !== "drag" && open.kind !== "command") {
        closeStep();
    }
}

function sameSelection(a, b) {
    if (!a || !b)
        return a === b;
    return a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];
}

// A caret jump ends a burst of typing. The engine tells of a selection's
// change in a task of its own, after the keys that made it, and one told
// late (the caret an undo placed, a key before the last) is no jump: only
// a selection away from where the last key left it is.
function onHistorySelectionChange() {
    var now = selectionNodes();
    lastSelection = now || lastSelection;
    var open = editHistory.open;
    if (open && open.kind === "typing" && !composing && open.afterNodes &&
        !sameSelection(now, open.afterNodes))
        closeStep();
}

// An input method's composition is one step, at its end.
function onHistoryCompositionStart() {
    if (!editHistory.on)
        return;
    openStep("Typing", "composition");
}

function onHistoryCompositionEnd() {
    if (editHistory.open && editHistory.open.kind === "composition")
        closeStep();
}

function startHistory() {
    var root = division();
    if (!root || typeof MutationObserver === "undefined")
        return;
    observer = new MutationObserver(collectRecords);
    observer.observe(root, { childList: true, subtree: true, characterData: true,
                             characterDataOldValue: true, attributes: true,
                             attributeOldValue: true });
    // Ours before any other listener of the page's: the rules that follow
    // act inside the step opened here.
    root.addEventListener("beforeinput", onHistoryBeforeInput, true);
    root.addEventListener("input", onHistoryInput, true);
    root.addEventListener("compositionstart", onHistoryCompositionStart, true);
    root.addEventListener("compositionend", onHistoryCompositionEnd, true);
    document.addEventListener("selectionchange", onHistorySelectionChange);
}

// The history off (and cleared) leaves undo to the engine: for timing
// ours against it.
function setHistory(on) {
    closeStep();
    clearHistory();
    editHistory.on = !!on;
    if (!observer)
        return;
    if (on)
        observer.observe(division(), { childList: true, subtree: true, characterData: true,
                                       characterDataOldValue: true, attributes: true,
                                       attributeOldValue: true });
    else
        observer.disconnect();
}

plumet.editor.undo = undoStep;
plumet.editor.redo = redoStep;
plumet.editorSetHistory = setHistory;
// For tests and the benchmark: what the history holds.
plumet.editorHistoryState = function () {
    flushRecords();
    var state = historyState();
    state.steps = editHistory.undo.length;
    state.redoSteps = editHistory.redo.length;
    state.bytes = editHistory.bytes;
    state.enginePassed = editHistory.enginePassed;
    state.open = !!editHistory.open;
    state.recorded = editHistory.recorded;
    return state;
};
// For tests: a change the history never hears of.
plumet.editorOutsideHistory = outsideHistory;
// For the benchmark: what the history's records hold, in bytes, counted
// from what they keep (strings two bytes a character, every object and
// reference at a word's worth, the removed nodes only the history holds
// with their subtrees), not from the estimate the limit uses.
function subtreeBytes(node) {
    var bytes = 96;
    if (isText(node) || node.nodeType === Node.COMMENT_NODE)
        return bytes + 2 * node.data.length;
    if (node.attributes) {
        for (var a = 0; a < node.attributes.length; ++a)
            bytes += 48 + 2 * (node.attributes[a].name.length + node.attributes[a].value.length);
    }
    for (var c = node.firstChild; c; c = c.nextSibling)
        bytes += subtreeBytes(c);
    return bytes;
}

function stepBytes(step) {
    var bytes = 128 + 2 * step.name.length;
    [step.before, step.after].forEach(function (paths) {
        if (paths)
            bytes += 64 + 8 * (paths[0].length + paths[1].length);
    });
    if (step.own)
        bytes += 16 * step.own.size;
    step.records.forEach(function (record) {
        bytes += 64;
        if (record.kind === 1) {
            bytes += 2 * (record.old.length + record.now.length);
        } else if (record.kind === 2) {
            bytes += 2 * (record.name.length + (record.old || "").length + (record.now || "").length);
        } else {
            bytes += 8 * (record.added.length + record.removed.length);
            record.added.concat(record.removed).forEach(function (node) {
                if (!node.isConnected)
                    bytes += subtreeBytes(node);
            });
        }
    });
    return bytes;
}

plumet.editorHistorySize = function () {
    flushRecords();
    return editHistory.undo.concat(editHistory.redo).reduce(function (sum, step) {
        return sum + stepBytes(step);
    }, 0);
};
