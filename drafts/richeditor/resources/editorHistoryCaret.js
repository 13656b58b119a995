// The rich editor page's history, the selection's side: a step's selection
// as child indexes from the content division, and the caret put back after
// an undo or a redo.
//
// The engine lays the whole page out whenever script moves the selection
// after a change of the content; on a long post that costs many times what
// the step's own changes do. The page is still laid out before a step
// applies, and its changes carry the selection along as they carry every
// live range. So for a step of text and attribute changes the selection
// goes, before them, to the place they carry it to the one the step wants;
// it is put afterwards only when no such place exists.

// ---- Selection as paths: child indexes from the content division, then the offset.

function indexInParent(node) {
    var index = 0;
    for (var n = node.previousSibling; n; n = n.previousSibling)
        ++index;
    return index;
}

function pathTo(node, offset) {
    var root = division();
    var path = [offset];
    for (var n = node; n !== root; n = n.parentNode) {
        if (!n || !n.parentNode)
            return null;
        path.unshift(indexInParent(n));
    }
    return path;
}

function nodeAtPath(path) {
    var node = division();
    for (var i = 0; node && i < path.length - 1; ++i)
        node = node.childNodes[path[i]];
    return node || null;
}

function boundaryFits(node, offset) {
    if (!node)
        return false;
    var size = isText(node) ? node.data.length : node.childNodes.length;
    return offset >= 0 && offset <= size;
}

// The selection as node references, cheap to take at every key.
function selectionNodes() {
    var selection = window.getSelection();
    if (selection.rangeCount === 0)
        return null;
    var range = selection.getRangeAt(0);
    if (!inContent(range.startContainer) || !inContent(range.endContainer))
        return null;
    return [range.startContainer, range.startOffset, range.endContainer, range.endOffset];
}

function selectionPaths(nodes) {
    if (!nodes)
        return null;
    var start = pathTo(nodes[0], nodes[1]);
    var end = pathTo(nodes[2], nodes[3]);
    return start && end ? [start, end] : null;
}

function lastOf(path) {
    return path[path.length - 1];
}

function restoreSelection(paths) {
    var root = division();
    var start = paths ? nodeAtPath(paths[0]) : null;
    var end = paths ? nodeAtPath(paths[1]) : null;
    var startOffset = paths ? lastOf(paths[0]) : 0;
    var endOffset = paths ? lastOf(paths[1]) : 0;
    if (!boundaryFits(start, startOffset) || !boundaryFits(end, endOffset)) {
        start = end = root;
        startOffset = endOffset = root.childNodes.length;
    }
    window.getSelection().setBaseAndExtent(start, startOffset, end, endOffset);
}

// ---- The caret carried by the step's own changes.

// The offset in a text, before its characters at..at+removed become
// `inserted` new ones, that the change carries to `offset`: the DOM keeps a
// boundary before the change where it is, moves one inside it to its
// start and shifts one after it. -1 for the places inside the new
// characters and right after them, where no boundary goes.
function carriedFrom(offset, at, removed, inserted) {
    if (offset <= at)
        return offset;
    if (offset > at + inserted)
        return offset - inserted + removed;
    return -1;
}

// Whether normalizing `root` changes nothing but the texts the step splits:
// no empty text and no two texts side by side in it.
function normalTexts(root) {
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.data.length === 0 || (n.nextSibling && isText(n.nextSibling)))
            return false;
    }
    return true;
}

// Where to put the selection before `step` applies (`back` for an undo)
// so that its changes leave it at `paths`: { base: the four boundary
// values, target: the same after the step, split: the text change that
// carries a caret into its new characters, with how many come before it }.
// Null when the step moves nodes (the paths then name other nodes before
// it than after) or no place will do.
function caretPlan(step, back, paths) {
    var records = step.records;
    if (!paths)
        return null;
    for (var i = 0; i < records.length; ++i) {
        if (records[i].kind === 0)
            return null;
    }
    var target = [nodeAtPath(paths[0]), lastOf(paths[0]), nodeAtPath(paths[1]), lastOf(paths[1])];
    var collapsed = target[0] === target[2] && target[1] === target[3];
    var base = target.slice();
    var split = null;
    for (var b = 0; b < (collapsed ? 2 : 4); b += 2) {
        var node = base[b];
        var seen = false;
        for (var k = records.length - 1; k >= 0 && !split; --k) {
            var record = records[back ? records.length - 1 - k : k];
            if (record.kind !== 1 || record.target !== node)
                continue;
            var from = back ? record.now : record.old;
            var into = back ? record.old : record.now;
            var offset = carriedFrom(base[b + 1], record.at, from.length, into.length);
            if (offset < 0) {
                if (!collapsed || seen)
                    return null;
                split = { record: record, before: base[b + 1] - record.at };
                break;
            }
            base[b + 1] = offset;
            seen = true;
        }
    }
    if (split) {
        // Into new characters only by way of a text of their own after the
        // old ones, merged back: the caret waits between the two.
        // Normalizing must find nothing else to merge or drop, before the
        // step and after it: the step changes no other text, and both
        // halves keep characters.
        var text = split.record.target;
        var parent = text.parentNode;
        var changed = back ? split.record.now : split.record.old;
        var added = back ? split.record.old : split.record.now;
        var others = records.some(function (r) { return r.kind === 1 && r.target !== text; });
        var restEmpty = split.before === added.length &&
                        split.record.at + changed.length === text.data.length;
        if (!parent || parent === division() || text === placeholderText || others || restEmpty ||
            text.data.indexOf(NBSP, split.record.at) >= 0 || !normalTexts(parent))
            return null;
        base = [parent, indexInParent(text) + 1];
    }
    if (!boundaryFits(base[0], base[1]) || (!collapsed && !boundaryFits(base[2], base[3])))
        return null;
    if (collapsed)
        base = [base[0], base[1], base[0], base[1]];
    return { base: base, target: target, split: split };
}

// Applies the text change the caret goes into (see caretPlan): its old
// characters out, the new ones before the caret into the text, those
// after it and the rest of the text into a text after the caret, then
// the two made one again, which takes the caret to the place between.
function applyCarryingCaret(record, back, before) {
    var text = record.target;
    var parent = text.parentNode;
    var from = back ? record.now : record.old;
    var into = back ? record.old : record.now;
    var rest = document.createTextNode(into.substring(before) +
                                       text.data.substring(record.at + from.length));
    parent.insertBefore(rest, text.nextSibling);
    text.replaceData(record.at, text.data.length - record.at, into.substring(0, before));
    parent.normalize();
}

// Puts the selection the step left before its changes, where they carry it
// to the one wanted.
function prepareSelection(plan) {
    if (plan)
        window.getSelection().setBaseAndExtent(plan.base[0], plan.base[1], plan.base[2],
                                               plan.base[3]);
}

// The selection a step leaves: already there when its changes carried it,
// else put there now.
function settleSelection(plan, paths) {
    var selection = window.getSelection();
    if (plan && selection.anchorNode === plan.target[0] &&
        selection.anchorOffset === plan.target[1] && selection.focusNode === plan.target[2] &&
        selection.focusOffset === plan.target[3])
        return;
    restoreSelection(paths);
}
