// What the parts of one draft window share: the editor kind shown and the lower pane's field.
#pragma once

// The draft's own state that more than one of its parts changes: which
// editor kind shows (Draft::EditMode), set by the editor switch
// (DraftEditors) and the reverts (DraftEditing); and which field the lower
// pane shows (Draft::SubTag), set by the lower pane's segments and the
// summary (DraftEditing) and by the pane the blog keeps (DraftBlogSetup).
// The draft holds it and hands it by reference to those parts; every other
// part reads it through Draft::mode() and Draft::subTag().
struct DraftState {
    int mode;
    int subTag;
};
