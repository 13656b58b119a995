#include "TagEditCommand.h"

TagEditCommand::TagEditCommand(const QString& text, Action redo, Action undo, QUndoCommand* parent)
    : QUndoCommand(text, parent), m_redo(std::move(redo)), m_undo(std::move(undo))
{
}
