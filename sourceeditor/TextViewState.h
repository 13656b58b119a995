// What a source view and its parts share.
#pragma once

class HtmlSyntaxHighlighter;

// The state an RVTextView shares with its parts, kept by the view and taken
// by reference by the parts that need it (each says what it reads and
// writes). Everything else of the view is reached through its public face.
struct TextViewState {
    // The colourer of the view's current document (owned by the document).
    // The view makes the first; SourceViewDocument swaps in the one of a
    // document made beside the window.
    HtmlSyntaxHighlighter* highlighter = nullptr;
    // Changes the view makes itself, not the user (setting a text whole,
    // redrawing a run's markup): while above zero, an edit is not reported.
    int quiet = 0;
};
