// The rich editor page's pastes and foreign drops: the page takes them
// before the engine. A picture without words goes to C++ to become an
// attachment; a copy of our own content is unwrapped; any other markup goes
// through the sanitiser (DOMPurify, set from the program's one rule table)
// and our cleaner; plain text keeps its line breaks. What is left goes in
// at the caret as one step, a block splitting the paragraph it lands in.
// Nothing of a paste runs: no script, handler, "javascript:" link or style
// sheet reaches the post.

var PasteLimit = 10 * 1024 * 1024;
// A drag that started in the content is the engine's to move.
var internalDrag = false;

// Where a paste goes: the selection, or the whole of the placeholder the
// caret sits in, which the paste replaces.
function pasteRange() {
    var range = commandRange();
    var over = range.collapsed ? placeholderAt(range) : null;
    if (over) {
        range = document.createRange();
        range.selectNodeContents(over);
    }
    return range;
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

var OwnCopyPattern = /id\s*=\s*["']?plumetcontent/i;

// A copy of our own content (the division itself on the clipboard): its
// attachments' elements, which the page holds, come back as they are; the
// rest is sanitised like any markup. A single child holding exactly one
// paragraph or division goes in as that one; several children in a new
// division.
function ownCopyFragment(html) {
    if (!OwnCopyPattern.test(html))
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
        if (channel)
            channel.notice("nothingToPaste", "");
        return false;
    }
    return recordStep(name, function () {
        var range = pasteRange();
        placeFragment(fragment, range);
        watchShown(division());
        notifyChange();
        return true;
    });
}

// ---- A paste in flight.
//
// A long paste is made in steps (parsed, sanitised a slice at a time,
// cleaned, put in), and once a task has had its share of time the next
// step waits for a task of its own: the page answers the user between
// them. To the user it is still one act, done where the caret stood: a
// key, a click, another paste, a command or a read of the post that comes
// meanwhile first lands the whole paste, as one step, then acts on the
// post with the paste in it.

// Milliseconds of work a task of a paste aims at; a part of a landing paste,
// laid out, takes one task.
var PasteTaskMilliseconds = 30;
var pasteJob = null;
// For tests: "whole" (the usual share of time a task), "sliced" (a step or
// a slice of one node a task) or "held" (nothing after the first step
// until something lands the paste).
var pasteMode = "whole";
// For tests and the benchmark: the last paste, from its start to its step
// recorded, its longest task and its number of tasks.
var pasteTimes = { ms: -1, longestTask: 0, tasks: 0 };

function nextTask(run) {
    if (window.scheduler && typeof window.scheduler.postTask === "function")
        window.scheduler.postTask(run, { priority: "user-visible" });
    else
        window.setTimeout(run, 0);
}

// Runs the paste's steps until `deadline` (a performance.now() time) has
// passed, or to its end when `all`.
function runPaste(all, deadline) {
    var job = pasteJob;
    if (!job || job.running)
        return;
    job.running = true;
    var started = performance.now();
    ++pasteTimes.tasks;
    try {
        do {
            if (job.steps[job.at](job, all ? Infinity : deadline))
                ++job.at;
        } while (job.at < job.steps.length && (all || (pasteMode !== "held" &&
                                                       performance.now() < deadline)));
    } catch (error) {
        pasteJob = null;
        if (job.landing)
            endPasteStep(job.landing.opened);
        throw error;
    } finally {
        job.running = false;
        pasteTimes.longestTask = Math.max(pasteTimes.longestTask, performance.now() - started);
    }
    if (job.at === job.steps.length) {
        pasteJob = null;
        pasteTimes.ms = performance.now() - job.started;
    } else if (pasteMode !== "held") {
        nextTask(function () {
            if (pasteJob === job)
                runPaste(false, taskDeadline());
        });
    }
}

// Until when a task of the paste's may run.
function taskDeadline() {
    return pasteMode === "sliced" ? 0 : performance.now() + PasteTaskMilliseconds;
}

// Lands a paste in flight, whole, now.
function settlePaste() {
    if (pasteJob)
        runPaste(true, Infinity);
}

// The paste's step, open over the tasks its parts go in (as recordStep
// keeps one open over a command); answers whether it opened one.
function beginPasteStep(name) {
    if (editHistory.commandDepth > 0 || !editHistory.on)
        return false;
    openStep(name, "command");
    editHistory.commandDepth++;
    return true;
}

function endPasteStep(opened) {
    if (!opened)
        return;
    editHistory.commandDepth--;
    closeStep();
    scheduleState();
}

// The fragment into the post where the caret stood, a part at a time, each
// part laid out in the task that put it in (a long paste laid out at once
// keeps the page from answering), all of it one step. The first part goes
// in by our placement, with the first block when there is one, so that it
// splits the paragraph as the whole would; each next part follows the
// last.
function landPaste(job, deadline) {
    var landing = job.landing;
    if (!landing) {
        var target = job.target;
        if (inContent(target.startContainer) && inContent(target.endContainer)) {
            var selection = window.getSelection();
            selection.removeAllRanges();
            selection.addRange(target.cloneRange());
        }
        if (!editable()) {
            if (channel)
                channel.notice("readOnly", "");
            return true;
        }
        var fragment = job.fragment;
        if (isBlank(fragment) && !fragment.querySelector("br")) {
            if (channel)
                channel.notice("nothingToPaste", "");
            return true;
        }
        var nodes = Array.prototype.slice.call(fragment.childNodes);
        // Landed whole now, it goes in as one part.
        var firstCount = Math.max(nodes.findIndex(isBlock) + 1, slicesOfOne ? 1 : 16);
        var firstPart = deadline === Infinity ? nodes : nodes.slice(0, firstCount);
        landing = job.landing = landingParts(nodes.slice(firstPart.length),
                                             beginPasteStep(job.name));
        var range = pasteRange();
        var placed = placeFragment(nodesFragment(firstPart), range);
        landing.last = placed[placed.length - 1];
    } else if (deadline === Infinity) {
        landing.rest();
    } else {
        workInSlices(landing, deadline);
    }
    if (landing.left())
        return false;
    caretAfter(landing.last);
    watchShown(division());
    notifyChange();
    endPasteStep(landing.opened);
    landing.opened = false;
    return true;
}

// The rest of a landing paste, `nodes`, a part at a time after the last
// node put in, each part laid out in the task that put it in, as slices
// for workInSlices; `opened` tells whether the paste opened its step.
function landingParts(nodes, opened) {
    var next = 0;
    var landing = {
        size: 16,
        aim: PasteTaskMilliseconds,
        last: null,
        opened: opened,
        left: function () { return next < nodes.length; },
        work: function (count) {
            var part = nodesFragment(nodes.slice(next, next + count));
            next += count;
            var partLast = part.lastChild;
            landing.last.parentNode.insertBefore(part, landing.last.nextSibling);
            landing.last = partLast;
            // Laid out now, in this task's share of time, not all in the
            // next frame.
            void division().offsetHeight;
        },
        // All that is left, in one part, laid out when the page next needs it.
        rest: function () {
            var part = nodesFragment(nodes.slice(next));
            next = nodes.length;
            var partLast = part.lastChild;
            if (partLast) {
                landing.last.parentNode.insertBefore(part, landing.last.nextSibling);
                landing.last = partLast;
            }
        }
    };
    return landing;
}

function nodesFragment(nodes) {
    var fragment = document.createDocumentFragment();
    nodes.forEach(function (node) { fragment.appendChild(node); });
    return fragment;
}

// Starts a paste made by `steps` (each answers whether it is done; the
// last leaves the fragment in the job) into the selection, as a step
// named `name`.
function startPasteJob(steps, name) {
    settlePaste();
    hideHandles();
    pasteTimes = { ms: -1, longestTask: 0, tasks: 0 };
    pasteJob = { steps: steps.concat([landPaste]), at: 0, name: name, fragment: null,
                 target: commandRange().cloneRange(), started: performance.now(), running: false };
    runPaste(false, taskDeadline());
    return true;
}

// Clipboard markup sanitised, parsed again and cleaned, a slice at a time.
function markupSteps(html) {
    var sliced = slicedSanitizer(html);
    if (!sliced)
        return [function (job) { job.fragment = document.createDocumentFragment(); return true; }];
    var cleaner = null;
    return [
        function () { sliced.parse(); return true; },
        function (job, deadline) { return sliced.sanitize(deadline); },
        function (job) {
            job.fragment = parsedAgain(sliced.markup());
            cleaner = slicedCleaner(job.fragment);
            return true;
        },
        function (job, deadline) { return cleaner.clean(deadline); }
    ];
}

// What a clipboard or a drag holds, into the post: markup, else text.
function pasteData(html, text, name) {
    if (html) {
        if (html.length > PasteLimit) {
            if (channel)
                channel.notice("pasteTooLarge", String(Math.ceil(html.length / (1024 * 1024))));
            return false;
        }
        if (OwnCopyPattern.test(html)) {
            return startPasteJob([function (job) {
                job.fragment = ownCopyFragment(html) || sanitizedFragment(clipboardFragment(html));
                return true;
            }], name);
        }
        return startPasteJob(markupSteps(clipboardFragment(html)), name);
    }
    if (text) {
        return startPasteJob([function (job) {
            job.fragment = textFragment(text);
            return true;
        }], name);
    }
    if (channel)
        channel.notice("nothingToPaste", "");
    return false;
}

// Page functions that only report, or set how the page is watched (for
// tests and benchmarks): asking them leaves a paste in flight as it is.
var WatchingFunctions = new Set(["editorHistoryState", "editorHistorySize", "editorMediaState",
                                 "editorPasteState", "editorPasteMode"]);

// Whatever C++ asks of the page came after the paste for the user too.
function settleBeforeCalls() {
    [plumet, plumet.editor].forEach(function (functions) {
        Object.keys(functions).forEach(function (name) {
            var call = functions[name];
            if (typeof call !== "function" || WatchingFunctions.has(name))
                return;
            functions[name] = function () {
                settlePaste();
                return call.apply(this, arguments);
            };
        });
    });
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
        if (channel)
            channel.notice("readOnly", "");
        return;
    }
    var types = Array.prototype.slice.call(data.types || []);
    var picture = Array.prototype.some.call(data.items || [], function (item) {
        return item.kind === "file" && item.type.indexOf("image/") === 0;
    });
    // A picture without words (a screenshot) becomes an attachment.
    if (picture && types.indexOf("text/plain") < 0 && types.indexOf("text/rtf") < 0) {
        hideHandles();
        if (channel)
            channel.picturePasted();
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
    // Anything the user does lands a paste in flight first (window's
    // listeners come before the page's own).
    ["keydown", "mousedown", "beforeinput", "compositionstart", "cut", "copy", "paste", "dragstart",
     "drop"].forEach(function (type) {
        window.addEventListener(type, settlePaste, true);
    });
    settleBeforeCalls();
    document.addEventListener("paste", onPaste, true);
    root.addEventListener("drop", onDrop, true);
    root.addEventListener("dragstart", function () { internalDrag = true; }, true);
    document.addEventListener("dragend", function () { internalDrag = false; }, true);
}

// ---- Functions C++ calls.

// The clipboard's text, shown as it is written: its markup characters as
// text, its lines kept.
plumet.editor.pasteAsEncoded = function (text) {
    if (!editable())
        return false;
    return putIn(textFragment(String(text)), "Paste as Encoded");
};
// Markup C++ made (a custom tag, an add-on's result) in place of the
// selection, as one step.
function insertMarkupStep(html, name) {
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
// For tests: what the sanitiser writes of clipboard markup, by DOMPurify's
// own road over the markup whole or in slices of one top-level node.
plumet.editorSanitize = function (html, sliced) {
    var purify = sanitizer();
    if (!purify)
        return null;
    html = clipboardFragment(String(html));
    if (!sliced)
        return purify.sanitize(html, purifierConfig);
    var slicer = slicedSanitizer(html);
    var before = slicesOfOne;
    slicesOfOne = true;
    try {
        slicer.parse();
        slicer.sanitize(Infinity);
    } finally {
        slicesOfOne = before;
    }
    return slicer.markup();
};
// For tests: how a paste shares its time (see `pasteMode`).
plumet.editorPasteMode = function (mode) {
    pasteMode = String(mode);
    slicesOfOne = pasteMode === "sliced";
    return true;
};
// For tests and the benchmark: clipboard markup taken the way a paste
// takes it (in flight on return), the state of the paste, and the
// sanitiser's own pass over the markup alone (the length of what it keeps).
plumet.editorPasteMarkup = function (html) {
    return editable() && pasteData(String(html), "", "Paste");
};
plumet.editorPasteState = function () {
    return { pending: !!pasteJob, ms: pasteTimes.ms, longestTask: pasteTimes.longestTask,
             tasks: pasteTimes.tasks };
};
plumet.editorSanitizeBare = function (html) {
    var purify = sanitizer();
    return purify ? purify.sanitize(clipboardFragment(String(html)), purifierConfig).length : -1;
};
