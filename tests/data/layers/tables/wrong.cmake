# A table in a comment that drifted from the graph.
#
#   base        `core/`, `net/`: the helpers
#   widgets     `shell/` (`parts/`),
#               `shell/parts/`: the pieces
#   app         `shell/app/`
#   bundle      `bundles/one/`
#
# The rest of the comment is no table:
#   the base  `bundles/two/` is not a row
set(nothing)
